/*
 * Lays out a toolbar's items as a row of views and builds the context menu that changes them.
 * Control runs in a circle: a menu action changes the toolbar and not the row, and the toolbar's
 * DidChangeNotification then makes the observer from the constructor call tile(), which works the
 * row out again from the toolbar's state. A resize calls tile() too. m_tiling keeps one layout
 * from starting inside another, and the height callback comes last, when the row is complete.
 */
#include "app/content/Window/ContentToolbarView.h"

#include <algorithm>
#include <vector>

#include "app/core/Common/Text/LocalString.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Button.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextField.h"
#include "pf/ui/ToolbarItem.h"

namespace {

// The context menu's items of the display modes, by their tags.
struct ToolbarModeItem {
  // Travels as the menu item's tag and is turned back into a mode by setToolbarDisplayMode.
  pf::ToolbarDisplayMode mode;
  // A key for Common::localized, looked up each time the menu is built.
  const char* title;
};
// Default has no entry of its own; menuForEvent ticks the IconAndLabel line for it.
constexpr ToolbarModeItem kToolbarModes[] = {
    {pf::ToolbarDisplayMode::IconAndLabel, "Icon and Text"},
    {pf::ToolbarDisplayMode::IconOnly, "Icon Only"},
    {pf::ToolbarDisplayMode::LabelOnly, "Text Only"},
};

// The flexible space is known by its identifier alone; tile() gives it width but no view.
bool IsFlexibleSpace(const pf::ToolbarItem& item) {
  return item.itemIdentifier() == pf::ToolbarItem::FlexibleSpaceIdentifier;
}

}  // namespace

// Recurses through submenus of any depth. The copy is a snapshot: a state or enabled flag changed
// in the original later shows in the row only after tile() has copied the item again.
pf::Ref<pf::MenuItem> CopyOfMenuItem(const pf::MenuItem& item) {
  if (item.isSeparatorItem()) return pf::MenuItem::separatorItem();
  auto copy = pf::make<pf::MenuItem>(item.title(), item.action(), item.keyEquivalent());
  // Target, tag and represented object go along so that an action which reads them from its sender
  // works the same from the copy.
  copy->setTarget(item.target());
  copy->setTag(item.tag());
  copy->setRepresentedObject(item.representedObject());
  copy->setState(item.state());
  copy->setEnabled(item.isEnabled());
  if (pf::Menu* submenu = item.submenu()) {
    auto menu = pf::make<pf::Menu>(submenu->title());
    for (const pf::Ref<pf::MenuItem>& child : submenu->items())
      menu->addItem(CopyOfMenuItem(*child));
    copy->setSubmenu(menu);
  }
  return copy;
}

ContentToolbarView::ContentToolbarView(const pf::Ref<pf::Toolbar>& toolbar, pf::Rect frame)
    : pf::View(frame), m_toolbar(toolbar) {
  setIdentifier("contentToolbar");
  // Observes this one toolbar, not others. A change posted while tile() runs is ignored, because
  // tile() itself calls setters on the toolbar.
  m_changes = pf::NotificationCenter::defaultCenter().observe(
      pf::Toolbar::DidChangeNotification, pf::Value(pf::Ref<pf::Object>(m_toolbar)),
      [this](const pf::Notification&) {
        if (!m_tiling) tile();
      });
}

ContentToolbarView::~ContentToolbarView() = default;

// Default counts as icon and label, so the mode must be read through here and not compared with
// IconAndLabel alone.
bool ContentToolbarView::showsLabels() const {
  const pf::ToolbarDisplayMode mode = m_toolbar->displayMode();
  return mode == pf::ToolbarDisplayMode::Default || mode == pf::ToolbarDisplayMode::IconAndLabel;
}

// With labels this gives 2 * 6 + 26 + 16 = 54, without them 38. tile() places labels and row by
// the same constants, so the two must change together.
double ContentToolbarView::preferredHeight() const {
  if (!m_toolbar->isVisible()) return 0;
  return 2 * kMargin + kRowHeight + (showsLabels() ? kLabelHeight : 0);
}

// Null until tile() has run in the text-only mode with this item in the row. The button stays in
// the map afterwards, so a result does not mean that it is on screen now.
pf::PopUpButton* ContentToolbarView::menuFormButton(const std::string& identifier) const {
  auto it = m_menuForms.find(identifier);
  return it == m_menuForms.end() ? nullptr : it->second.get();
}

// Keeps one button for each identifier and refills it, so that tile() finds the same view among
// its subviews and need not take it out and add it again.
pf::Ref<pf::PopUpButton> ContentToolbarView::pullDownOf(const pf::ToolbarItem& item) {
  pf::Ref<pf::PopUpButton>& button = m_menuForms[item.itemIdentifier()];
  if (!button) button = pf::make<pf::PopUpButton>(pf::Rect(0, 0, 90, kRowHeight), true);
  button->removeAllItems();
  // A pull-down's first item is its title.
  button->addItemWithTitle(item.label());
  pf::Menu& menu = *button->menu();
  // An item whose menu form has a submenu shows that submenu's entries directly; otherwise the
  // form itself is the single entry below the title.
  if (pf::MenuItem* form = item.menuFormRepresentation()) {
    if (pf::Menu* submenu = form->submenu()) {
      for (const pf::Ref<pf::MenuItem>& child : submenu->items())
        menu.addItem(CopyOfMenuItem(*child));
    } else {
      menu.addItem(CopyOfMenuItem(*form));
    }
  }
  return button;
}

// Works in two passes: the first sizes the views and adds up their widths, the second places them
// once the share of the flexible spaces is known. After that the subviews are matched with the
// wanted list.
void ContentToolbarView::tile() {
  if (m_tiling) return;
  m_tiling = true;
  const bool labels = showsLabels();
  const bool textOnly = m_toolbar->displayMode() == pf::ToolbarDisplayMode::LabelOnly;
  // What the row shows: each item's view (or its pull-down), its label, the chevron.
  std::vector<pf::Ref<pf::View>> wanted;
  const double width = bounds().width();
  // Must come before visibleItems() and overflowItems(), which depend on this width. Room for the
  // chevron is set aside even when nothing overflows, and the lower bound keeps the width positive
  // in a very narrow window.
  m_toolbar->setAvailableWidth(std::max(1.0, width - 2 * kMargin - kChevronWidth));
  const std::vector<pf::Ref<pf::ToolbarItem>> shown =
      m_toolbar->isVisible() ? m_toolbar->visibleItems() : std::vector<pf::Ref<pf::ToolbarItem>>{};
  const double labelTop = kMargin;
  // The origin is at the bottom, so the labels lie below the row: at a height of 54 the row starts
  // at 54 - 6 - 26 = 22, just above labels that reach from 6 to 22.
  const double rowBottom = bounds().height() - kMargin - kRowHeight;
  double fixed = 0;
  int spaces = 0;
  std::vector<std::pair<pf::Ref<pf::ToolbarItem>, pf::Ref<pf::View>>> row;
  for (const pf::Ref<pf::ToolbarItem>& item : shown) {
    pf::Ref<pf::View> view;
    if (IsFlexibleSpace(*item)) {
      ++spaces;
    } else if (textOnly) {
      // In this mode an item without a menu form gets no view and takes no room.
      if (item->menuFormRepresentation()) view = pullDownOf(*item);
    } else {
      view = pf::Ref<pf::View>(item->view());
    }
    if (view) {
      // A pull-down as wide as its title; an item's view as the toolbar measures it.
      const double w = textOnly ? std::max(70.0, double(item->label().length()) * 8 + 28)
                                : pf::Toolbar::widthOfItem(*item);
      // A view taller than the row is cut down to it; a lower one keeps its height and is centred
      // in the second pass.
      const double h = textOnly ? kRowHeight : std::min(view->frame().height(), kRowHeight);
      view->setFrameSize(pf::Size{w, h});
      fixed += w + pf::Toolbar::kItemSpacing;
    }
    // Items without a view are kept too, because the second pass needs the flexible spaces in
    // their order.
    row.emplace_back(item, view);
  }
  // At a width of 600 with 400 taken, 600 - 12 - 34 - 400 = 154 is left, and two flexible spaces
  // get 77 each. When the items need more than there is, the spaces shrink to nothing.
  const double spare = std::max(0.0, width - 2 * kMargin - kChevronWidth - fixed);
  double x = kMargin;
  std::vector<pf::Ref<pf::TextField>> captions;
  for (const auto& [item, view] : row) {
    if (!view) {
      if (IsFlexibleSpace(*item) && spaces > 0) x += spare / spaces;
      continue;
    }
    const double w = view->frame().width();
    const double h = view->frame().height();
    view->setFrameOrigin(pf::Point{x, rowBottom + (kRowHeight - h) / 2});
    view->setHidden(false);
    wanted.push_back(view);
    if (labels && !textOnly) {
      // The caption reaches 10 past the view on both sides, which leaves a label room beyond a
      // narrow icon. Captions are made anew on each layout and are not in the wanted list, so the
      // old ones are removed below.
      auto caption =
          pf::make<pf::TextField>(pf::Rect(x - 10, labelTop, w + 20, kLabelHeight), item->label());
      caption->setEditable(false);
      caption->setIdentifier("toolbarLabel:" + item->itemIdentifier());
      captions.push_back(caption);
    }
    x += w + pf::Toolbar::kItemSpacing;
  }
  const std::vector<pf::Ref<pf::ToolbarItem>> left =
      m_toolbar->isVisible() ? m_toolbar->overflowItems() : std::vector<pf::Ref<pf::ToolbarItem>>{};
  // The chevron is rebuilt each time, so a pointer from overflowButton() should not be kept across
  // a layout.
  m_chevron.reset();
  if (!left.empty()) {
    m_chevron = pf::make<pf::PopUpButton>(
        pf::Rect(width - kMargin - kChevronWidth + 4, rowBottom, kChevronWidth - 4, kRowHeight),
        true);
    m_chevron->setIdentifier("toolbarOverflow");
    m_chevron->addItemWithTitle(pf::String(u"\u00BB"));
    // Overflowing items without a menu form do not appear in the chevron's menu.
    for (const pf::Ref<pf::ToolbarItem>& item : left)
      if (pf::MenuItem* form = item->menuFormRepresentation())
        m_chevron->menu()->addItem(CopyOfMenuItem(*form));
    wanted.push_back(m_chevron);
  }
  // Views that left the row go; the rest stay where they are in the window (the search
  // field keeps the keyboard).
  const std::vector<pf::Ref<pf::View>> present = subviews();
  // Walks a copy of the subview list, since removing a view changes the list itself.
  for (const pf::Ref<pf::View>& v : present)
    if (std::find(wanted.begin(), wanted.end(), v) == wanted.end()) v->removeFromSuperview();
  for (const pf::Ref<pf::View>& v : wanted)
    if (v->superview() != this) addSubview(v);
  for (const pf::Ref<pf::TextField>& caption : captions)
    addSubview(caption);
  // Cleared before the height callback, so that a resize made by the callback can lay the row out
  // again.
  m_tiling = false;
  const double height = preferredHeight();
  if (height != m_lastHeight) {
    // Stored before the call: a nested tile() at the same height then does not report it again.
    // The starting value of -1 makes the first layout report its height in every case.
    m_lastHeight = height;
    if (m_onHeightChange) m_onHeightChange();
  }
}

void ContentToolbarView::resizeSubviewsWithOldSize(pf::Size) {
  tile();
}

pf::Ref<pf::Menu> ContentToolbarView::menuForEvent(const pf::Event&) {
  auto menu = pf::make<pf::Menu>();
  for (const ToolbarModeItem& m : kToolbarModes) {
    pf::Ref<pf::MenuItem> item =
        menu->addItemWithTitle(Common::localized(m.title), "setToolbarDisplayMode:");
    item->setTarget(this);
    item->setTag(long(m.mode));
    const bool current = m_toolbar->displayMode() == m.mode ||
                         (m.mode == pf::ToolbarDisplayMode::IconAndLabel &&
                          m_toolbar->displayMode() == pf::ToolbarDisplayMode::Default);
    item->setState(current ? pf::OnState : pf::OffState);
  }
  menu->addItem(pf::MenuItem::separatorItem());
  menu->addItemWithTitle(Common::localized("Hide Toolbar"), "hideToolbar:")->setTarget(this);
  if (!m_toolbar->allowsUserCustomization()) return menu;
  menu->addItem(pf::MenuItem::separatorItem());
  // Lists every allowed identifier, whether the item is in the toolbar or not. An item that is
  // there gives its palette label, or else its plain label; for one that is not, the identifier
  // serves as the key of the localized title.
  for (const std::string& id : m_toolbar->allowedItemIdentifiers()) {
    pf::String title;
    if (id == pf::ToolbarItem::FlexibleSpaceIdentifier) {
      title = Common::localized("Flexible Space");
    } else if (pf::ToolbarItem* in = m_toolbar->itemWithIdentifier(id)) {
      title = in->paletteLabel().empty() ? in->label() : in->paletteLabel();
    } else {
      title = Common::localized(id.c_str());
    }
    pf::Ref<pf::MenuItem> item = menu->addItemWithTitle(title, "toggleToolbarItem:");
    item->setTarget(this);
    // toggleToolbarItem finds its item by this string, not by the title.
    item->setRepresentedObject(pf::Value(id));
    item->setState(m_toolbar->itemWithIdentifier(id) ? pf::OnState : pf::OffState);
  }
  return menu;
}

void ContentToolbarView::setToolbarDisplayMode(pf::MenuItem* sender) {
  if (!sender) return;
  const long tag = sender->tag();
  // The tag becomes an enum value, so numbers outside the range from 0 to LabelOnly are dropped
  // before the cast.
  if (tag < 0 || tag > long(pf::ToolbarDisplayMode::LabelOnly)) return;
  m_toolbar->setDisplayMode(static_cast<pf::ToolbarDisplayMode>(tag));
}

void ContentToolbarView::hideToolbar(pf::Object*) {
  m_toolbar->setVisible(false);
}

// Whether the item goes in or out is decided by the toolbar's present items and not by the tick in
// the menu.
void ContentToolbarView::toggleToolbarItem(pf::MenuItem* sender) {
  const std::string* id = sender ? sender->representedObject().ifString() : nullptr;
  if (!id) return;
  const auto& items = m_toolbar->items();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i]->itemIdentifier() == *id) {
      // Takes out the first match and stops there, so of several flexible spaces one goes with
      // each click.
      m_toolbar->removeItemAtIndex(long(i));
      return;
    }
  // Put back where the allowed order places it among the items there now.
  const std::vector<std::string> allowed = m_toolbar->allowedItemIdentifiers();
  // An identifier that is not in the allowed list ranks after all that are.
  const auto rank = [&](const std::string& item) {
    return std::find(allowed.begin(), allowed.end(), item) - allowed.begin();
  };
  // With A, B, C, D allowed and A, D present, C goes to index 1: A ranks before it and D does not.
  long at = 0;
  while (at < long(items.size()) && rank(items[std::size_t(at)]->itemIdentifier()) < rank(*id))
    ++at;
  (void)m_toolbar->insertItemWithItemIdentifier_atIndex(*id, at);
}

// The names must match the action strings in menuForEvent exactly, for they are what links a menu
// item to its method.
const pf::MethodTable& ContentToolbarView::methods() const {
  static const auto t =
      pf::MethodTable::of<ContentToolbarView>(pf::Object::classMethods())
          .action("setToolbarDisplayMode:", &ContentToolbarView::setToolbarDisplayMode)
          .action("hideToolbar:", &ContentToolbarView::hideToolbar)
          .action("toggleToolbarItem:", &ContentToolbarView::toggleToolbarItem);
  return t;
}
