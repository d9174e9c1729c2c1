// The term lists window and its dialogs with the real engine, opened from the library
// window's commands: the Lists tab's controls for no lists, 30 and 31 lists, journal lists,
// delimiters and read-only libraries; creating, linking and filling a list from selected
// references; the Terms tab's columns, count line, deletion and insertion into a field; the
// terms table's type-ahead and pasteboard; and the name, term, link, add-terms and
// journal-update dialogs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "Refloom/ITermList.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Window/LibraryDocumentLookup.h"
#include "app/core/Window/TermListFieldHelper.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/TermLists/OZAddTermsFromFieldsController.h"
#include "app/library/Window/TermLists/OZCustomNSTableView.h"
#include "app/library/Window/TermLists/OZEditJournalController.h"
#include "app/library/Window/TermLists/OZJournalListUpdateController.h"
#include "app/library/Window/TermLists/OZLinkFieldsWithTermListsController.h"
#include "app/library/Window/TermLists/OZNewTermController.h"
#include "app/library/Window/TermLists/OZTLNameController.h"
#include "app/library/Window/TermLists/OZTermListDialogController.h"
#include "app/library/Window/TermLists/TermListWindows.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "pf/Event.h"
#include "pf/ui/Application.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/TableHeaderView.h"
#include "pf/ui/Window.h"

namespace {

using namespace documenttest;
using Ovalith::CBasePtr;
using pf::test::Ask;
using F = HVServices::Fields;
using Window = OZTermListDialogController;

// Turns a framework string into a wide one for comparison. A string with no wide form comes back
// empty, so an expected L"" doesn't tell it from a string that is really empty.
std::wstring W(const pf::String& s) {
  return s.wide().value_or(L"");
}

// Adds a reference with a title and keywords to a closed library; its record number, 0 on
// failure.
std::int64_t AddKeywordedRecord(const fs::path& library, const std::wstring& title,
                                const std::wstring& keywords) {
  // Calls of the engine return 0 on success, so a nonzero result is treated as failure here and
  // throughout the tests. The function has no assertions of its own: it reports by returning 0,
  // and the caller checks for a number above 0.
  CBasePtr<HVServices::IDatabase> db;
  if (GetDatabaseService()->OpenDatabase(library.c_str(), 0, db.Out()) != 0) return 0;
  CBasePtr<Refloom::IParsedRecord> record;
  if (GetRecordParser()->NewRecord(db.get(), record.Out()) != 0) return 0;
  HVServices::IFormatServiceCallback::TextAttributes plain;
  (void)record->SetReferenceType(17);
  // A field's text has to stand between BeginField and EndField, so both fields go through the
  // same three calls. Several keywords travel in one text, separated by carriage returns.
  for (const auto& [field, text] :
       {std::pair{F::kTitle, title}, std::pair{F::kKeywords, keywords}}) {
    (void)record->BeginField(field);
    (void)record->AddFieldText(field, text.c_str(), plain);
    (void)record->EndField(field);
  }
  // Save hands back a key rather than a number, and the database translates it. If either the save
  // or the lookup fails, number keeps its initial 0, which is the failure value promised to the
  // caller.
  CBasePtr<HVServices::IString> key;
  std::int64_t number = 0;
  if (record->Save(0, key.Out()) == 0 && key) (void)db->GetRecordNumber(key->c_str(), &number);
  // The record was made on this database, so the reference to it is dropped before the database is
  // closed.
  record.reset();
  (void)db->Close();
  return number;
}

// Common ground for the tests: it registers the library document type and the term list windows,
// and offers helpers that open a library, find its lists and reach the controller of the window
// that is up. The windows are modal, so a test registers what shall happen in them first and gives
// the command afterwards; the command returns when the window has closed.
class TermListsWindowTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    // The type must be known to the document controller before a test opens an .ozk file, since
    // the controller makes the document through this factory. The tests rely on getting a
    // LibraryDocument and cast to it.
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
    // The tests wait for windows by nib name, so the nibs are registered before a command can ask
    // for one.
    Refloom::TermListWindows::registerNibs(pf::NibRegistry::shared());
    Refloom::TermListWindows::Install();
  }
  void TearDown() override {
    // windows() is reached through a static call and is not part of the fixture, so what it holds
    // would carry over into the next test. Assigning an empty value undoes the installation before
    // the base class tears down the rest.
    TermListFieldHelper::windows() = {};
    DocumentControllerTest::TearDown();
  }

  // Makes a library file and opens it. The local reference ends with this call, so the result is
  // usable only while the document is held elsewhere as an open document. A test with two
  // libraries has to give them different names.
  LibraryDocument& library(const std::string& name = "Terms.ozk") {
    pf::Ref<pf::Document> doc = open(makeLibrary(name));
    EXPECT_TRUE(doc);
    return *dynamic_cast<LibraryDocument*>(doc.get());
  }
  static CBasePtr<Refloom::ITermLists> listsOf(LibraryDocument& doc) { return GetTermLists(&doc); }
  // Finds a list by name through the engine. A missing list is reported with its name but doesn't
  // stop the test, and the caller then gets an empty pointer.
  static CBasePtr<Refloom::ITermList> list(LibraryDocument& doc, const wchar_t* name) {
    CBasePtr<Refloom::ITermList> l;
    EXPECT_EQ(listsOf(doc)->FindTermList(name, l.Out()), 0) << name;
    return l;
  }
  // Gives a list's position by scanning the names afresh and comparing them exactly, case
  // included; -1 if none matches. Creating or deleting lists can change positions, so the tests
  // ask again each time instead of keeping an index.
  static std::int16_t indexOf(LibraryDocument& doc, const wchar_t* name) {
    CBasePtr<Refloom::ITermLists> lists = listsOf(doc);
    for (std::int16_t i = 0; i < lists->GetCount(); ++i) {
      CBasePtr<Refloom::ITermList> l;
      CBasePtr<HVServices::IWideString> n;
      if (lists->GetTermList(i, l.Out()) == 0 && l->GetName(n.Out()) == 0 &&
          n->c_str() == std::wstring(name))
        return i;
    }
    return -1;
  }
  // Takes the controller from the window that is modal at this moment, so it works only inside a
  // `during` callback. As soon as a dialog opens above the term lists window, the modal window is
  // that dialog; tests therefore fetch the Window reference first and keep it while the dialog
  // runs.
  static Window& shown() {
    pf::Window* w = pf::Application::shared().modalWindow();
    auto* c = w ? dynamic_cast<Window*>(w->windowController()) : nullptr;
    EXPECT_TRUE(c);
    return *c;
  }
  // The same lookup for the dialogs that open above the term lists window. D must be the
  // controller class of the dialog that is up; with another one the cast gives null and the
  // expectation fails.
  template <class D>
  static D& dialog() {
    pf::Window* w = pf::Application::shared().modalWindow();
    auto* c = w ? dynamic_cast<D*>(w->windowController()) : nullptr;
    EXPECT_TRUE(c);
    return *c;
  }
  // The window on its Lists tab, as Define Term Lists opens it; `during` runs while it is up.
  void defineTermLists(LibraryDocument& doc, std::function<void(Window&)> during) {
    // The expectation comes before the command because the command runs the modal window and
    // doesn't return until it has closed. `during` does the checks while the window is up, then
    // Close is clicked, so code after this helper sees what closing has stored.
    agent.expect(Ask::modalWindow(Window::kNibName))
        .during([during] { during(shown()); })
        .click("Close");
    doc.OnToolsDefineTermlists(nullptr);
  }
  // The window on a list's Terms tab, as the Library menu's submenu item opens it.
  void openTermList(LibraryDocument& doc, std::int16_t index, std::function<void(Window&)> during) {
    agent.expect(Ask::modalWindow(Window::kNibName))
        .during([during] { during(shown()); })
        .click("Close");
    // The menu command learns which list to open from the item's represented object, a 64-bit
    // integer holding the list's index, and not from the item's title or place.
    auto item = pf::make<pf::MenuItem>(pf::String(u"List"), TermListFieldHelper::kSubmenuAction);
    item->setRepresentedObject(pf::Value(static_cast<std::int64_t>(index)));
    doc.OnToolsTermslistsSubmenuAction(item.get());
  }
  // Sends one key event per character, so the dialogs' checks run as they do for a user. The text
  // is added to what the field holds; a test that wants a fresh entry clears the field first. The
  // field must be in a window, since it is made first responder there.
  static void type(pf::TextField& field, const std::u16string& text) {
    field.window()->makeFirstResponder(&field);
    for (char16_t c : text)
      field.keyDown(pf::Event::keyDown(0, std::u16string(1, c)));
  }
  // Table rows follow the order of the library's lists, so a list's index serves as its row.
  // Passing false replaces the earlier selection.
  static void selectList(Window& w, long row) {
    w.m_listsTableView->selectRowIndexes_byExtendingSelection({row}, false);
  }
  // A button that isn't there counts as disabled, and in the next helper as unchecked. EXPECT_TRUE
  // on these therefore also proves that the button exists, while EXPECT_FALSE does not.
  static bool enabled(const pf::Weak<pf::Button>& b) { return b.get() && b->isEnabled(); }
  static bool checked(const pf::Weak<pf::Button>& b) { return b.get() && b->state() != 0; }
  // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with
  // the terms added so far. The message gives the length of the refused term.
  static void addTerms(Refloom::ITermList& l, const std::vector<std::wstring>& terms) {
    for (const std::wstring& t : terms) {
      std::int64_t row = 0;
      ASSERT_EQ(l.AddTerm(t.c_str(), &row), 0) << t.size();
    }
  }
  // Reads the terms in the list's own order, which is sorted and not the order of adding. Expected
  // vectors in the tests must therefore be written in sorted order.
  static std::vector<std::wstring> terms(Refloom::ITermList& l) {
    std::vector<std::wstring> out;
    for (std::int64_t i = 0; i < l.GetTermCount(); ++i) {
      CBasePtr<HVServices::IWideString> t;
      EXPECT_EQ(l.GetTerm(i, t.Out()), 0);
      out.push_back(t ? t->c_str() : L"");
    }
    return out;
  }
};

// Opens the window again for each state of the library, so that the controls are worked out anew
// each time from the lists and their kinds. The engine's list objects are held outside the window,
// which lets the test change lists between openings and read what was stored after closing.
TEST_F(TermListsWindowTest, TheListsTabFollowsTheLibraryItsListsAndTheirKinds) {
  LibraryDocument& doc = library();
  CBasePtr<Refloom::ITermLists> lists = listsOf(doc);

  // The library's own lists: a journal list shows no delimiters at all.
  defineTermLists(doc, [&](Window& w) {
    EXPECT_EQ(w.selectedTab(), Window::kListsTab);
    EXPECT_EQ(w.secretIdentity(), "Term Lists");
    ASSERT_EQ(w.termListNames().size(), std::size_t(lists->GetCount()));
    selectList(w, indexOf(doc, L"Journals"));
    // Both conditions are needed: a box that is merely disabled could still show the check mark of
    // a list selected before.
    for (auto* box : {&w.m_CommaCheck, &w.m_SemiColonCheck, &w.m_ForwardSlashCheck,
                      &w.m_BackSlashCheck, &w.m_HyphenCheck, &w.m_PeriodCheck, &w.m_CustomCheck}) {
      EXPECT_FALSE(enabled(*box));
      EXPECT_FALSE(checked(*box));
    }
    EXPECT_FALSE(w.m_sCustomDelimField->isEnabled());
    EXPECT_TRUE(w.m_sCustomDelimField->stringValue().empty());
    EXPECT_TRUE(enabled(w.m_CreateListButton));
    EXPECT_TRUE(enabled(w.m_NewTermButton));
  });

  // Bits 0x21 show Comma and Period; a custom string shows Custom and the field with it.
  ASSERT_EQ(lists->CreateTermList(L"Sites", false, 0), 0);
  CBasePtr<Refloom::ITermList> sites = list(doc, L"Sites");
  // The two bits are 0x01 for Comma and 0x20 for Period. Custom has no bit among them: its box
  // follows from the custom string set in the next call being non-empty.
  ASSERT_EQ(sites->SetDelimiterBits(0x21), 0);
  ASSERT_EQ(sites->SetCustomDelimiters(L"|"), 0);
  defineTermLists(doc, [&](Window& w) {
    selectList(w, indexOf(doc, L"Sites"));
    EXPECT_TRUE(checked(w.m_CommaCheck));
    EXPECT_TRUE(checked(w.m_PeriodCheck));
    EXPECT_FALSE(checked(w.m_SemiColonCheck));
    EXPECT_TRUE(checked(w.m_CustomCheck));
    EXPECT_TRUE(w.m_sCustomDelimField->isEnabled());
    EXPECT_EQ(W(w.m_sCustomDelimField->stringValue()), L"|");
    // Unchecking Comma and Custom is stored when the window closes.
    w.m_CommaCheck->performClick();
    w.m_CustomCheck->performClick();
    EXPECT_FALSE(w.m_sCustomDelimField->isEnabled());
  });
  // 0x21 without Comma's 0x01 leaves 0x20, so Period survives although its box wasn't touched. The
  // custom string is gone as well because its box was unchecked.
  EXPECT_EQ(sites->GetDelimiterBits(), 0x20);
  CBasePtr<HVServices::IWideString> custom;
  ASSERT_EQ(sites->GetCustomDelimiters(custom.Out()), 0);
  // The engine may hand out no string or an empty one when a list has no custom delimiters; both
  // are accepted as none.
  EXPECT_EQ(custom ? std::wstring(custom->c_str()) : L"", L"");

  // 30 lists still take one more; 31 take none.
  for (int i = lists->GetCount(); i < 30; ++i)
    ASSERT_EQ(lists->CreateTermList((L"List " + std::to_wstring(i)).c_str(), false, 0), 0);
  defineTermLists(doc, [&](Window& w) { EXPECT_TRUE(enabled(w.m_CreateListButton)); });
  // The loop above started from the number of lists a new library already has and stopped at 30,
  // so this one is the 31st, and the create button goes off.
  ASSERT_EQ(lists->CreateTermList(L"The last", false, 0), 0);
  defineTermLists(doc, [&](Window& w) { EXPECT_FALSE(enabled(w.m_CreateListButton)); });

  // No lists at all: nothing to rename, delete, update, export or link, and no New Term.
  while (lists->GetCount() > 0) {
    // Index 0 is read on each pass because the remaining lists move up after a deletion. Lists are
    // deleted by name, so the name has to be fetched first.
    CBasePtr<Refloom::ITermList> first;
    CBasePtr<HVServices::IWideString> name;
    ASSERT_EQ(lists->GetTermList(0, first.Out()), 0);
    ASSERT_EQ(first->GetName(name.Out()), 0);
    ASSERT_EQ(lists->DeleteTermList(name->c_str()), 0);
  }
  defineTermLists(doc, [&](Window& w) {
    for (auto* b : {&w.m_RenameListButton, &w.m_DeleteListButton, &w.m_UpdateListButton,
                    &w.m_ExportListButton, &w.m_LinkListButton, &w.m_NewTermButton})
      EXPECT_FALSE(enabled(*b));
    for (auto* box : {&w.m_CommaCheck, &w.m_SemiColonCheck, &w.m_ForwardSlashCheck,
                      &w.m_BackSlashCheck, &w.m_HyphenCheck, &w.m_PeriodCheck, &w.m_CustomCheck})
      EXPECT_FALSE(checked(*box));
    // Without a list there is nothing to count, so the line is empty and doesn't say 0 terms.
    // Creating and importing stay possible, as neither needs an existing list.
    EXPECT_TRUE(w.displayCountOfTerms->stringValue().empty());
    EXPECT_TRUE(enabled(w.m_CreateListButton));
    EXPECT_TRUE(enabled(w.m_ImportListButton));
  });
}

TEST_F(TermListsWindowTest, AReadOnlyLibraryRefusesEveryWriteOfTheWindowAndItsTable) {
  const fs::path path = makeLibrary("Fixed.ozk");
  {
    // The terms have to be written while the file is still writable, and the document is closed so
    // that the next opening meets the changed permissions. Without terms the later checks on
    // Delete and Cut would pass simply because nothing could be selected.
    pf::Ref<pf::Document> writable = open(path);
    auto& doc = *dynamic_cast<LibraryDocument*>(writable.get());
    addTerms(*list(doc, L"Keywords"), {L"basalt", L"granite"});
    writable->close();
  }
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Opening a write-protected library brings up an alert during the call to open, so the answer is
  // registered before it.
  agent.expect(Ask::alert().title("Refloom")).click("OK");
  pf::Ref<pf::Document> opened = open(path);
  auto& doc = *dynamic_cast<LibraryDocument*>(opened.get());
  ASSERT_TRUE(doc.IsReadOnly());
  defineTermLists(doc, [&](Window& w) {
    selectList(w, indexOf(doc, L"Keywords"));
    for (auto* b : {&w.m_CreateListButton, &w.m_RenameListButton, &w.m_DeleteListButton,
                    &w.m_UpdateListButton, &w.m_ImportListButton, &w.m_ExportListButton,
                    &w.m_LinkListButton, &w.m_NewTermButton, &w.m_CommaCheck, &w.m_CustomCheck})
      EXPECT_FALSE(enabled(*b));
  });
  openTermList(doc, indexOf(doc, L"Keywords"), [&](Window& w) {
    OZCustomNSTableView& table = *w.m_termsTableView.get();
    ASSERT_EQ(table.numberOfRows(), 2);
    // With both rows selected, a disabled Delete button can only come from the library being
    // read-only, not from a missing selection.
    table.selectAll_(nullptr);
    EXPECT_FALSE(enabled(w.m_DeleteTermButton));
    // The Delete key and Cut write nothing in a read-only library.
    table.keyDown(pf::Event::keyDown(51, u"\x7f"));
    table.cut(nullptr);
    EXPECT_EQ(table.numberOfRows(), 2);
    // Cut is held back twice: the command itself removes nothing, and the menu item is not
    // offered.
    auto cutItem = pf::make<pf::MenuItem>(pf::String(u"Cut"), "cut:");
    EXPECT_FALSE(table.validateMenuItem(*cutItem));
  });
  opened->close();
  // The write permission is given back once the library is closed, so the test leaves no protected
  // file behind.
  fs::permissions(path, fs::perms::owner_all);
}

// Walks the whole path a user takes for a new list: create it, link Keywords to it, read the terms
// from the selected references and see the count. The steps build on each other: the link made in
// the second dialog is what makes the third one propose a field.
TEST_F(TermListsWindowTest, AListMadeLinkedAndFilledFromSelectedReferencesIsCounted) {
  // Twenty references with one of ten site keywords and a shared one, stored before the
  // library is opened, so its list shows them all.
  const fs::path path = makeLibrary("Terms.ozk");
  // The remainder i % 10 gives each site keyword to two references, for example "tidal flat 3" to
  // numbers 3 and 13, and all of them share "mangrove". Forty keyword entries thus hold eleven
  // different terms, the number expected further down.
  for (int i = 0; i < 20; ++i)
    ASSERT_GT(AddKeywordedRecord(path, L"Delta survey " + std::to_wstring(i),
                                 L"tidal flat " + std::to_wstring(i % 10) + L"\rmangrove"),
              0);
  pf::Ref<pf::Document> opened = open(path);
  LibraryDocument& doc = *dynamic_cast<LibraryDocument*>(opened.get());
  ASSERT_EQ(doc.libraryRecordList()->numberOfRows(), 20);
  std::vector<std::int64_t> twenty;
  for (std::int64_t i = 0; i < 20; ++i)
    twenty.push_back(i);
  // Selected before the window opens, because the update dialog reads the library window's
  // selection and offers to use just these references.
  doc.libraryRecordList()->selectRows(twenty);

  // Create List: the name dialog refuses a name that exists in another case and one of 32
  // units, takes 31.
  agent.expect(Ask::modalWindow(Window::kNibName))
      .during([&] {
        // Taken before the inner dialogs open, while this window is still the modal one. Each
        // inner expectation is likewise registered just before the command that opens its dialog.
        Window& w = shown();
        agent.expect(Ask::modalWindow(OZTLNameController::kNibName))
            .during([&] {
              auto& name = dialog<OZTLNameController>();
              type(*name.nameTextField.get(), u"keywords");
              EXPECT_FALSE(enabled(name.m_OkButton)) << "a list has that name in another case";
              // Clearing the field from code keeps the next typed text from being added to the
              // refused one.
              name.nameTextField->setStringValue(pf::String());
              // The alert comes up while the name is being typed, so its answer has to be waiting
              // before the first key is sent.
              agent.expect(Ask::alert().title("Refloom")).click("OK");
              type(*name.nameTextField.get(), std::u16string(32, u'x'));
              EXPECT_FALSE(enabled(name.m_OkButton));
              name.nameTextField->setStringValue(pf::String());
              type(*name.nameTextField.get(), std::u16string(31, u'x'));
              EXPECT_TRUE(enabled(name.m_OkButton));
              name.nameTextField->setStringValue(pf::String());
              type(*name.nameTextField.get(), u"Coastal terms");
            })
            .click("OK");
        w.onCreateList(nullptr);
        // A new list goes to the end and becomes the selected one. The following steps depend on
        // that, since Update List works on the list shown.
        EXPECT_EQ(W(w.termListNames().back()), L"Coastal terms");
        EXPECT_EQ(w.m_listsTableView->selectedRow(), long(w.termListNames().size()) - 1);
        ASSERT_TRUE(w.shownList());

        // Link Lists: Keywords goes to the new list.
        agent.expect(Ask::modalWindow(OZLinkFieldsWithTermListsController::kNibName))
            .during([&] {
              auto& link = dialog<OZLinkFieldsWithTermListsController>();
              for (std::size_t row = 0; row < link.numberOfFields(); ++row)
                if (link.fields()[row].id == F::kKeywords) {
                  // The row is found by field id and the list by title, so the test doesn't depend
                  // on the order in which the dialog shows fields or lists.
                  pf::PopUpButton& p = *link.linkPopup(row);
                  p.chooseItemAtIndex(p.indexOfItemWithTitle(pf::String(u"Coastal terms")));
                }
            })
            .click("OK");
        w.onLinkLists(nullptr);

        // Update List: the linked field is proposed, the selected references read.
        agent.expect(Ask::modalWindow(OZAddTermsFromFieldsController::kNibName))
            .during([&] {
              auto& add = dialog<OZAddTermsFromFieldsController>();
              // The proposal comes from the link made a moment ago; for a list without links the
              // dialog starts with no fields, as the test of the update dialogs shows.
              EXPECT_EQ(add.fieldsIDs(), std::vector<std::int32_t>{F::kKeywords});
              EXPECT_TRUE(add.useSelectedRecordList());
              EXPECT_TRUE(enabled(add.m_updateButton));
            })
            .click("Update");
        // This alert follows the Update click and tells the number of terms inserted. Its text is
        // checked after the window has closed, from the questions the agent has kept.
        agent.expect(Ask::alert().title("Refloom")).click("OK");
        w.onUpdateList(nullptr);

        w.m_tabBar->clickSegment(Window::kTermsTab);
        // Ten site keywords and the shared one: repeated keywords from the twenty references are
        // stored once. The count line in the next check begins with a space, which belongs to the
        // expected text.
        EXPECT_EQ(w.m_termsTableView->numberOfRows(), 11);
        EXPECT_EQ(W(w.displayCountOfTerms->stringValue()), L" 11 Terms in the Coastal terms List.");
      })
      .click("Close");
  doc.OnToolsDefineTermlists(nullptr);
  // The two texts of a question are joined before the search, so it doesn't matter in which of
  // them the sentence appears.
  bool told = false;
  for (const pf::Question& q : agent.asked())
    told = told || (q.messageText + q.informativeText)
                           .find("11 terms inserted into the \"Coastal terms\" term list.") !=
                       std::string::npos;
  EXPECT_TRUE(told);
  CBasePtr<Refloom::ITermList> linked;
  // Asks the engine and not the window, which proves that the link and the terms were written to
  // the library. "mangrove" comes first because it sorts ahead of the "tidal flat" terms.
  ASSERT_EQ(listsOf(doc)->GetLinkedTermList(F::kKeywords, linked.Out()), 0);
  CBasePtr<HVServices::IWideString> name;
  ASSERT_EQ(linked->GetName(name.Out()), 0);
  EXPECT_EQ(std::wstring(name->c_str()), L"Coastal terms");
  ASSERT_EQ(linked->GetTermCount(), 11);
  EXPECT_EQ(terms(*linked).front(), L"mangrove");
}

// Follows the list count and the selection through three deletions: one refused, one confirmed,
// and one that needs no question.
TEST_F(TermListsWindowTest, DeletingListsAsksOnlyForEntriesAndKeepsTheSelectionInRange) {
  LibraryDocument& doc = library();
  CBasePtr<Refloom::ITermLists> lists = listsOf(doc);
  ASSERT_EQ(lists->CreateTermList(L"Empty", false, 0), 0);
  ASSERT_EQ(lists->CreateTermList(L"Full", false, 0), 0);
  addTerms(*list(doc, L"Full"), {L"dune"});
  // Counted after both lists have been made, so the checks below are written as one and two fewer
  // than this, whatever lists a new library brings along.
  const std::int16_t before = lists->GetCount();
  defineTermLists(doc, [&](Window& w) {
    // With entries: asked, and Cancel keeps it.
    selectList(w, indexOf(doc, L"Full"));
    agent.expect(Ask::alert().title("Refloom")).click("Cancel");
    w.onDeleteList(nullptr);
    EXPECT_EQ(lists->GetCount(), before);
    agent.expect(Ask::alert().title("Refloom")).click("OK");
    w.onDeleteList(nullptr);
    EXPECT_EQ(lists->GetCount(), before - 1);
    // The last row, empty: nothing asked, and the row before it is selected.
    const long last = long(w.termListNames().size()) - 1;
    selectList(w, last);
    // No answer is registered for this call, since an empty list is deleted without a question.
    w.onDeleteList(nullptr);
    EXPECT_EQ(lists->GetCount(), before - 2);
    EXPECT_EQ(w.m_listsTableView->selectedRow(), last - 1);
  });
}

// Takes a journal list and a plain list through the same tab, because columns, header, copied text
// and paste rules depend on the kind of list. The rows asserted below rest on the sorted order of
// the six keywords, from "alluvium" at 0 to "delta" at 5.
TEST_F(TermListsWindowTest, TheTermsTabShowsColumnsCountsAndDeletesInsertsAndTypesAhead) {
  LibraryDocument& doc = library();
  CBasePtr<Refloom::ITermList> keywords = list(doc, L"Keywords");
  addTerms(*keywords, {L"alluvium", L"basalt", L"beach", L"berm", L"cobble", L"delta"});
  CBasePtr<Refloom::ITermList> journals = list(doc, L"Journals");
  std::int64_t row = 0;
  // The arguments are the full name and three abbreviations. The last is left empty on purpose, to
  // see that copying keeps its place.
  ASSERT_EQ(journals->AddJournal(L"Journal of Hydrology", L"J Hydrol", L"J. Hydrol.", L"", &row),
            0);

  // A journal list: four columns under a header, 10 points a header character.
  openTermList(doc, indexOf(doc, L"Journals"), [&](Window& w) {
    OZCustomNSTableView& table = *w.m_termsTableView.get();
    EXPECT_TRUE(table.headerView());
    ASSERT_EQ(table.numberOfColumns(), 4);
    EXPECT_EQ(table.tableColumns()[1]->identifier(), "1");
    EXPECT_DOUBLE_EQ(table.tableColumns()[3]->width(),
                     10.0 * double(table.tableColumns()[3]->title().length()));
    EXPECT_EQ(W(w.displayCountOfTerms->stringValue()), L" 1 Journals in the Journals List.");
    // Column 0 is the full name and the abbreviations follow, so column 2 is the second
    // abbreviation.
    EXPECT_EQ(W(w.getTermsData_column(0, 2)), L"J. Hydrol.");
    // Copy writes the full name and the three abbreviations, the empty one too.
    table.selectRowIndexes_byExtendingSelection({0}, false);
    table.copy(nullptr);
    // The colon at the end stands before the empty third abbreviation. Without it the line would
    // have three parts, and a paste would refuse it.
    EXPECT_EQ(pf::Pasteboard::general()->stringForType(pf::Pasteboard::kStringType),
              std::optional<std::string>("Journal of Hydrology:J Hydrol:J. Hydrol.:"));
    EXPECT_TRUE(pf::Pasteboard::general()->hasType(Window::kTermsPasteboardType));
    // A pasted line of three parts adds nothing and ends the paste; one of five adds four.
    (void)pf::Pasteboard::general()->declareTypes({pf::Pasteboard::kStringType}, nullptr);
    (void)pf::Pasteboard::general()->setString(
        "Water Research:Water Res:Water Res.:WR:extra\nEcology:Ecology:Ecology\nLimnology:L:L.:",
        pf::Pasteboard::kStringType);
    // Water Research has five parts, of which four are stored and "extra" is dropped. Ecology has
    // three, which ends the paste with false, so Limnology is not reached although its four parts
    // would do. One journal there before and one added make two. Declaring only the string type
    // also took away the window's own type, so the text is what gets read.
    EXPECT_FALSE(w.insertTermsFromPasteboard(*pf::Pasteboard::general()));
    EXPECT_EQ(journals->GetTermCount(), 2);
    CBasePtr<HVServices::IWideString> abbr3;
    std::int64_t found = -1;
    // The row is looked up by the full name, so the check doesn't depend on where sorting has put
    // the new journal.
    ASSERT_EQ(journals->FindTerm(L"Water Research", &found, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(journals->GetJournalTerm(found, 3, abbr3.Out()), 0);
    EXPECT_EQ(std::wstring(abbr3->c_str()), L"WR");
  });

  // A plain list: one column, no header; the count line names the list.
  openTermList(doc, indexOf(doc, L"Keywords"), [&](Window& w) {
    OZCustomNSTableView& table = *w.m_termsTableView.get();
    EXPECT_FALSE(table.headerView());
    EXPECT_EQ(table.numberOfColumns(), 1);
    EXPECT_EQ(w.secretIdentity(), "Term Tabs");
    EXPECT_EQ(W(w.displayCountOfTerms->stringValue()), L" 6 Terms in the Keywords List.");
    // No row is selected yet, so there is nothing to edit.
    EXPECT_FALSE(enabled(w.m_EditTermButton));
    EXPECT_FALSE(enabled(w.m_InsertTermButton)) << "no field receives terms";

    // Type-ahead: keys within 0.75 s search together, a pause starts again, Return not.
    auto key = [&](const char16_t* c, double at) {
      // The time is set by hand, so the limit between keys is tested without waiting and without
      // depending on the speed of the machine.
      pf::Event e = pf::Event::keyDown(0, c);
      e.timestamp = at;
      table.keyDown(e);
    };
    key(u"b", 10.0);
    EXPECT_EQ(table.selectedRow(), 1);
    // Half a second after "b", this key extends the search to "be", which passes over "basalt" in
    // row 1 and stops at "beach" in row 2.
    key(u"e", 10.5);
    EXPECT_EQ(table.selectedRow(), 2) << "\"be\" leads to beach";
    key(u"\r", 10.6);
    EXPECT_EQ(table.selectedRow(), 2);
    // This is 1.0 s after "e" and 0.9 s after Return, a pause by either measure. Had the search
    // text been kept, it would now be "bed", which no term starts with.
    key(u"d", 11.5);
    EXPECT_EQ(table.selectedRow(), 5) << "after a pause \"d\" alone";
    EXPECT_TRUE(enabled(w.m_DeleteTermButton));

    // Copy takes exactly the selected rows; a pasted CRLF text adds clean terms only.
    table.selectRowIndexes_byExtendingSelection({1, 4}, false);
    // Rows 1 and 4 leave a gap, so the result would show it if copying took the whole span with
    // "beach" and "berm".
    table.copy(nullptr);
    EXPECT_EQ(pf::Pasteboard::general()->stringForType(pf::Pasteboard::kStringType),
              std::optional<std::string>("basalt\ncobble"));
    (void)pf::Pasteboard::general()->declareTypes({pf::Pasteboard::kStringType}, nullptr);
    (void)pf::Pasteboard::general()->setString("estuary\r\nfjord\r\n", pf::Pasteboard::kStringType);
    // The carriage returns are stripped, and the empty piece after the last line break adds no
    // term. The two new terms sort to the end as rows 6 and 7, and the paste leaves them selected
    // for the deletion that follows.
    EXPECT_TRUE(w.insertTermsFromPasteboard(*pf::Pasteboard::general()));
    EXPECT_EQ(terms(*keywords),
              (std::vector<std::wstring>{L"alluvium", L"basalt", L"beach", L"berm", L"cobble",
                                         L"delta", L"estuary", L"fjord"}));
    EXPECT_EQ(table.selectedRowIndexes(), (std::set<long>{6, 7}));

    // Deleting the last rows selects the new last row.
    w.onDeleteTerm(nullptr);
    EXPECT_EQ(keywords->GetTermCount(), 6);
    EXPECT_EQ(table.selectedRowIndexes(), (std::set<long>{5}));
    // Deleting every entry selects nothing and disables Edit and Delete.
    table.selectAll_(nullptr);
    w.onDeleteTerm(nullptr);
    EXPECT_EQ(keywords->GetTermCount(), 0);
    EXPECT_EQ(table.numberOfSelectedRows(), 0);
    EXPECT_FALSE(enabled(w.m_EditTermButton));
    EXPECT_FALSE(enabled(w.m_DeleteTermButton));
  });

  // 501 rows deleted at once go too.
  std::vector<std::wstring> many;
  // Counting from 1000 gives each term four digits and makes them all different, so exactly 501
  // entries are added to the list emptied above.
  for (int i = 0; i < 501; ++i)
    many.push_back(L"term " + std::to_wstring(1000 + i));
  addTerms(*keywords, many);
  openTermList(doc, indexOf(doc, L"Keywords"), [&](Window& w) {
    w.m_termsTableView->selectAll_(nullptr);
    w.onDeleteTerm(nullptr);
    EXPECT_EQ(keywords->GetTermCount(), 0);
  });
}

// A copy puts an entry on the pasteboard twice: in the window's own type, which keeps the four
// parts separate, and as text for everyone else. Which of them a paste uses depends on whether
// source and target list are of the same kind. The pasteboard outlives the windows, so each step
// opens another list and pastes what an earlier one copied.
TEST_F(TermListsWindowTest, EntriesCopiedBetweenListsOfOneKindKeepTheirColonsAndOthersGoAsText) {
  LibraryDocument& doc = library();
  CBasePtr<Refloom::ITermLists> lists = listsOf(doc);
  CBasePtr<Refloom::ITermList> journals = list(doc, L"Journals");
  std::int64_t row = 0;
  ASSERT_EQ(
      journals->AddJournal(L"Tides: Coastal Letters", L"Tides", L"Tides: Coast. Lett.", L"", &row),
      0);
  // The second argument makes this a journal list; the plain lists in these tests pass false.
  ASSERT_EQ(lists->CreateTermList(L"More journals", true, 0), 0);
  CBasePtr<Refloom::ITermList> more = list(doc, L"More journals");
  CBasePtr<Refloom::ITermList> keywords = list(doc, L"Keywords");

  openTermList(doc, indexOf(doc, L"Journals"), [&](Window& w) {
    w.m_termsTableView->selectRowIndexes_byExtendingSelection({0}, false);
    w.m_termsTableView->copy(nullptr);
  });
  // Other programs get the text; its colons are ambiguous.
  EXPECT_EQ(pf::Pasteboard::general()->stringForType(pf::Pasteboard::kStringType),
            std::optional<std::string>("Tides: Coastal Letters:Tides:Tides: Coast. Lett.:"));
  // Another journal list takes the entry whole.
  openTermList(doc, indexOf(doc, L"More journals"), [&](Window& w) {
    EXPECT_TRUE(w.insertTermsFromPasteboard(*pf::Pasteboard::general()));
  });
  ASSERT_EQ(more->GetTermCount(), 1);
  const std::vector<std::wstring> expected = {L"Tides: Coastal Letters", L"Tides",
                                              L"Tides: Coast. Lett.", L""};
  // Comparing part by part proves that the entry didn't travel as text: split at its colons,
  // "Tides: Coastal Letters" would have spilled into the first abbreviation.
  for (std::int32_t c = 0; c < 4; ++c) {
    CBasePtr<HVServices::IWideString> part;
    ASSERT_EQ(more->GetJournalTerm(0, c, part.Out()), 0);
    EXPECT_EQ(std::wstring(part->c_str()), expected[std::size_t(c)]) << c;
  }
  // A plain list takes the text: the whole line is one term.
  openTermList(doc, indexOf(doc, L"Keywords"), [&](Window& w) {
    EXPECT_TRUE(w.insertTermsFromPasteboard(*pf::Pasteboard::general()));
  });
  // The line is not split at its colons, because a plain list has a single column. The pasteboard
  // is still the one filled from the journal list.
  EXPECT_EQ(terms(*keywords),
            (std::vector<std::wstring>{L"Tides: Coastal Letters:Tides:Tides: Coast. Lett.:"}));
  // Terms copied from a plain list go to a plain list as they were, the Paste item with them.
  addTerms(*keywords, {L"groyne"});
  openTermList(doc, indexOf(doc, L"Keywords"), [&](Window& w) {
    // Row 0 is "groyne": it sorts ahead of the "Tides" line in spite of the capital letter there.
    // The result for the list "Sites" below depends on this.
    w.m_termsTableView->selectRowIndexes_byExtendingSelection({0}, false);
    w.m_termsTableView->copy(nullptr);
    auto paste = pf::make<pf::MenuItem>(pf::String(u"Paste"), "pasteAsPlainText:");
    EXPECT_TRUE(w.m_termsTableView->validateMenuItem(*paste));
  });
  ASSERT_EQ(lists->CreateTermList(L"Sites", false, 0), 0);
  CBasePtr<Refloom::ITermList> sites = list(doc, L"Sites");
  openTermList(doc, indexOf(doc, L"Sites"), [&](Window& w) {
    EXPECT_TRUE(w.insertTermsFromPasteboard(*pf::Pasteboard::general()));
  });
  EXPECT_EQ(terms(*sites), (std::vector<std::wstring>{L"groyne"}));
}

// Drives the dialogs for a new term, a changed term and a changed journal, and checks after each
// what the engine's list holds. The engine objects stay valid across the windows, so the list can
// be read while a dialog is still open.
TEST_F(TermListsWindowTest, TheTermDialogsStoreBeforeTheyRemoveAndSaveKeepsThemOpen) {
  LibraryDocument& doc = library();
  CBasePtr<Refloom::ITermList> keywords = list(doc, L"Keywords");
  addTerms(*keywords, {L"basalt", L"granite"});
  CBasePtr<Refloom::ITermList> journals = list(doc, L"Journals");
  std::int64_t row = 0;
  ASSERT_EQ(journals->AddJournal(L"Water Research", L"Water Res", L"", L"", &row), 0);
  // Empties the field from code and then types, so that the dialog judges just the new text and
  // still sees real key events.
  auto retype = [](pf::TextField& field, const std::u16string& text) {
    field.setStringValue(pf::String());
    type(field, text);
  };

  openTermList(doc, indexOf(doc, L"Keywords"), [&](Window& w) {
    // New Term: Save stores and stays open, OK and Save wait for another new term; Cancel
    // after Save keeps what was saved.
    agent.expect(Ask::modalWindow(OZNewTermController::kNibName))
        .during([&] {
          auto& d = dialog<OZNewTermController>();
          retype(*d.newTermText.get(), u"granite");
          EXPECT_FALSE(enabled(d.okButton)) << "the list holds it";
          retype(*d.newTermText.get(), u"chert");
          EXPECT_TRUE(enabled(d.saveTermButton));
          d.saveTermButton->performClick();
          // The third term is in the list while the dialog is still open, so Save writes at once
          // and doesn't wait for OK. The field still shows "chert", which the list now holds, and
          // that turns both buttons off again.
          EXPECT_EQ(keywords->GetTermCount(), 3);
          EXPECT_FALSE(enabled(d.okButton));
          EXPECT_FALSE(enabled(d.saveTermButton));
        })
        .click("Cancel");
    w.onNewTerm(nullptr);
    // "chert" stays although the dialog ended with Cancel: that drops only what hasn't been saved.
    EXPECT_EQ(terms(*keywords), (std::vector<std::wstring>{L"basalt", L"chert", L"granite"}));

    // Edit Term: a text the list holds is refused and the old term stays; a new one is
    // stored, then the old one goes, and its row is selected.
    w.m_termsTableView->selectRowIndexes_byExtendingSelection({0}, false);
    agent.expect(Ask::modalWindow(OZNewTermController::kNibName))
        .during([&] {
          auto& d = dialog<OZNewTermController>();
          // The dialog serves both commands. For an edit it starts with the text of the selected
          // row and hides Save, so the change can only be finished with OK or given up.
          EXPECT_EQ(W(d.newTermText->stringValue()), L"basalt");
          EXPECT_TRUE(d.saveTermButton->isHidden());
          retype(*d.newTermText.get(), u"granite");
          EXPECT_FALSE(enabled(d.okButton));
          retype(*d.newTermText.get(), u"gabbro");
        })
        .click("OK");
    w.onEditTerm(nullptr);
    // "gabbro" takes row 1 and not the row 0 that "basalt" had, because the list is sorted. The
    // selection has to follow the term and not the old row number.
    EXPECT_EQ(terms(*keywords), (std::vector<std::wstring>{L"chert", L"gabbro", L"granite"}));
    EXPECT_EQ(w.m_termsTableView->selectedRow(), 1);
  });

  // Edit Journal: the old entry goes and the new one comes, in one confirmed step.
  openTermList(doc, indexOf(doc, L"Journals"), [&](Window& w) {
    w.m_termsTableView->selectRowIndexes_byExtendingSelection({0}, false);
    agent.expect(Ask::modalWindow(OZEditJournalController::kNibName))
        .during([&] {
          auto& d = dialog<OZEditJournalController>();
          EXPECT_EQ(d.secretIdentity(), "Edit Journal");
          EXPECT_EQ(W(d.abbrev1->stringValue()), L"Water Res");
          // Just the second abbreviation is retyped; the other parts keep the values the dialog
          // was filled with.
          retype(*d.abbrev2.get(), u"Water Res.");
        })
        .click("OK");
    w.onEditTerm(nullptr);
  });
  // A count of one shows that the old entry was replaced. Had the new one merely been added, there
  // would be two journals of the same name.
  ASSERT_EQ(journals->GetTermCount(), 1);
  CBasePtr<HVServices::IWideString> abbr2;
  ASSERT_EQ(journals->GetJournalTerm(0, 2, abbr2.Out()), 0);
  EXPECT_EQ(std::wstring(abbr2->c_str()), L"Water Res.");
}

// Sends a plain list out to a file and back into another list, then imports a journal file that
// comes with the program. All panels and alerts are answered in the order in which the commands
// ask.
TEST_F(TermListsWindowTest, ListsGoOutToTermFilesAndComeInFromThemAndFromTheShippedOnes) {
  LibraryDocument& doc = library();
  addTerms(*list(doc, L"Keywords"), {L"basalt", L"granite"});
  CBasePtr<Refloom::ITermLists> lists = listsOf(doc);
  ASSERT_EQ(lists->CreateTermList(L"Rocks", false, 0), 0);
  const fs::path file = home.path() / "keywords.txt";
  // The resource directory comes from the environment, so the test needs this variable set and
  // stops here, before opening a window, if it is not.
  const char* shipped = std::getenv("REFLOOM_RESOURCE_DIR");
  ASSERT_TRUE(shipped);
  const fs::path journalsFile = fs::path(shipped) / "Term Lists" / "Life Sciences Journals.txt";
  ASSERT_TRUE(fs::exists(journalsFile)) << journalsFile;
  defineTermLists(doc, [&](Window& w) {
    // Export: the shown list's terms into the file chosen.
    selectList(w, indexOf(doc, L"Keywords"));
    // The export writes to the path the panel returns, and the same file is read by the import
    // below. No alert is registered for it, as only an import tells a count.
    agent.expect(Ask::savePanel()).choose(file);
    w.onExportList(nullptr);
    ASSERT_TRUE(fs::exists(file));
    // Import: into another list, with the count told.
    selectList(w, indexOf(doc, L"Rocks"));
    agent.expect(Ask::openPanel()).choose(file);
    agent.expect(Ask::alert().title("Refloom")).click("OK");
    w.onImportList(nullptr);
    // The shipped journal list into the library's journal list.
    selectList(w, indexOf(doc, L"Journals"));
    agent.expect(Ask::openPanel()).choose(journalsFile);
    agent.expect(Ask::alert().title("Refloom")).click("OK");
    w.onImportList(nullptr);
  });
  EXPECT_EQ(terms(*list(doc, L"Rocks")), (std::vector<std::wstring>{L"basalt", L"granite"}));
  std::vector<std::string> told;
  // The agent also keeps the save and open panels, so the alerts are picked out by kind. Their
  // order is that of the imports: "Rocks" first, then "Journals".
  for (const pf::Question& q : agent.asked())
    if (q.kind == pf::Question::Kind::Alert) told.push_back(q.messageText + q.informativeText);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_NE(told[0].find("2 terms inserted into the \"Rocks\" term list."), std::string::npos)
      << told[0];
  EXPECT_NE(told[1].find("15 terms inserted into the \"Journals\" term list."), std::string::npos)
      << told[1];
  CBasePtr<Refloom::ITermList> journals = list(doc, L"Journals");
  std::int64_t row = -1;
  // Found by its full name, and column 2 then gives the second abbreviation. This shows that the
  // imported line was split into its parts and not stored as one term.
  ASSERT_EQ(journals->FindTerm(L"Nucleic Acids Research", &row, nullptr, nullptr, nullptr), 0);
  CBasePtr<HVServices::IWideString> iso;
  ASSERT_EQ(journals->GetJournalTerm(row, 2, iso.Out()), 0);
  EXPECT_EQ(std::wstring(iso->c_str()), L"Nucleic Acids Res.");
}

// The field that receives the terms of the Terms tab's Insert, as an editor offers it.
class FieldStandIn : public TermSRC {
 public:
  // Reports the field as Keywords and, in the next method, as editable, so the window has a place
  // to insert into and can enable its Insert button.
  std::int32_t termListFieldID() const override { return F::kKeywords; }
  bool isEditableTermListField() const override { return true; }
  std::optional<pf::String> termListFieldString() const override { return text; }
  pf::Range termListFieldSelectedRange() const override { return selection; }
  std::size_t termListFieldLength() const override { return text.length(); }
  // The new text replaces what was selected before the call; r is the range that shall be selected
  // afterwards, already counted in the changed text. The old selection is therefore used first and
  // overwritten last. Its location must not lie beyond the end of the text, or the string's
  // replace throws.
  void insertTerms_selectedRange(const pf::String& t, pf::Range r) override {
    std::u16string s = text.units();
    s.replace(selection.location, selection.length, t.units());
    text = pf::String(s);
    selection = r;
  }
  pf::String text;
  pf::Range selection;
};

// Checks the shaping of the text alone first, with a table of cases, and then the whole way
// through the window into a field. Positions and lengths count UTF-16 units.
TEST_F(TermListsWindowTest, InsertShapesTheTermsForTheFieldAndStopsBeforeItsLimit) {
  struct Case {
    const char16_t* field;
    pf::Range selection;
    const char16_t* terms;
    const char16_t* text;
    pf::Range selected;
  };
  // A carriage return is added on a side where the terms would touch other text. At 4 in "sand
  // dune" both sides need one, giving 7 units, and the selection starts at 5, behind the added
  // return, and covers the 5 units of "tides". After "sand\r" a return is already there and the
  // text ends, so nothing is added; two terms with the return between them make 5 + 1 + 5 = 11.
  const Case cases[] = {
      {u"", {0, 0}, u"tides", u"tides", {0, 5}},
      {u"sand dune", {4, 0}, u"tides", u"\rtides\r", {5, 5}},
      {u"sand\r", {5, 0}, u"tides\rwaves", u"tides\rwaves", {5, 11}},
      {u"sand", {4, 0}, u"tides", u"\rtides", {5, 5}},
  };
  for (const Case& c : cases) {
    const FormattedTerms f =
        Window::formatTerms_field(pf::String(c.terms), pf::String(c.field), c.selection);
    ASSERT_TRUE(f.text);
    EXPECT_EQ(f.text->units(), std::u16string(c.text)) << std::u16string(c.field).size();
    EXPECT_EQ(f.location, c.selected.location);
    EXPECT_EQ(f.length, c.selected.length);
  }
  // A field that offers no text, or has no insertion point, yields no text at all, which differs
  // from an empty one.
  EXPECT_FALSE(Window::formatTerms_field(pf::String(u"x"), std::nullopt, {0, 0}).text);
  EXPECT_FALSE(
      Window::formatTerms_field(pf::String(u"x"), pf::String(u"a"), {pf::Range::NotFound, 0}).text);

  LibraryDocument& doc = library();
  addTerms(*list(doc, L"Keywords"), {L"breakwater", L"estuary"});
  FieldStandIn field;
  // Two terms into an empty field: joined by one carriage return and selected.
  agent.expect(Ask::modalWindow(Window::kNibName)).during([&] {
    Window& w = shown();
    w.m_termsTableView->selectRowIndexes_byExtendingSelection({0, 1}, false);
    EXPECT_TRUE(enabled(w.m_InsertTermButton));
    // No closing click is registered for this window, because inserting closes it.
    w.onInsertTerm(nullptr);
  });
  TermListFieldHelper::windows().open(indexOf(doc, L"Keywords"), &field, 0);
  EXPECT_EQ(W(field.text), L"breakwater\restuary");
  // Ten units for "breakwater", one for the return and seven for "estuary" make 18. The field was
  // empty, so no return stands before or after them.
  EXPECT_EQ(field.selection, (pf::Range{0, 18}));

  // A field of 65,530 units takes no term of ten more: told so, and nothing goes in.
  field.text = pf::String(std::u16string(65530, u'a'));
  // The insertion point is at the very end, behind an "a", so the term would need a return before
  // it: 65,530 + 1 + 10 units in all.
  field.selection = {65530, 0};
  agent.expect(Ask::modalWindow(Window::kNibName)).during([&] {
    Window& w = shown();
    w.m_termsTableView->selectRowIndexes_byExtendingSelection({0}, false);
    agent.expect(Ask::alert().title("Refloom")).click("OK");
    w.onInsertTerm(nullptr);
  });
  TermListFieldHelper::windows().open(indexOf(doc, L"Keywords"), &field, 0);
  EXPECT_EQ(field.text.length(), 65530u);
}

// Covers the two dialogs that choose the fields to read: the one for plain lists, which holds a
// growing set of fields, and the one for journal lists, which has a fixed place for each part.
TEST_F(TermListsWindowTest, TheUpdateDialogsKeepTheirFieldsWithinRoomAndInPlace) {
  LibraryDocument& doc = library();
  CBasePtr<Refloom::ITermLists> lists = listsOf(doc);
  ASSERT_EQ(lists->CreateTermList(L"Places", false, 0), 0);
  const std::int16_t places = indexOf(doc, L"Places");

  agent.expect(Ask::modalWindow(OZAddTermsFromFieldsController::kNibName))
      .during([&] {
        auto& d = dialog<OZAddTermsFromFieldsController>();
        // "Places" is new and linked to no field, so nothing is proposed and there is nothing to
        // update from yet.
        EXPECT_TRUE(d.fieldsIDs().empty());
        EXPECT_FALSE(enabled(d.m_updateButton));
        EXPECT_FALSE(d.m_useSelRecListCheck->isEnabled()) << "no reference is selected";
        pf::PopUpButton& add = *d.m_addFieldButton.get();
        // A pull-down shows its title as item 0, which is not a field; choosing it must add no
        // row. The fields begin at item 1.
        add.chooseItemAtIndex(0);  // the title item
        EXPECT_TRUE(d.fieldsIDs().empty());
        // Every field once; a field twice keeps one row; past the room the pull-down stops.
        for (long i = 1; i < add.numberOfItems(); ++i)
          add.chooseItemAtIndex(i);
        add.chooseItemAtIndex(1);
        // The limit is asked of the engine and not written as a number. Having fewer fields than
        // the limit is fine too, hence the comparison with less or equal.
        EXPECT_LE(d.fieldsIDs().size(), std::size_t(lists->GetMaxLinkedFields()));
        EXPECT_EQ(d.numberOfRowsInTableView(*d.tableView.get()), long(d.fieldsIDs().size()));
        EXPECT_TRUE(enabled(d.m_updateButton));
        // Deleting every row disables Update and Delete.
        while (!d.fieldsIDs().empty()) {
          // Row 0 is deleted each time because the rows below move up; the loop ends when no field
          // is left.
          d.tableView->selectRowIndexes_byExtendingSelection({0}, false);
          d.onDeleteField(nullptr);
        }
        EXPECT_FALSE(enabled(d.m_updateButton));
        EXPECT_FALSE(enabled(d.m_deleteFieldButton));
      })
      .click("Cancel");
  // The call that shows the dialog prepared above. Cancel makes it return nothing, even though
  // fields were added and removed meanwhile.
  EXPECT_FALSE(
      OZAddTermsFromFieldsController::run(places, lists.get(), pf::String(u"Places"), &doc));

  // A journal list linked to two fields: those two parts start on them; a part left at
  // "<none>" keeps its place.
  const std::int16_t journals = indexOf(doc, L"Journals");
  CBasePtr<Refloom::ITermList> journalList = list(doc, L"Journals");
  std::int16_t count = 0;
  // GetLinkedFields gets no length for the array, so it is made large enough for the greatest
  // number of links the engine allows.
  std::vector<std::int32_t> ids(std::size_t(lists->GetMaxLinkedFields()), 0);
  ASSERT_EQ(journalList->GetLinkedFields(&count, ids.data()), 0);
  ASSERT_EQ(journalList->LinkField(F::kAlternateTitle), 0);
  // Read again after the new link, since the dialog is expected to show the fields in exactly the
  // order the engine gives. At least two are needed for the checks on its first two parts.
  ASSERT_EQ(journalList->GetLinkedFields(&count, ids.data()), 0);
  ASSERT_GE(count, 2);
  agent.expect(Ask::modalWindow(OZJournalListUpdateController::kNibName))
      .during([&] {
        auto& d = dialog<OZJournalListUpdateController>();
        EXPECT_EQ(d.parts()[0], ids[0]);
        EXPECT_EQ(d.parts()[1], ids[1]);
        d.popups[0]->chooseItemAtIndex(0);  // "<none>"
        d.popups[1]->chooseItemAtIndex(0);
        pf::PopUpButton& third = *d.popups[2].get();
        // The item is found by the field id it carries and not by its title, which keeps the test
        // apart from the names shown to the user.
        third.chooseItemAtIndex(
            third.indexOfItemWithRepresentedObject(pf::Value(std::int64_t(ids[1]))));
      })
      .click("Update");
  const auto choice = OZJournalListUpdateController::run(journals, lists.get(), &doc);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->fields, (std::vector<std::int32_t>{0, 0, ids[1]}));
}

// Opens the link dialog twice from the same library: once cancelled, once confirmed with choices
// for two libraries. The links are then read from the engine, each library for itself.
TEST_F(TermListsWindowTest, LinksAreKeptPerLibraryAndWrittenOnlyOnOkToWritableLibraries) {
  LibraryDocument& a = library("A.ozk");
  LibraryDocument& b = library("B.ozk");
  ASSERT_EQ(listsOf(a)->CreateTermList(L"Only in A", false, 0), 0);
  // Searches by field id, since the order of the rows is the dialog's own. A field that is not
  // shown gives the largest size_t, which is no valid row.
  auto rowOf = [](OZLinkFieldsWithTermListsController& d, HVServices::FieldID id) {
    for (std::size_t row = 0; row < d.numberOfFields(); ++row)
      if (d.fields()[row].id == id) return row;
    return std::size_t(-1);
  };
  auto choose = [](pf::PopUpButton& p, const char16_t* title) {
    p.chooseItemAtIndex(p.indexOfItemWithTitle(pf::String(title)));
  };
  // Cancel writes nothing.
  agent.expect(Ask::modalWindow(OZLinkFieldsWithTermListsController::kNibName))
      .during([&] {
        auto& d = dialog<OZLinkFieldsWithTermListsController>();
        choose(*d.linkPopup(rowOf(d, F::kKeywords)), u"<none>");
      })
      .click("Cancel");
  a.OnToolsLinkTermLists(nullptr);
  CBasePtr<Refloom::ITermList> linked;
  EXPECT_EQ(listsOf(a)->GetLinkedTermList(F::kKeywords, linked.Out()), 0);

  // Choices for one library survive showing the other, and each row offers the shown
  // library's own lists.
  agent.expect(Ask::modalWindow(OZLinkFieldsWithTermListsController::kNibName))
      .during([&] {
        auto& d = dialog<OZLinkFieldsWithTermListsController>();
        pf::PopUpButton& libraries = *d.m_dbNames.get();
        ASSERT_EQ(libraries.numberOfItems(), 2);
        const long indexA = libraries.indexOfItemWithTitle(pf::String(u"A"));
        // With exactly two items, checked above, the other library's index is 1 minus this one,
        // whichever order the pop-up uses.
        const long indexB = 1 - indexA;
        libraries.chooseItemAtIndex(indexA);
        // The row is looked up once and used for both libraries, as the fields keep their rows
        // when the library changes.
        const std::size_t row = rowOf(d, F::kKeywords);
        choose(*d.linkPopup(row), u"Only in A");
        libraries.chooseItemAtIndex(indexB);
        EXPECT_LT(d.linkPopup(row)->indexOfItemWithTitle(pf::String(u"Only in A")), 0);
        choose(*d.linkPopup(row), u"<none>");
        libraries.chooseItemAtIndex(indexA);
        EXPECT_EQ(d.linkPopup(row)->titleOfSelectedItem(), pf::String(u"Only in A"));
      })
      .click("OK");
  a.OnToolsLinkTermLists(nullptr);
  // The pointer still holds the list found after Cancel. It is emptied so that the next call fills
  // a clean one and the name below can't come from the earlier result.
  linked = nullptr;
  ASSERT_EQ(listsOf(a)->GetLinkedTermList(F::kKeywords, linked.Out()), 0);
  CBasePtr<HVServices::IWideString> name;
  ASSERT_EQ(linked->GetName(name.Out()), 0);
  EXPECT_EQ(std::wstring(name->c_str()), L"Only in A");
  CBasePtr<Refloom::ITermList> none;
  // A nonzero result means that no list is linked. The choice made for B was written too, although
  // A was on show when OK was clicked.
  EXPECT_NE(listsOf(b)->GetLinkedTermList(F::kKeywords, none.Out()), 0);
}

// Changes to the delimiter boxes live in the window until something makes it store them. The two
// parts check two such moments that come before an ordinary Close: showing another library, and an
// insert that ends the window.
TEST_F(TermListsWindowTest, TheShownListsDelimitersAreStoredBeforeAnotherLibraryOrAnInsert) {
  LibraryDocument& a = library("A.ozk");
  LibraryDocument& b = library("B.ozk");
  ASSERT_EQ(listsOf(a)->CreateTermList(L"Sites", false, 0), 0);
  CBasePtr<Refloom::ITermList> sites = list(a, L"Sites");
  ASSERT_EQ(sites->SetDelimiterBits(0x21), 0);
  addTerms(*sites, {L"Quillon Bay"});

  // Comma unchecked in A, then the popup shows B: A's list keeps the change.
  defineTermLists(a, [&](Window& w) {
    pf::PopUpButton& libraries = *w.m_dbNames.get();
    const long indexA = libraries.indexOfItemWithTitle(pf::String(u"A"));
    libraries.chooseItemAtIndex(indexA);
    selectList(w, indexOf(a, L"Sites"));
    ASSERT_TRUE(checked(w.m_CommaCheck));
    w.m_CommaCheck->performClick();
    libraries.chooseItemAtIndex(1 - indexA);
    EXPECT_EQ(w.chosenLibrary(), &b);
    // Checked while the window is still open, because closing stores the boxes as well and would
    // hide a missing store at the change of library. 0x21 without Comma leaves 0x20.
    EXPECT_EQ(sites->GetDelimiterBits(), 0x20) << "before B's lists are shown";
  });

  // Period unchecked, then back to the terms and Insert, which closes the window.
  FieldStandIn field;
  agent.expect(Ask::modalWindow(Window::kNibName)).during([&] {
    Window& w = shown();
    pf::PopUpButton& libraries = *w.m_dbNames.get();
    libraries.chooseItemAtIndex(libraries.indexOfItemWithTitle(pf::String(u"A")));
    pf::SegmentedControl& bar = *w.m_tabBar.get();
    // The segment is set from code and the handler is then called by hand with the bar, so that it
    // reads the new segment from it.
    bar.setSelectedSegment(Window::kListsTab);
    w.onTabChosen(&bar);
    selectList(w, indexOf(a, L"Sites"));
    w.m_PeriodCheck->performClick();
    bar.setSelectedSegment(Window::kTermsTab);
    w.onTabChosen(&bar);
    w.m_termsTableView->selectRowIndexes_byExtendingSelection({0}, false);
    w.onInsertTerm(nullptr);
  });
  TermListFieldHelper::windows().open(indexOf(a, L"Sites"), &field, 0);
  EXPECT_EQ(W(field.text), L"Quillon Bay");
  // The first part left 0x20, and unchecking Period clears that last bit. Inserting closed the
  // window without a click on Close, so the value shows that this way out stores the boxes too.
  EXPECT_EQ(sites->GetDelimiterBits(), 0);
}

}  // namespace
