// The two sheets of attachment renaming over the real engine's field lists: the rename
// options read and write a field pattern through three pop-ups, and the rename attachment
// sheet checks a typed name with its alerts and keeps the sheet open on a refusal.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Coreshelf/FailureReporter.h"
#include "app/library/Window/Dialogs/PdfRenameOptionsDialogController.h"
#include "app/references/Window/Fields/RenameAttachmentController.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/Window.h"

namespace {

using pf::test::Ask;

class RenameSheetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    PdfRenameOptionsDialogController::registerNibs(pf::NibRegistry::shared());
    RenameAttachmentController::registerNibs(pf::NibRegistry::shared());
  }
  static std::vector<std::string> selected(const PdfRenameOptionsDialogController& d) {
    std::vector<std::string> titles;
    for (const auto* popup : {d.sortField1.get(), d.sortField2.get(), d.sortField3.get()})
      titles.push_back(popup ? popup->titleOfSelectedItem().utf8().value_or("?") : "-");
    return titles;
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
};

TEST_F(RenameSheetsTest, TheOptionsSheetShowsAPatternAndGivesTheChosenOne) {
  const struct {
    const wchar_t* spec;
    std::vector<std::string> shown;
    bool okEnabled;
  } cases[] = {
      {L"4 41 3 ", {"Author", "Year", "Title"}, true},
      {L"4 41 3 13 ", {"Author", "Year", "Title"}, true},  // only three are read
      {L"0 41", {"Year", "None", "None"}, true},           // a zero is dropped
      {L"4 x 3", {"Author", "None", "None"}, true},        // reading stops at the text
      {L"", {"None", "None", "None"}, false},
  };
  for (const auto& c : cases) {
    auto dialog = pf::make<PdfRenameOptionsDialogController>();
    ASSERT_TRUE(dialog->initWithFieldSpec(c.spec));
    EXPECT_EQ(selected(*dialog), c.shown) << pf::String::fromWide(c.spec)->displayUtf8();
    EXPECT_EQ(dialog->okButton->isEnabled(), c.okEnabled);
    // "None" first, then the fields of the list, each with its id.
    ASSERT_GT(dialog->sortField1->numberOfItems(), 3);
    EXPECT_EQ(dialog->sortField1->itemTitleAtIndex(0).displayUtf8(), "None");
    EXPECT_TRUE(dialog->sortField1->itemAtIndex(0)->representedObject().isNull());
    EXPECT_EQ(dialog->sortField1->itemAtIndex(1)->representedObject().integerValue(0), 4);
  }

  // Author, author and title chosen: each field once. Choosing "None" everywhere disables OK.
  agent.expect(Ask::modalWindow(PdfRenameOptionsDialogController::kNibName))
      .during([] {
        auto* d = dynamic_cast<PdfRenameOptionsDialogController*>(
            pf::Application::shared().modalWindow()->windowController());
        ASSERT_TRUE(d);
        for (auto* popup : {d->sortField1.get(), d->sortField2.get(), d->sortField3.get()})
          popup->chooseItemAtIndex(0);
        EXPECT_FALSE(d->okButton->isEnabled());
        const long author = d->sortField1->indexOfItemWithRepresentedObject(pf::Value(4));
        d->sortField1->chooseItemAtIndex(author);
        EXPECT_TRUE(d->okButton->isEnabled());
        d->sortField2->chooseItemAtIndex(author);
        d->sortField3->chooseItemAtIndex(d->sortField3->indexOfItemWithRepresentedObject(3));
      })
      .click("OK");
  EXPECT_EQ(PdfRenameOptionsDialogController::run(nullptr, L"41 "), L"4 3 ");

  // Cancel gives nothing; a sheet that cannot load is logged and gives nothing.
  agent.expect(Ask::modalWindow(PdfRenameOptionsDialogController::kNibName)).click("Cancel");
  EXPECT_FALSE(PdfRenameOptionsDialogController::run(nullptr, L"41 "));
  pf::NibRegistry::shared().addFault(PdfRenameOptionsDialogController::kNibName, true);
  EXPECT_FALSE(PdfRenameOptionsDialogController::run(nullptr, L"41 "));

  std::wstring text;
  PdfRenameOptionsDialogController::buildFieldSpecDisplayText_displayText(L"4 41 ", text);
  EXPECT_EQ(text, L"Author + \nYear");
  EXPECT_THROW(
      PdfRenameOptionsDialogController::buildFieldSpecDisplayText_displayText(L"4 9999 ", text),
      std::int16_t);
  FailureReporter::shared().clearAllErrors();
}

// The field table of a reference with two attachments.
class TwoAttachments : public RenameAttachmentFieldTable {
 public:
  bool isDuplicateAttachmentName(const std::wstring& name) override {
    return names.count(name) != 0;
  }
  std::size_t maxNewAttachmentNameLength() override { return 19; }
  std::set<std::wstring> names{L"paper.pdf", L"notes.txt"};
};

TEST_F(RenameSheetsTest, TheRenameSheetChecksTheNameAndStaysOpenOnARefusal) {
  TwoAttachments table;
  auto dialog = pf::make<RenameAttachmentController>();
  ASSERT_TRUE(dialog->initWithFilename_linkIndex_refItemTable(L"paper.pdf", 1, &table));
  EXPECT_EQ(dialog->oldFilenameTextField->stringValue().displayUtf8(), "paper.pdf");
  EXPECT_EQ(dialog->newFilenameTextField->stringValue().displayUtf8(), "paper.pdf");
  EXPECT_FALSE(dialog->okButton->isEnabled());

  const auto type = [&](const char* text) {
    dialog->newFilenameTextField->userReplaceText(pf::String::literal(text));
  };
  const auto alert = [&](const char* message) {
    agent.expect(Ask::alert().title("Rename Attachment").message(message)).click("OK");
  };
  agent.expect(Ask::modalWindow(RenameAttachmentController::kNibName))
      .during([&] {
        type("PAPER.PDF");  // the same name in other letter case
        EXPECT_FALSE(dialog->okButton->isEnabled());
        type("  ");
        EXPECT_FALSE(dialog->okButton->isEnabled());

        // Each refusal says why and leaves the sheet up.
        const struct {
          const char* typed;
          const char* message;
        } refused[] = {
            {"a/b.pdf", "\"a/b.pdf\" cannot be used as a file name."},
            {"..", "\"..\" cannot be used as a file name."},
            {"tab\there.pdf", "\"tab\there.pdf\" cannot be used as a file name."},
            {"notes.txt", nullptr},                         // asks about the extension first, below
            {"a-very-long-name", "The name is too long."},  // 20 with ".pdf"
        };
        for (const auto& r : refused) {
          type(r.typed);
          EXPECT_TRUE(dialog->okButton->isEnabled()) << r.typed;
          if (r.message) {
            alert(r.message);
          } else {
            agent
                .expect(Ask::alert().message("Change the file's extension from \".pdf\" to "
                                             "\".txt\"?"))
                .click("OK");
            alert("The reference already has an attachment named \"notes.txt\".");
          }
          dialog->okButton->performClick();
          EXPECT_TRUE(dialog->window()->isVisible()) << r.typed;
        }
        // Cancel at the extension question keeps the typed name in the sheet.
        type("summary.txt");
        agent.expect(Ask::alert()).click("Cancel");
        dialog->okButton->performClick();
        EXPECT_EQ(dialog->newFilenameTextField->stringValue().displayUtf8(), "summary.txt");

        // A name of exactly the longest length (19 with its extension), typed without the
        // extension and with a trailing line feed, is taken with the extension put back.
        type("exactly-sixteen\n");
      })
      .click("OK");
  long code = -1;
  dialog->beginSheetModalForWindow(nullptr, [&](long c) { code = c; });
  EXPECT_EQ(code, 1);
  std::wstring name;
  long index = 0;
  dialog->getNewFilename_linkIndex(name, index);
  EXPECT_EQ(name, L"exactly-sixteen.pdf");
  EXPECT_EQ(index, 1);
}

}  // namespace
