// The sort options sheet: five levels of fields and directions shown from an order and
// built again by OK, and the locale chosen among the engine's (the order's own kept when
// the engine does not list it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/SortSpec.h"
#include "app/preferences/Window/OZSortOptionsDialogController.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "pf/test/Ask.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/MenuItem.h"

namespace {

using F = HVServices::Fields;
using pf::test::Ask;

// Each test drives a real dialog under a scripted user: run() queues what the user will do, opens
// the sheet and hands back the resulting order. The helpers only touch the dialog's popups, so a
// test sees what the dialog itself reads from and writes to them.
class SortOptionsDialogTest : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp keeps gtest from running the test body, so no test goes on without
  // the engine, whose locale list the dialog shows.
  void SetUp() override { ASSERT_TRUE(apptest::LoadRealEngine()); }

  // The dialog over an order, changed as during() says, then OK or Cancel.
  SortSpec run(const SortSpec& input, bool systemDefault, const char* button,
               const std::function<void(OZSortOptionsDialogController&)>& during = {}) {
    auto dialog = OZSortOptionsDialogController::sortOptionsDialogController_permitDefaultLocale(
        input, systemDefault);
    // The answer has to be queued before runSheet, which returns only once the sheet has ended.
    // The body of during() runs while the sheet is up, and the button is pressed after it.
    agent.expect(Ask::modalWindow(OZSortOptionsDialogController::kNibName))
        .during([&] {
          if (during) during(*dialog);
        })
        .click(button);
    const long code = dialog->runSheet(nullptr);
    EXPECT_EQ(code, std::string(button) == "OK" ? 1 : 0);
    // Only OK reads the order back from the dialog; Cancel returns the caller's input untouched.
    return code == 1 ? dialog->sortSpec() : input;
  }
  static void setLevel(OZSortOptionsDialogController& d, int level, HVServices::FieldID field,
                       bool ascending = true) {
    // Field 0 stands for an unused level: the first popup item is chosen and the direction popup
    // stays as it was.
    if (field == 0) {
      d.sortFields[static_cast<std::size_t>(level)]->selectItemAtIndex(0);
      return;
    }
    OZSortOptionsDialogController::setSortPopup_andButton_fromField_withAscending(
        *d.sortFields[static_cast<std::size_t>(level)],
        *d.sortOrders[static_cast<std::size_t>(level)], field, ascending);
  }
  // Builds the expected keys in the dialog's own item type, so field and direction are compared
  // together.
  static std::vector<SortSpec::SortItem> Items(
      std::initializer_list<std::pair<HVServices::FieldID, bool>> keys) {
    std::vector<SortSpec::SortItem> items;
    for (auto [f, a] : keys)
      items.push_back({f, a});
    return items;
  }

  // Members are built in this order and destroyed in reverse, so the runtime is there before the
  // home and the agent and outlives both.
  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
  pf::test::ScriptedUserAgent agent;
};

TEST_F(SortOptionsDialogTest, TheLevelsShowTheOrderAndOKClosesGapsAndDropsRepeats) {
  SortSpec two;
  two.AppendField(F::kAuthor, true);
  two.AppendField(F::kYear, false);
  // A round trip without edits: Author ascending and Year descending fill levels 0 and 1, levels 2
  // to 4 stay at item 0, and OK must rebuild the same two keys.
  const SortSpec same = run(two, true, "OK", [](OZSortOptionsDialogController& d) {
    bool ascending = false;
    EXPECT_EQ(OZSortOptionsDialogController::getSortFieldfromPopup_andButton_withAscending(
                  *d.sortFields[1], *d.sortOrders[1], ascending),
              F::kYear);
    EXPECT_FALSE(ascending);
    for (int level = 2; level < 5; ++level) {
      EXPECT_EQ(d.sortFields[static_cast<std::size_t>(level)]->indexOfSelectedItem(), 0);
      EXPECT_EQ(d.sortOrders[static_cast<std::size_t>(level)]->indexOfSelectedItem(), 0);
    }
  });
  EXPECT_EQ(same.keys, two.keys);

  // The levels read Title ascending, none, Title descending, Year descending, none. OK skips the
  // gap at level 1 and the second Title at level 2, which leaves Title ascending and Year
  // descending.
  const SortSpec closed = run(two, true, "OK", [](OZSortOptionsDialogController& d) {
    setLevel(d, 0, F::kTitle);
    setLevel(d, 1, 0);
    setLevel(d, 2, F::kTitle, false);  // a repeat: the first one stays
    setLevel(d, 3, F::kYear, false);
  });
  EXPECT_EQ(closed.keys, Items({{F::kTitle, true}, {F::kYear, false}}));

  // With all five levels emptied, OK gives an order without keys rather than falling back to the
  // one the dialog was opened with.
  const SortSpec none = run(two, true, "OK", [](OZSortOptionsDialogController& d) {
    for (int level = 0; level < 5; ++level)
      setLevel(d, level, 0);
  });
  EXPECT_TRUE(none.keys.empty());
  EXPECT_EQ(
      run(two, true, "Cancel", [](OZSortOptionsDialogController& d) { setLevel(d, 0, F::kTitle); })
          .keys,
      two.keys);
}

TEST_F(SortOptionsDialogTest, AnOrderOfMoreThanFiveLevelsShowsItsFirstFive) {
  SortSpec many;
  // The limit is raised before the appends because this order needs room for seven keys, two more
  // than the dialog has levels.
  many.maxKeys = 8;
  for (HVServices::FieldID f :
       {F::kAuthor, F::kYear, F::kTitle, F::kSecondaryTitle, F::kVolume, F::kPages, F::kKeywords})
    many.AppendField(f, true);
  const SortSpec out = run(many, true, "OK");
  ASSERT_EQ(out.keys.size(), 5u);
  // Index 4 is the fifth key appended, Volume; Pages and Keywords have no level to appear in and
  // are gone after OK.
  EXPECT_EQ(out.keys[4].fieldID, F::kVolume);
}

TEST_F(SortOptionsDialogTest, TheLocaleShownIsTheOrdersOwnAndOKKeepsIt) {
  SortSpec order;
  order.AppendField(F::kAuthor, true);
  // The engine's locales are listed by name, each standing for its identifier.
  run(order, false, "Cancel", [](OZSortOptionsDialogController& d) {
    // The title is what the user sees, while the represented object carries the identifier that
    // ends up in the order: "German" stands for "de".
    const long german = d.languagePopup->indexOfItemWithTitle(pf::String(u"German"));
    ASSERT_GE(german, 0);
    EXPECT_EQ(d.languagePopup->itemAtIndex(german)->representedObject().stringValue(), "de");
  });
  // The flag matters only for an empty locale, which shows as "System Default" when that choice is
  // permitted and as "No Locale" when it is not. A named locale shows the same either way, as the
  // two "de" rows check.
  const struct {
    const wchar_t* locale;
    bool systemDefault;
    const char* shown;
  } rows[] = {
      {L"de", false, "German"},
      {L"de", true, "German"},
      {L"", true, "System Default"},
      {L"", false, "No Locale"},               // the style's own: no locale
      {L"xx_Invented", false, "xx_Invented"},  // one the engine does not list
  };
  for (const auto& r : rows) {
    order.locale = r.locale;
    // OK without touching the popup must give back the very string that went in, including the
    // empty one and the identifier the engine does not list.
    const SortSpec out = run(order, r.systemDefault, "OK", [&](OZSortOptionsDialogController& d) {
      EXPECT_EQ(d.languagePopup->titleOfSelectedItem().displayUtf8(), r.shown);
    });
    EXPECT_EQ(out.locale, r.locale) << r.shown;
  }
  // A locale chosen is the order's.
  order.locale = L"";
  // Starting from the empty locale, picking "Swedish" must store the identifier "sv", not the
  // title.
  const SortSpec chosen = run(order, true, "OK", [](OZSortOptionsDialogController& d) {
    d.languagePopup->selectItemAtIndex(
        d.languagePopup->indexOfItemWithTitle(pf::String(u"Swedish")));
  });
  EXPECT_EQ(chosen.locale, L"sv");
}

}  // namespace
