/*
 * Keeps an ordered list of toolbar items, works out which of them fit the available width, and
 * stores the arrangement in the user defaults when autosaving is on. Items come from the delegate
 * by identifier, except the flexible space, which is made here. The methods that edit the list or
 * the display settings end in changed(), which saves and posts DidChangeNotification.
 * populateFromDelegate() rebuilds the whole list from the delegate's defaults or the saved
 * configuration and holds changed() back with populating_ until it is done. Each item in the list
 * points back to its toolbar weakly, and that pointer also marks the item as taken.
 */
#include "pf/ui/Toolbar.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "pf/NotificationCenter.h"
#include "pf/UserDefaults.h"
#include "pf/Value.h"
#include "pf/ui/RenderHook.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace pf {

namespace {

// An item without a view of its own: a button as wide as its label, at least this.
constexpr double kPlainItemWidth = 56;
constexpr double kLabelCharacterWidth = 7;

}  // namespace

Toolbar::Toolbar(std::string identifier) : identifier_(std::move(identifier)) {}

// An item held elsewhere can outlive the toolbar. Clearing its back pointer lets another toolbar
// accept it, since insertItem() refuses an item whose toolbar_ is set.
Toolbar::~Toolbar() {
  for (auto& item : items_)
    item->toolbar_.reset();
}

// The maximum is applied after the minimum, so it wins when the two conflict: a view 40 wide with
// minimum 60 and maximum 50 gives 50. A limit of zero or less counts as unset. Without a view, a
// label of 10 units gives 70, while one of up to 8 units stays at 56.
double Toolbar::widthOfItem(const ToolbarItem& item) {
  if (item.itemIdentifier() == ToolbarItem::FlexibleSpaceIdentifier) return 0;
  if (View* view = item.view()) {
    double width = view->frame().width();
    if (item.minSize().width > 0) width = std::max(width, item.minSize().width);
    if (item.maxSize().width > 0) width = std::min(width, item.maxSize().width);
    return width;
  }
  return std::max(kPlainItemWidth, double(item.label().length()) * kLabelCharacterWidth);
}

std::vector<Ref<ToolbarItem>> Toolbar::visibleItems() const {
  std::vector<Ref<ToolbarItem>> shown = items_;
  // A width of zero or less means no limit, so every item counts as shown.
  if (availableWidth_ <= 0) return shown;
  // The least wanted item leaves first: the lowest priority, then the one furthest right.
  auto used = [&] {
    // Spacing is added for every item, the last one and flexible spaces included, so a flexible
    // space of width 0 still takes up kItemSpacing.
    double width = 0;
    for (const auto& item : shown)
      width += widthOfItem(*item) + kItemSpacing;
    return width;
  };
  while (!shown.empty() && used() > availableWidth_) {
    auto least = shown.end();
    // The <= lets a later item replace an earlier one of equal priority. With priorities 0, -1, -1
    // the third item goes first, then the second.
    for (auto it = shown.begin(); it != shown.end(); ++it)
      if (least == shown.end() || (*it)->visibilityPriority() <= (*least)->visibilityPriority())
        least = it;
    shown.erase(least);
  }
  return shown;
}

// What visibleItems() left out, in toolbar order rather than in the order of removal.
std::vector<Ref<ToolbarItem>> Toolbar::overflowItems() const {
  const std::vector<Ref<ToolbarItem>> shown = visibleItems();
  std::vector<Ref<ToolbarItem>> left;
  for (const auto& item : items_)
    if (std::find(shown.begin(), shown.end(), item) == shown.end()) left.push_back(item);
  return left;
}

// Posts directly instead of calling changed(), because the width is not part of the saved
// configuration.
void Toolbar::setAvailableWidth(double width) {
  if (width == availableWidth_) return;
  availableWidth_ = width;
  NotificationCenter::defaultCenter().post(DidChangeNotification, Value(Ref<Object>(this)));
}

// An index equal to the item count appends. All checks come before the first change, so a refused
// call leaves both toolbar and item as they were.
void Toolbar::insertItem(const Ref<ToolbarItem>& item, long index) {
  if (!item) throw std::invalid_argument("pf::Toolbar::insertItem: no item");
  if (item->toolbar_) throw std::logic_error("pf::Toolbar::insertItem: the item is in a toolbar");
  if (index < 0 || index > static_cast<long>(items_.size()))
    throw std::out_of_range("pf::Toolbar::insertItem: index " + std::to_string(index));
  items_.insert(items_.begin() + index, item);
  item->toolbar_ = Weak<Toolbar>(this);
  notifyChange(*this, Change::Items);
  changed();
}

ToolbarDelegate* Toolbar::toolbarDelegate() const {
  return dynamic_cast<ToolbarDelegate*>(delegate_.get());
}

// Returns null when there is no delegate to ask. The extra reference keeps the delegate alive
// during the call, as d is only a raw pointer.
Ref<ToolbarItem> Toolbar::makeItem(const std::string& identifier) {
  if (identifier == ToolbarItem::FlexibleSpaceIdentifier) return make<ToolbarItem>(identifier);
  ToolbarDelegate* d = toolbarDelegate();
  if (!d) return nullptr;
  Ref<Object> keep(delegate_.get());
  return d->toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(*this, identifier, true);
}

// Reports failure by returning false where insertItem() would throw, also when the delegate
// supplies no item or one that already sits in a toolbar.
bool Toolbar::insertItemWithItemIdentifier_atIndex(const std::string& identifier, long index) {
  if (index < 0 || index > static_cast<long>(items_.size())) return false;
  Ref<ToolbarItem> item = makeItem(identifier);
  if (!item || item->toolbar_) return false;
  insertItem(item, index);
  return true;
}

void Toolbar::removeItemAtIndex(long index) {
  if (index < 0 || index >= static_cast<long>(items_.size()))
    throw std::out_of_range("pf::Toolbar::removeItemAtIndex: index " + std::to_string(index));
  // The back pointer is cleared first, because the erase may drop the last reference to the item.
  items_[static_cast<std::size_t>(index)]->toolbar_.reset();
  items_.erase(items_.begin() + index);
  notifyChange(*this, Change::Items);
  changed();
}

ToolbarItem* Toolbar::itemWithIdentifier(const std::string& identifier) const {
  for (auto& item : items_)
    if (item->itemIdentifier() == identifier) return item.get();
  return nullptr;
}

std::vector<std::string> Toolbar::allowedItemIdentifiers() {
  ToolbarDelegate* d = toolbarDelegate();
  if (!d) return {};
  Ref<Object> keep(delegate_.get());
  return d->toolbarAllowedItemIdentifiers(*this);
}

void Toolbar::populateFromDelegate() {
  ToolbarDelegate* d = toolbarDelegate();
  if (!d) return;
  Ref<Object> keep(delegate_.get());
  std::vector<std::string> identifiers = d->toolbarDefaultItemIdentifiers(*this);
  std::optional<Value::Dictionary> saved;
  if (autosaves_) saved = UserDefaults::standard().dictionaryForKey(configurationKey());
  // While this is set, changed() does nothing, so the half-built list neither overwrites the saved
  // configuration nor posts a notification for each item.
  populating_ = true;
  if (saved) {
    if (auto it = saved->find("items"); it != saved->end())
      if (const Value::Array* list = it->second.ifArray()) {
        // A saved list replaces the defaults even when it is empty. Identifiers the delegate no
        // longer allows are dropped, and the saved order is kept.
        identifiers.clear();
        const std::vector<std::string> allowed = d->toolbarAllowedItemIdentifiers(*this);
        for (const Value& v : *list)
          if (const std::string* id = v.ifString())
            if (std::find(allowed.begin(), allowed.end(), *id) != allowed.end())
              identifiers.push_back(*id);
      }
    // The stored integer is clamped to the enum's range before the cast, so an out-of-range number
    // can't produce an invalid mode.
    if (auto it = saved->find("displayMode"); it != saved->end() && it->second.isInteger())
      displayMode_ = static_cast<ToolbarDisplayMode>(std::clamp<std::int64_t>(
          it->second.integerValue(), 0, static_cast<std::int64_t>(ToolbarDisplayMode::LabelOnly)));
    if (auto it = saved->find("visible"); it != saved->end() && it->second.isBool())
      visible_ = it->second.boolValue();
  }
  while (!items_.empty())
    removeItemAtIndex(static_cast<long>(items_.size()) - 1);
  // The index is the current count, so an identifier that yields no item is skipped without
  // leaving a gap.
  for (const std::string& id : identifiers)
    (void)insertItemWithItemIdentifier_atIndex(id, static_cast<long>(items_.size()));
  populating_ = false;
  notifyChange(*this, Change::Items);
  NotificationCenter::defaultCenter().post(DidChangeNotification, Value(Ref<Object>(this)));
}

void Toolbar::setVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  notifyChange(*this, Change::Hidden);
  changed();
}

void Toolbar::setDisplayMode(ToolbarDisplayMode mode) {
  if (mode == displayMode_) return;
  displayMode_ = mode;
  notifyChange(*this, Change::Items);
  changed();
}

// The keys and value types written here must match what populateFromDelegate() reads: an array of
// strings, an integer and a boolean.
void Toolbar::changed() {
  if (populating_) return;
  if (autosaves_) {
    Value::Array ids;
    for (const auto& item : items_)
      ids.emplace_back(item->itemIdentifier());
    Value::Dictionary config;
    config.emplace("items", Value(std::move(ids)));
    config.emplace("displayMode", Value(static_cast<std::int64_t>(displayMode_)));
    config.emplace("visible", Value(visible_));
    (void)UserDefaults::standard().setObject(configurationKey(), Value(std::move(config)));
  }
  NotificationCenter::defaultCenter().post(DidChangeNotification, Value(Ref<Object>(this)));
}

void Toolbar::setWindow(Window* w) {
  window_ = Weak<Window>(w);
}

void Toolbar::validateVisibleItems() {
  if (!visible_) return;
  // Validation runs code of the targets, which may edit the toolbar. The copy keeps the loop valid
  // and the items alive. It holds overflowing items too.
  auto items = items_;
  for (auto& item : items)
    if (item->autovalidates()) item->validate();
}

}  // namespace pf
