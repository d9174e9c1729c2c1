/*
 * Checks the compress-references dialog against an in-memory source whose answers each test sets
 * before the dialog reads them. Two tests get their dialog from a fixture helper that loads the
 * nib and runs the init steps directly, so controls can be inspected and clicked without a modal
 * session. The last test goes through doModal, with a scripted agent pressing the buttons, and
 * compares return codes. Dialogs receive the source by pointer, so each test declares it first and
 * it outlives them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/references/Window/Dialogs/CompressRecsDlgController.h"
#include "pf/test/NibFault.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Window.h"

namespace {

using pf::test::Ask;

class FakeLibrary : public ICompressRecsSource {
 public:
  std::optional<std::pair<std::int64_t, std::int64_t>> displayed{{1, 0}};
  // Zero means an empty selection and nullopt means no count could be given; the cases below
  // expect both to disable radio row 1.
  std::optional<std::int64_t> selected = 0;
  std::vector<GroupSet> sets;
  bool failGroups = false;
  std::wstring getDatabaseName() override { return L"Thesis.rfl"; }
  std::optional<std::pair<std::int64_t, std::int64_t>> displayedGroupCodes() override {
    return displayed;
  }
  std::optional<std::int64_t> selectedReferenceCount() override { return selected; }
  std::vector<GroupSet> groupSetsWithLibraryReferences() override {
    // Lets a test make group loading fail; doModal has to turn the exception into -1001.
    if (failGroups) throw std::runtime_error("engine");
    return sets;
  }
};

class CompressRecsDlg : public ::testing::Test {
 protected:
  // Members are constructed before this body runs, so the runtime already exists when the nibs are
  // registered.
  CompressRecsDlg() { CompressRecsDlgController::registerNibs(pf::NibRegistry::shared()); }
  // Prepares the dialog as doModal does, without the modal run.
  pf::Ref<CompressRecsDlgController> prepared(FakeLibrary& lib) {
    auto dialog = pf::make<CompressRecsDlgController>(&lib);
    EXPECT_TRUE(pf::NibRegistry::shared().load(CompressRecsDlgController::kNibName, *dialog));
    dialog->initDatabaseName();
    dialog->initSelectedReferences();
    dialog->initGroups();
    return dialog;
  }
  pf::test::TestRuntime runtime;
};

TEST_F(CompressRecsDlg, SelectedReferencesIsOfferedOnlyWithASelectionInAnOrdinaryGroup) {
  struct Case {
    const char* name;
    std::optional<std::pair<std::int64_t, std::int64_t>> displayed;
    std::optional<std::int64_t> selected;
    bool enabled;
  };
  // The displayed pair can veto a selection: {5, -4} with 3 selected stays disabled, while a
  // missing pair with 2 selected stays enabled.
  const Case cases[] = {
      {"one selected reference", std::pair<std::int64_t, std::int64_t>{1, 0}, 1, true},
      {"empty selection", std::pair<std::int64_t, std::int64_t>{1, 0}, 0, false},
      {"no document or list", std::pair<std::int64_t, std::int64_t>{1, 0}, std::nullopt, false},
      {"the Trash", std::pair<std::int64_t, std::int64_t>{5, -4}, 3, false},
      {"an online search", std::pair<std::int64_t, std::int64_t>{5008, 0}, 3, false},
      {"message not answered", std::nullopt, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLibrary lib;
    lib.displayed = c.displayed;
    lib.selected = c.selected;
    auto dialog = prepared(lib);
    EXPECT_EQ(dialog->radioMatrix[1].get()->isEnabled(), c.enabled);
    EXPECT_EQ(dialog->libraryName.get()->stringValue(), u"Thesis.rfl");
  }
}

TEST_F(CompressRecsDlg, GroupSetsWithReferencesFillThePopUpAndRowTwoEnablesIt) {
  FakeLibrary lib;
  auto empty = prepared(lib);
  EXPECT_EQ(empty->userGroupsPopup.get()->numberOfItems(), 0);
  EXPECT_FALSE(empty->radioMatrix[2].get()->isEnabled());
  EXPECT_EQ(empty->groupID(), L"");
  EXPECT_FALSE(empty->isGroupSet());

  // Only the set that has groups is listed: Projects plus its one group gives two items, and s2
  // adds none.
  lib.sets = {{L"s1", L"Projects", {{L"g1", L"Thesis"}}}, {L"s2", L"Empty set", {}}};
  auto dialog = prepared(lib);
  pf::PopUpButton* popup = dialog->userGroupsPopup.get();
  ASSERT_EQ(popup->numberOfItems(), 2);
  EXPECT_EQ(popup->itemTitleAtIndex(0), u"Projects");
  EXPECT_EQ(popup->itemTitleAtIndex(1), u" - Thesis");
  EXPECT_TRUE(dialog->radioMatrix[2].get()->isEnabled());
  EXPECT_FALSE(popup->isEnabled());
  // Clicking, rather than setting the state, runs the action that enables the pop-up.
  dialog->radioMatrix[2].get()->performClick();
  EXPECT_TRUE(popup->isEnabled());
  EXPECT_EQ(dialog->saveOption(), 2);
  // Index 1 is the group, so its own id comes back; index 0 is the set heading, which isGroupSet
  // reports.
  popup->selectItemAtIndex(1);
  EXPECT_EQ(dialog->groupID(), L"g1");
  EXPECT_FALSE(dialog->isGroupSet());
  popup->selectItemAtIndex(0);
  EXPECT_TRUE(dialog->isGroupSet());
  dialog->radioMatrix[0].get()->performClick();
  EXPECT_FALSE(popup->isEnabled());
  dialog->attachmentsMatrix[1].get()->performClick();
  dialog->emailMatrix[1].get()->performClick();
  EXPECT_TRUE(dialog->excludeAttachments());
  EXPECT_TRUE(dialog->emailCompressedLibrary());
  EXPECT_EQ(dialog->radioMatrix[2].get()->state(), pf::OffState);
}

TEST_F(CompressRecsDlg, DoModalAnswersOKCancelOrFailure) {
  FakeLibrary lib;
  lib.selected = 1;
  pf::test::ScriptedUserAgent agent;
  // Scripted before the call, because doModal returns only once the window has been answered.
  agent.expect(Ask::modalWindow("CompressRecords")).click("OK");
  auto ok = pf::make<CompressRecsDlgController>(&lib);
  EXPECT_EQ(ok->doModal(), 1);
  EXPECT_FALSE(ok->window()->isVisible());
  agent.expect(Ask::modalWindow("CompressRecords")).click("Cancel");
  EXPECT_EQ(pf::make<CompressRecsDlgController>(&lib)->doModal(), 0);
  // Neither failure below has a window scripted, as both are expected to end before one is shown.
  lib.failGroups = true;
  EXPECT_EQ(pf::make<CompressRecsDlgController>(&lib)->doModal(), -1001);
  // Reset so that the nib fault is the only cause of the last -1001.
  lib.failGroups = false;
  pf::test::NibFault fault("CompressRecords");
  EXPECT_EQ(pf::make<CompressRecsDlgController>(&lib)->doModal(), -1001);
}

}  // namespace
