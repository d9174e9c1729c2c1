// A toolbar made through its delegate: the default items, a configuration the user changed
// kept and read back by the next toolbar of that identifier, and a row too narrow for all
// its items losing the lowest-priority ones first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pf/UserDefaults.h"
#include "pf/ui/Toolbar.h"
#include "pf/ui/ToolbarItem.h"
#include "pf/ui/View.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

// Allows one item more than the defaults, "Print", so the tests can insert it or find it in a
// saved configuration. The list of made items shows which ones the toolbar asked the delegate for.
class RowDelegate : public pf::Object, public pf::ToolbarDelegate {
 public:
  std::vector<std::string> toolbarAllowedItemIdentifiers(pf::Toolbar&) override {
    return {"Search", pf::ToolbarItem::FlexibleSpaceIdentifier, "Mark", "Print"};
  }
  std::vector<std::string> toolbarDefaultItemIdentifiers(pf::Toolbar&) override {
    return {"Search", pf::ToolbarItem::FlexibleSpaceIdentifier, "Mark"};
  }
  pf::Ref<pf::ToolbarItem> toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
      pf::Toolbar&, const std::string& identifier, bool) override {
    if (identifier == "Unknown") return nullptr;
    auto item = pf::make<pf::ToolbarItem>(identifier);
    item->setLabel(pf::String::literal(identifier));
    if (identifier == "Search") {
      // The view's width of 200 is what the row counts for this item, not the smaller minimum of
      // 75; the narrow-row test depends on that.
      item->setView(pf::make<pf::View>(pf::Rect(0, 0, 200, 22)));
      item->setMinSize({75, 22});
      item->setMaxSize({600, 22});
      item->setVisibilityPriority(pf::ToolbarItem::VisibilityPriorityHigh);
    }
    if (identifier == "Mark") item->setView(pf::make<pf::View>(pf::Rect(0, 0, 100, 22)));
    // Noted only once an item was really made, so a refused identifier leaves no entry.
    made.push_back(identifier);
    return item;
  }
  std::vector<std::string> made;
};

// Reduces items to their identifiers, so that order and content are compared in one step and a
// failure prints readable names.
std::vector<std::string> IdentifiersOf(const std::vector<pf::Ref<pf::ToolbarItem>>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items)
    ids.push_back(item->itemIdentifier());
  return ids;
}

class ToolbarTest : public uitest::UiTest {};

TEST_F(ToolbarTest, TheDelegateMakesTheDefaultItemsAndTheFlexibleSpaceIsTheToolbarsOwn) {
  auto delegate = pf::make<RowDelegate>();
  pf::Toolbar bar("row");
  bar.setDelegate(delegate.get());
  bar.populateFromDelegate();
  EXPECT_EQ(IdentifiersOf(bar.items()),
            (std::vector<std::string>{"Search", pf::ToolbarItem::FlexibleSpaceIdentifier, "Mark"}));
  // The flexible space is among the items but not in this list: the toolbar made it without asking
  // the delegate.
  EXPECT_EQ(delegate->made, (std::vector<std::string>{"Search", "Mark"}));
  // The delegate gives no item for the first, and index 9 lies beyond the three items for the
  // second. Index 3 equals the count, so the last insertion appends.
  EXPECT_FALSE(bar.insertItemWithItemIdentifier_atIndex("Unknown", 0));
  EXPECT_FALSE(bar.insertItemWithItemIdentifier_atIndex("Print", 9));
  EXPECT_TRUE(bar.insertItemWithItemIdentifier_atIndex("Print", 3));
  EXPECT_EQ(bar.items().back()->itemIdentifier(), "Print");
}

TEST_F(ToolbarTest, AnAutosavedConfigurationComesBackWithItsModeAndVisibility) {
  auto delegate = pf::make<RowDelegate>();
  {
    pf::Toolbar bar("kept");
    bar.setDelegate(delegate.get());
    bar.setAutosavesConfiguration(true);
    bar.populateFromDelegate();
    // Filling it from the delegate is no change of the user's.
    EXPECT_FALSE(pf::UserDefaults::standard().objectForKey(bar.configurationKey()));
    // Index 0 is "Search". With the mode and visibility below, the three changes cover each part
    // of the configuration that is read back.
    bar.removeItemAtIndex(0);
    bar.setDisplayMode(pf::ToolbarDisplayMode::LabelOnly);
    bar.setVisible(false);
  }
  // The first toolbar is gone by now, so what this one shows can only come from the stored
  // configuration. Populating it reads that back in place of the delegate's defaults, which would
  // include "Search".
  pf::Toolbar again("kept");
  again.setDelegate(delegate.get());
  again.setAutosavesConfiguration(true);
  again.populateFromDelegate();
  EXPECT_EQ(IdentifiersOf(again.items()),
            (std::vector<std::string>{pf::ToolbarItem::FlexibleSpaceIdentifier, "Mark"}));
  EXPECT_EQ(again.displayMode(), pf::ToolbarDisplayMode::LabelOnly);
  EXPECT_FALSE(again.isVisible());

  // A saved item the delegate no longer allows is left out; one of another toolbar is not read.
  ASSERT_TRUE(
      pf::UserDefaults::standard()
          .setObject(
              again.configurationKey(),
              pf::Value(pf::Value::Dictionary{
                  {"items", pf::Value(pf::Value::Array{pf::Value("Gone"), pf::Value("Print")})},
                  {"displayMode", pf::Value(std::int64_t{77})}}))
          .ok());
  // Populating again replaces the items already there. "Gone" is not in the delegate's allowed
  // list and is dropped; "Print" is allowed, though it is no default item, and stays.
  again.populateFromDelegate();
  EXPECT_EQ(IdentifiersOf(again.items()), (std::vector<std::string>{"Print"}));
  EXPECT_EQ(again.displayMode(), pf::ToolbarDisplayMode::LabelOnly) << "out of range: clamped";
  pf::Toolbar other("other");
  other.setDelegate(delegate.get());
  other.setAutosavesConfiguration(true);
  // Its identifier differs, so it finds nothing saved under its own key and gets the three default
  // items.
  other.populateFromDelegate();
  EXPECT_EQ(other.items().size(), 3u);
}

TEST_F(ToolbarTest, ANarrowRowDropsTheLowestPriorityItemsFirst) {
  auto delegate = pf::make<RowDelegate>();
  pf::Toolbar bar("narrow");
  bar.setDelegate(delegate.get());
  bar.populateFromDelegate();
  ASSERT_TRUE(bar.insertItemWithItemIdentifier_atIndex("Print", 3));
  EXPECT_EQ(bar.visibleItems().size(), 4u) << "no width given: every item";
  // Search 200 + Mark 100 + Print 56, each with its spacing, and the space takes nothing.
  bar.setAvailableWidth(200 + 100 + 56 + 4 * pf::Toolbar::kItemSpacing);
  EXPECT_EQ(bar.visibleItems().size(), 4u);
  // Too little for the 356 the items need without spacing, so one must go. "Mark" and "Print" both
  // keep the priority they were made with, and the later of the two, "Print", leaves first.
  bar.setAvailableWidth(330);
  EXPECT_EQ(IdentifiersOf(bar.visibleItems()),
            (std::vector<std::string>{"Search", pf::ToolbarItem::FlexibleSpaceIdentifier, "Mark"}));
  EXPECT_EQ(IdentifiersOf(bar.overflowItems()), (std::vector<std::string>{"Print"}));
  // Less than the 200 of "Search", so even the high-priority item goes, and the flexible space
  // doesn't stay behind alone.
  bar.setAvailableWidth(150);
  EXPECT_EQ(IdentifiersOf(bar.visibleItems()), (std::vector<std::string>{}))
      << "the search field alone needs 200";
  // What fits is worked out from the present width, so an item dropped at 150 comes back: 200 and
  // its spacing fit in 215.
  bar.setAvailableWidth(215);
  EXPECT_EQ(IdentifiersOf(bar.visibleItems()), (std::vector<std::string>{"Search"}));
}

}  // namespace
