// The activity popover over a library controller that answers its three requests: the
// rows it builds from the entries, which rows can be chosen, and how keys and clicks open
// an entry and close the popover.
#include <gtest/gtest.h>

#include "HVServices/IStringImp.h"
#include "Ovalith/CBaseObject.h"
#include "app/core/Controllers/IStringListImp.h"
#include "app/library/Window/Sync/ActivityPopover.h"
#include "app/library/controllers/LibraryMessages.h"
#include "app/testsupport/core/StubController.h"
#include "pf/TextConversion.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Window.h"

namespace {

using Activity = Refloom::IDbSyncActivity;

// Entries as the engine gives them: a GUID, a date and a user each.
class FeedEntries : public Ovalith::CBaseObject<Activity::ISyncActivityList> {
 public:
  // The order of the members lets a test write {guid, date, user}; the type then falls back to a
  // reference.
  struct Entry {
    std::string guid;
    std::uint64_t date;
    std::string user;
    Activity::ActivityItemType type = Activity::kActivityReference;
  };
  std::vector<Entry> entries;

  std::int64_t Count() noexcept override { return static_cast<std::int64_t>(entries.size()); }
  HVServices::HVResult AddActivity(const char*, const char*, Activity::ActivityItemType,
                                   Activity::ActivityItemAction, std::uint64_t, const char*,
                                   std::uint64_t, std::uint64_t, const char*) noexcept override {
    // A nonzero result refuses the call. Tests fill the entries vector directly.
    return 1;
  }
  HVServices::HVResult GetItem(std::int64_t index, HVServices::IStringList** guids,
                               Activity::ActivityItemType* type,
                               Activity::ActivityItemAction* action, std::uint64_t* date,
                               HVServices::IString** user, std::uint64_t* count,
                               HVServices::IStringList** names,
                               std::uint64_t* usn) noexcept override {
    // at() throws for an index out of range, and in a noexcept method that ends the program
    // instead of reading past the vector.
    const Entry& e = entries.at(static_cast<std::size_t>(index));
    auto* list = HVServices::IStringListImp::CreateInstance();
    // Each object handed out gets a reference of its own first, which then belongs to the
    // receiver.
    list->AddRef();
    if (!e.guid.empty()) list->push_back(e.guid.c_str());
    *guids = list;
    auto* empty = HVServices::IStringListImp::CreateInstance();
    empty->AddRef();
    *names = empty;
    *user = HVServices::IStringImp::CreateInstance(e.user.c_str());
    (*user)->AddRef();
    *type = e.type;
    *action = Activity::kActionCreate;
    *date = e.date;
    *count = 1;
    // The only output that may be null; the others are written without a check.
    if (usn) *usn = 0;
    return 0;
  }
};

class ActivityPopoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller.onMessage = [this](std::int64_t code, Controller::ParameterVector* p) {
      return answer(code, p);
    };
    host = pf::make<pf::Window>(pf::Rect(100, 100, 400, 300));
    host->makeKeyAndOrderFront();
  }
  // Stands in for the library controller: 1 means a request was answered, and 0 means it was
  // refused or is not one of the three known here.
  std::int64_t answer(std::int64_t code, Controller::ParameterVector* p) {
    using namespace Controller;
    if (code == BusMsg::kSearchActivity) {
      // Lets a test clear the feed to see what the popover does when the search gets no answer.
      if (!feed) return 0;
      SearchActivityMsg::Answer(*p, Ovalith::CBasePtr<Activity::ISyncActivityList>(feed.get()));
      return 1;
    }
    if (code == BusMsg::kFormatActivity) {
      auto request = FormatActivityMsg::Unpack(p);
      // The user "nobody" makes formatting fail, which the first test sees as the row "Format
      // Error".
      if (!request || *request->user == "nobody") return 0;
      *request->text = pf::utf8ToWideReplacing(*request->user) + L" added a reference";
      return 1;
    }
    if (code == BusMsg::kDisplayActivity) {
      auto request = DisplayActivityMsg::Unpack(p);
      if (!request || !request->ids || request->ids->empty()) return 0;
      // Only the references that still exist can be shown.
      const bool exists = request->ids->front().rfind("gone", 0) != 0;
      // A quiet request gets the same answer but leaves no trace, so opened lists only the entries
      // that were really to be shown. An id that begins with "gone" counts as no longer existing.
      if (!request->quiet && exists) opened.push_back(request->ids->front());
      return exists ? 1 : 0;
    }
    return 0;
  }
  pf::Ref<ActivityPopover> Show() {
    pf::Ref<ActivityPopover> popover = ActivityPopover::init_from(&controller, nullptr);
    // EXPECT is used because a gtest ASSERT cannot leave a function that returns a value. The
    // tests assert on the returned pointer themselves.
    EXPECT_TRUE(popover);
    if (popover) popover->showRelativeToRect_ofView(pf::Rect(0, 0, 100, 20), *host->contentView());
    return popover;
  }
  // What each row is: "H" a header, "-" a separator, else the entry's text.
  static std::vector<std::string> Rows(ActivityPopover& popover) {
    std::vector<std::string> out;
    // The header flag is tested before the spacer flag, and a row that cannot be selected gets "
    // (grey)" after its text, so one string comparison covers both text and state.
    for (const auto& row : popover.displayItems())
      out.push_back(row->header ? "H"
                    : row->spacer
                        ? "-"
                        : row->displayText.displayUtf8() + (row->canSelect ? "" : " (grey)"));
    return out;
  }
  void Key(std::uint16_t code, std::u16string chars, std::uint64_t modifiers = 0) {
    // Goes through the application, so the key reaches whatever has the focus, as a typed one
    // would.
    pf::Application::shared().sendEvent(pf::Event::keyDown(code, std::move(chars), modifiers));
  }

  // Declared first, so it is built before the controller, the feed and the window and destroyed
  // after them.
  pf::test::TestRuntime runtime;
  apptest::StubController<> controller;
  Ovalith::CBasePtr<FeedEntries> feed{new FeedEntries};
  pf::Ref<pf::Window> host;
  std::vector<std::string> opened;
};

// In milliseconds since 1970. Entries that carry the same value are expected under one header.
constexpr std::uint64_t kMonday = 1709546700000;  // 2024-03-04, 10:05 UTC
constexpr std::uint64_t kFriday = 1709893800000;  // 2024-03-08

TEST_F(ActivityPopoverTest, EntriesOfOneSyncShareAHeaderAndSyncsAreSeparated) {
  // Five entries give eight rows: r-0 at 0, a header at 1, r-1 and r-2 at 2 and 3, a separator at
  // 4, a header at 5, then gone-3 and r-4 at 6 and 7. The row numbers used below follow from this.
  feed->entries = {{"r-0", 0, "Ada"},
                   {"r-1", kFriday, "Ada"},
                   {"r-2", kFriday, "Bo"},
                   {"gone-3", kMonday, "Ada"},
                   {"r-4", kMonday, "nobody"}};
  pf::Ref<ActivityPopover> popover = Show();
  ASSERT_TRUE(popover);
  // An entry dated 0 at the start gets no header; the first header has no separator.
  EXPECT_EQ(Rows(*popover),
            (std::vector<std::string>{"Ada added a reference", "H", "Ada added a reference",
                                      "Bo added a reference", "-", "H",
                                      "Ada added a reference (grey)", "Format Error"}));
  EXPECT_EQ(popover->displayItems()[1]->timestamp.displayUtf8().rfind("Synced on ", 0), 0u);
  EXPECT_NE(popover->displayItems()[1]->timestamp.displayUtf8().find("2024 at "),
            std::string::npos);
  EXPECT_EQ(popover->displayItems()[6]->postsAutogroup, true);
  EXPECT_EQ(ActivityPopover::imageForObjectType(8), "activity_group");
  EXPECT_EQ(ActivityPopover::imageForObjectType(64), "activity_combo");
  EXPECT_EQ(ActivityPopover::imageForObjectType(1), "activity_reference16");

  // Headers, separators and entries that cannot be shown cannot be chosen.
  pf::OutlineView* outline = popover->outlineView();
  ASSERT_NE(outline, nullptr);
  // Rows 1 and 5 are headers, 4 is the separator and 6 is the entry for gone-3. After each attempt
  // the selection has to be empty.
  for (long row : {1L, 4L, 5L, 6L}) {
    outline->selectRowIndexes_byExtendingSelection({row}, false);
    EXPECT_EQ(outline->selectedRow(), -1) << row;
  }
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(popover->popover()->isShown());
}

TEST_F(ActivityPopoverTest, ArrowsMoveWithoutOpeningReturnOpensAndAClickOpensAtOnce) {
  // The rows are a header, r-1, gone-2 in grey, a separator, a second header and r-3, numbered 0
  // to 5. The arrow key should therefore stop at 1 and then at 5.
  feed->entries = {{"r-1", kFriday, "Ada"}, {"gone-2", kFriday, "Ada"}, {"r-3", kMonday, "Bo"}};
  pf::Ref<ActivityPopover> popover = Show();
  ASSERT_TRUE(popover);
  pf::Popover* shown = popover->popover();
  ASSERT_TRUE(shown->isShown());
  EXPECT_EQ(shown->window()->firstResponder(), popover->outlineView());
  // Down from nothing: the first entry; down again skips the grey entry and the header.
  Key(125, u"\uF701");
  EXPECT_EQ(popover->outlineView()->selectedRow(), 1);
  Key(125, u"\uF701");
  EXPECT_EQ(popover->outlineView()->selectedRow(), 5);
  EXPECT_TRUE(opened.empty());
  // Shift-Return opens nothing; Return opens the entry and closes the popover.
  Key(36, u"\r", pf::ShiftKeyMask);
  EXPECT_TRUE(opened.empty());
  Key(36, u"\r");
  EXPECT_EQ(opened, (std::vector<std::string>{"r-3"}));
  // The pointer is still valid after closing, because the popover object held by this test owns
  // what it refers to.
  EXPECT_FALSE(shown->isShown());

  // A click (a selection made without a key) opens at once.
  pf::Ref<ActivityPopover> again = Show();
  ASSERT_TRUE(again);
  again->outlineView()->selectRowIndexes_byExtendingSelection({1}, false);
  // The list still holds r-3 from the Return key above, so only r-1 is new.
  EXPECT_EQ(opened, (std::vector<std::string>{"r-3", "r-1"}));
  EXPECT_FALSE(again->popover()->isShown());
}

TEST_F(ActivityPopoverTest, NoEntriesGiveAnEmptyList) {
  // With no feed, answer() returns 0 for the search. The popover must still come up, only without
  // rows.
  feed = nullptr;
  pf::Ref<ActivityPopover> popover = Show();
  ASSERT_TRUE(popover);
  EXPECT_TRUE(popover->displayItems().empty());
  EXPECT_EQ(popover->outlineView()->numberOfRows(), 0);
}

}  // namespace
