/*
 * Composes the dialogs' own controls from stock views and keeps their parts in step. A control
 * that reacts to clicks makes itself the target of its inner views (the stepper, of itself), under
 * a selector that its methods() table maps to a handler. Combo box, stepper and radio group change
 * their own state first and send the listener's action after, so the listener reads the new value.
 * Their setters send no action.
 */
#include "wordaddin/dialogs/DialogControls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Image.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextField.h"

namespace CocoaDialogs {

namespace {

constexpr double kComboListWidth = 22;

// Whole reals lose their fraction, so 12.0 reads "12" like the integer 12. Text that is not valid
// UTF-8 becomes an empty string.
pf::String ComboItemText(const pf::Value& value) {
  if (value.isInteger()) return pf::String::fromUtf8(std::to_string(value.integerValue())).value();
  if (value.isReal()) {
    const double v = value.realValue();
    if (std::floor(v) == v) return pf::String::fromUtf8(std::to_string(long(v))).value();
    return pf::String::fromUtf8(std::to_string(v)).value();
  }
  return pf::String::fromUtf8(value.stringValue()).value_or(pf::String());
}

}  // namespace

ComboBox::ComboBox(pf::Rect frame) : pf::Control(frame) {
  // The field takes the width left over by the list: a frame 120 wide gives a field of 98 and puts
  // the list at x 98.
  field_ = pf::make<pf::TextField>(
      pf::Rect(0, 0, std::max(0.0, frame.width() - kComboListWidth), frame.height()));
  field_->setAutoresizingMask(pf::View::WidthSizable);
  list_ = pf::make<pf::PopUpButton>(
      pf::Rect(std::max(0.0, frame.width() - kComboListWidth), 0, kComboListWidth, frame.height()),
      true);
  list_->setAutoresizingMask(pf::View::MinXMargin);
  list_->setTarget(this);
  list_->setAction(pf::Selector("comboItemChosen:"));
  addSubviews({field_, list_});
}

void ComboBox::setIdentifierForParts(const std::string& identifier) {
  setIdentifier(identifier + ".box");
  field_->setIdentifier(identifier);
  list_->setIdentifier(identifier + ".list");
}

void ComboBox::removeAllItems() {
  items_.clear();
  selected_ = -1;
  list_->removeAllItems();
}

// items_ and the list run one apart: items_[0] is the list's item 1, because item 0 is the arrow.
// itemChosen relies on this.
void ComboBox::addItemWithObjectValue(const pf::Value& value) {
  items_.push_back(value);
  // A pull-down shows its first item as its title: the arrow.
  if (list_->numberOfItems() == 0) list_->addItemWithTitle(pf::String(u"\u25BE"));
  list_->addItemWithTitle(ComboItemText(value));
}

pf::Value ComboBox::itemObjectValueAtIndex(long index) const {
  return index >= 0 && index < numberOfItems() ? items_[std::size_t(index)] : pf::Value();
}

// An index out of range clears the selection and leaves the field's text as it was.
void ComboBox::selectItemAtIndex(long index) {
  selected_ = index >= 0 && index < numberOfItems() ? index : -1;
  if (selected_ >= 0) field_->setStringValue(ComboItemText(items_[std::size_t(selected_)]));
}

pf::String ComboBox::stringValue() const {
  return field_->stringValue();
}

void ComboBox::setStringValue(const pf::String& s) {
  field_->setStringValue(s);
}

void ComboBox::setObjectValue(const pf::Value& value) {
  field_->setStringValue(ComboItemText(value));
}

// Reads a leading number: "12pt" gives 12, and empty text or text that starts with no number gives
// 0.
int ComboBox::intValue() const {
  const std::string text = stringValue().utf8().value_or("");
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

void ComboBox::setEnabled(bool enabled) {
  pf::Control::setEnabled(enabled);
  field_->setEnabled(enabled);
  list_->setEnabled(enabled);
}

void ComboBox::itemChosen(pf::Object*) {
  // The list's item 0 is its arrow.
  const long index = list_->indexOfSelectedItem() - 1;
  if (index < 0 || index >= numberOfItems()) return;
  selectItemAtIndex(index);
  (void)sendAction(action(), target());
}

const pf::MethodTable& ComboBox::methods() const {
  static const auto table = pf::MethodTable::of<ComboBox>(pf::Control::classMethods())
                                .action("comboItemChosen:", &ComboBox::itemChosen);
  return table;
}

// Clicks on the arrows use the control's own target and action, so a listener registers through
// setStepTarget; replacing the two set here would stop the stepping.
Stepper::Stepper(pf::Rect frame) : pf::SegmentedControl(frame) {
  setSegmentCount(2);
  setLabel(pf::String(u"\u25B2"), 0);
  setLabel(pf::String(u"\u25BC"), 1);
  setTarget(this);
  setAction(pf::Selector("stepperStepped:"));
}

void Stepper::setStepTarget(pf::Object* target, const pf::Selector& action) {
  stepTarget_ = pf::Weak<pf::Object>(target);
  stepAction_ = action;
}

// std::clamp needs min_ no greater than max_. With the default range, 150 is stored as 100.
// Changing a limit does not move a stored value until the next call here.
void Stepper::setIntValue(int v) {
  value_ = static_cast<int>(std::clamp<double>(v, min_, max_));
}

// The segment is read before the selection is cleared, or which arrow was clicked would be lost.
// At a limit the value stays (100 + 1 is clamped to 100) and the action is still sent.
void Stepper::stepped(pf::Object*) {
  const long segment = selectedSegment();
  setSelectedSegment(-1);
  setIntValue(value_ + (segment == 0 ? 1 : -1));
  if (stepAction_) (void)sendAction(stepAction_, stepTarget_.get());
}

const pf::MethodTable& Stepper::methods() const {
  static const auto table = pf::MethodTable::of<Stepper>(pf::SegmentedControl::classMethods())
                                .action("stepperStepped:", &Stepper::stepped);
  return table;
}

RadioGroup::RadioGroup(pf::Rect frame) : pf::Control(frame) {}

// Rows fill the group from its top edge down: in a group 66 high, rows of 22 land at y 44, 22 and
// 0. The tag is the row's index from 0, which rowClicked reads back; names count from 1.
void RadioGroup::addRow(const pf::String& title, double height) {
  used_ += height;
  const pf::Rect box = bounds();
  auto b = pf::make<pf::Button>(pf::Rect(0, box.height() - used_, box.width(), height), title);
  b->setButtonType(pf::ButtonType::Radio);
  b->setTag(static_cast<long>(rows_.size()));
  b->setTarget(this);
  b->setAction(pf::Selector("radioRowClicked:"));
  if (!identifier().empty())
    b->setIdentifier(identifier() + "." + std::to_string(rows_.size() + 1));
  addSubview(b);
  rows_.push_back(b);
  // The first row added is turned on, so a group with rows has one selected. The button must be in
  // rows_ by now, as selectCellAtRow checks the range.
  if (selected_ < 0) selectCellAtRow(0);
}

pf::Button* RadioGroup::cellAtRow(long row) const {
  return row >= 0 && row < numberOfRows() ? rows_[static_cast<std::size_t>(row)].get() : nullptr;
}

void RadioGroup::selectCellAtRow(long row) {
  if (row < 0 || row >= numberOfRows()) return;
  selected_ = row;
  for (long i = 0; i < numberOfRows(); ++i)
    rows_[static_cast<std::size_t>(i)]->setState(i == row ? pf::OnState : pf::OffState);
}

void RadioGroup::setIdentifierForParts(const std::string& identifier) {
  setIdentifier(identifier);
  for (std::size_t i = 0; i < rows_.size(); ++i)
    rows_[i]->setIdentifier(identifier + "." + std::to_string(i + 1));
}

void RadioGroup::setEnabled(bool enabled) {
  pf::Control::setEnabled(enabled);
  for (const pf::Ref<pf::Button>& b : rows_)
    b->setEnabled(enabled);
}

void RadioGroup::rowClicked(pf::Object* sender) {
  auto* button = dynamic_cast<pf::Button*>(sender);
  if (!button) return;
  selectCellAtRow(button->tag());
  (void)sendAction(action(), target());
}

const pf::MethodTable& RadioGroup::methods() const {
  static const auto table = pf::MethodTable::of<RadioGroup>(pf::Control::classMethods())
                                .action("radioRowClicked:", &RadioGroup::rowClicked);
  return table;
}

void ImageView::setImage(const pf::Ref<pf::Image>& image) {
  image_ = image;
  setNeedsDisplay(true);
}

void ImageView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  if (!image_ || !image_->isValid()) return;
  const pf::Rect area = bounds();
  const pf::Size size = image_->size();
  if (size.width <= 0 || size.height <= 0) return;
  // Down only, proportionally.
  const double scale = std::min({1.0, area.width() / size.width, area.height() / size.height});
  // A 400 by 200 picture in a 100 by 100 view gets the scale min(1, 0.25, 0.5) = 0.25 and draws
  // 100 by 50, 25 above the bottom edge.
  const double w = size.width * scale, h = size.height * scale;
  image_->drawInRect(context, pf::Rect(area.minX() + (area.width() - w) / 2,
                                       area.minY() + (area.height() - h) / 2, w, h));
}

// With a frame 300 high the strip covers y 274 to 298 and the tab view 0 to 270. On resizing, the
// strip stays at the top and the tab view takes the change in height.
TabbedView::TabbedView(pf::Rect frame) : pf::View(frame) {
  constexpr double kStripHeight = 26;
  strip_ = pf::make<pf::SegmentedControl>(
      pf::Rect(0, frame.height() - kStripHeight, frame.width(), kStripHeight - 2));
  strip_->setAutoresizingMask(pf::View::WidthSizable | pf::View::MinYMargin);
  strip_->setIdentifier("tabs");
  strip_->setTarget(this);
  strip_->setAction(pf::Selector("tabChosen:"));
  tabs_ = pf::make<pf::TabView>(pf::Rect(0, 0, frame.width(), frame.height() - kStripHeight - 4));
  tabs_->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  addSubviews({strip_, tabs_});
}

void TabbedView::addTab(const std::string& identifier, const pf::String& label,
                        const pf::Ref<pf::View>& view) {
  auto item = pf::make<pf::TabViewItem>(identifier, view);
  item->setLabel(label);
  tabs_->addTabViewItem(item);
  syncStrip();
}

void TabbedView::removeTabAtIndex(std::size_t index) {
  if (pf::TabViewItem* item = tabs_->tabViewItemAtIndex(index)) {
    // Holds the item through its removal, even if the tab view had the last reference.
    pf::Ref<pf::TabViewItem> keep(item);
    tabs_->removeTabViewItem(*item);
  }
  syncStrip();
}

void TabbedView::selectTabAtIndex(std::size_t index) {
  tabs_->selectTabViewItemAtIndex(index);
  syncStrip();
}

// Rebuilds the strip so that segment i is tab i, which tabChosen relies on. Code that changes
// tabView() directly must call this itself.
void TabbedView::syncStrip() {
  const std::size_t n = tabs_->numberOfTabViewItems();
  strip_->setSegmentCount(n);
  for (std::size_t i = 0; i < n; ++i)
    strip_->setLabel(tabs_->tabViewItemAtIndex(i)->label(), i);
  strip_->setSelectedSegment(tabs_->indexOfSelectedTabViewItem());
}

void TabbedView::tabChosen(pf::Object*) {
  const long segment = strip_->selectedSegment();
  if (segment >= 0) tabs_->selectTabViewItemAtIndex(std::size_t(segment));
}

const pf::MethodTable& TabbedView::methods() const {
  static const auto table = pf::MethodTable::of<TabbedView>(pf::View::classMethods())
                                .action("tabChosen:", &TabbedView::tabChosen);
  return table;
}

}  // namespace CocoaDialogs
