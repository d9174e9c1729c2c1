/*
 * Keeps a row's height in step with its title and contents. A new title, or a frame notice from
 * the contents view, leads to adjustContentsFrame, which places the contents under the title, fits
 * them and then resizes the row itself. Focus runs the same way upwards: notices from the contents
 * view set the selected state and are posted again with the row as their object, which is what a
 * column can observe. initWithFrame must run after construction, since it makes the contents view
 * and starts the observing; a row without contents is tolerated throughout.
 */
#include "app/core/Window/TitledTextView.h"

#include <algorithm>

#include "app/core/Window/FocusBrodcastingTV.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Font.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/Window.h"

namespace {
// Set while a row fits itself to its contents, so the frame changes that causes don't recurse.
bool gRowRelayoutInProgress = false;
}  // namespace

TitledTextView::TitledTextView(pf::Rect frame)
    : pf::View(frame), m_title(pf::make<pf::AttributedString>()) {
  setAutoresizingMask(WidthSizable | MinYMargin);
}

TitledTextView::~TitledTextView() {
  // The observer callbacks capture a raw this, so they must be gone before the row is.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void TitledTextView::initWithFrame() {
  // The insets come first because the contents frame below is computed from them.
  setInset();
  // A fresh row's title is still empty, so this is 0 and, with insets of 6, the contents start at
  // y = 0 + 1 + 6 = 7.
  double t = titleHeight();
  pf::Rect f = frame();
  pf::Rect inner(m_inset.x, t + kTitleGap + m_inset.y, f.width() - 2 * m_inset.x,
                 f.height() - 2 * m_inset.y);
  m_contentsView = makeContentViewWithFrame(inner);
  if (!m_contentsView) return;
  m_contentsView->setAutoresizingMask(WidthSizable | MinYMargin);
  m_contentsView->setPostsFrameChangedNotifications(true);
  addSubview(m_contentsView);
  observeContents();
}

pf::Ref<pf::View> TitledTextView::makeContentViewWithFrame(pf::Rect frame) {
  return FocusBrodcastingTV::create<FocusBrodcastingTV>(frame);
}

void TitledTextView::observeContents() {
  auto& nc = pf::NotificationCenter::defaultCenter();
  // Each registration is bound to this row's own contents view, so the notices of other rows'
  // contents don't arrive here.
  pf::Value contents(m_contentsView);
  nc.addObserver(this, pf::View::FrameDidChangeNotification, contents,
                 [this](const pf::Notification&) { subviewResized(); });
  nc.addObserver(this, FocusBrodcastingTV::kBecameFirstResponder, contents,
                 [this](const pf::Notification&) { subviewBecameFR(); });
  nc.addObserver(this, FocusBrodcastingTV::kResignedFirstResponder, contents,
                 [this](const pf::Notification&) { subviewResignedFR(); });
}

pf::TextView* TitledTextView::textContents() const {
  return dynamic_cast<pf::TextView*>(m_contentsView.get());
}

void TitledTextView::setTitle(const pf::String& title) {
  setAttributedTitle(pf::AttributedString(title));
}

void TitledTextView::setAttributedTitle(const pf::AttributedString& title) {
  m_title = pf::make<pf::AttributedString>(title);
  adjustContentsFrame();
}

double TitledTextView::titleHeight() const {
  // An empty title takes no height, though kTitleGap is still added by the callers that place the
  // contents.
  if (m_title->length() == 0) return 0;
  // Only the font of the first character counts; a larger font later in the title doesn't make the
  // strip taller.
  pf::Ref<pf::Font> font = m_title->attributeAt(pf::FontAttributeName, 0).objectAs<pf::Font>();
  if (!font) font = pf::Font::userFontOfSize(12);
  return font ? font->defaultLineHeight() : 15;
}

pf::Point TitledTextView::titleOrigin() const {
  double d = kNonTextTitleOffset;
  // Container origin and line padding are added so that title and text share a left edge. Contents
  // that are no text view get 6 + 5 = 11 with the default inset.
  if (pf::TextView* tv = textContents())
    d = tv->textContainerOrigin().x + static_cast<float>(pf::TextView::lineFragmentPadding());
  return pf::Point{m_inset.x + d, m_inset.y};
}

void TitledTextView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  const double height = titleHeight();
  if (height <= 0) return;
  const pf::Point at = titleOrigin();
  // A row 200 wide with the title at x = 11 and an inset of 6 leaves 183; a row too narrow for
  // that gives 0 instead of a negative width.
  const double width = std::max(0.0, bounds().width() - at.x - m_inset.x);
  context.drawAttributedString(*m_title, pf::Rect(at, pf::Size{width, height}));
}

void TitledTextView::setAttributedContents(const pf::AttributedString& contents) {
  pf::TextView* tv = textContents();
  if (!tv) return;
  tv->textStorage().setAttributedString(contents);
  // The row's own height isn't set here: it follows when the fit changes the contents frame and
  // subviewResized hears of it.
  fitContentsView();
  setNeedsDisplay(true);
}

pf::AttributedString* TitledTextView::getAttributedContents() const {
  pf::TextView* tv = textContents();
  // This is the live storage owned by the text view, not a copy, so it must not be kept beyond the
  // view's life.
  return tv ? &tv->textStorage() : nullptr;
}

void TitledTextView::fitContentsView() {
  if (!m_contentsView) return;
  if (pf::TextView* tv = textContents()) {
    // The text view's own settings are put back after the fit, which needs a fixed width and a
    // free height so that text wraps and grows downwards.
    bool h = tv->isHorizontallyResizable(), v = tv->isVerticallyResizable();
    tv->setHorizontallyResizable(false);
    tv->setVerticallyResizable(true);
    tv->sizeToFit();
    tv->setHorizontallyResizable(h);
    tv->setVerticallyResizable(v);
  } else {
    m_contentsView->sizeToFit();
  }
}

void TitledTextView::adjustContentsFrame() {
  if (!m_contentsView) return;
  double t = titleHeight();
  pf::Rect f = frame();
  pf::Rect c = m_contentsView->frame();
  // The old height is only provisional; the fit that follows replaces it.
  m_contentsView->setFrame(
      pf::Rect(m_inset.x, t + kTitleGap + m_inset.y, f.width() - 2 * m_inset.x, c.height()));
  fitContentsView();
  // With insets of 6, a title of 15 and contents of 40 the row becomes 12 + 15 + 1 + 40 = 68 high.
  double h = 2 * m_inset.y + t + kTitleGap + m_contentsView->frame().height();
  // The contents keep their place while the row takes its new height.
  bool autoresizes = autoresizesSubviews();
  setAutoresizesSubviews(false);
  setFrame(pf::Rect(f.origin, pf::Size{f.width(), h}));
  setAutoresizesSubviews(autoresizes);
}

void TitledTextView::subviewResized() {
  // The flag is shared by all rows, so a frame notice from any row's contents is dropped while one
  // row is being fitted.
  if (gRowRelayoutInProgress) return;
  gRowRelayoutInProgress = true;
  adjustContentsFrame();
  gRowRelayoutInProgress = false;
}

void TitledTextView::subviewBecameFR() {
  // Set before posting, so observers that ask isSelected() already get the new state.
  m_subviewIsFirstResponder = true;
  setNeedsDisplay(true);
  pf::NotificationCenter::defaultCenter().post(kFieldBecameFirstResponder,
                                               pf::Value(pf::Ref<pf::Object>(this)));
}

void TitledTextView::subviewResignedFR() {
  m_subviewIsFirstResponder = false;
  setNeedsDisplay(true);
  pf::NotificationCenter::defaultCenter().post(kFieldResignedFirstResponder,
                                               pf::Value(pf::Ref<pf::Object>(this)));
}

void TitledTextView::select() {
  pf::Window* w = window();
  if (!w || !m_contentsView) return;
  // The selected state isn't touched here; it changes when the contents view announces its focus.
  w->makeFirstResponder(m_contentsView.get());
  if (pf::TextView* tv = textContents())
    tv->setSelectedRange(pf::Range{0, 0});
  else if (m_contentsView->respondsTo(pf::Selector("ttvDeselectAll")))
    m_contentsView->performAction(pf::Selector("ttvDeselectAll"), {});
}

void TitledTextView::selectAndHighlight() {
  select();
  if (!m_contentsView) return;
  // Replaces the empty range that select() has just set. In a row without a window select() does
  // nothing, yet the text is still selected.
  if (pf::TextView* tv = textContents())
    tv->setSelectedRange(pf::Range{0, tv->string().length()});
  else if (m_contentsView->respondsTo(pf::Selector("ttvSelectAll")))
    m_contentsView->performAction(pf::Selector("ttvSelectAll"), {});
}

void TitledTextView::setReadOnly(bool readOnly) {
  if (pf::TextView* tv = textContents()) tv->setEditable(!readOnly);
}

void TitledTextView::mouseDown(const pf::Event& e) {
  // Selecting again would collapse an existing text selection to {0, 0}, so a row that already has
  // the focus is left alone.
  if (!isSelected()) select();
  pf::View::mouseDown(e);
}

void TitledTextView::rightMouseDown(const pf::Event& e) {
  if (!isSelected()) select();
  pf::View::rightMouseDown(e);
}

void TitledTextView::viewDidMoveToSuperview() {
  if (!superview()) {
    // A removed row drops both marks silently; no resigned notice is posted from here.
    m_subviewIsFirstResponder = false;
    m_inactiveSelected = false;
    return;
  }
  if (auto* clip = enclosing<pf::ClipView>()) clip->setCopiesOnScroll(false);
}

void TitledTextView::forward(const char* action, pf::Object* sender) {
  if (m_contentsView)
    m_contentsView->performAction(pf::Selector(action), pf::Value(pf::Ref<pf::Object>(sender)));
}

const pf::MethodTable& TitledTextView::methods() const {
  static const auto t = pf::MethodTable::of<TitledTextView>(pf::Object::classMethods())
                            .action("cut:", &TitledTextView::cut)
                            .action("copy:", &TitledTextView::copy)
                            .action("delete:", &TitledTextView::delete_)
                            .action("pasteAsPlainText:", &TitledTextView::pasteAsPlainText);
  return t;
}
