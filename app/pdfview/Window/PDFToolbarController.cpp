/*
 * Builds two PDF toolbars, one for a tab and one for a window or panel, on a common base that
 * makes the strip, its controls and the zoom steps. Clicks go out as selectors to the target given
 * at construction, while page and zoom values come in through setters. A frame change of the strip
 * runs the layout again: the tab's toolbar refits one row, the window's may first slide or hide
 * its left groups and then fits the right end into what remains. Files in the paperclip menu call
 * the tab's controller itself, which passes their position to its parent.
 */
#include "app/pdfview/Window/PDFToolbarController.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Value.h"
#include "pf/ui/Font.h"
#include "pf/ui/MenuItem.h"

namespace Refloom {

namespace {

// Must stay in ascending order: nextZoom takes the first larger step it meets, prevZoom the first
// smaller one from the back.
constexpr int kToolbarZoomSteps[] = {25, 50, 75, 100, 125, 150, 200, 400, 800, 1600, 2000};

pf::String toolbarText(const std::string& s) {
  // Text that cannot be converted becomes an empty string, so callers need no failure path.
  return pf::String::fromUtf8(s).value_or(pf::String());
}

pf::String percentText(double percent) {
  // The cast cuts the fraction off, so 99.9 reads "99%". The zoom menu is filled and searched with
  // titles made here, which is why they match.
  return toolbarText(std::to_string(static_cast<int>(percent)) + "%");
}

// The width a toolbar button needs for its title in the system font, with a margin each side.
double fittedButtonWidth(const pf::String& title) {
  // Rounded up before the margin is added, so no fraction of the text is lost: a title 30.2 wide
  // gives 31 + 16 = 47.
  return std::ceil(pf::Font::systemFontOfSize(pf::Font::systemFontSize())->widthOfString(title)) +
         16;
}

// The right end of the last visible item of a group, in the group's coordinates.
double contentEnd(const pf::View& group) {
  // A group with no visible item ends at 0, its own left edge.
  double end = 0;
  for (const pf::Ref<pf::View>& item : group.subviews())
    if (!item->isHidden()) end = std::max(end, item->frame().maxX());
  return end;
}

// A group of items, kept at the top of the pane.
pf::Ref<pf::View> addGroup(pf::View& strip, double x, double width, unsigned mask) {
  auto group = pf::make<pf::View>(pf::Rect(x, 0, width, PDFToolbarCommon::kHeight));
  group->setAutoresizingMask(mask);
  strip.addSubview(group);
  return group;
}

}  // namespace

// --- both toolbars

PDFToolbarCommon::PDFToolbarCommon(pf::Object* target, double width)
    : m_target(pf::Weak<pf::Object>(target)) {
  m_strip = pf::make<pf::View>(pf::Rect(0, 0, width, kHeight));
  m_strip->setIdentifier("PDFToolbar");
  m_strip->setAutoresizingMask(pf::View::WidthSizable | pf::View::MinYMargin);
  m_strip->setAutoresizesSubviews(true);
  setZoomVector();
}

PDFToolbarCommon::~PDFToolbarCommon() {
  // The registered function calls back into this toolbar, so the registration must not outlive it.
  if (m_observer) pf::NotificationCenter::defaultCenter().removeObserver(m_observer.get());
}

void PDFToolbarCommon::followStripFrame(std::function<void()> relayout) {
  m_strip->setPostsFrameChangedNotifications(true);
  // A second call replaces the earlier registration; otherwise each frame change would run both
  // layouts.
  if (m_observer) pf::NotificationCenter::defaultCenter().removeObserver(m_observer.get());
  // An object made just for this registration, so that removing it touches no other observer.
  m_observer = pf::make<pf::Object>();
  pf::NotificationCenter::defaultCenter().addObserver(
      m_observer.get(), pf::View::FrameDidChangeNotification,
      pf::Value(pf::Ref<pf::Object>(m_strip)),
      [relayout = std::move(relayout)](const pf::Notification&) { relayout(); });
}

void PDFToolbarCommon::setZoomVector() {
  m_vZoom.assign(std::begin(kToolbarZoomSteps), std::end(kToolbarZoomSteps));
}

pf::Ref<pf::Button> PDFToolbarCommon::addButton(pf::View& group, double& x, const char* identifier,
                                                const char* title, const char* action,
                                                double width) {
  // x is the caller's running left edge and moves on by the final width, not the requested one.
  // With x at 6, a button of 28 that holds its title leaves x at 38; a title that needs 60 leaves
  // it at 70.
  auto button = pf::make<pf::Button>(pf::Rect(x, 5, width, 24), toolbarText(title));
  // Never narrower than its title: a cut title reads as another word.
  width = std::max(width, fittedButtonWidth(button->title()));
  button->setFrameSize(pf::Size{width, 24});
  button->setIdentifier(identifier);
  button->setTarget(m_target.get());
  button->setAction(pf::Selector(action));
  button->setAutoresizingMask(pf::View::MaxXMargin);
  group.addSubview(button);
  x += width + 4;
  return button;
}

pf::Ref<pf::TextField> PDFToolbarCommon::addField(pf::View& group, double& x,
                                                  const char* identifier, double width,
                                                  bool editable, const char* action) {
  auto field = pf::make<pf::TextField>(pf::Rect(x, 7, width, 20));
  field->setIdentifier(identifier);
  field->setEditable(editable);
  // Without an action the field gets no target either, as with the page count, which only shows
  // text.
  if (action) {
    field->setTarget(m_target.get());
    field->setAction(pf::Selector(action));
  }
  field->setAutoresizingMask(pf::View::MaxXMargin);
  group.addSubview(field);
  x += width + 4;
  return field;
}

pf::Ref<pf::SearchField> PDFToolbarCommon::addFind(pf::View& group, double& x) {
  auto find = pf::make<pf::SearchField>(pf::Rect(x, 5, 150, 24));
  find->setIdentifier("PDFFind");
  find->setTarget(m_target.get());
  find->setAction(pf::Selector("onPDFFind:"));
  find->setAutoresizingMask(pf::View::MaxXMargin);
  group.addSubview(find);
  // The 150 of the field and a gap of 4. This width is only a start: both toolbars set it again
  // when they fit their items.
  x += 154;
  return find;
}

void PDFToolbarCommon::setZoom(double percent) {
  if (pf::Control* zoom = zoomControl()) zoom->setStringValue(percentText(percent));
}

void PDFToolbarCommon::setAutoZoom(double percent) {
  // A text field being edited is left alone, so an automatic update does not overwrite what the
  // user is typing. A control of another kind fails the cast and is set at once.
  auto* field = dynamic_cast<pf::TextField*>(zoomControl());
  if (field && field->isEditing()) return;
  setZoom(percent);
}

void PDFToolbarCommon::setAutoCurrentPage(int page) {
  // The same guard for the page number: a page change while scrolling must not replace a
  // half-typed number.
  if (m_jumpPage->isEditing()) return;
  setCurrentPage(page);
}

void PDFToolbarCommon::setEndPage(int count) {
  m_endPage->setStringValue(toolbarText("/ " + std::to_string(count)));
}

int PDFToolbarCommon::nextZoom(double percent) const {
  // Strictly greater, so a zoom already on a step moves on: 100 gives 125, and so does 110. From
  // 2000 upward there is nothing larger and the last step is returned.
  for (int step : m_vZoom)
    if (step > percent) return step;
  return m_vZoom.empty() ? static_cast<int>(percent) : m_vZoom.back();
}

int PDFToolbarCommon::prevZoom(double percent) const {
  // The margin of 1 skips the step that the zoom already shows. At 100.4 the title reads "100%";
  // 100 is not below 99.4, so the answer is 75. When no step is small enough the result is the
  // first one, 25.
  for (auto at = m_vZoom.rbegin(); at != m_vZoom.rend(); ++at)
    if (*at < percent - 1) return *at;
  return m_vZoom.empty() ? static_cast<int>(percent) : m_vZoom.front();
}

pf::View* PDFToolbarCommon::itemNamed(const std::string& identifier) const {
  // Walks the whole view tree with a stack, the strip itself included, and returns the first view
  // with the identifier. It finds the buttons that no member keeps; the result is null when there
  // is none, and the pointer is not owned.
  std::vector<pf::View*> pending{m_strip.get()};
  while (!pending.empty()) {
    pf::View* v = pending.back();
    pending.pop_back();
    if (v->identifier() == identifier) return v;
    for (const pf::Ref<pf::View>& sub : v->subviews())
      pending.push_back(sub.get());
  }
  return nullptr;
}

std::vector<pf::Button*> PDFToolbarCommon::buttons() const {
  std::vector<pf::Button*> found;
  // The same walk as in itemNamed. The last subview is taken first, so the result is not in
  // left-to-right order.
  std::vector<pf::View*> pending{m_strip.get()};
  while (!pending.empty()) {
    pf::View* v = pending.back();
    pending.pop_back();
    if (auto* b = dynamic_cast<pf::Button*>(v)) found.push_back(b);
    for (const pf::Ref<pf::View>& sub : v->subviews())
      pending.push_back(sub.get());
  }
  return found;
}

// --- the tab's toolbar

PDFToolbarController::PDFToolbarController(pf::Object* target, double width)
    : PDFToolbarCommon(target, width) {
  // One group as wide as the strip holds the whole row, and x runs through it from left to right.
  // The order of the calls below is therefore the order on screen.
  pf::Ref<pf::View> left = addGroup(*m_strip, 0, width, pf::View::WidthSizable);
  double x = 6;
  addButton(*left, x, "PDFPrevPage", "<", "onPDFPrevPage:", 28);
  m_jumpPage = addField(*left, x, "PDFJumpPage", 40, true, "onPDFJumpPage:");
  m_endPage = addField(*left, x, "PDFEndPage", 48, false, nullptr);
  addButton(*left, x, "PDFNextPage", ">", "onPDFNextPage:", 28);
  addButton(*left, x, "PDFZoomOut", "-", "onPDFDecreaseMagnification:", 28);
  m_zoomMenu = pf::make<pf::PopUpButton>(pf::Rect(x, 5, 80, 24));
  m_zoomMenu->setIdentifier("PDFZoomMenu");
  m_zoomMenu->setTarget(target);
  m_zoomMenu->setAction(pf::Selector("onPDFZoom:"));
  left->addSubview(m_zoomMenu);
  x += 84;
  addButton(*left, x, "PDFZoomIn", "+", "onPDFIncreaseMagnification:", 28);
  m_findTerm = addFind(*left, x);
  m_paperClip = pf::make<pf::PopUpButton>(pf::Rect(x, 5, 120, 24), true);
  m_paperClip->setIdentifier("PDFPaperclip");
  // Items are enabled by hand in this menu, which is why buildPaperclipMenu_withTips enables each
  // file item itself.
  m_paperClip->setAutoenablesItems(false);
  // These fixed items stay for good. The attached files follow them, from index
  // kFixedPaperclipItems on, and the menu code below counts positions from there.
  m_paperClip->addItemsWithTitles(
      {toolbarText("Attached PDFs"), toolbarText("Attach PDF..."), toolbarText("Remove PDF")});
  m_paperClip->itemAtIndex(1)->setTarget(target);
  m_paperClip->itemAtIndex(1)->setAction(pf::Selector("onAttachPDF:"));
  m_paperClip->itemAtIndex(2)->setTarget(target);
  m_paperClip->itemAtIndex(2)->setAction(pf::Selector("onPDFRemove:"));
  left->addSubview(m_paperClip);
  x += 124;
  addButton(*left, x, "PDFHighlight", "Highlight", "onAddHighlight:", 72);
  addButton(*left, x, "PDFNote", "Note", "onAddNote:", 48);
  addButton(*left, x, "PDFSave", "Save", "onPDFSave:", 48);
  loadZoomMenu();
  // Fitting needs the whole row to exist, since it reads the find field, the paperclip and three
  // buttons without a null check. Following the strip starts last, so no frame change can reach a
  // half-built row.
  fitItems();
  followStripFrame([this] { fitItems(); });
}

// Shares the space right of the find field's left edge between that field and the four items after
// it. Items are dropped from the right end until the rest fits beside the narrowest find field,
// and what is left over widens the field.
void PDFToolbarController::fitItems() {
  const std::vector<pf::View*> after = {m_paperClip.get(), itemNamed("PDFHighlight"),
                                        itemNamed("PDFNote"), itemNamed("PDFSave")};
  const double start = m_findTerm->frame().minX();
  const double room = m_strip->frame().width() - 4 - start;
  // Width of the first count items, each with its gap. Widths of 120, 72, 48 and 48 need 304
  // together; without the last one, 252.
  auto need = [&](std::size_t count) {
    double width = 0;
    for (std::size_t i = 0; i < count; ++i)
      width += after[i]->frame().width() + 4;
    return width;
  };
  std::size_t shown = after.size();
  // Stops at one item, so the paperclip stays visible even when the strip is too narrow for it.
  while (shown > 1 && kLeastFindWidth + 4 + need(shown) > room)
    --shown;
  // The clamp holds the field between its least and its full width, so room beyond the full width
  // stays empty at the right.
  const double findWidth = std::clamp(room - need(shown) - 4, kLeastFindWidth, kFindWidth);
  m_findTerm->setFrameSize(pf::Size{findWidth, m_findTerm->frame().height()});
  double x = start + findWidth + 4;
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Set on each pass in both directions, so items hidden in a narrow strip come back when it
    // widens. A hidden item keeps its old origin and takes no space.
    after[i]->setHidden(i >= shown);
    if (i >= shown) continue;
    after[i]->setFrameOrigin(pf::Point{x, after[i]->frame().minY()});
    x += after[i]->frame().width() + 4;
  }
}

void PDFToolbarController::loadZoomMenu() {
  setZoomVector();
  // Starting from an empty menu also removes an in-between zoom that setZoom had added. The first
  // step is selected afterwards, so a caller that wants another zoom has to select it.
  m_zoomMenu->removeAllItems();
  for (int step : m_vZoom)
    m_zoomMenu->addItemWithTitle(percentText(step));
  m_zoomMenu->selectItemAtIndex(0);
}

void PDFToolbarController::setZoom(double percent) {
  const pf::String title = percentText(percent);
  // A zoom between the steps shows as an item of its own until the next one.
  if (!m_zoomMenu->selectItemWithTitle(title)) {
    loadZoomMenu();
    m_zoomMenu->addItemWithTitle(title);
    m_zoomMenu->selectItemAtIndex(m_zoomMenu->numberOfItems() - 1);
  }
}

int PDFToolbarController::getZoom() const {
  const std::string title = m_zoomMenu->titleOfSelectedItem().displayUtf8();
  // atoi stops at the percent sign, so "125%" gives 125; a title without leading digits gives 0.
  return std::atoi(title.c_str());
}

void PDFToolbarController::buildPaperclipMenu_withTips(const std::vector<std::wstring>& names,
                                                       const std::vector<std::wstring>& tips) {
  // Runs from the end, so a removal does not shift the indexes still to be visited. The fixed
  // items are kept.
  for (long i = m_paperClip->numberOfItems() - 1; i >= kFixedPaperclipItems; --i)
    m_paperClip->removeItemAtIndex(i);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Added to the menu itself: a pop-up's own adding drops an item of the same title.
    auto item = pf::make<pf::MenuItem>(pf::String::fromWide(names[i]).value_or(pf::String()),
                                       pf::Selector("OnDisplayPDF:"));
    m_paperClip->menu()->addItem(item);
    // The file items call this controller, unlike the fixed ones, which go to the toolbar's
    // target. The selector reaches OnDisplayPDF through the table in methods().
    item->setTarget(this);
    // The position, not the title, finds the file: two files may share a name.
    item->setRepresentedObject(pf::Value(static_cast<long long>(i)));
    item->setEnabled(true);
    // tips runs parallel to names but may be shorter; files past its end get no tip.
    if (i < tips.size()) item->setToolTip(pf::String::fromWide(tips[i]).value_or(pf::String()));
  }
  // The first file is marked as current until updatePaperclipMenu or a click moves the mark.
  if (m_paperClip->numberOfItems() > kFixedPaperclipItems)
    m_paperClip->itemAtIndex(kFixedPaperclipItems)->setState(1);
}

void PDFToolbarController::updatePaperclipMenu() {
  if (m_paperClip->numberOfItems() <= kFixedPaperclipItems || !m_parent) return;
  // By position: two attached files may have the same name.
  const int position = m_parent->currentDocIdx();
  // A negative position means the parent has none to give, and the title is compared instead. By
  // position exactly one item can match: with three fixed items, position 1 marks index 4.
  if (position >= 0) {
    for (long i = kFixedPaperclipItems; i < m_paperClip->numberOfItems(); ++i)
      m_paperClip->itemAtIndex(i)->setState(i - kFixedPaperclipItems == position ? 1 : 0);
    return;
  }
  const pf::String current = m_parent->currentDoc();
  // With no current title the marks stay as they are.
  if (current.empty()) return;
  for (long i = kFixedPaperclipItems; i < m_paperClip->numberOfItems(); ++i)
    m_paperClip->itemAtIndex(i)->setState(m_paperClip->itemAtIndex(i)->title() == current ? 1 : 0);
}

void PDFToolbarController::OnDisplayPDF(pf::Object* sender) {
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  if (!item || !m_parent) return;
  const long index = m_paperClip->indexOfItem(item);
  // An index before the file items belongs to no attached file and is ignored.
  if (index < kFixedPaperclipItems) return;
  // The mark moves before the parent is told, so the menu already agrees with the choice when
  // selectPDFItem runs. The parent gets a position counted from the first file, not the menu
  // index.
  for (long i = kFixedPaperclipItems; i < m_paperClip->numberOfItems(); ++i)
    m_paperClip->itemAtIndex(i)->setState(i == index ? 1 : 0);
  m_parent->selectPDFItem(static_cast<int>(index - kFixedPaperclipItems));
}

const pf::MethodTable& PDFToolbarController::methods() const {
  // Built once, on the first call, and shared by all instances. Without this entry the file items'
  // selector would find no method here.
  static const auto t = pf::MethodTable::of<PDFToolbarController>(pf::Object::classMethods())
                            .action("OnDisplayPDF:", &PDFToolbarController::OnDisplayPDF);
  return t;
}

// --- the window's and the panel's toolbar

PDFWindowToolbarController::PDFWindowToolbarController(pf::Object* target, double width)
    : PDFToolbarCommon(target, width) {
  // Each group is as wide as its items; the groups follow one another.
  double x = 6;
  // Starts with no width and is sized once x is known. If the titles fit, widths of 28, 56 and 28
  // bring x to 6 + 32 + 60 + 32 = 130, which is where the next group begins.
  m_discardableItems = addGroup(*m_strip, 0, 0, pf::View::MaxXMargin);
  addButton(*m_discardableItems, x, "PDFZoomOut", "-", "onPDFDecreaseMagnification:", 28);
  m_zoomBox = addField(*m_discardableItems, x, "PDFZoomBox", 56, true, "onPDFZoom:");
  addButton(*m_discardableItems, x, "PDFZoomIn", "+", "onPDFIncreaseMagnification:", 28);
  m_discardableItems->setFrameSize(pf::Size{x, kHeight});

  x = 6;
  // Placed at the right edge of the group before it, so that group must have its final size by
  // now.
  m_slideOverLeftItems =
      addGroup(*m_strip, m_discardableItems->frame().maxX(), 0, pf::View::MaxXMargin);
  addButton(*m_slideOverLeftItems, x, "PDFPrevPage", "<", "onPDFPrevPage:", 28);
  m_jumpPage = addField(*m_slideOverLeftItems, x, "PDFJumpPage", 40, true, "onPDFJumpPage:");
  m_endPage = addField(*m_slideOverLeftItems, x, "PDFEndPage", 48, false, nullptr);
  addButton(*m_slideOverLeftItems, x, "PDFNextPage", ">", "onPDFNextPage:", 28);
  m_slideOverLeftItems->setFrameSize(pf::Size{x, kHeight});

  x = 6;
  m_slideOverLeftItems2 =
      addGroup(*m_strip, m_slideOverLeftItems->frame().maxX(), 0, pf::View::MaxXMargin);
  m_toggleThumbsButton = addButton(*m_slideOverLeftItems2, x, "PDFToggleThumbs", "Pages",
                                   "OnPDFShowHideThumbnailPane:", 28);
  m_toggleSearchButton =
      addButton(*m_slideOverLeftItems2, x, "PDFToggleSearch", "Find", "onTogglePopupToolbar:", 28);
  // Find and Notes send the same action; tags 0 and 1 let the target tell them apart.
  m_toggleSearchButton->setTag(0);
  m_toggleAnnotationButton = addButton(*m_slideOverLeftItems2, x, "PDFToggleAnnotation", "Notes",
                                       "onTogglePopupToolbar:", 28);
  m_toggleAnnotationButton->setTag(1);
  m_slideOverLeftItems2->setFrameSize(pf::Size{x, kHeight});
  // These buttons keep their state after a click, and that state is what the toggle getters read.
  for (pf::Button* toggle :
       {m_toggleThumbsButton.get(), m_toggleSearchButton.get(), m_toggleAnnotationButton.get()})
    toggle->setButtonType(pf::ButtonType::PushOnPushOff);

  // The right end: the find field and the note tools, then the new-window button.
  m_slideOverRightItems = addGroup(*m_strip, 0, 0, pf::View::MinXMargin);
  x = 0;
  m_findTerm = addFind(*m_slideOverRightItems, x);
  addButton(*m_slideOverRightItems, x, "PDFHighlight", "Highlight", "onAddHighlight:", 72);
  addButton(*m_slideOverRightItems, x, "PDFNote", "Note", "onAddNote:", 48);
  addButton(*m_slideOverRightItems, x, "PDFSave", "Save", "onPDFSave:", 48);
  addButton(*m_slideOverRightItems, x, "PDFReadingBar", "Bar", "onToggleReadingBar:", 40);
  const pf::String open = toolbarText("Open");
  const double openWidth = std::max(32.0, fittedButtonWidth(open));
  // Placed from the right edge, so its width has to be known first. In a strip of 600 a button of
  // 60 starts at 536 and leaves 4 free; its mask then keeps that distance as the strip changes
  // width.
  m_newWindowButton = pf::make<pf::Button>(pf::Rect(width - openWidth - 4, 5, openWidth, 24), open);
  m_newWindowButton->setIdentifier("PDFNewWindow");
  m_newWindowButton->setTarget(target);
  m_newWindowButton->setAction(pf::Selector("OnOpenPDFWindow:"));
  m_newWindowButton->setAutoresizingMask(pf::View::MinXMargin);
  m_strip->addSubview(m_newWindowButton);
  fitRightItems();
  // Every width change lays the right end out again, in a window as in a pane.
  followStripFrame([this] { relayOut(); });
}

// Fits the right end between the visible left groups and the strip's edge. The new-window button
// claims its place first, then the tools are chosen by need, and last the chosen ones are laid out
// and the group is set against the right side.
void PDFWindowToolbarController::fitRightItems() {
  const double width = m_strip->frame().width();
  // Measured to the last visible item, not to the group's edge, so space freed inside a left group
  // can be used here.
  double leftEnd = 0;
  for (pf::View* group :
       {m_discardableItems.get(), m_slideOverLeftItems.get(), m_slideOverLeftItems2.get()})
    if (!group->isHidden()) leftEnd = std::max(leftEnd, group->frame().minX() + contentEnd(*group));
  double rightEnd = width - 4;
  if (m_newWindowButton && m_newWindowButton->superview()) {
    // Decided before anything else, because a visible button moves the right limit to its own left
    // edge, and a hidden one leaves that space to the tools.
    m_newWindowButton->setHidden(m_newWindowButton->frame().width() > rightEnd - leftEnd - 4);
    if (!m_newWindowButton->isHidden()) rightEnd = m_newWindowButton->frame().minX() - 4;
  }
  // What does not fit goes, least needed first; the find field gives up width before it goes.
  const std::vector<pf::View*> byNeed = {m_findTerm.get(), itemNamed("PDFHighlight"),
                                         itemNamed("PDFNote"), itemNamed("PDFSave"),
                                         itemNamed("PDFReadingBar")};
  double room = std::max(0.0, rightEnd - leftEnd - 4);
  std::vector<pf::View*> shown;
  // An item that does not fit is passed over, not the end of the search: with 60 left, Highlight
  // at 72 + 4 is skipped, but Note at 48 + 4 still goes in.
  for (pf::View* item : byNeed) {
    if (!item) continue;
    // The find field is counted at its least width, so that it does not push the tools out. What
    // remains after the choice is given back to it below, up to kFindWidth.
    const double need = (item == m_findTerm.get() ? kLeastFindWidth : item->frame().width()) + 4;
    if (need > room) continue;
    shown.push_back(item);
    room -= need;
  }
  const bool findShown = std::find(shown.begin(), shown.end(), m_findTerm.get()) != shown.end();
  const double findWidth = findShown ? std::min(kFindWidth, kLeastFindWidth + room) : 0;
  double x = 0;
  // Laid out in the order the items were added, whatever the choice was, so the visible ones keep
  // their sequence.
  for (const pf::Ref<pf::View>& item : m_slideOverRightItems->subviews()) {
    const bool keep = std::find(shown.begin(), shown.end(), item.get()) != shown.end();
    item->setHidden(!keep);
    if (!keep) continue;
    if (item.get() == m_findTerm.get()) item->setFrameSize(pf::Size{findWidth, 24});
    item->setFrameOrigin(pf::Point{x, item->frame().minY()});
    x += item->frame().width() + 4;
  }
  // The gap after the last item does not count: three items of 48 bring x to 156 and the group to
  // 152. With nothing shown x is 0, and the limit keeps the width from becoming -4.
  const double groupWidth = std::max(0.0, x - 4);
  m_slideOverRightItems->setFrame(pf::Rect(rightEnd - groupWidth, 0, groupWidth, kHeight));
}

PDFWindowToolbarController::~PDFWindowToolbarController() = default;

void PDFWindowToolbarController::setButtonToggleState_theState(pf::Button* button, bool state) {
  // The thumbnail button may have been removed, so a missing button is ignored here and reads as
  // off in getButtonToggleState.
  if (!button) return;
  button->setState(state ? 1 : 0);
  button->setBordered(state);
}

bool PDFWindowToolbarController::getButtonToggleState(const pf::Button* button) const {
  return button && button->state() != 0;
}

void PDFWindowToolbarController::setThumbsToggleState(bool state) {
  setButtonToggleState_theState(m_toggleThumbsButton.get(), state);
}

bool PDFWindowToolbarController::getThumbsToggleState() const {
  return getButtonToggleState(m_toggleThumbsButton.get());
}

void PDFWindowToolbarController::setSearchToggleState(bool state) {
  setButtonToggleState_theState(m_toggleSearchButton.get(), state);
}

bool PDFWindowToolbarController::getSearchToggleState() const {
  return getButtonToggleState(m_toggleSearchButton.get());
}

void PDFWindowToolbarController::setAnnotationToggleState(bool state) {
  setButtonToggleState_theState(m_toggleAnnotationButton.get(), state);
}

bool PDFWindowToolbarController::getAnnotationToggleState() const {
  return getButtonToggleState(m_toggleAnnotationButton.get());
}

void PDFWindowToolbarController::removeThumbsToggleButton() {
  if (!m_toggleThumbsButton || !m_toggleSearchButton) return;
  // Measured while both buttons are still in place. With the first at 6 and the second at 38, d is
  // 32, and the remaining buttons each move left by that much.
  const double d = m_toggleSearchButton->frame().minX() - m_toggleThumbsButton->frame().minX();
  m_toggleThumbsButton->removeFromSuperview();
  // Clearing the member turns a second call and the thumbnail setter into no-ops.
  m_toggleThumbsButton = nullptr;
  if (pf::View* group = m_toggleSearchButton->superview())
    for (const pf::Ref<pf::View>& v : group->subviews())
      if (v->autoresizingMask() & pf::View::MaxXMargin) slide(v.get(), -d);
  fitRightItems();
}

void PDFWindowToolbarController::removeNewWindowButton() {
  if (!m_newWindowButton) return;
  m_newWindowButton->removeFromSuperview();
  m_newWindowButton = nullptr;
  // The right-end group takes the button's place.
  fitRightItems();
}

void PDFWindowToolbarController::setEmbeddedToolbar() {
  // From here on relayOut takes the path with the width thresholds instead of fitting the right
  // end alone.
  m_embedded = true;
  adjustToEmbeddedToolbar(*m_strip);
}

void PDFWindowToolbarController::toolbarResized(const pf::Notification&) {
  relayOut();
}

void PDFWindowToolbarController::relayOut() {
  if (m_embedded)
    adjustToEmbeddedToolbar(*m_strip);
  else
    fitRightItems();
}

void PDFWindowToolbarController::adjustToEmbeddedToolbar(pf::View& view) {
  const int w = static_cast<int>(view.frame().width());
  // Below this width the left groups only move closer together; whether the first group is hidden
  // stays as the last pass left it.
  if (w < kSnuggleUpThreshold) {
    snuggleUp();
  } else {
    // Has to come before hiding, which measures the distance between groups. Taken from snuggled
    // positions, that distance would be too short by the amount they had moved.
    restoreSnuggledItems();
    if (w < kHideItemsThreshold) {
      hideDiscardableItems();
      // Sent on every pass in this range, not only when the group becomes hidden. A toolbar
      // without a parent skips it.
      if (m_parent) m_parent->hideThumbView();
    } else {
      restoreHiddenItems();
    }
  }
  // Comes last, since it reads where the left groups have ended up.
  fitRightItems();
}

void PDFWindowToolbarController::slide(pf::View* view, double dx) {
  const pf::Rect f = view->frame();
  // The move is relative, so a caller that wants to undo it must remember the distance.
  view->setFrame(pf::Rect(f.minX() + dx, f.minY(), f.width(), f.height()));
}

void PDFWindowToolbarController::snuggleUp() {
  // Resizing calls this again and again; the flag keeps the groups from sliding further each time.
  if (m_itemsSnuggled) return;
  // Each group slides as far as the room before it allows, never over the one before it
  // nor past the strip's start.
  auto firstItem = [](const pf::View& group) {
    // A group with no visible item counts as starting at its right edge.
    double first = group.frame().width();
    for (const pf::Ref<pf::View>& item : group.subviews())
      if (!item->isHidden()) first = std::min(first, item->frame().minX());
    return group.frame().minX() + first;
  };
  auto end = [](const pf::View& group) {
    // A hidden group ends at 0, the strip's start, so the next one may close up to there.
    return group.isHidden() ? 0.0 : group.frame().minX() + contentEnd(group);
  };
  // If the zoom items end at 126 and the first page item starts at 136, the slide is 136 - 126 - 4
  // = 6, or kSnuggleLeft if that is less. A gap already under 4 gives 0.
  m_snuggled = std::clamp(firstItem(*m_slideOverLeftItems) - end(*m_discardableItems) - 4, 0.0,
                          double(kSnuggleLeft));
  slide(m_slideOverLeftItems.get(), -m_snuggled);
  // Measured after the first slide, so the second group can also take up the space the first one
  // has just left.
  m_snuggled2 = std::clamp(firstItem(*m_slideOverLeftItems2) - end(*m_slideOverLeftItems) - 4, 0.0,
                           double(kSnuggleLeft2));
  slide(m_slideOverLeftItems2.get(), -m_snuggled2);
  m_itemsSnuggled = true;
}

void PDFWindowToolbarController::restoreSnuggledItems() {
  if (!m_itemsSnuggled) return;
  // Goes back by the recorded distances and not by the constants, as the clamp may have allowed
  // less.
  slide(m_slideOverLeftItems.get(), m_snuggled);
  slide(m_slideOverLeftItems2.get(), m_snuggled2);
  m_itemsSnuggled = false;
}

void PDFWindowToolbarController::hideDiscardableItems() {
  if (m_discardableItems->isHidden()) return;
  // Both groups move by this one distance, so the gap between them stays the same. With the zoom
  // group at 0 and the page group at 130, the page group lands at 0.
  m_slideOverDeltaX = m_slideOverLeftItems->frame().minX() - m_discardableItems->frame().minX();
  slide(m_slideOverLeftItems.get(), -m_slideOverDeltaX);
  slide(m_slideOverLeftItems2.get(), -m_slideOverDeltaX);
  m_discardableItems->setHidden(true);
}

void PDFWindowToolbarController::restoreHiddenItems() {
  // The hidden flag doubles as the record of the slide: the group is hidden only in
  // hideDiscardableItems, so m_slideOverDeltaX holds the distance to return whenever this goes on.
  if (!m_discardableItems->isHidden()) return;
  slide(m_slideOverLeftItems.get(), m_slideOverDeltaX);
  slide(m_slideOverLeftItems2.get(), m_slideOverDeltaX);
  m_discardableItems->setHidden(false);
}

}  // namespace Refloom
