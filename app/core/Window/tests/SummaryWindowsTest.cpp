/*
 * Checks that the two summary windows show the strings their controller supplies and copy them as
 * labelled lines. A fake controller records which part it was asked for and answers with a
 * settings object filled from a map of numbered strings. Each dialog asks for its settings when it
 * is built, then loads its window, and its text is read directly or through the pasteboard. The
 * fixture registers the interface files first, because loading a window depends on them.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/core/Controllers/ILibrarySettingsImp.h"
#include "app/core/Window/LibrarySummaryController.h"
#include "app/core/Window/RecordSummaryController.h"
#include "app/testsupport/core/StubController.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/Window.h"

namespace {

using Settings = Controller::PrivateToControllerImplementations::ILibrarySettingsImp;

// A summary controller that gives the display strings it was told, and notes the part asked.
class FakeSummary : public apptest::StubController<> {
 public:
  std::map<std::int64_t, std::wstring> strings;
  std::int64_t askedPart = 0, askedSubPart = 0;
  bool GetSettings(std::int64_t part, std::int64_t subPart, Controller::ISettings** out) override {
    askedPart = part;
    askedSubPart = subPart;
    Settings* made = Settings::CreateInstance({part, subPart});
    for (auto& [n, s] : strings)
      made->SetDisplayString(n, s);
    // This is the reference that the caller receives through out.
    made->AddRef();
    *out = made;
    return true;
  }
};

class SummaryWindows : public ::testing::Test {
 protected:
  SummaryWindows() {
    RecordSummaryController::registerNibs(pf::NibRegistry::shared());
    LibrarySummaryController::registerNibs(pf::NibRegistry::shared());
  }
  std::string pasted() {
    // What other programs read: the general pasteboard's text.
    return pf::Pasteboard::general()->stringForType(pf::Pasteboard::kStringType).value_or("<none>");
  }
  pf::test::TestRuntime runtime;
};

TEST_F(SummaryWindows, CopyOfTheReferenceSummaryIsFiveLabelledLines) {
  FakeSummary summary;
  summary.strings = {{12, L"7"}, {13, L"14/12/2026"}, {15, L"9"}, {16, L"Reading; Thesis"}};
  // The request is made in the constructor: the part numbers are checked before the window is
  // loaded.
  auto dialog = pf::make<RecordSummaryController>(&summary);
  EXPECT_EQ(summary.askedPart, 57);
  EXPECT_EQ(summary.askedSubPart, -1);
  dialog->loadWindow();
  // The values are numbered from 12, so number 14 belongs to the field at index 14 - 12 = 2, the
  // one filled by hand below.
  ASSERT_TRUE(dialog->isWindowLoaded());
  // Number 14 has no string: its field keeps the interface file's (empty) text.
  dialog->valueFields[2].get()->setStringValue(u"n/a");
  dialog->onBnClickedCopy(nullptr);
  EXPECT_EQ(pasted(),
            "Times Cited: 7\nAdded to Library: 14/12/2026\nLast Updated: n/a\nFields Used: 9\n"
            "Groups: Reading; Thesis\n");
}

TEST_F(SummaryWindows, TheLibrarySummaryListsTwelveRowsInOrderAndOKEndsTheModalRun) {
  FakeSummary summary;
  // Each value carries its own number, v0 to v11, so a row in the wrong place shows in the text.
  for (std::int64_t n = 0; n < 12; ++n)
    summary.strings[n] = L"v" + std::to_wstring(n);
  auto dialog = pf::make<LibrarySummaryController>(&summary);
  EXPECT_EQ(summary.askedPart, 58);
  dialog->loadWindow();
  pf::String text = dialog->copyText();
  std::string lines = text.displayUtf8();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 12);
  // The inner find gives the end of the first line and the outer one the end of the second, so the
  // piece compared is the first two lines with their line breaks.
  EXPECT_EQ(lines.substr(0, lines.find('\n', lines.find('\n') + 1) + 1),
            "Library: v0\nLocation: v1\n");
  EXPECT_NE(lines.find("Keywords Term List: v11\n"), std::string::npos);

  // The library window runs it modally; OK closes it and ends the run.
  pf::test::ScriptedUserAgent agent;
  // The answer is scripted before runModal, since that call does not return until the modal run
  // has ended.
  agent.expect(pf::test::Ask::modalWindow("LibrarySummary")).click("OK");
  dialog->runModal();
  EXPECT_FALSE(dialog->window()->isVisible());
}

TEST_F(SummaryWindows, WithoutAControllerTheWindowShowsTheInterfaceFilesTexts) {
  auto dialog = pf::make<RecordSummaryController>(nullptr);
  dialog->loadWindow();
  EXPECT_EQ(dialog->settings(), nullptr);
  // Without settings each label still gets its line, with an empty value behind it.
  EXPECT_EQ(
      dialog->copyText(),
      pf::String(u"Times Cited: \nAdded to Library: \nLast Updated: \nFields Used: \nGroups: \n"));
}

}  // namespace
