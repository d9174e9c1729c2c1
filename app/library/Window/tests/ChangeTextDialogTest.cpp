// The Change Text dialog over a library window with the real engine: Change waits for a
// field and a find text, the reference type turns match case off and must be named right,
// line feeds go out as carriage returns, the replacement's styles follow its buttons, and
// the request reaches the library's controllers and changes the references shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Records/OZRecord.h"
#include "app/library/Window/Dialogs/OZChangeTextController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "pf/ui/Button.h"
#include "pf/ui/Font.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"

namespace {

using F = HVServices::Fields;

using namespace documenttest;
using pf::test::Ask;

// Runs the dialog against a real document controller and engine. The helpers act as a user would,
// by choosing, typing and moving the focus, so the dialog's own handlers run and the tests can
// read the result from its controls.
class ChangeTextDialogTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    OZChangeTextController::registerNibs(pf::NibRegistry::shared());
    // The document type has to be registered before a test opens a library, since the last test
    // casts the opened document to LibraryDocument.
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
  }
  static void choose(pf::PopUpButton& popup, const char* title) {
    // The lookup gives a negative index for a title the popup lacks. The assertion then leaves
    // just this helper, so -1 is never chosen, but the calling test goes on.
    const long index = popup.indexOfItemWithTitle(pf::String::literal(title));
    ASSERT_GE(index, 0) << title;
    popup.chooseItemAtIndex(index);
  }
  static void type(OZChangeTextController& d, const char* text) {
    // Typing goes in as a user edit, and the Change button is expected to react to it at once,
    // both to new text and to an emptied field.
    d.searchForTextField->userReplaceText(pf::String::literal(text));
  }
  static void focusReplacement(OZChangeTextController& d) {
    // The style buttons and Insert Special act on the view that has the focus, so a test calls
    // this before it styles or types a replacement.
    ASSERT_TRUE(d.window()->makeFirstResponder(d.changeToTextView.get()));
  }
  std::vector<std::wstring> titles(LibraryDocument& doc) {
    std::vector<std::wstring> out;
    Ovalith::CBasePtr<HVServices::IRecordList> all = doc.GetRecordList();
    // Titles are read back from the document's record list, not from what the window draws. A null
    // list ends the loop at once and gives an empty vector.
    for (std::int64_t i = 0; all && i < all->GetCount(); ++i) {
      OZRecord record;
      LoadXML(all.get(), i, record);
      out.push_back(record.GetField(F::kTitle).text);
    }
    return out;
  }
};

TEST_F(ChangeTextDialogTest, ChangeWaitsForAFieldAndTextAndTheTypeMustBeNamedRight) {
  auto d = pf::make<OZChangeTextController>();
  ASSERT_TRUE(d->init());
  EXPECT_EQ(d->inPopup->titleOfSelectedItem().displayUtf8(), "Select a field...");
  EXPECT_EQ(d->insertSpecial->numberOfItems(), 3);
  EXPECT_EQ(d->window()->firstResponder(), d->searchForTextField.get());
  // Only the fourth flag is on, which is the plain state: the Plain button brings back this same
  // array in the next test.
  EXPECT_EQ(d->activeStyles(), (std::array<bool, 6>{false, false, false, true, false, false}));
  EXPECT_FALSE(d->changeButton->isEnabled());
  type(*d, "Nitrate");
  EXPECT_FALSE(d->changeButton->isEnabled()) << "no field yet";
  choose(*d->inPopup.get(), "Title");
  EXPECT_TRUE(d->changeButton->isEnabled());
  // The placeholder leaves the popup once a real field is chosen, so the user cannot go back to
  // having no field.
  EXPECT_LT(d->inPopup->indexOfItemWithTitle(pf::String(u"Select a field...")), 0);
  type(*d, "");
  EXPECT_FALSE(d->changeButton->isEnabled());

  // The reference type: no letter case to match, and both names must be types.
  choose(*d->inPopup.get(), "Reference Type");
  EXPECT_FALSE(d->matchCaseSwitch->isEnabled());
  choose(*d->inPopup.get(), "Any Field");
  EXPECT_TRUE(d->matchCaseSwitch->isEnabled());
  choose(*d->inPopup.get(), "Reference Type");
  type(*d, "Journal Article");
  d->changeToTextView->setString(pf::String(u"Jornal"));
  // The steps are queued first because doModal blocks; they run while the dialog is up. The first
  // click meets the misspelt name, raises the alert and leaves the dialog open, so the second
  // click can succeed with "Book".
  agent.expect(Ask::modalWindow(OZChangeTextController::kNibName)).during([&] {
    agent
        .expect(Ask::alert().title("Refloom").message(
            "\"Jornal\" is not the name of a reference type."))
        .click("OK");
    d->changeButton->performClick();
    d->changeToTextView->setString(pf::String(u"Book"));
    d->changeButton->performClick();
  });
  EXPECT_EQ(d->doModal(nullptr), 1);
  EXPECT_EQ(d->fieldID(), 1);
  // The two names are resolved to type numbers on acceptance: "Journal Article" becomes 17 and
  // "Book" becomes 6.
  EXPECT_EQ(d->oldRefType(), 17);
  EXPECT_EQ(d->newRefType(), 6);
}

TEST_F(ChangeTextDialogTest, TheReplacementsStylesFollowItsButtons) {
  auto d = pf::make<OZChangeTextController>();
  ASSERT_TRUE(d->init());
  pf::TextView& view = *d->changeToTextView.get();
  // Away from the replacement a style button only shows the stored style.
  d->boldButton->performClick();
  EXPECT_FALSE(d->activeStyles()[OZChangeTextController::kBold]);
  EXPECT_EQ(d->boldButton->state(), pf::OffState);

  focusReplacement(*d);
  view.insertText(pf::String(u"plain "));
  // Nothing is selected, so the two clicks add up and apply to the text inserted next, not to
  // "plain " already there.
  d->boldButton->performClick();
  d->underlineButton->performClick();
  EXPECT_EQ(d->plainTextButton->state(), pf::OffState);
  view.insertText(pf::String(u"bold"));
  const auto font = [&](std::size_t at) {
    return view.textStorage().attributeAt(pf::FontAttributeName, at).objectAs<pf::Font>();
  };
  // "plain " fills positions 0 to 5 and "bold" 6 to 9, so 7 lies inside the styled word. Unstyled
  // text may carry no font at all, which is why the check at 0 accepts a null one.
  ASSERT_TRUE(font(7));
  EXPECT_TRUE(font(7)->isBold());
  EXPECT_EQ(view.textStorage().attributeAt(pf::UnderlineStyleAttributeName, 7).integerValue(0), 1);
  EXPECT_FALSE(font(0) && font(0)->isBold());
  EXPECT_TRUE(d->activeStyles()[OZChangeTextController::kBold]) << "the style typed last";

  // Superscript and subscript exclude each other; Plain clears everything at once.
  d->superscriptButton->performClick();
  d->subscriptButton->performClick();
  EXPECT_FALSE(d->activeStyles()[OZChangeTextController::kSuperscript]);
  EXPECT_TRUE(d->activeStyles()[OZChangeTextController::kSubscript]);
  d->plainTextButton->performClick();
  EXPECT_EQ(d->activeStyles(), (std::array<bool, 6>{false, false, false, true, false, false}));
  // The exclamation mark lands at position 10, right after the bold word, and shows that Plain
  // also resets what is typed next.
  view.insertText(pf::String(u"!"));
  EXPECT_FALSE(font(10) && font(10)->isBold());
  EXPECT_EQ(view.textStorage().attributeAt(pf::UnderlineStyleAttributeName, 10).integerValue(0), 0);
  EXPECT_EQ(view.textStorage().attributeAt(pf::SuperscriptAttributeName, 10).integerValue(0), 0);

  // Moving the insertion point shows the style of the character before it.
  view.setSelectedRange(pf::Range{8, 0});
  EXPECT_TRUE(d->activeStyles()[OZChangeTextController::kBold]);
  EXPECT_EQ(d->underlineButton->state(), pf::OnState);
  view.setSelectedRange(pf::Range{3, 0});
  EXPECT_EQ(d->plainTextButton->state(), pf::OnState);

  // Insert Special puts a tab or a return where the user types.
  view.setSelectedRange(pf::Range{view.textStorage().length(), 0});
  d->insertSpecial->chooseItemAtIndex(1);
  EXPECT_EQ(view.string().displayUtf8(), "plain bold!\t");
  ASSERT_TRUE(d->window()->makeFirstResponder(d->searchForTextField.get()));
  type(*d, "a");
  d->insertSpecial->chooseItemAtIndex(2);
  EXPECT_EQ(d->strFind(), L"a\r");
}

TEST_F(ChangeTextDialogTest, ChangeSendsTheRequestAndTheShownReferencesChange) {
  const fs::path path = makeLibrary("Papers.ozk");
  ASSERT_GT(AddRecord(path, L"Nitrate in groundwater"), 0);
  ASSERT_GT(AddRecord(path, L"Phosphate and nitrate"), 0);
  ASSERT_GT(AddRecord(path, L"Soil carbon"), 0);
  pf::Ref<pf::Document> doc = open(path);
  auto* library = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(library);

  auto d = pf::make<OZChangeTextController>();
  ASSERT_TRUE(d->init());
  // The search text is lower case and match case stays off, so both "Nitrate" and "nitrate" are
  // replaced, while "Soil carbon" must come through untouched.
  agent.expect(Ask::modalWindow(OZChangeTextController::kNibName)).during([&] {
    choose(*d->inPopup.get(), "Title");
    type(*d, "nitrate");
    focusReplacement(*d);
    d->changeToTextView->insertText(pf::String(u"sulfate\nion"));
    d->changeButton->performClick();
  });
  // The controllers ask before they change anything and tell what they did.
  agent.expect(Ask::alert()).reply(1000);
  agent.expect(Ask::alert()).reply(1000);
  EXPECT_EQ(d->doModal(library), 1);
  EXPECT_EQ(d->strFieldName(), L"Title");
  EXPECT_FALSE(d->bMatchCase());
  EXPECT_EQ(d->strReplace().text, L"sulfate\rion") << "line feeds go out as returns";
  EXPECT_EQ(titles(*library),
            (std::vector<std::wstring>{L"sulfate\rion in groundwater",
                                       L"Phosphate and sulfate\rion", L"Soil carbon"}));
  // Nothing may be left in the queue: this proves that the dialog and both alerts really appeared.
  EXPECT_EQ(agent.pending(), 0u);
}

}  // namespace
