/*
 * Keeps a field's frame and its text field in step over keyboard focus. A click on the frame asks
 * the window to focus the text field, and when the field gains or loses focus it tells the frame,
 * which then repaints its ring. The two hold each other through weak pointers, so either may
 * already be gone and the code checks for null before use. The end of a live resize is announced
 * just for the field the reference window is editing.
 */
#include "app/references/Window/Fields/OZRefItemView.h"

#include "app/references/Window/Document/OZReferenceWindow.h"
#include "pf/Event.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Application.h"
#include "pf/ui/Color.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/Window.h"

OZRefItemView::OZRefItemView(pf::Rect frame) : pf::View(frame) {}

void OZRefItemView::setMyTextField(OZRefItemTextField* field) {
  m_myTextField = field;
}

void OZRefItemView::setShouldDrawFocusRing(bool draw) {
  m_shouldDrawFocusRing = draw;
  setNeedsDisplay(true);
}

void OZRefItemView::drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) {
  if (!m_shouldDrawFocusRing) {
    context.fillRect(dirty, pf::Color::clearColor());
    return;
  }
  context.strokeRect(dirty, pf::Color::named("keyboardFocusIndicatorColor"));
  // A copied scroll would leave parts of the old ring behind.
  if (auto* clip = superViewOfClass<pf::ClipView>()) clip->setCopiesOnScroll(false);
}

void OZRefItemView::mouseDown(const pf::Event&) {
  pf::Window* w = window();
  if (OZRefItemTextField* field = myTextField(); w && field) (void)w->makeFirstResponder(field);
}

void OZRefItemView::viewDidEndLiveResize() {
  // In a window of another class the cast gives null and nothing is posted.
  auto* w = dynamic_cast<OZReferenceWindow*>(window());
  OZRefItemTextField* field = myTextField();
  if (w && field && w->activeTextView() == field)
    pf::NotificationCenter::defaultCenter().post(kResizeDidEnd,
                                                 pf::Value(pf::Ref<pf::Object>(this)));
}

OZRefItemTextField::OZRefItemTextField(pf::Rect frame) : FocusBrodcastingTV(frame) {}

void OZRefItemTextField::setParentView(OZRefItemView* view) {
  // Drops a leftover no-select request, so that a field given a new frame selects its text on
  // focus again.
  m_dontHilight = false;
  m_parentItemView = view;
}

void OZRefItemTextField::setScroller(pf::ScrollView* scroller) {
  m_myScroller = scroller;
}

void OZRefItemTextField::scrollIntoView() {
  // The scroll view is itself scrolled into view by the clip view that holds it, if any.
  pf::ScrollView* scroller = m_myScroller.get();
  if (auto* clip = scroller ? scroller->enclosing<pf::ClipView>() : nullptr)
    (void)clip->scrollRectToVisible(scroller->frame());
}

void OZRefItemTextField::youHaveTheComm(pf::Object*) {
  if (pf::Window* w = window()) (void)w->makeFirstResponder(this);
}

void OZRefItemTextField::noSelectBecomeFirstResponder() {
  // Must be set before the focus request: becomeFirstResponder reads it to skip selectAll and then
  // clears it, so it holds for one arrival.
  m_dontHilight = true;
  if (pf::Window* w = window()) (void)w->makeFirstResponder(this);
}

bool OZRefItemTextField::becomeFirstResponder() {
  scrollIntoView();
  const pf::Event* event =
      pf::Application::sharedIfAny() ? pf::Application::shared().currentEvent() : nullptr;
  // A click places the caret itself; only the keyboard's arrival selects the whole text.
  const bool click = event && event->type == pf::EventType::LeftMouseDown;
  if (!click && !m_dontHilight) selectAll(nullptr);
  if (OZRefItemView* view = parentItemView()) view->setShouldDrawFocusRing(true);
  m_dontHilight = false;
  return FocusBrodcastingTV::becomeFirstResponder();
}

bool OZRefItemTextField::resignFirstResponder() {
  // Collapses the selection, so that a field without the focus shows no highlighted text.
  setSelectedRange(pf::Range{0, 0});
  if (OZRefItemView* view = parentItemView()) view->setShouldDrawFocusRing(false);
  return FocusBrodcastingTV::resignFirstResponder();
}
