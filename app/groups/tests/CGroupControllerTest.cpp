/*
 * Checks the group pane's controller and its set registry by driving them with in-memory sets and
 * comparing the outcome with independent models. One model works the row list out from the sets
 * alone; another is a mock pane that edits its own rows purely from the controller's notices and
 * must end up equal to a fresh read. Sets are registered for a part code, added to the
 * controller's list, then changed, collapsed, filtered, hidden, moved or dragged, with the row
 * mapping checked afterwards. Two tests use a real library, to store and reload the set list and
 * to route menu commands to callbacks registered by UUID.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "HVServices/IGroup.h"
#include "HVServices/IGroupSetCallback.h"
#include "HVServices/IGroups.h"
#include "HVServices/IStringImp.h"
#include "HVServices/IStringList.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/IClipSource.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/groups/CFilteredGroupSet.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupSetWrangler.h"
#include "app/groups/GroupPaneMessages.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "app/testsupport/core/QuietWindowSide.h"
#include "pf/TextConversion.h"
#include "pf/test/TempDir.h"

namespace {

using Part = std::pair<std::int64_t, std::int64_t>;

// A set of named groups; the test changes its groups directly.
class TestSet : public CFilteredGroupSet {
 public:
  TestSet(std::string setId, std::wstring setName, std::vector<std::wstring> names,
          bool byUser = true)
      : id(std::move(setId)), name(std::move(setName)), groups(std::move(names)), user(byUser) {}

  // The id is written out even when it is empty; the return value alone tells the caller whether
  // there is one.
  bool GetSetId(std::string& out) override {
    out = id;
    return !id.empty();
  }
  // The heading counts as one, so a set without groups still answers 1. An answer of 0 comes only
  // through countOverride and makes the whole set vanish from the pane.
  std::int64_t GetCount() override {
    return countOverride >= 0 ? countOverride : static_cast<std::int64_t>(groups.size()) + 1;
  }
  bool GetLabel(std::int64_t subPart, std::wstring& label) override {
    if (subPart == kHeading) {
      label = name;
      return true;
    }
    // The last-group alias is turned into a real index before the range check. In a set without
    // groups it becomes -1, which the check then refuses.
    if (subPart == kLastGroup) subPart = static_cast<std::int64_t>(groups.size()) - 1;
    if (subPart < 0 || subPart >= static_cast<std::int64_t>(groups.size())) return false;
    label = groups[static_cast<std::size_t>(subPart)];
    return true;
  }
  // Ids are built from the index, so in set "A" the second group is "A/1". Deleting a group
  // therefore shifts the ids of those behind it; tests that move groups use MovableSet instead.
  bool get_group_id(std::int64_t subPart, std::string& out) override {
    if (subPart < 0 || subPart >= static_cast<std::int64_t>(groups.size())) return false;
    out = id + "/" + std::to_string(subPart);
    return true;
  }
  // The inverse of get_group_id: the set's own id stands for the heading, and a text that matches
  // nothing gives kNotInSet.
  std::int64_t GetSubPartFromID(const std::string& text) override {
    if (text == id) return kHeading;
    for (std::size_t i = 0; i < groups.size(); ++i)
      if (text == id + "/" + std::to_string(i)) return static_cast<std::int64_t>(i);
    return kNotInSet;
  }
  bool IsUserSet() const override { return user; }
  bool get_heading_label(std::wstring& label) override {
    label = name;
    return true;
  }
  bool get_set_membership(HVServices::IStringList** ids) override {
    *ids = nullptr;
    return false;
  }

  std::string id;
  std::wstring name;
  std::vector<std::wstring> groups;
  bool user;
  // Negative means the count comes from groups; zero or more replaces it without touching the
  // groups themselves.
  std::int64_t countOverride = -1;
};

// The controller with a recording window side.
class TestController : public apptest::QuietWindowSide<CGroupController> {
 public:
  // Logs each message before answering it, with a copy of the parameters, since the caller's
  // vector may be gone by the time a test looks. A null vector is logged as an empty one.
  std::int64_t Message(std::int64_t code, Controller::ParameterVector* params, bool) override {
    sent.emplace_back(code, params ? *params : Controller::ParameterVector{});
    if (code == Controller::WindowMsg::kGetDisplayedGroup && !displayedId.empty()) {
      // The answer goes back through a pointer carried in the parameters, and 1 tells the asker
      // that it was written. With displayedId empty the message is only logged and gets 0.
      auto msg = Controller::GetDisplayedGroupMsg::Unpack(params);
      *msg->id = displayedId;
      return 1;
    }
    return 0;
  }
  bool LoadString(std::int64_t id, std::wstring& text) override {
    auto it = strings.find(id);
    if (it == strings.end()) return false;
    text = it->second;
    return true;
  }

  // Gives null both for a part without a record and for a set that is not a TestSet, so callers
  // can reach into groups directly once they have a result.
  TestSet* set(std::int64_t part) {
    auto* record = Wrangler()._get_set(part);
    return record ? dynamic_cast<TestSet*>(record->set) : nullptr;
  }

  std::vector<std::pair<std::int64_t, Controller::ParameterVector>> sent;
  // Stands in for the string resources; the name of the default custom groups' set in the storage
  // test comes from here.
  std::map<std::int64_t, std::wstring> strings{{31, L"Custom Groups"}, {32, L"Smart Groups"}};
  std::string displayedId;
  // Only the row model reads this. A test has to pass the same text to set_filter as well, or
  // model and controller work with different filters.
  std::wstring filterText;

 protected:
  // Sets read back from a library are made here with their stored name and id but no groups, which
  // is enough to check order and collapsed flags.
  CGroupSetController* make_saved_set(const std::wstring& name, const std::string& id) override {
    return new TestSet(id, name, {});
  }
};

// The rows the pane should show, worked out from the sets alone.
std::vector<Part> rebuiltRows(TestController& c) {
  // Deliberately uses none of the controller's row arithmetic. Each shown set gives a heading
  // (-1), its groups unless it is collapsed, and an end row (-6), so four groups take six rows, or
  // two when collapsed.
  std::vector<Part> rows;
  for (std::int64_t part : c.SetList()) {
    auto* record = c.Wrangler()._get_set(part);
    auto* set = c.set(part);
    if (!record || !set || record->hidden) continue;
    std::vector<std::int64_t> shown;
    bool heading = true;
    // A count of 0 drops the heading and end row too, even though groups may still hold entries.
    if (set->countOverride == 0) continue;
    for (std::size_t i = 0; i < set->groups.size(); ++i)
      shown.push_back(static_cast<std::int64_t>(i));
    // Sets with codes below kRootSet are left unfiltered. For the others, indexes are removed from
    // shown but keep their values, so a row still names the group's place in the full set.
    if (c.IsFilterActive() && part >= CGroupController::kRootSet) {
      std::wstring filter = c.filterText;
      std::erase_if(shown, [&](std::int64_t i) {
        return !CFilteredGroupSet::ContainsFolded(set->groups[static_cast<std::size_t>(i)], filter);
      });
      // A set stays if one of its groups matches or its own name does. With filter "set", "Set 3"
      // keeps its heading and end row although none of its groups match.
      heading = !shown.empty() || CFilteredGroupSet::ContainsFolded(set->name, filter);
    }
    if (!heading) continue;
    rows.emplace_back(part, -1);
    if (!record->collapsed)
      for (std::int64_t i : shown)
        rows.emplace_back(part, i);
    rows.emplace_back(part, -6);
  }
  return rows;
}

// Walks the rows in both directions, from row to codes and back, so a fault in either mapping
// shows. The ASSERT macros leave only this function; a caller that loops must look at
// HasFatalFailure itself.
void expectConsistent(TestController& c, const std::string& step) {
  SCOPED_TRACE(step);
  const std::vector<Part> rows = rebuiltRows(c);
  ASSERT_EQ(c.RowCount(), static_cast<std::int64_t>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::int64_t part = 0, sub = 0;
    ASSERT_TRUE(c.RowToPartCodes(static_cast<std::int64_t>(r), part, sub)) << "row " << r;
    ASSERT_EQ(Part(part, sub), rows[r]) << "row " << r;
    ASSERT_EQ(c.PartCodesToRow(part, sub), static_cast<std::int64_t>(r)) << "row " << r;
    ASSERT_TRUE(c.is_part_visible(part, sub));
    if (sub == -1) {
      ASSERT_EQ(c.get_groupset_start_row(part), static_cast<std::int64_t>(r));
    }
  }
  std::int64_t part = 0, sub = 0;
  // The first row past the end and -1 are both refused; they bound the valid range from either
  // side.
  EXPECT_FALSE(c.RowToPartCodes(static_cast<std::int64_t>(rows.size()), part, sub));
  EXPECT_FALSE(c.RowToPartCodes(-1, part, sub));
  // Rows that are not shown have no row number.
  for (std::int64_t p : c.SetList()) {
    TestSet* set = c.set(p);
    // Starts at -1 so the heading is covered too. This catches groups that are collapsed, filtered
    // out or in a hidden set but still claim a row number.
    for (std::int64_t s = -1; set && s < static_cast<std::int64_t>(set->groups.size()); ++s) {
      if (std::find(rows.begin(), rows.end(), Part(p, s)) == rows.end()) {
        ASSERT_EQ(c.PartCodesToRow(p, s), -1) << p << "," << s;
      }
    }
  }
}

class CGroupControllerRows : public ::testing::Test {
 protected:
  // Registers first, because that gives the set its part code, and then puts it in the list. A
  // position of -1 appends. The returned pointer is for looking and editing, not for deleting.
  TestSet* add(std::vector<std::wstring> groups, std::int64_t position = -1,
               bool collapsed = false) {
    // Counts up even when registration fails, so an id is never used twice within a test, also
    // after sets have been removed.
    ++next;
    auto* set = new TestSet("set-" + std::to_string(next), L"Set " + std::to_wstring(next),
                            std::move(groups));
    // A refused set still belongs to the caller and is deleted here; an accepted one is left to
    // the wrangler.
    if (!c.Wrangler().RegisterSet(set)) {
      delete set;
      return nullptr;
    }
    EXPECT_TRUE(c._add_set(set, collapsed, position));
    return set;
  }
  TestController c;
  int next = 0;
};

TEST_F(CGroupControllerRows, EdgeCases) {
  TestSet* a = add({L"a1", L"a2", L"a3", L"a4"});  // rows 0-5
  TestSet* b = add({L"b1", L"b2"});                // rows 6-9
  TestSet* three = add({L"x", L"y", L"z"});
  TestSet* after = add({L"n"});
  ASSERT_TRUE(a && b && three && after);
  const std::int64_t p = three->GetPartCode();
  // The first set takes 4 + 2 rows and the second 2 + 2, so the third starts at row 10.
  EXPECT_EQ(c.get_groupset_start_row(p), 10);
  const std::vector<std::pair<std::int64_t, Part>> table = {
      {10, {p, -1}}, {11, {p, 0}},  {12, {p, 1}},
      {13, {p, 2}},  {14, {p, -6}}, {15, {after->GetPartCode(), -1}}};
  for (const auto& [row, codes] : table) {
    std::int64_t part = 0, sub = 0;
    ASSERT_TRUE(c.RowToPartCodes(row, part, sub));
    EXPECT_EQ(Part(part, sub), codes) << row;
    EXPECT_EQ(c.PartCodesToRow(codes.first, codes.second), row);
  }
  // Two aliases: -4 leads to the row of the last group (13) and -5 to the heading's row (10). The
  // reverse mapping in the table above gives plain codes for those same rows.
  EXPECT_EQ(c.PartCodesToRow(p, -4), 13);
  EXPECT_EQ(c.PartCodesToRow(p, -5), 10);
  // Parts 2 and 3 address rows; 0 and 1 have none.
  EXPECT_EQ(c.PartCodesToRow(2, 7), 7);
  EXPECT_EQ(c.PartCodesToRow(3, 7), 7);
  EXPECT_EQ(c.PartCodesToRow(0, 7), -1);
  EXPECT_EQ(c.PartCodesToRow(1, 7), -1);
  // Eighteen rows exist at this point (6 + 4 + 5 + 3), so row 11 is visible and 99 is not.
  EXPECT_TRUE(c.is_part_visible(2, 11));
  EXPECT_FALSE(c.is_part_visible(2, 99));
  EXPECT_FALSE(c.is_part_visible(p, -2));
  EXPECT_FALSE(c.is_part_visible(p, -3));

  // A collapsed set of ten groups: heading and end row only.
  TestSet* ten = add({L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10"}, -1, true);
  const std::int64_t start = c.get_groupset_start_row(ten->GetPartCode());
  EXPECT_EQ(start, 18);
  EXPECT_EQ(c.PartCodesToRow(ten->GetPartCode(), 0), -1);
  // The last-group alias has no row either while the set is collapsed, but the end row moves up to
  // sit directly under the heading.
  EXPECT_EQ(c.PartCodesToRow(ten->GetPartCode(), -4), -1);
  EXPECT_EQ(c.PartCodesToRow(ten->GetPartCode(), -6), start + 1);
  EXPECT_EQ(c.RowCount(), 20);

  // A set whose count is 0 takes no rows anywhere.
  b->countOverride = 0;
  // The second set's four rows go, 20 - 4 = 16, and the third set moves up from row 10 to row 6.
  // No notice is sent after the override, so the controller has to ask the set for its count
  // again.
  EXPECT_EQ(c.RowCount(), 16);
  EXPECT_EQ(c.get_groupset_start_row(p), 6);
  std::int64_t part = 0, sub = 0;
  ASSERT_TRUE(c.RowToPartCodes(6, part, sub));
  EXPECT_EQ(Part(part, sub), Part(p, -1));
  expectConsistent(c, "count 0");
}

TEST_F(CGroupControllerRows, NewSetsNeverGoBeforeTheFirstThree) {
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(add({}));
  for (std::int64_t position : {0, 1, 2}) {
    // Positions 0, 1 and 2 all end up as index 3, and each new set pushes the one added before it
    // further down.
    TestSet* set = add({L"g"}, position);
    ASSERT_TRUE(set);
    EXPECT_EQ(c.SetList()[3], set->GetPartCode()) << position;
  }
  // A position past the end is accepted and means the end.
  TestSet* last = add({}, 99);
  EXPECT_EQ(c.SetList().back(), last->GetPartCode());
  // A set already in the list is not added twice; the window heard of each addition.
  EXPECT_FALSE(c._add_set(last, false, -1));
  EXPECT_EQ(c.SetList().size(), 7u);
  const auto sizeChanges = std::count_if(c.sent.begin(), c.sent.end(), [](const auto& m) {
    return m.first == Controller::WindowMsg::kPartSizeChanged;
  });
  // Three empty sets, three at low positions and one at 99 make seven notices; the refused repeat
  // sends none.
  EXPECT_EQ(sizeChanges, 7);
}

TEST_F(CGroupControllerRows, SetsTalkOnlyThroughTheController) {
  TestSet* set = add({L"g"});
  ASSERT_TRUE(set);
  // A pane code, a broadcast and a code below the group controller's own.
  constexpr std::int64_t kPaneCode = Controller::WindowMsg::kChangeActiveGroup;
  constexpr std::int64_t kBroadcast = Controller::kFirstBroadcastCode + 31;
  constexpr std::int64_t kNobodysCode = 1000;
  // Drops the notice sent when the set was added, so that the indexes below start at the set's own
  // messages.
  c.sent.clear();
  Controller::ParameterVector toPane{7};
  set->Message(kPaneCode, &toPane, true);
  Controller::ParameterVector toBus{8};
  set->Message(kBroadcast, &toBus, false);
  Controller::ParameterVector refused{9};
  // Refused with -1 and not passed on, which is why only two messages are counted next.
  EXPECT_EQ(set->Message(kNobodysCode, &refused, false), -1);
  ASSERT_EQ(c.sent.size(), 2u);
  // Each arrives as it was sent, the relay's words taken off again.
  EXPECT_EQ(c.sent[0], (std::pair<std::int64_t, Controller::ParameterVector>{kPaneCode, {7}}));
  EXPECT_EQ(c.sent[1], (std::pair<std::int64_t, Controller::ParameterVector>{kBroadcast, {8}}));
  // This set was never added to a controller, so it has nobody to relay through and answers -1,
  // with null parameters as well.
  TestSet loose("loose", L"loose", {});
  EXPECT_EQ(loose.Message(kPaneCode, nullptr, false), -1);
}

TEST_F(CGroupControllerRows, ARandomRunAgreesWithAModelBuiltFromScratch) {
  // The fixed seed makes a failing step repeat. The mt19937 sequence is laid down by the C++
  // standard and pick uses a plain remainder, so the numbers do not depend on the standard library
  // in use.
  std::mt19937 random(20261215);
  const std::vector<std::wstring> words = {L"Kelp", L"k\u00e9lp notes", L"Reef", L"reefs",
                                           L"Tide", L"Vents",           L"Sonar"};
  // Must not be called with 0, which would divide by zero; the callers below check for empty lists
  // first.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int step = 0; step < 600; ++step) {
    // A copy, since the step may add, remove or reorder sets while it still picks from this list.
    const std::vector<std::int64_t> list = c.SetList();
    std::string what;
    // An empty list forces a creation, as the other steps need a set to work on.
    switch (list.empty() ? 0 : random() % 8) {
      case 0: {  // create a set
        std::vector<std::wstring> groups;
        for (std::size_t n = pick(5); n > 0; --n)
          groups.push_back(words[pick(words.size())]);
        const std::int64_t position =
            static_cast<std::int64_t>(pick(list.size() + 2)) - 1;  // -1 appends
        add(groups, position, pick(4) == 0);
        what = "create at " + std::to_string(position);
        break;
      }
      case 1: {  // delete a set
        const std::int64_t part = list[pick(list.size())];
        ASSERT_TRUE(c.remove_set(part));
        what = "delete " + std::to_string(part);
        break;
      }
      case 2: {  // move a set
        const std::int64_t part = list[pick(list.size())];
        const std::int64_t to = static_cast<std::int64_t>(pick(list.size()));
        // The result is not asserted. Whatever the controller makes of the request, the check
        // after the switch starts from the order SetList then has.
        c.move_set(part, to);
        what = "move " + std::to_string(part) + " to " + std::to_string(to);
        break;
      }
      case 3: {  // collapse or expand
        const std::int64_t part = list[pick(list.size())];
        auto* record = c.Wrangler()._get_set(part);
        c.set_collapsed(part, !record->collapsed);
        what = "collapse " + std::to_string(part);
        break;
      }
      case 4: {  // filter
        // The empty filter is listed twice so that unfiltered steps come up more often. "zz"
        // matches nothing, and "set" matches the headings but none of the words.
        const std::wstring filters[] = {L"", L"", L"kelp", L"REEF", L"e", L"zz", L"set"};
        c.filterText = filters[pick(std::size(filters))];
        c.set_filter(c.filterText);
        what = "filter";
        break;
      }
      case 5: {  // a group is created in a set
        TestSet* set = c.set(list[pick(list.size())]);
        set->groups.push_back(words[pick(words.size())]);
        // The group was put in directly, without telling the controller. Setting the same filter
        // again lets it work out the shown groups afresh before the check.
        c.set_filter(c.filterText);
        what = "create group";
        break;
      }
      case 6: {  // a group is deleted
        TestSet* set = c.set(list[pick(list.size())]);
        if (!set->groups.empty()) set->groups.erase(set->groups.begin() + pick(set->groups.size()));
        c.set_filter(c.filterText);
        what = "delete group";
        break;
      }
      default: {  // hidden, as the sets under a collapsed root are
        const std::int64_t part = list[pick(list.size())];
        c.set_hidden(part, !c.Wrangler()._get_set(part)->hidden);
        what = "hide";
        break;
      }
    }
    expectConsistent(c, "step " + std::to_string(step) + ": " + what);
    // A failed ASSERT inside expectConsistent returns only from there. Without this line the run
    // would go on and bury the first bad step under later ones.
    if (HasFatalFailure()) return;
  }
}

TEST(CGroupSetWrangler, UserCodesWalkTheBucketsAndComeBackForFreedOnes) {
  CGroupSetWrangler w;
  std::vector<std::int64_t> codes;
  // Two more than the 64 buckets, so the walk comes round and takes a second code from the first
  // two. Buckets start 79 apart: 7, 86, 165 and so on up to 7 + 63 * 79 = 4984.
  for (int i = 0; i < 66; ++i) {
    auto* set = new TestSet("user-" + std::to_string(i), L"u", {});
    ASSERT_TRUE(w.RegisterSet(set));
    codes.push_back(set->GetPartCode());
  }
  // One code from each bucket in turn, then the next free code of the first buckets.
  EXPECT_EQ(codes[0], 7);
  EXPECT_EQ(codes[1], 86);
  EXPECT_EQ(codes[63], 7 + 63 * 79);
  EXPECT_EQ(codes[64], 8);
  EXPECT_EQ(codes[65], 87);
  // A freed code is taken again when its bucket's turn comes.
  ASSERT_TRUE(w.RemoveSet(7));
  std::vector<std::int64_t> later;
  // Exactly one more round of the 64 buckets. The walk stands at bucket 2 after 66 sets, so the
  // first code is 166, and bucket 0 has its turn at the 63rd set, where the freed 7 is taken
  // before 9.
  for (int i = 0; i < 64; ++i) {
    auto* set = new TestSet("again-" + std::to_string(i), L"u", {});
    ASSERT_TRUE(w.RegisterSet(set));
    later.push_back(set->GetPartCode());
  }
  EXPECT_EQ(later.front(), 7 + 2 * 79 + 1);
  EXPECT_EQ(std::count(later.begin(), later.end(), 7), 1);
  EXPECT_NE(later.front(), 7);
}

TEST(CGroupSetWrangler, RegisteredSetsGetTheirCodesAndAFreedCodeWaitsForItsBucket) {
  CGroupSetWrangler w;
  auto* first = new TestSet("A", L"A", {});
  auto* second = new TestSet("B", L"B", {});
  ASSERT_TRUE(w.RegisterSet(first));
  ASSERT_TRUE(w.RegisterSet(second));
  EXPECT_EQ(first->GetPartCode(), 7);
  EXPECT_EQ(second->GetPartCode(), 86);
  EXPECT_EQ(w.SetById("A"), first);
  ASSERT_TRUE(w.RemoveSet(7));
  EXPECT_EQ(w.SetById("A"), nullptr);
  // Removing the same code again is refused, so a caller can tell that nothing was there.
  EXPECT_FALSE(w.RemoveSet(7));
  auto* third = new TestSet("C", L"C", {});
  ASSERT_TRUE(w.RegisterSet(third));
  EXPECT_EQ(third->GetPartCode(), 165);  // bucket 2: bucket 0 comes round again later

  // The pane's own sets by their fixed ids; an id it does not know counts from 5012.
  const std::vector<std::pair<std::string, std::int64_t>> fixed = {
      {"{766E50C1-883F-44CE-A5FC-4D1F3636DEB5}", 4},
      {"2BDF2F14-E855-40D2-9DF0-6DFEA88FF8AB", 5},
      {"7FE992CC-8B27-4BA7-B989-401FD586E7BA", 6},
      {"03F548E5-FADE-4B54-9547-2A57081A8E27", 5008},
      {"74168338-F48B-4470-A04D-087A80E25C18", 5010},
      {"A80A2302-444C-43C5-A6B4-6E9435E57A3D", 5011},
      {"766E50C1-883F-44CE-A5FC-4D1F3636DEB5", 5012},
      {"some-other-set", 5013}};
  for (const auto& [id, code] : fixed) {
    // Made with byUser false, which leads to the fixed codes or the count from 5012 instead of the
    // user buckets.
    auto* set = new TestSet(id, L"fixed", {}, false);
    ASSERT_TRUE(w.RegisterSet(set)) << id;
    EXPECT_EQ(set->GetPartCode(), code) << id;
  }
  // An id without a fixed code gives -3 here. The braces belong to the first id: with them it is
  // 4, without them it is unknown and was counted as 5012 above.
  EXPECT_EQ(CGroupSetWrangler::PartCodeFromSetID("766E50C1-883F-44CE-A5FC-4D1F3636DEB5"), -3);
  EXPECT_TRUE(w.IsValidSetCode(5013));
  // The count has only reached 5013, so the next number is not valid until a set is registered
  // under it.
  EXPECT_FALSE(w.IsValidSetCode(5014));
  // A second set under a code already taken stays the caller's.
  TestSet again("2BDF2F14-E855-40D2-9DF0-6DFEA88FF8AB", L"again", {}, false);
  EXPECT_FALSE(w.RegisterSet(&again));
  EXPECT_EQ(w._get_set(5)->set->GetCount(), 1);
  EXPECT_NE(w._get_set(5)->set, &again);
}

// The set list kept in a real library: the default list for a library that stores
// none, saved at the engine's flush, and read back in order with its collapsed flags.
TEST(CGroupControllerStorage, TheSetListIsStoredAtTheFlushAndReadBack) {
  ASSERT_TRUE(apptest::LoadEngineBundle());
  pf::test::TempDir dir("group-sets");
  const auto path = dir.path() / "Sets.ozk";
  Ovalith::CBasePtr<HVServices::IDatabase> db;
  ASSERT_TRUE(apptest::CreateLibrary(path, db));
  {
    Ovalith::CBasePtr<HVServices::IGroups> groups;
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
    Ovalith::CBasePtr<HVServices::IGroup> smart;
    ASSERT_EQ(groups->CreateGroup("Tides", 4, nullptr, smart.Out()), 0);
  }
  std::vector<std::int64_t> order;
  {
    TestController c;
    // The first three places are kept for the top sets, so they are filled before Initialize; the
    // sets from the library then begin at index 3.
    for (const char* id : {"first", "second", "third"}) {
      auto* fixedLike = new TestSet(id, L"top", {});
      ASSERT_TRUE(c._add_set(fixedLike, false, -1));
    }
    c.Initialize(db.get(), 1);
    ASSERT_TRUE(c.IsInitialized());
    // Nothing stored: the custom groups' set, then the smart groups' set as the library has one.
    ASSERT_EQ(c.SetList().size(), 5u);
    EXPECT_EQ(c.set(c.SetList()[3])->id, "1");
    EXPECT_EQ(c.set(c.SetList()[3])->name, L"Custom Groups");
    EXPECT_EQ(c.set(c.SetList()[4])->id, "2");
    // The default list was made up in memory and has not been written yet, so it counts as
    // changed.
    EXPECT_TRUE(c.IsSetListDirty());
    TestSet* extra = new TestSet("5C0F2E8A-0000-4000-8000-00000000A1B2", L"Field", {L"g"});
    // Index 3 puts the new set ahead of the two default ones. The order after reading back must
    // show this, which tells stored order from the default order.
    ASSERT_TRUE(c._add_set(extra, false, 3));
    ASSERT_TRUE(c.set_collapsed(extra->GetPartCode(), true));
    ASSERT_EQ(db->Flush(), 0);  // the engine's flush reaches the pane's sets
    EXPECT_FALSE(c.IsSetListDirty());
    for (std::size_t i = 3; i < c.SetList().size(); ++i)
      order.push_back(c.SetList()[i]);
  }
  TestController back;
  for (const char* id : {"first", "second", "third"})
    ASSERT_TRUE(back._add_set(new TestSet(id, L"top", {}), false, -1));
  back.Initialize(db.get(), 1);
  // Three top sets added by hand plus the three that were stored; the top sets are not read in a
  // second time.
  ASSERT_EQ(back.SetList().size(), 6u);
  std::vector<std::string> ids;
  for (std::size_t i = 3; i < back.SetList().size(); ++i)
    ids.push_back(back.set(back.SetList()[i])->id);
  EXPECT_EQ(ids, (std::vector<std::string>{"5C0F2E8A-0000-4000-8000-00000000A1B2", "1", "2"}));
  EXPECT_TRUE(back.Wrangler()._get_set(back.SetList()[3])->collapsed);
  EXPECT_FALSE(back.Wrangler()._get_set(back.SetList()[4])->collapsed);
  // Read exactly as stored: nothing to write back.
  EXPECT_FALSE(back.IsSetListDirty());
  ASSERT_EQ(db->Close(), 0);
}

}  // namespace

// ---- drags of groups and sets in the pane

namespace {

// A set whose groups' ids are their names, so a group keeps its id when it moves.
class MovableSet : public TestSet {
 public:
  using TestSet::TestSet;
  bool get_group_id(std::int64_t subPart, std::string& out) override {
    if (subPart < 0 || subPart >= static_cast<std::int64_t>(groups.size())) return false;
    out = pf::wideToUtf8Replacing(groups[static_cast<std::size_t>(subPart)]);
    return true;
  }
  std::int64_t GetSubPartFromID(const std::string& text) override {
    if (text == id) return kHeading;
    for (std::size_t i = 0; i < groups.size(); ++i)
      if (pf::wideToUtf8Replacing(groups[i]) == text) return static_cast<std::int64_t>(i);
    return kNotInSet;
  }
  // Every row of the set may be dragged and the set takes groups from others; other properties are
  // answered with 0.
  std::int64_t GetProperty(SetProperty kind, std::int64_t) override {
    return kind == SetProperty::kRowsDraggable || kind == SetProperty::kTakesGroups ? 1 : 0;
  }
  // For kIdText, extra carries the address of a std::string that receives the id. The result only
  // tells whether it was written, so the string must outlive the call.
  std::int64_t GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                  std::int64_t extra) override {
    if (kind == RowProperty::kRenamable) return IsGroupRow(subPart) ? 1 : 0;
    if (kind != RowProperty::kIdText) return 0;
    std::string text;
    if (!(subPart == kHeading ? GetSetId(text) : get_group_id(subPart, text))) return kNotInSet;
    *Controller::Wire::Pointer<std::string>(extra) = text;
    return kWritten;
  }
  // With testOnly the index is checked but nothing is removed, which lets a drop be tried out
  // before it is carried out.
  bool ForgetGroup(std::int64_t subPart, bool testOnly) override {
    if (subPart < 0 || subPart >= static_cast<std::int64_t>(groups.size())) return false;
    if (!testOnly) groups.erase(groups.begin() + subPart);
    return true;
  }
  // The id doubles as the name here. The list is sorted after the insertion, so the final index
  // has to be looked up: "g4b" added to {g5a, g5b} gives 0, not 2.
  std::int64_t AddGroup(const std::string& groupId) override {
    groups.push_back(pf::utf8ToWideReplacing(groupId));
    std::sort(groups.begin(), groups.end());
    return GetSubPartFromID(groupId);
  }
  bool Click(std::int64_t subPart, std::int64_t kind, bool) override {
    clicks.emplace_back(subPart, kind);
    return true;
  }
  std::vector<Part> clicks;
};

// A clip source in memory: what Put stores, Get gives back with the texts as counted strings.
class MemoryClip : public Ovalith::CBaseObject<Controller::IClipSource> {
 public:
  bool Get(std::int64_t type, std::vector<std::int64_t>* data) noexcept override {
    auto it = stored.find(type);
    if (it == stored.end() || !data) return false;
    data->push_back(it->second.first);
    for (const std::string& text : it->second.second) {
      // One reference is taken for each text and not released here, so it passes to the reader of
      // the data, who has to release it.
      HVServices::IStringImp* made = HVServices::IStringImp::CreateInstance(text.c_str());
      made->AddRef();
      // The cast comes before the pointer is turned into a number, because the reader turns the
      // number back into an IString pointer and the address has to be that of this base.
      data->push_back(Controller::Wire::Word(static_cast<HVServices::IString*>(made)));
    }
    return true;
  }
  // The first word is a plain number and the rest are addresses of strings. The texts are copied,
  // as the caller's strings need not live beyond this call.
  bool Put(std::int64_t type, std::vector<std::int64_t>* data) noexcept override {
    if (!data || data->size() < 2) return false;
    std::vector<std::string> texts;
    for (std::size_t i = 1; i < data->size(); ++i)
      texts.push_back(*Controller::Wire::Pointer<const std::string>((*data)[i]));
    stored[type] = {(*data)[0], texts};
    return true;
  }
  bool IsAvailable(std::int64_t type) noexcept override { return stored.count(type) != 0; }
  void SetDrag(std::int64_t operation) noexcept override { drag = operation; }

  std::map<std::int64_t, std::pair<std::int64_t, std::vector<std::string>>> stored;
  std::int64_t drag = 0;
};

// The controller with a pane whose selected row the test sets and that follows the
// controller's row notices as the pane does: rows deleted, inserted and moved by number.
class PaneController : public TestController {
 public:
  std::int64_t Message(std::int64_t code, Controller::ParameterVector* params, bool d) override {
    namespace W = Controller::WindowMsg;
    if (code == W::kSelectedGroupRow) return selected;
    if (code == W::kReorientSelectedRow) selected = (*params)[0];
    const Controller::ParameterVector v = params ? *params : Controller::ParameterVector{};
    // The words are the set, the signed number of rows, and the first row, where -1 means directly
    // below the heading. A negative number erases that many rows; the insert loop then does not
    // run.
    if (code == W::kPartSizeChanged && v[1] != 0) {
      const std::int64_t first = v[2] == -1 ? PartCodesToRow(v[0], -1) + 1 : v[2];
      if (v[1] < 0) rows.erase(rows.begin() + first, rows.begin() + first - v[1]);
      for (std::int64_t i = 0; i < v[1]; ++i)
        rows.insert(rows.begin() + first + i, now(first + i));
    } else if (code == W::kPartSizeChanged || code == W::kReloadGroups) {
      // Without a row count the pane cannot patch its list and reads it all again.
      rows = rebuilt();
    } else if (code == W::kMoveGroupRows) {
      // The target is numbered with the block already taken out. Moving rows 12 to 15 of 24 to the
      // very end means a target of 20, so erasing has to come before inserting.
      rows.erase(rows.begin() + v[1], rows.begin() + v[1] + v[3]);
      for (std::int64_t i = 0; i < v[3]; ++i)
        rows.insert(rows.begin() + v[2] + i, now(v[2] + i));
    }
    return TestController::Message(code, params, d);
  }
  // A row as the pane shows it now: its set and label (a row keeps no sub-part of its own).
  std::string now(std::int64_t row) {
    std::int64_t part = 0, sub = 0;
    std::wstring label;
    if (!RowToPartCodes(row, part, sub)) return "?";
    (void)GetLabel(part, sub, label);
    return std::to_string(part) + ":" +
           (sub == -1   ? "heading"
            : sub == -6 ? "end"
                        : "group") +
           ":" + pf::wideToUtf8Replacing(label);
  }
  std::vector<std::string> rebuilt() {
    std::vector<std::string> all;
    for (std::int64_t r = 0; r < RowCount(); ++r)
      all.push_back(now(r));
    return all;
  }
  std::int64_t selected = -1;
  std::vector<std::string> rows;
};

class PaneGestures : public ::testing::Test {
 protected:
  MovableSet* add(std::vector<std::wstring> groups) {
    // The current list size serves as the number, so "set-4" is the set at index 4 as long as none
    // has been removed.
    const int n = static_cast<int>(c.SetList().size());
    auto* set =
        new MovableSet("set-" + std::to_string(n), L"Set " + std::to_wstring(n), std::move(groups));
    EXPECT_TRUE(c.Wrangler().RegisterSet(set));
    EXPECT_TRUE(c._add_set(set, false, -1));
    return set;
  }
  void SetUp() override {
    for (int i = 0; i < 6; ++i)
      sets.push_back(add({L"g" + std::to_wstring(i) + L"a", L"g" + std::to_wstring(i) + L"b"}));
    // Gives the mock pane a correct start of 24 rows, four for each set; from here on it changes
    // through notices.
    c.rows = c.rebuilt();
  }
  std::int64_t part(int i) { return sets[static_cast<std::size_t>(i)]->GetPartCode(); }
  // Gives the list's size when the set is not in it.
  std::int64_t indexOf(int i) {
    const auto& list = c.SetList();
    return std::find(list.begin(), list.end(), part(i)) - list.begin();
  }

  PaneController c;
  std::vector<MovableSet*> sets;
};

TEST_F(PaneGestures, AGroupMovesToAnotherSetAndThePaneFollowsRowByRow) {
  Ovalith::CBasePtr<MemoryClip> clip(new MemoryClip);
  // Set 4 (index 4) drags its second group; the selection is on set 5's first group.
  c.selected = c.PartCodesToRow(part(5), 0);
  const std::string selectedRow = c.now(c.selected);
  ASSERT_TRUE(c.Drag(part(4), 1, clip.get(), true));
  EXPECT_TRUE(clip->stored.empty());  // the test form puts nothing
  // The clip now holds the set's id and the group's id rather than indexes, and the later drops
  // read the source from it.
  ASSERT_TRUE(c.Drag(part(4), 1, clip.get(), false));
  EXPECT_EQ(clip->drag, 8);
  EXPECT_EQ(clip->stored[Controller::ClipKind::kGroup].second,
            (std::vector<std::string>{"set-4", "g4b"}));
  // Not on its own set; on another set, in the test form, nothing moves.
  EXPECT_FALSE(c.Drop(part(4), -1, clip.get(), true));
  ASSERT_TRUE(c.Drop(part(1), -1, clip.get(), true));
  EXPECT_EQ(sets[4]->groups.size(), 2u);

  ASSERT_TRUE(c.Drop(part(1), 0, clip.get(), false));
  EXPECT_EQ(sets[4]->groups, (std::vector<std::wstring>{L"g4a"}));
  EXPECT_EQ(sets[1]->groups, (std::vector<std::wstring>{L"g1a", L"g1b", L"g4b"}));
  // The pane, changed only by the notices, shows what the controller now has, and the
  // selection stayed on its group.
  EXPECT_EQ(c.rows, c.rebuilt());
  // The selection began on row 21. Removing row 18 above it takes one off and the new row 7 in set
  // 1 adds one back, so it must land on 21 again with the same label.
  EXPECT_EQ(c.now(c.selected), selectedRow);

  // The selected group itself moves with the selection.
  c.selected = c.PartCodesToRow(part(1), 2);
  ASSERT_TRUE(c.Drag(part(1), 2, clip.get(), false));
  ASSERT_TRUE(c.Drop(part(5), -1, clip.get(), false));
  EXPECT_EQ(c.rows, c.rebuilt());
  // The group sorts before g5a and becomes the set's first, so the expected row is looked up by id
  // instead of being taken from the drop position.
  EXPECT_EQ(c.selected, c.PartCodesToRow(part(5), sets[5]->GetSubPartFromID("g4b")));

  // Into a collapsed set: the row leaves and the heading is redrawn.
  ASSERT_TRUE(c.set_collapsed(part(3), true));
  // Starts the pane afresh after the collapse, so that the comparison below judges the drop alone.
  c.rows = c.rebuilt();
  ASSERT_TRUE(c.Drag(part(2), 0, clip.get(), false));
  ASSERT_TRUE(c.Drop(part(3), -1, clip.get(), false));
  EXPECT_EQ(c.rows, c.rebuilt());
  EXPECT_EQ(sets[3]->groups.size(), 3u);
}

// Index 3 dropped after index 5 lands at 5; index 5 dropped after index 3 lands at 4.
TEST_F(PaneGestures, AGroupSetMovedDownLandsRightAfterItsTarget) {
  Ovalith::CBasePtr<MemoryClip> clip(new MemoryClip);
  ASSERT_TRUE(c.Drag(part(3), -1, clip.get(), false));
  EXPECT_FALSE(c.Drop(part(5), -1, clip.get(), true)) << "only an end row takes a set";
  ASSERT_TRUE(c.Drop(part(5), -6, clip.get(), true));
  ASSERT_TRUE(c.Drop(part(5), -6, clip.get(), false));
  // With set 3 taken out, set 5 slides to index 4, and the place right after it is 5.
  EXPECT_EQ(indexOf(3), 5);
  EXPECT_EQ(c.rows, c.rebuilt());
}

TEST_F(PaneGestures, AGroupSetMovedUpLandsRightAfterItsTarget) {
  Ovalith::CBasePtr<MemoryClip> clip(new MemoryClip);
  ASSERT_TRUE(c.Drag(part(5), -1, clip.get(), false));
  ASSERT_TRUE(c.Drop(part(3), -6, clip.get(), false));
  // Nothing above the target shifts here: set 3 stays at index 3, the moved set gets 4 and set 4
  // is pushed to 5.
  EXPECT_EQ(indexOf(5), 4);
  EXPECT_EQ(c.rows, c.rebuilt());
}

TEST_F(PaneGestures, TheFirstThreeSetsStayAndTheSelectionKeepsItsRow) {
  Ovalith::CBasePtr<MemoryClip> clip(new MemoryClip);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(c.Drag(part(i), -1, clip.get(), true)) << i;
  }
  // Set 3 moves below the selection (three rows into set 4): the selection moves up by
  // the four rows of set 3.
  c.selected = c.PartCodesToRow(part(4), 1);
  const std::string selected = c.now(c.selected);
  ASSERT_TRUE(c.Drag(part(3), -1, clip.get(), false));
  ASSERT_TRUE(c.Drop(part(4), -6, clip.get(), false));
  // In numbers, the selection goes from row 18 to row 14. Comparing the row's text rather than its
  // number shows that it is still the same group.
  EXPECT_EQ(c.now(c.selected), selected);
  EXPECT_EQ(c.rows, c.rebuilt());
  // A set dropped right after the set it follows already changes nothing.
  ASSERT_TRUE(c.Drag(part(3), -1, clip.get(), false));
  // The order is now 0, 1, 2, 4, 3, 5. Picking the set up is allowed, but this drop would leave
  // the order as it is and is refused.
  EXPECT_FALSE(c.Drop(part(4), -6, clip.get(), false));
}

TEST_F(PaneGestures, KeysRightClicksAndRenaming) {
  // Collapse only an expanded set, expand only a collapsed one.
  using Controller::KeyCommand::kCollapse;
  using Controller::KeyCommand::kExpand;
  EXPECT_FALSE(c.KeyDown(part(4), -1, kExpand));
  EXPECT_TRUE(c.KeyDown(part(4), -1, kCollapse));
  EXPECT_TRUE(c.Wrangler()._get_set(part(4))->collapsed);
  EXPECT_FALSE(c.KeyDown(part(4), -1, kCollapse));
  EXPECT_TRUE(c.KeyDown(part(4), -1, kExpand));
  // Collapsing and expanding took two group rows out and put them back through notices; the pane
  // must match after both.
  EXPECT_EQ(c.rows, c.rebuilt());
  // A right click reaches the set as kind 14.
  EXPECT_TRUE(c.RightClick(part(4), 0, false));
  EXPECT_EQ(sets[4]->clicks.back(), Part(0, 14));
  EXPECT_FALSE(c.RightClick(4999, 0, false));  // no such set
  // Only group rows answer yes to kRenamable in MovableSet, so the heading stays fixed.
  EXPECT_TRUE(c.CanBeRenamed(part(4), 0));
  EXPECT_FALSE(c.CanBeRenamed(part(4), -1));
}

}  // namespace

// ---- group sets whose commands the engine supplies

namespace {

class RecordingCallback : public Ovalith::CBaseObject<HVServices::IGroupSetCallback> {
 public:
  HVServices::HVResult DoCommand(std::int32_t index, const char* groupId,
                                 HVServices::IUIDatabase* ui) noexcept override {
    // One line per call, such as "1 shelf ui". The suffix shows that a UI database was handed over
    // and not null.
    done.push_back(std::to_string(index) + " " + groupId + (ui ? " ui" : ""));
    return 0;
  }
  bool IsCommandEnabled(std::int32_t index, const char*,
                        HVServices::IUIDatabase*) noexcept override {
    // Only the first command is on, so the test can see that the controller asks per command
    // instead of per set.
    return index == 0;
  }
  std::vector<std::string> done;
};

class FocusController : public TestController {
 public:
  std::int64_t Message(std::int64_t code, Controller::ParameterVector* params, bool d) override {
    // Answered before the base class, so questions about the focus do not appear in sent. The
    // starting value of -1 is not a row.
    if (code == Controller::WindowMsg::kFocusGroupRow) return focus;
    return TestController::Message(code, params, d);
  }
  std::int64_t focus = -1;
};

}  // namespace

TEST(GroupSetCallbacks, RegisteredByUuidAndAskedForTheFocusRowsCommands) {
  namespace MenuId = Controller::MenuId;
  Ovalith::CBasePtr<RecordingCallback> first(new RecordingCallback);
  Ovalith::CBasePtr<RecordingCallback> second(new RecordingCallback);
  // Registered in lower case, found for the set whose id is the same UUID in upper case.
  const char* lower = "7d2a91c4-5b3e-4f60-9a17-c0ffee000047";
  const std::string upper = "7D2A91C4-5B3E-4F60-9A17-C0FFEE000047";
  EXPECT_FALSE(CGroupController::RegisterGroupSetCallback("not a uuid", first.get()));
  EXPECT_FALSE(CGroupController::RegisterGroupSetCallback(lower, nullptr));
  ASSERT_TRUE(CGroupController::RegisterGroupSetCallback(lower, first.get()));
  // Both spellings come down to the same normalized id, so the second callback is refused and the
  // first stays in place; it must record nothing later on.
  EXPECT_FALSE(CGroupController::RegisterGroupSetCallback(upper.c_str(), second.get()));
  std::string normal;
  // Normalizing takes off the braces and turns the letters to upper case.
  EXPECT_TRUE(CGroupController::_copy_normalized_id("{" + std::string(lower) + "}", normal));
  EXPECT_EQ(normal, upper);

  ASSERT_TRUE(apptest::LoadEngineBundle());
  pf::test::TempDir dir("group-set-callbacks");
  Ovalith::CBasePtr<HVServices::IDatabase> db;
  ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Callbacks.ozk", db));
  {
    FocusController c;
    for (const char* id : {"first", "second", "third"})
      ASSERT_TRUE(c._add_set(new TestSet(id, L"top", {}), false, -1));
    c.Initialize(db.get(), 1);
    auto* external = new MovableSet(upper, L"Elsewhere", {L"shelf"});
    ASSERT_TRUE(c.Wrangler().RegisterSet(external));
    ASSERT_TRUE(c._add_set(external, false, -1));
    auto* plain = new MovableSet("plain", L"Plain", {L"box"});
    ASSERT_TRUE(c.Wrangler().RegisterSet(plain));
    ASSERT_TRUE(c._add_set(plain, false, -1));
    // Asked before a focus is set: whether the commands are handled does not depend on the row,
    // only whether they are enabled does.
    EXPECT_TRUE(c.IsMenuHandled(MenuId::kTransferToDesktop));
    EXPECT_TRUE(c.IsMenuHandled(MenuId::kTransferToWeb));

    std::wstring title;
    std::int64_t kind = 0;
    // The focus on the set's heading: the command reaches the first callback with the set id.
    c.focus = c.PartCodesToRow(external->GetPartCode(), -1);
    EXPECT_TRUE(c.IsMenuEnabled(MenuId::kTransferToDesktop, true, title, kind));
    EXPECT_FALSE(c.IsMenuEnabled(MenuId::kTransferToWeb, true, title, kind));
    c.Menu(MenuId::kTransferToDesktop, true);
    c.focus = c.PartCodesToRow(external->GetPartCode(), 0);
    // This command was reported as off just above, yet Menu delivers it: the enabled state is not
    // asked again when the command runs. On a group row the callback gets the group's id instead
    // of the set's.
    c.Menu(MenuId::kTransferToWeb, true);
    EXPECT_EQ(first->done, (std::vector<std::string>{"0 " + upper + " ui", "1 shelf ui"}));
    EXPECT_TRUE(second->done.empty());
    // A set without a callback: nothing answers, and the command stays off.
    c.focus = c.PartCodesToRow(plain->GetPartCode(), 0);
    EXPECT_FALSE(c.IsMenuEnabled(MenuId::kTransferToDesktop, true, title, kind));
    c.Menu(MenuId::kTransferToDesktop, true);
    EXPECT_EQ(first->done.size(), 2u);
  }
  // The controller is gone by now, as its scope ended above, so the library is closed without a
  // pane still attached to it.
  ASSERT_EQ(db->Close(), 0);
}
