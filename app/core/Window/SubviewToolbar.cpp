/*
 * Moves controls that do not lie wholly inside the strip into a pull-down menu, and brings them
 * back when they do. Each resize runs the base resizing and then tests every subview's frame
 * except the chevron's against the room that is left. A menu item keeps its view as represented
 * object, which is how later passes and the item's action find the control again. Toggle buttons
 * and segments go through stateHit and segmentHit, which update the control before sending its
 * action.
 */
#include "app/core/Window/SubviewToolbar.h"

#include <string>
#include <vector>

#include "app/core/Window/OZImageExtensions.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/ui/Box.h"
#include "pf/ui/Button.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TextField.h"

namespace {

// Edges may touch. Both directions count, so a control that is too high for the strip overflows
// just like one too far to the right.
bool rectHolds(const pf::Rect& outer, const pf::Rect& inner) {
  return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() &&
         inner.minY() >= outer.minY() && inner.maxY() <= outer.maxY();
}

// Toggles, check boxes and radio buttons show their state by their contents.
bool buttonShowsStateByContents(const pf::Button& button) {
  switch (button.buttonType()) {
    case pf::ButtonType::Toggle:
    case pf::ButtonType::Switch:
    case pf::ButtonType::Radio:
      return true;
    default:
      return false;
  }
}

pf::Ref<pf::MenuItem> overflowItem(const pf::String& title, const pf::Selector& action,
                                   pf::Object* target) {
  auto item = pf::make<pf::MenuItem>(title, action);
  item->setTarget(target);
  item->setKeyEquivalent(u"");
  return item;
}

}  // namespace

SubviewToolbar::SubviewToolbar(pf::Rect frame) : pf::View(frame) {
  createExpansionMenu();
}

void SubviewToolbar::createExpansionMenu() {
  const pf::Rect b = bounds();
  // A strip 400 wide puts the chevron at x 370; the flexible left margin set below keeps it at the
  // right end as the strip grows.
  expansionMenu_ = pf::make<pf::PopUpButton>(
      pf::Rect(b.width() - kChevronWidth, b.minY(), kChevronWidth, b.height()), true);
  expansionMenu_->setIdentifier("SubviewToolbarChevron");
  // The untitled face has to be added before anything else: it takes index 0, and
  // expansionMenuHoldsItems counts on it by asking for more than one item.
  expansionMenu_->addItemWithTitle(pf::String());
  if (pf::MenuItem* face = expansionMenu_->itemAtIndex(0))
    face->setImage(OZImageExtensions::imageNamed("Chevron"));
  expansionMenu_->setAutoresizingMask(pf::View::MinXMargin | pf::View::HeightSizable);
  expansionMenu_->setHidden(true);
  addSubview(expansionMenu_);
}

void SubviewToolbar::showExpansionMenu(bool show) {
  expansionMenu_->setHidden(!show);
}

bool SubviewToolbar::expansionMenuHoldsItems() const {
  return expansionMenu_->numberOfItems() > 1;
}

pf::MenuItem* SubviewToolbar::expansionItemForSubview(pf::View& subview) const {
  // Searches with the same kind of value that addSubviewToExpansionMenu stores, a
  // pf::Ref<pf::View>, so that the two can match.
  const long index = expansionMenu_->menu()->indexOfItemWithRepresentedObject(
      pf::Value(pf::Ref<pf::View>(&subview)));
  return index >= 0 ? expansionMenu_->itemAtIndex(index) : nullptr;
}

void SubviewToolbar::resizeSubviewsWithOldSize(pf::Size oldSize) {
  // The base class moves the subviews first, so the overflow test sees their new frames.
  pf::View::resizeSubviewsWithOldSize(oldSize);
  layOutOverflow();
}

void SubviewToolbar::layOutOverflow() {
  pf::Rect room = bounds();
  bool reserve = expansionMenuHoldsItems();
  // The chevron's width is taken off the room only while the menu holds items, and the loop keeps
  // this up to date. In a strip 400 wide the room is 400 until the first control overflows, then
  // 370 for the subviews after it.
  if (reserve) room.size.width -= kChevronWidth;
  const std::vector<pf::Ref<pf::View>> subviews = this->subviews();
  for (const pf::Ref<pf::View>& subview : subviews) {
    // The chevron stands in the reserved part and would otherwise be put into its own menu.
    if (subview.get() != expansionMenu_.get()) {
      if (rectHolds(room, subview->frame()))
        removeSubviewFromExpansionMenu(*subview);
      else
        addSubviewToExpansionMenu(*subview);
    }
    const bool holds = expansionMenuHoldsItems();
    if (holds && !reserve) {
      room.size.width -= kChevronWidth;
      reserve = true;
    } else if (!holds && reserve) {
      room.size.width += kChevronWidth;
      reserve = false;
    }
  }
  showExpansionMenu(expansionMenuHoldsItems());
}

void SubviewToolbar::addSubviewToExpansionMenu(pf::View& subview) {
  // Each layout pass comes here again for a control that still does not fit; without this test it
  // would gain another item every time.
  if (expansionItemForSubview(subview)) return;
  pf::Ref<pf::MenuItem> item;
  long tag = subview.tag();
  try {
    // The first matching type wins, so the order of these tests matters wherever one control type
    // derives from another.
    if (auto* popUp = dynamic_cast<pf::PopUpButton*>(&subview)) {
      const pf::String title = popUp->pullsDown() ? popUp->itemTitleAtIndex(0) : pf::String();
      // A pull-down is named by its first item; a pop-up, or a pull-down whose first item has no
      // title, by the selected one.
      item = overflowItem(title.empty() ? popUp->titleOfSelectedItem() : title, {}, nullptr);
      item->setSubmenu(pf::Ref<pf::Menu>(popUp->menu()));
    } else if (auto* field = dynamic_cast<pf::TextField*>(&subview)) {
      item = overflowItem(getNameForTag(field->tag()), field->action(), field->target());
    } else if (auto* button = dynamic_cast<pf::Button*>(&subview)) {
      if (buttonShowsStateByContents(*button)) {
        // The item calls stateHit instead of the button's own action, because the button's state
        // has to change along with the item's.
        item = overflowItem(button->title(), "stateHit:", this);
        item->setState(button->state());
      } else {
        item = overflowItem(button->title(), button->action(), button->target());
      }
    } else if (auto* segments = dynamic_cast<pf::SegmentedControl*>(&subview)) {
      item = overflowItem(getNameForTag(segments->tag()), "segmentHit:", this);
      auto submenu = pf::make<pf::Menu>();
      submenu->setAutoenablesItems(true);
      // Items are added in segment order, so an item's index in the submenu is its segment's
      // index; segmentHit relies on that.
      for (std::size_t s = 0; s < segments->segmentCount(); ++s) {
        auto segmentItem = overflowItem(segments->labelForSegment(s), "segmentHit:", this);
        segmentItem->setState(static_cast<long>(s) == segments->selectedSegment() ? pf::OnState
                                                                                  : pf::OffState);
        submenu->addItem(segmentItem);
      }
      item->setSubmenu(submenu);
    } else if (auto* control = dynamic_cast<pf::Control*>(&subview)) {
      item = overflowItem(control->stringValue(), control->action(), control->target());
    } else if (dynamic_cast<pf::Box*>(&subview)) {
      item = pf::MenuItem::separatorItem();
      tag = getTagForSubview(subview);
    } else {
      return;
    }
    item->setRepresentedObject(pf::Value(pf::Ref<pf::View>(&subview)));
    addItem_withTag_toMenu(item, tag, *expansionMenu_->menu());
    subview.setHidden(true);
  } catch (...) {
    // An item that cannot be built leaves the control as it was.
    Common::LogCaught();
  }
}

void SubviewToolbar::removeSubviewFromExpansionMenu(pf::View& subview) {
  if (pf::MenuItem* item = expansionItemForSubview(subview)) {
    // The face is selected first, so the item about to be removed is not the selected one.
    expansionMenu_->selectItemAtIndex(0);
    // Holds the item until the block ends, as the menu may own the last other reference to it.
    pf::Ref<pf::MenuItem> keep(item);
    item->setSubmenu(nullptr);  // a pop-up's own menu goes back to the pop-up alone
    expansionMenu_->menu()->removeItem(item);
  }
  // Reached for every subview that fits, with or without an item, so this also shows one that was
  // hidden without entering the menu.
  subview.setHidden(false);
}

void SubviewToolbar::addItem_withTag_toMenu(const pf::Ref<pf::MenuItem>& item, long tag,
                                            pf::Menu& menu) {
  if (tag < 0) return;
  item->setTag(tag);
  // The item goes before the first one with a greater tag, so equal tags keep their order of
  // arrival: with 10 and 20 present, a new 10 lands between them.
  for (long i = 0; i < menu.numberOfItems(); ++i) {
    if (menu.itemAtIndex(i)->tag() > tag) {
      menu.insertItem(item, i);
      return;
    }
  }
  menu.addItem(item);
}

long SubviewToolbar::getTagForSubview(pf::View& box) {
  // A next control tagged 12 gives 11. One tagged 0 gives -1, which addItem_withTag_toMenu leaves
  // out.
  pf::View* next = box.nextKeyView();
  return next ? next->tag() - 1 : -1;
}

pf::String SubviewToolbar::getNameForTag(long tag) {
  return Common::PlatformText(Common::LocalizedText(std::to_string(tag), {}, "SubviewToolbar"));
}

void SubviewToolbar::stateHit(pf::Object* sender) {
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  if (!item) return;
  pf::Ref<pf::Button> button = item->representedObject().objectAs<pf::Button>();
  if (!button) return;
  // The button changes before its action is sent, so a receiver that reads its state finds the new
  // one. The item then copies the state from the button.
  button->setState(button->nextState());
  item->setState(button->state());
  if (pf::Object* target = button->target()) button->sendAction(button->action(), target);
}

void SubviewToolbar::segmentHit(pf::Object* sender) {
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  if (!item) return;
  pf::Menu* menu = item->menu();
  if (!menu) return;
  for (const pf::Ref<pf::MenuItem>& each : menu->items())
    each->setState(pf::OffState);
  pf::Menu* super = menu->supermenu();
  if (!super) return;
  // Climbs from the submenu to the item that opens it, since that item, not the segment's, carries
  // the segmented control.
  pf::MenuItem* parent = super->itemAtIndex(super->indexOfItemWithSubmenu(menu));
  if (!parent) return;
  pf::Ref<pf::SegmentedControl> segments =
      parent->representedObject().objectAs<pf::SegmentedControl>();
  if (!segments) return;
  segments->setSelectedSegment(menu->indexOfItem(item));
  item->setState(pf::OnState);
  if (pf::Object* target = segments->target()) segments->sendAction(segments->action(), target);
}

const pf::MethodTable& SubviewToolbar::classMethods() {
  // These names must stay equal to the selectors given to overflowItem. The table extends that of
  // pf::View and is built once, on the first call.
  static const auto t = pf::MethodTable::of<SubviewToolbar>(pf::View::classMethods())
                            .action("stateHit:", &SubviewToolbar::stateHit)
                            .action("segmentHit:", &SubviewToolbar::segmentHit);
  return t;
}

const pf::MethodTable& SubviewToolbar::methods() const {
  return classMethods();
}
