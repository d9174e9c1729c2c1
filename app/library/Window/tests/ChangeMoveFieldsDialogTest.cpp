// The Change/Move/Copy Fields dialog over a library window with the real engine: OK waits
// for what each tab needs, the rows switch their controls, and the command of the menu
// opens the dialog, whose request changes, moves or copies the fields of the references
// shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Application/RefTypeLookup.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Records/OZRecord.h"
#include "app/library/Window/Dialogs/OZChangeMoveFieldsController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/library/controllers/CLibraryController.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TabView.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"

namespace {

using namespace documenttest;
using pf::test::Ask;
using Dialog = OZChangeMoveFieldsController;
using F = HVServices::Fields;

class ChangeMoveFieldsDialogTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    // The nib has to be known before a test calls init() on the dialog.
    Dialog::registerNibs(pf::NibRegistry::shared());
    // Ties the ozk files to LibraryDocument, so that the documents opened below can be cast to it.
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
  }
  // Chooses by title, so the tests do not depend on the order of the items. A failed ASSERT leaves
  // only this helper: the failure is recorded, but the calling test runs on.
  static void choose(pf::PopUpButton* popup, const char* title) {
    ASSERT_TRUE(popup);
    const long index = popup->indexOfItemWithTitle(pf::String::literal(title));
    ASSERT_GE(index, 0) << title;
    popup->chooseItemAtIndex(index);
  }
  // Clicks the cell instead of just setting the selected row, so the action that switches the
  // controls runs too.
  static void row(OZRadioMatrix& matrix, long r) { matrix.cellAtRow(r)->performClick(); }
  // The bar is found as the first subview beside the tab view, not through an accessor. If that
  // order changes in the window, the cast gives null and the assertion reports it.
  static void tab(Dialog& d, long index) {
    auto* bar =
        dynamic_cast<pf::SegmentedControl*>(d.tabView()->superview()->subviews().front().get());
    ASSERT_TRUE(bar);
    bar->clickSegment(static_cast<std::size_t>(index));
  }
  // The dialog the window shows now.
  static Dialog* shown() {
    // Null if no modal window is open or if it belongs to another controller, so callers assert on
    // the result first.
    pf::Window* w = pf::Application::shared().modalWindow();
    return w ? dynamic_cast<Dialog*>(w->windowController()) : nullptr;
  }
  // Reads the record anew from the document's list. The index is a position in that list, counted
  // from 0, and not a record number.
  std::wstring field(LibraryDocument& doc, std::int64_t i, HVServices::FieldID id) {
    Ovalith::CBasePtr<HVServices::IRecordList> all = doc.GetRecordList();
    OZRecord record;
    LoadXML(all.get(), i, record);
    return record.GetField(id).text;
  }
};

TEST_F(ChangeMoveFieldsDialogTest, OkWaitsForWhatEachTabNeedsAndTheRowsSwitchTheirControls) {
  auto d = pf::make<Dialog>();
  ASSERT_TRUE(d->init());
  EXPECT_EQ(d->change_InFieldPopup()->titleOfSelectedItem().displayUtf8(), Dialog::kSelectAField);
  EXPECT_EQ(d->insertSpecial()->numberOfItems(), 3);
  EXPECT_EQ(d->change_CasePopup()->numberOfItems(), 5);
  EXPECT_FALSE(d->change_CasePopup()->isEnabled());
  EXPECT_FALSE(d->okButton()->isEnabled());
  EXPECT_EQ(d->window()->firstResponder(), d->change_TextView());
  EXPECT_EQ(d->activeStyles(), (std::array<bool, 6>{false, false, false, true, false, false}));
  // The case popup is still disabled here, yet getCase() already has a value. It is 2 at the
  // start, and further down 3 for UPPERCASE and 4 for lowercase.
  EXPECT_EQ(d->getCase(), 2);

  choose(d->change_InFieldPopup(), "Title");
  EXPECT_LT(d->change_InFieldPopup()->indexOfItemWithTitle(pf::String(u"Select a field...")), 0)
      << "the prompt goes with the first choice";
  EXPECT_FALSE(d->okButton()->isEnabled()) << "inserting needs a text";
  d->change_TextView()->insertText(pf::String(u"x"));
  EXPECT_TRUE(d->okButton()->isEnabled());
  d->change_TextView()->setString(pf::String());
  // Called by hand after setString so that the dialog learns the text is now empty and checks OK
  // again. The insertText call above needs no such step.
  d->change_TextView()->didChangeText();
  EXPECT_FALSE(d->okButton()->isEnabled());

  // Row: space before, space after, text editable, case popup; OK without a text.
  struct Row {
    long row;
    bool before, after, editable, cases, okWithoutText;
  } rows[] = {{0, true, false, true, false, false},
              {1, false, true, true, false, false},
              {2, false, false, true, false, false},
              {3, false, false, false, false, true},
              {4, false, false, false, true, true}};
  // The text is empty and Title stays chosen throughout, so the state of OK depends on the row
  // alone: rows 0 to 2 need a text, while 3 and 4 do not.
  for (const Row& r : rows) {
    row(d->change_WhereMatrix(), r.row);
    EXPECT_EQ(d->change_WhereMatrix().selectedRow(), r.row);
    EXPECT_EQ(d->change_SpaceBeforeCheck()->isEnabled(), r.before) << r.row;
    EXPECT_EQ(d->change_SpaceAfterCheck()->isEnabled(), r.after) << r.row;
    EXPECT_EQ(d->change_TextView()->isEditable(), r.editable) << r.row;
    EXPECT_EQ(d->change_CasePopup()->isEnabled(), r.cases) << r.row;
    EXPECT_EQ(d->okButton()->isEnabled(), r.okWithoutText) << r.row;
  }
  choose(d->change_CasePopup(), "UPPERCASE");
  EXPECT_EQ(d->getCase(), 3);
  choose(d->change_CasePopup(), "lowercase");
  EXPECT_EQ(d->getCase(), 4);

  // The move tab: two different fields.
  tab(*d, 1);
  EXPECT_EQ(d->currentTab(), 1);
  EXPECT_FALSE(d->okButton()->isEnabled());
  choose(d->move_FromPopup(), "Title");
  choose(d->move_ToPopup(), "Title");
  EXPECT_FALSE(d->okButton()->isEnabled()) << "a field into itself";
  // Takes the first item that is not Title, trying only the first two, so the test does not rely
  // on how the field list is sorted.
  const pf::String other = d->move_ToPopup()->itemTitleAtIndex(0) == pf::String(u"Title")
                               ? d->move_ToPopup()->itemTitleAtIndex(1)
                               : d->move_ToPopup()->itemTitleAtIndex(0);
  d->move_ToPopup()->chooseItemAtIndex(d->move_ToPopup()->indexOfItemWithTitle(other));
  EXPECT_TRUE(d->okButton()->isEnabled());
  row(d->move_WhereMatrix(), 2);
  // Row 2 enables the check and row 1 disables it again, so both directions of the switch are
  // covered.
  EXPECT_TRUE(d->move_DontMoveEmptyCheck()->isEnabled());
  row(d->move_WhereMatrix(), 1);
  EXPECT_FALSE(d->move_DontMoveEmptyCheck()->isEnabled());
  // Copy mode keeps the source when the copy list has it too.
  row(d->move_OrCopyMatrix(), 1);
  EXPECT_EQ(d->move_FromPopup()->titleOfSelectedItem(), pf::String(u"Title"));
  tab(*d, 0);
  EXPECT_EQ(d->currentTab(), 0);
  // Also shows that going back to the first tab restores its name.
  EXPECT_EQ(d->secretIdentity(), pf::String(u"Change Fields"));
}

TEST_F(ChangeMoveFieldsDialogTest, CancelSendsNothing) {
  const fs::path path = makeLibrary("Cancel.ozk");
  ASSERT_GT(AddRecord(path, L"Nitrate"), 0);
  pf::Ref<pf::Document> doc = open(path);
  auto* library = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(library);
  auto d = pf::make<Dialog>();
  ASSERT_TRUE(d->init());
  // The script is set up before doModal, which does not return until the dialog has closed; the
  // steps run while the dialog is open.
  agent.expect(Ask::modalWindow(Dialog::kNibName)).during([&] {
    // Row 3 with a field chosen is a complete request that needs no text, so it is the Cancel
    // button, and not missing input, that keeps the title unchanged.
    row(d->change_WhereMatrix(), 3);
    choose(d->change_InFieldPopup(), "Title");
    // The button is found by its title in the view tree of the window.
    d->window()->contentView()->visit([](pf::View& v) {
      if (auto* b = dynamic_cast<pf::Button*>(&v); b && b->title() == pf::String(u"Cancel"))
        b->performClick();
    });
  });
  EXPECT_EQ(d->doModal(library), 0);
  EXPECT_TRUE(d->userCancelled());
  EXPECT_EQ(field(*library, 0, F::kTitle), L"Nitrate");
  // Nothing pending means the expected dialog really appeared; otherwise the checks above could
  // pass without it.
  EXPECT_EQ(agent.pending(), 0u);
}

TEST_F(ChangeMoveFieldsDialogTest, TheMenuCommandOpensTheDialogAndItsRequestChangesTheShownRefs) {
  const fs::path path = makeLibrary("Fields.ozk");
  ASSERT_GT(AddRecord(path, L"nitrate in groundwater"), 0);
  ASSERT_GT(AddRecord(path, L"soil carbon"), 0);
  pf::Ref<pf::Document> doc = open(path);
  auto* library = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(library && library->libraryController());
  CLibraryController& controller = *library->libraryController();
  const std::int64_t id = Controller::MenuId::kChangeAndMoveFields;
  std::wstring title;
  std::int64_t mode = -1;
  // Checked first, as the rest of the test depends on the command being available with a library
  // open.
  ASSERT_TRUE(controller.IsMenuEnabled(id, true, title, mode));

  // Change: the titles in upper case.
  agent.expect(Ask::modalWindow(Dialog::kNibName)).during([&] {
    // The command creates the dialog itself, so the test can reach it only through the modal
    // window.
    Dialog* d = shown();
    ASSERT_TRUE(d);
    choose(d->change_InFieldPopup(), "Title");
    row(d->change_WhereMatrix(), 4);
    choose(d->change_CasePopup(), "UPPERCASE");
    d->okButton()->performClick();
  });
  // The command shows one alert before the change and one after it. Both replies are set up before
  // Menu() is called, in the order in which they are needed.
  agent.expect(Ask::alert()).reply(1000);  // the warning
  agent.expect(Ask::alert()).reply(1000);  // the summary
  controller.Menu(id, true);
  // Both records are checked, since the request applies to all the references shown and not just
  // to one.
  EXPECT_EQ(field(*library, 0, F::kTitle), L"NITRATE IN GROUNDWATER");
  EXPECT_EQ(field(*library, 1, F::kTitle), L"SOIL CARBON");

  // Copy: the titles into another field, the titles kept.
  HVServices::FieldID target = 0;
  pf::String targetName;
  agent.expect(Ask::modalWindow(Dialog::kNibName)).during([&] {
    Dialog* d = shown();
    ASSERT_TRUE(d);
    tab(*d, 1);
    choose(d->move_FromPopup(), "Title");
    pf::PopUpButton* to = d->move_ToPopup();
    // Looks for the first item whose name resolves to a valid field other than the title. A target
    // of 0 means none has been found yet, and setting it ends the loop.
    for (long i = 0; i < to->numberOfItems() && !target; ++i) {
      HVServices::FieldID candidate = 0;
      (void)ChangeMoveFieldsIDFromName(to->itemTitleAtIndex(i), candidate, false);
      if (candidate > 0 && candidate != F::kTitle) {
        target = candidate;
        targetName = to->itemTitleAtIndex(i);
        to->chooseItemAtIndex(i);
      }
    }
    row(d->move_OrCopyMatrix(), 1);
    row(d->move_WhereMatrix(), 2);
    d->okButton()->performClick();
  });
  agent.expect(Ask::alert()).reply(1000);
  agent.expect(Ask::alert()).reply(1000);
  controller.Menu(id, true);
  // Guards the reads below: if no field was found in the loop, target is still 0 and there is
  // nothing to compare.
  ASSERT_GT(target, 0);
  EXPECT_EQ(field(*library, 0, target), L"NITRATE IN GROUNDWATER") << targetName.displayUtf8();
  // The titles are in upper case from the first command. Finding the same text in both fields
  // shows that the copy took the current title and left it in place.
  EXPECT_EQ(field(*library, 0, F::kTitle), L"NITRATE IN GROUNDWATER") << "a copy keeps it";
  EXPECT_EQ(agent.pending(), 0u);
}

}  // namespace
