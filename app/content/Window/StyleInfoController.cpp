/*
 * Swaps two views in one box and keeps the toggle buttons in step with the one shown. The first
 * setup and the three actions end in show, which does the swap, sets the toggles and reports the
 * preview. Box, views and buttons are held weakly, so a pointer is tested for null before it is
 * followed.
 */
#include "app/content/Window/StyleInfoController.h"

#include "pf/Ref.h"
#include "pf/ui/Box.h"
#include "pf/ui/Button.h"

void StyleInfoController::setStyleToggles(pf::Button* manager, pf::Button* picker) {
  m_styleToggleManager = pf::Weak<pf::Button>(manager);
  m_styleTogglePicker = pf::Weak<pf::Button>(picker);
}

void StyleInfoController::show(pf::View* view) {
  pf::Ref<pf::Box> box(m_infoBox.get());
  if (!box || !view) return;
  // A view is taken out only if it sits in this box; showing the same view again leaves it in
  // place.
  for (pf::View* shown : {m_styleInfoView.get(), m_stylePreviewView.get()})
    if (shown && shown != view && shown->superview() == box.get()) shown->removeFromSuperview();
  if (view->superview() != box.get()) box->addSubview(pf::Ref<pf::View>(view));
  view->setFrame(box->bounds());
  view->setHidden(false);
  // The toggles say what is shown.
  const int state = view == m_stylePreviewView.get() ? pf::OnState : pf::OffState;
  for (pf::Button* toggle : {m_styleToggleManager.get(), m_styleTogglePicker.get()})
    if (toggle) toggle->setState(state);
  // Called last, with the preview already in the box and framed, and also when it was showing
  // before.
  if (state == pf::OnState && m_onPreviewShown) m_onPreviewShown();
}

void StyleInfoController::initialSetup() {
  show(m_styleInfoView.get());
  for (pf::Button* toggle : {m_styleToggleManager.get(), m_styleTogglePicker.get()})
    if (toggle) toggle->setHidden(false);
}

void StyleInfoController::OnStyleInfo(pf::Object*) {
  show(m_styleInfoView.get());
}

void StyleInfoController::OnStylePreview(pf::Object*) {
  show(m_stylePreviewView.get());
}

void StyleInfoController::OnStyleViewToggle(pf::Object* sender) {
  auto* toggle = dynamic_cast<pf::Button*>(sender);
  // A sender that is not a button counts as a toggle that is off, so the information is shown.
  show(toggle && toggle->state() == pf::OnState ? m_stylePreviewView.get() : m_styleInfoView.get());
}

bool StyleInfoController::showsPreview() const {
  pf::View* preview = m_stylePreviewView.get();
  return preview && preview->superview() == m_infoBox.get();
}

const pf::MethodTable& StyleInfoController::methods() const {
  static const auto t = pf::MethodTable::of<StyleInfoController>(pf::Object::classMethods())
                            .action("OnStyleInfo:", &StyleInfoController::OnStyleInfo)
                            .action("OnStylePreview:", &StyleInfoController::OnStylePreview)
                            .action("OnStyleViewToggle:", &StyleInfoController::OnStyleViewToggle);
  return t;
}
