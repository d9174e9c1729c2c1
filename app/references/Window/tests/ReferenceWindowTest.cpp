// The reference window over a real library: a new reference typed, saved and announced,
// walking the library's list, a type change that keeps the texts, a store that fails
// keeping every edit, reverting, closing, and the commands enabled by the reference's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IPdfCollection.h"
#include "Refloom/ITermList.h"
#include "app/core/Application/OZLibraryDocumentProtocol.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/MainMenuNib.h"
#include "app/core/Window/TermListFieldHelper.h"
#include "app/pdfview/Window/PDFViewerWindow.h"
#include "app/references/SharedRecords/CImageFieldHelper.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/Window/Dialogs/PageSetupController.h"
#include "app/references/Window/Document/OZReferenceWindow.h"
#include "app/references/Window/Document/OZReferenceWindowLibrary.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Document/SpellingPanelController.h"
#include "app/references/Window/Fields/OZImageItemView.h"
#include "app/references/Window/Fields/OZInsertObjectController.h"
#include "app/references/Window/Fields/OZLinkToPdfItemView.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefImageCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Fields/OZRefItemView.h"
#include "app/references/Window/Fields/OZRefPdfLinksCell.h"
#include "app/references/Window/Fields/OZRefRatingCell.h"
#include "app/references/Window/Fields/RenameAttachmentController.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "foundation/Common/Preferences.h"
#include "pf/ApplicationLauncher.h"
#include "pf/NotificationCenter.h"
#include "pf/UserDefaults.h"
#include "pf/print/PrintOperation.h"
#include "pf/test/Command.h"
#include "pf/test/FakeMailer.h"
#include "pf/test/NibFault.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/ScopedService.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/DraggingInfo.h"
#include "pf/ui/DropDispatch.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Toolbar.h"
#include "pf/ui/ToolbarItem.h"
#include "pf/ui/UndoManager.h"

namespace {

using HVServices::Fields;
using Ovalith::CBasePtr;
using pf::test::Ask;

// The library window as the reference window sees it, over the engine's library: what it
// was told is recorded.
class RefWindowLibrary : public pf::Document,
                         public Refloom::OZLibraryDocumentProtocol,
                         public OZReferenceWindowLibrary {
 public:
  explicit RefWindowLibrary(CBasePtr<HVServices::IDatabase> db) : m_db(std::move(db)) {
    EXPECT_EQ(GetDatabaseService()->CreateDatabaseList(m_list.Out()), 0);
    EXPECT_EQ(m_list->AddDatabase(m_db.get()), 0);
  }
  bool canCloseLibraryDocument() override { return true; }
  CBasePtr<HVServices::IDatabase> getDatabase() override { return m_db; }
  HVServices::IDatabaseList* dbList() const override { return m_list.get(); }
  bool IsReadOnly() const override { return readOnly; }
  bool recordInTrash(const char*) override { return false; }
  CBasePtr<HVServices::IRecordList> currentRecordList() override { return shown; }
  void reloadData() override { ++reloads; }
  void selectRefID_byExtendingSelection(const char* id, bool) override { selected = id; }
  void notifyRecordsAdded(HVServices::IRecordList* records) override {
    CBasePtr<HVServices::IString> key;
    if (records->GetRecordKey(0, key.Out()) == 0 && key) added.push_back(key->c_str());
  }
  void recordsChangedInGrid_field_value(HVServices::IRecordList* records, std::int32_t field,
                                        const char* value) override {
    CBasePtr<HVServices::IString> key;
    ASSERT_EQ(records->GetRecordKey(0, key.Out()), 0);
    OZRecord r;
    LoadXML(m_db.get(), key->c_str(), r);
    CStyledString s;
    s.text = std::wstring(value, value + std::char_traits<char>::length(value));
    r.SetField(field, s);
    (void)StoreXML(m_db.get(), key->c_str(), r, false);
  }
  void UpdateQuickEdit(bool) override {}

  bool readOnly = false;
  CBasePtr<HVServices::IRecordList> shown;
  int reloads = 0;
  std::string selected;
  std::vector<std::string> added;

 private:
  CBasePtr<HVServices::IDatabase> m_db;
  CBasePtr<HVServices::IDatabaseList> m_list;
};

class ReferenceWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    ReferenceWindowController::registerNibs(pf::NibRegistry::shared());
    OZInsertObjectController::registerNibs(pf::NibRegistry::shared());
    ASSERT_TRUE(apptest::CreateLibrary(home.path() / "Papers.ozk", db));
    Common::Preferences::bShowEmptyFields = true;
    Common::Preferences::bShowRatingInReferenceViews = false;
    Common::Preferences::bReadIfOpenInReferenceWindow = false;
    library = pf::make<RefWindowLibrary>(db);
  }
  void TearDown() override {
    controller = nullptr;
    library = nullptr;
    if (db) (void)db->Close();
    db = nullptr;
  }

  std::string add(const wchar_t* title) {
    OZRecord r;
    r.SetReferenceType(17);
    CStyledString s;
    s.text = title;
    r.SetField(Fields::kTitle, s);
    return StoreXML(db.get(), nullptr, r, false);
  }
  CBasePtr<HVServices::IRecordList> all() {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(db->GetAllRecords(list.Out()), 0);
    return list;
  }
  // A window opened as the library opens it: for a new reference, or for the reference at
  // index of the list.
  void open(std::int64_t index = -1) {
    controller = pf::make<ReferenceWindowController>();
    CBasePtr<HVServices::IRecordList> list = library->shown ? library->shown : all();
    library->shown = list;
    controller->setParentLibraryDocument_recordCount_database_recList(
        library.get(), index == -1 ? -1 : list->GetCount(), db, list);
    CBasePtr<HVServices::IString> id;
    if (index >= 0) {
      ASSERT_EQ(list->GetRecordKey(index, id.Out()), 0);
    }
    ASSERT_TRUE(controller->setRecordInfo_itsID(index, id));
  }
  OZRefItemTable& table() { return *controller->masterView(); }
  OZReferenceWindow& window() { return *controller->referenceWindow(); }
  // The attachments row's file grid, where the table's attachment commands find their file.
  OZLinkToPdfItemView& attachmentGrid() {
    auto* cell = dynamic_cast<OZRefPdfLinksCell*>(table().cellAt(table().pdfFieldIsAt()));
    EXPECT_TRUE(cell && cell->grid());
    return *cell->grid();
  }
  void typeInto(HVServices::FieldID field, const std::u16string& text) {
    const std::int64_t row = table().RowIDforFieldID(field);
    ASSERT_GE(row, 0);
    OZRefAutoCompleteText* editor = table().cellAt(row)->editor();
    editor->setSelectedRange(pf::Range{editor->string().length(), 0});
    for (char16_t c : text)
      editor->keyDown(pf::Event::keyDown(0, std::u16string(1, c)));
  }
  std::wstring rowText(HVServices::FieldID field) {
    const pf::AttributedString* text = table().getAttributedContentsForRow(
        static_cast<std::int32_t>(table().RowIDforFieldID(field)));
    return text ? text->string().wide().value_or(std::wstring()) : std::wstring();
  }
  OZRecord stored(const std::string& id) {
    OZRecord r;
    LoadXML(db.get(), id.c_str(), r);
    return r;
  }
  bool enabled(const char* action) { return window().validateSelector(pf::Selector(action)); }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  CBasePtr<HVServices::IDatabase> db;
  pf::Ref<RefWindowLibrary> library;
  pf::Ref<ReferenceWindowController> controller;
};

TEST_F(ReferenceWindowTest, ANewReferenceTypedAndSavedGetsItsIdAndIsSelectedInTheLibrary) {
  add(L"Older");
  open();
  EXPECT_TRUE(controller->IsNewRecord());
  EXPECT_EQ(window().title(), pf::String(u"New Reference"));
  EXPECT_EQ(controller->refTypePopup()
                ->itemAtIndex(controller->refTypePopup()->indexOfSelectedItem())
                ->tag(),
            17);
  EXPECT_FALSE(controller->nextRecordButton()->isEnabled());
  EXPECT_FALSE(controller->prevRecordButton()->isEnabled());
  EXPECT_FALSE(enabled("save:"));
  EXPECT_FALSE(enabled("OnReferencesEmail:"));
  EXPECT_FALSE(enabled("OnFindFullText:"));
  EXPECT_FALSE(enabled("doOZRevert:"));

  typeInto(Fields::kTitle, u"Rivers of the Niger delta");
  typeInto(Fields::kYear, u"2021");
  EXPECT_TRUE(window().isDocumentEdited());
  EXPECT_TRUE(enabled("save:"));
  EXPECT_TRUE(enabled("doOZRevert:"));
  window().performAction(pf::Selector("save:"), pf::Value());

  const std::string id = controller->recordID();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(stored(id).GetField(Fields::kTitle).text, L"Rivers of the Niger delta");
  EXPECT_EQ(stored(id).GetField(Fields::kYear).text, L"2021");
  EXPECT_EQ(db->GetRecordCount(), 2);
  EXPECT_EQ(controller->myRecordIndex(), 0);
  EXPECT_EQ(library->added, std::vector<std::string>{id});
  EXPECT_EQ(library->selected, id);
  EXPECT_FALSE(controller->recordChanged());
  EXPECT_FALSE(window().isDocumentEdited());
  EXPECT_FALSE(enabled("save:"));
  EXPECT_TRUE(enabled("OnReferencesEmail:"));
  EXPECT_NE(window().title(), pf::String(u"New Reference"));
  EXPECT_EQ(controller->recordRevertFrame().GetField(Fields::kTitle).text,
            L"Rivers of the Niger delta");

  // A second save stores under the same id.
  typeInto(Fields::kTitle, u"!");
  window().performAction(pf::Selector("save:"), pf::Value());
  EXPECT_EQ(db->GetRecordCount(), 2);
  EXPECT_EQ(stored(id).GetField(Fields::kTitle).text, L"Rivers of the Niger delta!");
}

TEST_F(ReferenceWindowTest, NextAndPreviousWalkTheListWrapAndRefuseWhenTheLibraryShowsAnother) {
  add(L"First");
  add(L"Second");
  add(L"Third");
  open(0);
  EXPECT_EQ(rowText(Fields::kTitle), L"First");
  EXPECT_FALSE(controller->prevRecordButton()->isEnabled());
  EXPECT_TRUE(controller->nextRecordButton()->isEnabled());
  window().performAction(pf::Selector("OnNextReference:"), pf::Value());
  EXPECT_EQ(rowText(Fields::kTitle), L"Second");
  EXPECT_EQ(library->selected, controller->recordID());
  EXPECT_TRUE(controller->prevRecordButton()->isEnabled());
  window().performAction(pf::Selector("OnNextReference:"), pf::Value());
  EXPECT_EQ(rowText(Fields::kTitle), L"Third");
  EXPECT_FALSE(controller->nextRecordButton()->isEnabled());
  // Previous from the first wraps to the last.
  open(0);
  controller->doNextPrevRecord(controller->prevRecordButton());
  EXPECT_EQ(rowText(Fields::kTitle), L"Third");

  // Edits are stored before the move, without a question when the user said so.
  ASSERT_TRUE(pf::UserDefaults::standard().setString("ShowSaveDialog", "F").ok());
  typeInto(Fields::kTitle, u" edited");
  const std::string third = controller->recordID();
  window().performAction(pf::Selector("OnPreviousReference:"), pf::Value());
  EXPECT_EQ(rowText(Fields::kTitle), L"Second");
  EXPECT_EQ(stored(third).GetField(Fields::kTitle).text, L"Third edited");

  // The library window switched to another list: both buttons go off and nothing moves.
  library->shown = all();
  window().performAction(pf::Selector("OnNextReference:"), pf::Value());
  EXPECT_EQ(rowText(Fields::kTitle), L"Second");
  EXPECT_FALSE(controller->nextRecordButton()->isEnabled());
  EXPECT_FALSE(controller->prevRecordButton()->isEnabled());
  EXPECT_FALSE(enabled("OnNextReference:"));
}

TEST_F(ReferenceWindowTest,
       ATypeChangeKeepsTheTextsAndTheSelectedFieldAndMarksTheReferenceChanged) {
  open();
  typeInto(Fields::kTitle, u"Deltas");
  typeInto(Fields::kAuthor, u"Haddad, Rami");
  table().selectRowUsingFieldID_range(Fields::kAuthor, pf::Range{2, 3});
  pf::PopUpButton* popup = controller->refTypePopup();
  const long book = popup->indexOfItemWithTag(6);
  ASSERT_GE(book, 0);
  popup->selectItemAtIndex(book);
  controller->OnRefTypeSelectionChanged(popup);
  EXPECT_EQ(controller->currentRecord()->GetReferenceType(), 6);
  EXPECT_EQ(rowText(Fields::kTitle), L"Deltas");
  EXPECT_EQ(rowText(Fields::kAuthor), L"Haddad, Rami");
  EXPECT_EQ(table().FIDforRow(table().selectedRow()), Fields::kAuthor);
  EXPECT_EQ(table().getRowSelectionRange(table().selectedRow()), (pf::Range{2, 3}));
  EXPECT_TRUE(controller->recordChanged());
  EXPECT_TRUE(window().isDocumentEdited());
}

TEST_F(ReferenceWindowTest, AStoreThatFailsKeepsEveryEditAndTheChangedMarksAndSaysWhy) {
  const std::string id = add(L"Deltas");
  open(0);
  typeInto(Fields::kTitle, u" and estuaries");
  const std::int64_t row = table().RowIDforFieldID(Fields::kTitle);
  // The library goes away under the window: the store fails.
  ASSERT_EQ(db->Close(), 0);
  window().performAction(pf::Selector("save:"), pf::Value());
  EXPECT_TRUE(table().isRowChanged(row));
  EXPECT_TRUE(controller->recordChanged());
  EXPECT_TRUE(window().isDocumentEdited());
  EXPECT_EQ(rowText(Fields::kTitle), L"Deltas and estuaries");
  EXPECT_FALSE(controller->isSaving());
  agent.expect(Ask::alert());
  runtime.driver().runUntilIdle();
  // Closing tries the store again, fails again and keeps the window.
  ASSERT_TRUE(pf::UserDefaults::standard().setString("ShowSaveDialog", "F").ok());
  EXPECT_FALSE(window().close_RefWindow());
  EXPECT_FALSE(window().isClosed());
  EXPECT_EQ(rowText(Fields::kTitle), L"Deltas and estuaries");
  agent.expect(Ask::alert());
  runtime.driver().runUntilIdle();
  db = nullptr;
}

TEST_F(ReferenceWindowTest, ClosingAsksUnlessToldNotToAndCancelKeepsTheEdits) {
  const std::string id = add(L"Deltas");
  open(0);
  typeInto(Fields::kTitle, u"!");
  agent.expect(Ask::alert()).click("Cancel");
  EXPECT_FALSE(window().close_RefWindow());
  EXPECT_FALSE(window().isClosed());
  EXPECT_EQ(rowText(Fields::kTitle), L"Deltas!");
  // Don't Save: back to the library's version, and the window goes.
  agent.expect(Ask::alert()).click("Don't Save");
  EXPECT_TRUE(window().close_RefWindow());
  EXPECT_EQ(stored(id).GetField(Fields::kTitle).text, L"Deltas");
}

TEST_F(ReferenceWindowTest, RevertingAndEmptyReferencesAndTheRatingRowStoreNothing) {
  const std::string id = add(L"Deltas");
  open(0);
  typeInto(Fields::kTitle, u" changed");
  agent.expect(Ask::alert().title("Discard all changes to this reference?"));
  window().performAction(pf::Selector("doOZRevert:"), pf::Value());
  EXPECT_EQ(rowText(Fields::kTitle), L"Deltas");
  EXPECT_FALSE(controller->recordChanged());
  EXPECT_FALSE(window().isDocumentEdited());

  // A reference emptied of all its text is not stored.
  table().setRowText(table().RowIDforFieldID(Fields::kTitle), pf::String());
  agent.expect(Ask::alert().title("A reference with no text in any field cannot be saved."));
  window().performAction(pf::Selector("save:"), pf::Value());
  EXPECT_EQ(stored(id).GetField(Fields::kTitle).text, L"Deltas");

  // The rating row alone never makes the reference changed.
  Common::Preferences::bShowRatingInReferenceViews = true;
  open(0);
  table().setRowChanged(table().RowIDforFieldID(Fields::kRating));
  EXPECT_FALSE(controller->recordChanged());
}

TEST_F(ReferenceWindowTest, CommandsFollowTheLibrarysWritabilityAndTheReadStatusGoesStraightIn) {
  const std::string id = add(L"Deltas");
  open(0);
  EXPECT_TRUE(enabled("OnChangeReadStatus:"));
  EXPECT_FALSE(controller->IsRead());
  window().performAction(pf::Selector("OnChangeReadStatus:"), pf::Value());
  EXPECT_TRUE(controller->IsRead());
  EXPECT_EQ(stored(id).GetField(Fields::kRead).text, L"1");
  EXPECT_FALSE(enabled("save:"));

  library->readOnly = true;
  typeInto(Fields::kTitle, u"!");
  for (const char* action :
       {"save:", "OnRecordUpdate:", "showGuessPanel:", "OnReferencesAttachFigure:",
        "OnReferencesConvertFigures:", "OnFindFullText:", "OnChangeReadStatus:"})
    EXPECT_FALSE(enabled(action)) << action;
  for (const char* action :
       {"print:", "runPageLayout:", "performClose:", "OnToolsDefineTermlists:"})
    EXPECT_TRUE(enabled(action)) << action;
  EXPECT_FALSE(enabled("paste:"));
  // Closing an edited window of a read-only library says so once and stores nothing.
  agent.expect(Ask::alert().title("Refloom"));
  EXPECT_TRUE(window().close_RefWindow());
  EXPECT_EQ(stored(id).GetField(Fields::kTitle).text, L"Deltas");
}

TEST_F(ReferenceWindowTest, PrintingShowsTheTypeAndEveryRowWithItsUnsavedText) {
  add(L"Deltas");
  open(0);
  typeInto(Fields::kTitle, u" and estuaries");
  const auto out = home.path() / "printed.pdf";
  agent.expect(Ask::print()).choose(out);
  window().performAction(pf::Selector("print:"), pf::Value());
  const std::string text =
      pf::test::runCommand("pdftotext " + pf::test::shellQuoted(out.string()) + " -").output;
  EXPECT_NE(text.find("Reference Type"), std::string::npos) << text;
  EXPECT_NE(text.find("Journal Article"), std::string::npos);
  EXPECT_NE(text.find("Deltas and estuaries"), std::string::npos);
  EXPECT_NE(text.find("Page: 1"), std::string::npos);
  EXPECT_NE(text.find("(" + window().title().utf8().value_or("") + ")"), std::string::npos);
}

TEST_F(ReferenceWindowTest, HidingEmptyFieldsRebuildsTheRowsKeepingTheEdits) {
  add(L"Deltas");
  open(0);
  typeInto(Fields::kNotes, u"seen");
  table().selectRow(static_cast<std::int32_t>(table().RowIDforFieldID(Fields::kPages)));
  pf::PopUpButton* fields = controller->showHideFields();
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(fields->itemAtIndex(1)->state(), 1);
  fields->selectItemAtIndex(1);
  controller->OnShowHideFieldsChanged(fields);
  EXPECT_FALSE(Common::Preferences::bShowEmptyFields);
  EXPECT_EQ(fields->itemAtIndex(1)->state(), 0);
  EXPECT_EQ(table().RowIDforFieldID(Fields::kPages), -1);
  EXPECT_EQ(rowText(Fields::kNotes), L"seen");
  EXPECT_EQ(rowText(Fields::kTitle), L"Deltas");
  EXPECT_TRUE(controller->recordChanged());
  // The selected field is gone: the first row is selected.
  EXPECT_EQ(table().selectedRow(), 0);
}

TEST_F(ReferenceWindowTest, OpenLinkOpensTheSelectedTextElseTheFirstLinkOfTheUrlField) {
  pf::test::RecordingWorkspace workspace;
  OZRecord r;
  r.SetReferenceType(17);
  r.SetField(Fields::kUrl, CStyledString(L"https://example.org/a\rhttps://example.org/b"));
  r.SetField(Fields::kNotes, CStyledString(L"see https://example.org/notes too"));
  (void)StoreXML(db.get(), nullptr, r, false);
  open(0);
  EXPECT_TRUE(enabled("OnOpenLink:"));
  window().performAction(pf::Selector("OnOpenLink:"), pf::Value());
  ASSERT_EQ(workspace.openedURLs.size(), 1u);
  EXPECT_EQ(workspace.openedURLs[0], "https://example.org/a");
  table().selectRowUsingFieldID_range(Fields::kNotes, pf::Range{4, 25});
  window().performAction(pf::Selector("OnOpenLink:"), pf::Value());
  ASSERT_EQ(workspace.openedURLs.size(), 2u);
  EXPECT_EQ(workspace.openedURLs[1], "https://example.org/notes");
  EXPECT_EQ(window().lastURL(), pf::String(u"https://example.org/notes"));
}

TEST_F(ReferenceWindowTest, ASyncChangeIsShownWhereTheUserDidNotEditAndTheEditsStay) {
  OZRecord r;
  r.SetReferenceType(17);
  r.SetField(Fields::kTitle, CStyledString(L"Deltas"));
  r.SetField(Fields::kYear, CStyledString(L"2020"));
  const std::string id = StoreXML(db.get(), nullptr, r, false);
  open(0);
  // Nothing new in the library: nothing changes.
  EXPECT_TRUE(controller->refreshWithUserEdits());
  EXPECT_FALSE(controller->recordChanged());
  typeInto(Fields::kTitle, u" and estuaries");
  // Another device changed the year and the title.
  OZRecord synced = stored(id);
  synced.SetField(Fields::kYear, CStyledString(L"2021"));
  synced.SetField(Fields::kTitle, CStyledString(L"Deltas (synced)"));
  (void)StoreXML(db.get(), id.c_str(), synced, false);
  EXPECT_TRUE(controller->refreshWithUserEdits());
  EXPECT_EQ(rowText(Fields::kYear), L"2021");
  EXPECT_EQ(rowText(Fields::kTitle), L"Deltas and estuaries");
  EXPECT_TRUE(table().isRowChanged(table().RowIDforFieldID(Fields::kTitle)));
  EXPECT_FALSE(table().isRowChanged(table().RowIDforFieldID(Fields::kYear)));
  EXPECT_EQ(controller->recordRevertFrame().GetField(Fields::kYear).text, L"2021");
}

// The files under the library's data folder, by name.
std::vector<std::string> storedFiles(const std::filesystem::path& library) {
  std::vector<std::string> out;
  std::filesystem::path data = library;
  data.replace_extension(".Data");
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(data, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".pdf")
      out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(ReferenceWindowTest, AttachRemoveSaveAndRevertDeleteExactlyTheRightFilesOfTheDataFolder) {
  const auto libraryPath = home.path() / "Papers.ozk";
  const auto a = home.write("in/alpha.pdf", "%PDF-1.4 alpha");
  const auto b = home.write("in/beta.pdf", "%PDF-1.4 beta");
  const std::string id = add(L"Deltas");
  open(0);
  ASSERT_TRUE(pf::UserDefaults::standard().setString("ShowSaveDialog", "F").ok());

  // Attached: copied into the data folder, shown in its row, marked changed.
  ASSERT_TRUE(controller->doAttachFile(a.wstring()));
  EXPECT_EQ(storedFiles(libraryPath), std::vector<std::string>{"alpha.pdf"});
  EXPECT_GE(table().pdfFieldIsAt(), 0);
  EXPECT_TRUE(table().isRowChanged(table().pdfFieldIsAt()));
  EXPECT_TRUE(controller->recordChanged());
  // Reverted: the copy goes, the record keeps no link.
  agent.expect(Ask::alert().title("Discard all changes to this reference?"));
  window().performAction(pf::Selector("doOZRevert:"), pf::Value());
  EXPECT_TRUE(storedFiles(libraryPath).empty());
  EXPECT_TRUE(rowText(Fields::kFileAttachments).empty());

  // Attached and saved: the file stays, the library's record holds the link.
  ASSERT_TRUE(controller->doAttachFile(a.wstring()));
  window().performAction(pf::Selector("save:"), pf::Value());
  EXPECT_EQ(storedFiles(libraryPath), std::vector<std::string>{"alpha.pdf"});
  EXPECT_NE(stored(id).GetField(Fields::kFileAttachments).text.find(L"alpha.pdf"),
            std::wstring::npos);

  // A file attached and removed again before the save goes at the save; the saved one stays.
  ASSERT_TRUE(controller->doAttachFile(b.wstring()));
  EXPECT_EQ(storedFiles(libraryPath), (std::vector<std::string>{"alpha.pdf", "beta.pdf"}));
  ASSERT_TRUE(controller->removePDF(1));
  window().performAction(pf::Selector("save:"), pf::Value());
  EXPECT_EQ(storedFiles(libraryPath), std::vector<std::string>{"alpha.pdf"});

  // The saved link removed and saved: its file goes.
  ASSERT_TRUE(controller->removePDF(0));
  window().performAction(pf::Selector("save:"), pf::Value());
  EXPECT_TRUE(storedFiles(libraryPath).empty());
  EXPECT_TRUE(stored(id).GetField(Fields::kFileAttachments).text.empty());

  // A file dropped on the window of a read-only library is refused; closing without
  // saving drops a file attached since the last save.
  auto board = pf::Pasteboard::withUniqueName();
  (void)board->declareTypes({pf::Pasteboard::kFileNamesType}, nullptr);
  ASSERT_TRUE(board->setPropertyList(pf::Value::array({pf::Value(b.string())}),
                                     pf::Pasteboard::kFileNamesType));
  library->readOnly = true;
  EXPECT_FALSE(window().doDropPdf(*board));
  library->readOnly = false;
  EXPECT_TRUE(window().doDropPdf(*board));
  EXPECT_EQ(storedFiles(libraryPath), std::vector<std::string>{"beta.pdf"});
  agent.expect(Ask::alert()).click("Don't Save");
  ASSERT_TRUE(pf::UserDefaults::standard().setObject("ShowSaveDialog", pf::Value()).ok());
  EXPECT_TRUE(window().close_RefWindow());
  controller = nullptr;
  EXPECT_TRUE(storedFiles(libraryPath).empty());
}

// Files dragged onto the window as the display delivers them: over a field row or over the
// window where no row is, with the attachments row shown or hidden. Only files from another
// program are taken, and only by a writable library.
TEST_F(ReferenceWindowTest, FilesDroppedFromAnotherProgramAreAttachedAndOtherDropsRefused) {
  const auto file = home.write("in/gamma.pdf", "%PDF-1.4 gamma");
  add(L"Lagoons");
  auto fromProgram = pf::make<pf::Object>();
  struct DropCase {
    const char* name;
    bool overTitleRow;   // else over the window where no view takes drops
    bool showEmptyRows;  // with the empty attachments row, else without it
    bool withFiles;      // the file's name on the pasteboard, else only text
    bool insideProgram;  // dragged from a view of the program (the list, an attachment)
    bool readOnly;
    bool taken;
  };
  const DropCase cases[] = {
      {"a file on the title row", true, true, true, false, false, true},
      {"a file where no row is", false, true, true, false, false, true},
      {"a file on the title row, attachments hidden", true, false, true, false, false, true},
      {"a file where no row is, attachments hidden", false, false, true, false, false, true},
      {"text without files", true, true, false, false, false, false},
      {"files from inside the program", true, true, true, true, false, false},
      {"files from inside the program where no row is", false, true, true, true, false, false},
      {"a read-only library", true, true, true, false, true, false},
      {"a read-only library where no row is", false, true, true, false, true, false},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.name);
    Common::Preferences::bShowEmptyFields = c.showEmptyRows;
    library->readOnly = c.readOnly;
    open(0);
    ASSERT_EQ(table().pdfFieldIsAt() >= 0, c.showEmptyRows);
    OZReferenceWindow& w = window();
    pf::Point at;
    if (c.overTitleRow) {
      OZRefAutoCompleteText* title =
          table().cellAt(table().RowIDforFieldID(Fields::kTitle))->editor();
      ASSERT_TRUE(title);
      const pf::Rect b = title->bounds();
      at = title->convertPointTo(pf::Point{b.minX() + 4, b.minY() + b.height() / 2}, nullptr);
      ASSERT_EQ(pf::DropDispatch::destinationViewAt(w, at), &table());
    } else {
      const pf::Rect content = w.contentView()->bounds();
      at = pf::Point{content.maxX() - 2, content.maxY() - 2};
      ASSERT_EQ(pf::DropDispatch::destinationViewAt(w, at), nullptr);
    }
    auto board = pf::Pasteboard::withUniqueName();
    if (c.withFiles) {
      (void)board->declareTypes({pf::Pasteboard::kFileNamesType}, nullptr);
      ASSERT_TRUE(board->setPropertyList(pf::Value::array({pf::Value(file.string())}),
                                         pf::Pasteboard::kFileNamesType));
    } else {
      (void)board->declareTypes({pf::Pasteboard::kStringType}, nullptr);
      ASSERT_TRUE(board->setString(file.string(), pf::Pasteboard::kStringType));
    }
    pf::DraggingInfo info;
    info.pasteboard = board;
    if (c.insideProgram) info.source = pf::Weak<pf::Object>(fromProgram.get());
    info.location = at;
    pf::DropDispatch drag;
    EXPECT_EQ(drag.draggingUpdated(w, info),
              c.taken ? pf::DragOperation::Copy : pf::DragOperation::None);
    EXPECT_EQ(drag.performDragOperation(w, info), c.taken);
    if (c.taken) {
      // The file is in the attachments row, which is shown now and marked changed.
      ASSERT_GE(table().pdfFieldIsAt(), 0);
      EXPECT_NE(rowText(Fields::kFileAttachments).find(L"gamma.pdf"), std::wstring::npos);
      EXPECT_TRUE(table().isRowChanged(table().pdfFieldIsAt()));
      EXPECT_TRUE(controller->recordChanged());
    } else {
      EXPECT_EQ(table().pdfFieldIsAt() >= 0, c.showEmptyRows);
      if (c.showEmptyRows) {
        EXPECT_TRUE(rowText(Fields::kFileAttachments).empty());
      }
      EXPECT_FALSE(controller->recordChanged());
    }
    // Closed without keeping what the drop attached.
    controller->revertReference();
    library->readOnly = false;
    EXPECT_TRUE(window().close_RefWindow());
    controller = nullptr;
  }
}

TEST_F(ReferenceWindowTest, AttachFileFromTheMenuAndOpenTheAttachment) {
  pf::test::RecordingWorkspace workspace;
  const auto file = home.write("in/gamma.pdf", "%PDF-1.4 gamma");
  add(L"Deltas");
  open(0);
  pf::MenuItem openItem(pf::String(u"Open File"), pf::Selector("OnOpenLinkPDF:"));
  pf::MenuItem attachItem(pf::String(u"Attach File..."), pf::Selector("OnLinkToPDF:"));
  EXPECT_FALSE(table().validateMenuItem(openItem));
  EXPECT_TRUE(table().validateMenuItem(attachItem));
  agent.expect(Ask::openPanel()).choose(file);
  table().performAction(pf::Selector("OnLinkToPDF:"), pf::Value());
  EXPECT_EQ(storedFiles(home.path() / "Papers.ozk"), std::vector<std::string>{"gamma.pdf"});
  EXPECT_TRUE(table().validateMenuItem(openItem));
  table().performAction(pf::Selector("OnOpenLinkPDF:"), pf::Value());
  ASSERT_EQ(workspace.openedFiles.size() + workspace.openedURLs.size(), 1u);
  const std::string opened = workspace.openedFiles.empty() ? workspace.openedURLs.front()
                                                           : workspace.openedFiles.front().string();
  EXPECT_NE(opened.find("gamma.pdf"), std::string::npos) << opened;
  // A cancelled panel attaches nothing; a read-only library offers no Attach File.
  agent.expect(Ask::openPanel()).cancel();
  table().performAction(pf::Selector("OnLinkToPDF:"), pf::Value());
  EXPECT_EQ(storedFiles(home.path() / "Papers.ozk").size(), 1u);
  table().setReadOnly(true);
  EXPECT_FALSE(table().validateMenuItem(attachItem));
}

TEST_F(ReferenceWindowTest, TheAttachPanelCopiesOrLinksAsItsBoxSaysAndSaveAsIsNamedAfterTheFile) {
  const auto libraryPath = home.path() / "Papers.ozk";
  const auto file = home.write("in/gamma.pdf", "%PDF-1.4 gamma");
  add(L"Deltas");
  open(0);
  // Told not to copy, the panel's box starts off and the file is linked where it lies.
  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  ASSERT_TRUE(defaults.setString("pdfCreateRelativeLinks", "0").ok());
  agent.expect(Ask::openPanel()).choose(file);
  table().performAction(pf::Selector("OnLinkToPDF:"), pf::Value());
  ASSERT_FALSE(agent.asked().empty());
  EXPECT_TRUE(agent.asked().back().hasAccessory);
  EXPECT_TRUE(storedFiles(libraryPath).empty());
  const std::wstring links = rowText(Fields::kFileAttachments);
  EXPECT_NE(links.find(L"gamma.pdf"), std::wstring::npos) << links.size();
  EXPECT_EQ(links.find(L"ozdata:"), std::wstring::npos);
  ASSERT_TRUE(defaults.setObject("pdfCreateRelativeLinks", pf::Value()).ok());

  // Save As proposes the attachment's own name and type.
  std::filesystem::create_directories(home.path() / "out");
  const auto out = home.path() / "out" / "copy.pdf";
  table().setSelectionRange_forRow(pf::Range{0, 0}, table().pdfFieldIsAt());
  agent.expect(Ask::savePanel()).choose(out);
  table().performAction(pf::Selector("OnSaveAttachmentAs:"), pf::Value());
  EXPECT_EQ(agent.asked().back().nameFieldValue, "gamma.pdf");
  EXPECT_EQ(agent.asked().back().allowedTypes, std::vector<std::string>{"pdf"});
  EXPECT_EQ(pf::test::readFile(out), "%PDF-1.4 gamma");
}

// A library that records the PDF windows it is asked for.
class PdfWindowLibrary : public pf::Object, public Refloom::PDFViewerHost {
 public:
  Refloom::PDFDocumentRegistry& pdfDocumentRegistry() override { return m_registry; }
  void registerPDFViewer_onOpen(pf::Window*, bool) override {}
  Refloom::PDFViewerWindow* showPDFViewer_refID(const std::string& path,
                                                const std::string& refID) override {
    shown.push_back(path + " " + refID);
    return nullptr;
  }
  std::vector<std::string> shown;

 private:
  Refloom::PDFDocumentRegistry m_registry;
};

TEST_F(ReferenceWindowTest, APdfOpensInTheProgramsWindowAndOtherFilesOnTheDesktopAfterAsking) {
  pf::test::RecordingWorkspace workspace;
  const auto pdf = home.write("in/Delta.PDF", "%PDF-1.4 delta");
  const auto notes = home.write("in/notes.txt", "notes");
  const auto tool = home.write("in/run.sh", "#!/bin/sh\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  CBasePtr<Refloom::IPdfCollection> files;
  ASSERT_EQ(GetDatabaseExtension()->GetPdfCollection(db.get(), files.Out()), 0);
  const std::wstring value = L"file://" + pdf.wstring() + L"\r" + L"file://" + notes.wstring() +
                             L"\r" + L"file://" + tool.wstring();
  auto host = pf::make<PdfWindowLibrary>();
  CPdfFieldHelper helper(files.get(), value, host.get(), "7");
  // A PDF, whatever the case of its extension, goes to the library's PDF window.
  helper.LaunchLink(value, 0);
  EXPECT_EQ(host->shown, std::vector<std::string>{pdf.string() + " 7"});
  EXPECT_TRUE(workspace.openedFiles.empty());

  // A file outside the data folder opens when the user agrees; a program asks as well, and
  // declining opens nothing.
  agent.expect(Ask::alert().title("Refloom")).click("Open");
  helper.LaunchLink(value, 1);
  ASSERT_EQ(workspace.openedFiles.size(), 1u);
  EXPECT_EQ(workspace.openedFiles.front(), notes);
  agent.expect(Ask::alert().title("Refloom")).click("Cancel");
  helper.LaunchLinkExtern(value, 2);
  EXPECT_EQ(workspace.openedFiles.size(), 1u);

  // Without a stored reference no PDF window can keep its notes: the desktop opens it.
  CPdfFieldHelper unsaved(files.get(), value, host.get(), "");
  agent.expect(Ask::alert().title("Refloom")).click("Open");
  unsaved.LaunchLink(value, 0);
  EXPECT_EQ(host->shown.size(), 1u);
  EXPECT_EQ(workspace.openedFiles.size(), 2u);

  // The pasteboard's files are counted from its file names alone.
  auto board = pf::Pasteboard::withUniqueName();
  EXPECT_EQ(CPdfFieldHelper::CountFiles(nullptr), 0);
  (void)board->declareTypes({pf::Pasteboard::kStringType}, nullptr);
  (void)board->setString(pdf.string(), pf::Pasteboard::kStringType);
  EXPECT_FALSE(CPdfFieldHelper::ContainsFiles(board.get()));
  (void)board->declareTypes({pf::Pasteboard::kFileNamesType}, nullptr);
  ASSERT_TRUE(board->setPropertyList(
      pf::Value(pf::Value::Array{pf::Value(pdf.string()), pf::Value(notes.string())}),
      pf::Pasteboard::kFileNamesType));
  EXPECT_EQ(CPdfFieldHelper::CountFiles(board.get()), 2);
  EXPECT_TRUE(CPdfFieldHelper::ContainsFiles(board.get()));
}

TEST_F(ReferenceWindowTest, AFoundFileJoinsTheHiddenAttachmentsUnsavedWithTheAddressItCameFrom) {
  const auto libraryPath = home.path() / "Papers.ozk";
  const std::string id = add(L"Deltas");
  Common::Preferences::bShowEmptyFields = false;
  open(0);
  ASSERT_LT(table().pdfFieldIsAt(), 0);
  const std::string bytes = "%PDF-1.4 found";
  HVServices::IRecordAttachments::RenameOptions options{};
  options.kind = 1;
  ASSERT_TRUE(controller->doAttachFile_url_linkData_linkDataLength_renameOptions(
      L"found.pdf", L"https://example.org/found", bytes.data(), long(bytes.size()), &options));
  ASSERT_GE(table().pdfFieldIsAt(), 0);
  EXPECT_TRUE(table().isRowChanged(table().pdfFieldIsAt()));
  EXPECT_NE(rowText(Fields::kFileAttachments).find(L"ozdata:"), std::wstring::npos);
  EXPECT_EQ(rowText(Fields::kUrl), L"https://example.org/found");
  EXPECT_EQ(storedFiles(libraryPath).size(), 1u);
  EXPECT_TRUE(controller->recordChanged());
  EXPECT_TRUE(stored(id).GetField(Fields::kFileAttachments).text.empty());
  EXPECT_FALSE(window().undoManager()->canUndo());

  // A file of this computer without bytes is stored the same way; the address is not
  // added twice.
  const auto local = home.write("in/second.pdf", "%PDF-1.4 second");
  ASSERT_TRUE(controller->doAttachFile_url_linkData_linkDataLength_renameOptions(
      local.wstring(), L"https://example.org/found", nullptr, 0, nullptr));
  EXPECT_EQ(storedFiles(libraryPath).size(), 2u);
  EXPECT_EQ(rowText(Fields::kUrl), L"https://example.org/found");

  // The save keeps both; a read-only library takes nothing.
  ASSERT_TRUE(controller->saveIfChanged(true));
  EXPECT_EQ(storedFiles(libraryPath).size(), 2u);
  library->readOnly = true;
  EXPECT_FALSE(controller->doAttachFile_url_linkData_linkDataLength_renameOptions(
      L"third.pdf", L"", bytes.data(), long(bytes.size()), nullptr));
}

TEST_F(ReferenceWindowTest, TheWindowsOwnWindowMenuItemIsEnabledAndThePdfPanesCloseClosesIt) {
  add(L"Deltas");
  open(0);
  auto bar = pf::make<pf::Menu>();
  auto windows = pf::make<pf::Menu>();
  pf::Ref<pf::MenuItem> holder = bar->addItemWithTitle(Common::localized("Window"));
  holder->setSubmenu(windows);
  pf::Ref<pf::MenuItem> own =
      windows->addItemWithTitle(window().title(), pf::Selector("OnNoSuchCommand:"));
  pf::MenuItem other(window().title(), pf::Selector("OnNoSuchCommand:"));
  pf::Application::shared().setMainMenu(bar);
  EXPECT_TRUE(window().isMyWindowItem(*own));
  EXPECT_TRUE(window().validateMenuItem(*own));
  EXPECT_FALSE(window().isMyWindowItem(other));
  pf::Application::shared().setMainMenu(nullptr);

  // Close Reference of the PDF pane closes as the close button does: edits ask first.
  typeInto(Fields::kTitle, u" more");
  agent.expect(Ask::alert()).click("Cancel");
  controller->performAction(pf::Selector("OnPDFCloseRef:"), pf::Value());
  EXPECT_FALSE(window().isClosed());
  agent.expect(Ask::alert()).click("Don't Save");
  controller->performAction(pf::Selector("OnPDFCloseRef:"), pf::Value());
  EXPECT_TRUE(window().isClosed());
}

TEST_F(ReferenceWindowTest, TermsGoIntoTheSelectedFieldAndNowhereWithoutOne) {
  open();
  table().selectRowUsingFieldID_range(Fields::kKeywords, pf::Range{0, 0});
  ASSERT_TRUE(controller->isEditableTermListField());
  EXPECT_EQ(controller->termListFieldID(), Fields::kKeywords);
  controller->insertTerms_selectedRange(pf::String(u"groundwater"), pf::Range{0, 11});
  EXPECT_EQ(rowText(Fields::kKeywords), L"groundwater");
  EXPECT_EQ(controller->termListFieldSelectedRange(), (pf::Range{0, 11}));
  EXPECT_EQ(controller->termListFieldLength(), 11u);
  EXPECT_TRUE(controller->recordChanged());
  // Without rows there is no field to insert into.
  table().deleteAllRows();
  EXPECT_FALSE(controller->isEditableTermListField());
  controller->insertTerms_selectedRange(pf::String(u"Nowhere"), pf::Range{0, 0});
  EXPECT_EQ(controller->termListFieldLength(), 0u);
}

TEST_F(ReferenceWindowTest, ConvertingCopiesLinkedFilesInAndSaveAsCopiesTheAttachmentAtTheCaret) {
  const auto libraryPath = home.path() / "Papers.ozk";
  const auto linked = home.write("in/linked.pdf", "%PDF-1.4 linked");
  const std::wstring web = L"https://example.org/paper.pdf";
  const std::wstring missing = L"file://" + (home.path() / "in/missing.pdf").wstring();
  OZRecord r;
  r.SetReferenceType(17);
  r.SetField(Fields::kTitle, CStyledString(L"Deltas"));
  r.SetField(
      Fields::kFileAttachments,
      CStyledString((web + L"\r" + L"file://" + linked.wstring() + L"\r" + missing).c_str()));
  const std::string id = StoreXML(db.get(), nullptr, r, false);
  open(0);
  pf::MenuItem convertItem(pf::String(u"Convert"), pf::Selector("OnConvertPDFLinks:"));
  EXPECT_TRUE(table().validateMenuItem(convertItem));

  // The linked file is copied in and its link takes the same line; the web link stays, the
  // missing file counts as not converted and keeps its link.
  std::int64_t converted = 0, unconverted = 0;
  ASSERT_TRUE(table().doConvertPDFLinks(converted, unconverted));
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(unconverted, 1);
  EXPECT_EQ(storedFiles(libraryPath), std::vector<std::string>{"linked.pdf"});
  EXPECT_TRUE(std::filesystem::exists(linked));
  const std::wstring text = rowText(Fields::kFileAttachments);
  const std::wstring second =
      text.substr(web.size() + 1, text.find(L'\r', web.size() + 1) - web.size() - 1);
  EXPECT_EQ(text.substr(0, web.size() + 1), web + L"\r");
  EXPECT_EQ(second.rfind(L"ozdata:", 0), 0u) << second;
  EXPECT_EQ(text.substr(text.size() - missing.size()), missing);
  EXPECT_TRUE(table().isRowChanged(table().pdfFieldIsAt()));
  EXPECT_FALSE(table().validateMenuItem(convertItem));

  // Save As with the converted link's file selected writes a copy of it, and replaces a
  // file there whole; without a selection it is not offered.
  pf::MenuItem saveItem(pf::String(u"Save As..."), pf::Selector("OnSaveAttachmentAs:"));
  const auto out = home.write("out/copy.pdf", "older");
  attachmentGrid().deselectAll();
  EXPECT_FALSE(table().validateMenuItem(saveItem));
  attachmentGrid().selectItem(1);
  EXPECT_TRUE(table().validateMenuItem(saveItem));
  agent.expect(Ask::savePanel()).choose(out);
  agent.expect(Ask::alert()).click("Replace");
  table().performAction(pf::Selector("OnSaveAttachmentAs:"), pf::Value());
  EXPECT_EQ(pf::test::readFile(out), "%PDF-1.4 linked");
  // A web link has no file to save; a copy that cannot be written says why.
  attachmentGrid().selectItem(0);
  EXPECT_FALSE(table().validateMenuItem(saveItem));
  agent.expect(Ask::alert().title("Save Attachment"));
  EXPECT_FALSE(table().saveAttachmentAs(1, (home.path() / "no/such/folder/x.pdf").string()));

  // Reverting drops the copy the conversion made.
  agent.expect(Ask::alert().title("Discard all changes to this reference?"));
  window().performAction(pf::Selector("doOZRevert:"), pf::Value());
  EXPECT_TRUE(storedFiles(libraryPath).empty());
  EXPECT_EQ(stored(id).GetField(Fields::kFileAttachments).text.find(L"ozdata:"),
            std::wstring::npos);
}

TEST_F(ReferenceWindowTest, TheWindowsFrameIsKeptInTheLibraryAndABadOneIsIgnored) {
  EXPECT_EQ(ReferenceWindowController::frameFromString("10 20 700 500"),
            std::optional(pf::Rect(10, 20, 700, 500)));
  for (const char* bad : {"", "10 20 700", "10 20 0 500", "10 20 700 500 x", "nan 1 2 3",
                          "1 2 1e300 4", "-5 -5 -700 500"})
    EXPECT_FALSE(ReferenceWindowController::frameFromString(bad)) << bad;
  open();
  window().setFrame(pf::Rect(30, 40, 610, 480));
  ASSERT_TRUE(window().close_RefWindow());
  // The next window of the library opens where this one closed.
  controller = pf::make<ReferenceWindowController>();
  controller->setWindowFrame(db);
  EXPECT_EQ(window().frame(), pf::Rect(30, 40, 610, 480));
  // A frame the library file holds that no window can take leaves the window as it is.
  ASSERT_EQ(GetDatabaseExtension()->SetDatabaseProperty(db.get(), 11, "0 0 -1 7"), 0);
  controller = pf::make<ReferenceWindowController>();
  const pf::Rect nib = window().frame();
  controller->setWindowFrame(db);
  EXPECT_EQ(window().frame(), nib);
}

// The files under one folder of the library's data folder ("Figures", "PDF"), by name.
std::vector<std::string> dataFiles(const std::filesystem::path& library, const char* kind) {
  std::vector<std::string> out;
  std::filesystem::path data = library;
  data.replace_extension(".Data");
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(data / kind, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(ReferenceWindowTest, AFigureAttachedOpenedRevertedAndConvertedKeepsExactlyTheRightFiles) {
  const auto libraryPath = home.path() / "Papers.ozk";
  const auto png = home.write("in/shore.png", "");
  std::filesystem::copy_file(
      std::filesystem::path(REFLOOM_SOURCE_DIR) / "platform/ui/tests/data/grey-80x40.png", png,
      std::filesystem::copy_options::overwrite_existing);
  const auto notImage = home.write("in/notes.png", "not an image");
  const std::string id = add(L"Deltas");
  open(0);
  ASSERT_GE(table().imageFieldIsAt(), 0);
  pf::test::RecordingWorkspace workspace;

  // A file that is no image is refused, and the user is told.
  agent.expect(Ask::alert().title("Attach Figure"));
  EXPECT_FALSE(table().insertFigure(notImage.wstring()));
  EXPECT_TRUE(dataFiles(libraryPath, "Figures").empty());

  // Attached through the insert-object dialog: captured into the data folder, shown and
  // marked changed.
  agent.expect(Ask::modalWindow(OZInsertObjectController::kNibName))
      .during([&] { agent.expect(Ask::openPanel()).choose(png); })
      .click("Choose…");
  window().performAction(pf::Selector("OnReferencesAttachFigure:"), pf::Value());
  EXPECT_EQ(dataFiles(libraryPath, "Figures"), std::vector<std::string>{"shore.png"});
  EXPECT_FALSE(rowText(Fields::kFigure).empty());
  EXPECT_TRUE(table().isRowChanged(table().imageFieldIsAt()));
  EXPECT_TRUE(enabled("OnReferencesOpenFigure:"));
  window().performAction(pf::Selector("OnReferencesOpenFigure:"), pf::Value());
  ASSERT_EQ(workspace.openedFiles.size() + workspace.openedURLs.size(), 1u);
  // A second figure asks first; No keeps the one there.
  agent.expect(Ask::alert().title("Replace Figure")).click("No");
  EXPECT_FALSE(table().insertFigure(png.wstring()));
  EXPECT_EQ(dataFiles(libraryPath, "Figures").size(), 1u);

  // Reverted: the captured image goes.
  agent.expect(Ask::alert().title("Discard all changes to this reference?"));
  window().performAction(pf::Selector("doOZRevert:"), pf::Value());
  EXPECT_TRUE(dataFiles(libraryPath, "Figures").empty());
  EXPECT_TRUE(rowText(Fields::kFigure).empty());

  // Attached, replaced (Yes) and saved: only the kept image stays.
  ASSERT_TRUE(table().insertFigure(png.wstring()));
  agent.expect(Ask::alert().title("Replace Figure")).click("Yes");
  ASSERT_TRUE(table().insertFigure(png.wstring()));
  window().performAction(pf::Selector("save:"), pf::Value());
  EXPECT_EQ(dataFiles(libraryPath, "Figures"), std::vector<std::string>{"shore.png"});
  EXPECT_EQ(stored(id).GetField(Fields::kFigure).text, rowText(Fields::kFigure));

  // Converted into a file attachment and saved: the figure's image goes, a copy of it is
  // attached, and the figure is empty.
  EXPECT_TRUE(enabled("OnReferencesConvertFigures:"));
  agent.expect(Ask::alert().title("Convert Figures to File Attachments"));
  window().performAction(pf::Selector("OnReferencesConvertFigures:"), pf::Value());
  EXPECT_TRUE(rowText(Fields::kFigure).empty());
  EXPECT_TRUE(controller->recordChanged());
  window().performAction(pf::Selector("save:"), pf::Value());
  EXPECT_TRUE(dataFiles(libraryPath, "Figures").empty());
  EXPECT_EQ(dataFiles(libraryPath, "PDF"), std::vector<std::string>{"shore.png"});
  EXPECT_TRUE(stored(id).GetField(Fields::kFigure).text.empty());
  EXPECT_FALSE(enabled("OnReferencesConvertFigures:"));
}

// The Edit menu of the program, loaded as start-up loads it; its Undo and Redo items.
struct EditMenu {
  EditMenu() {
    pf::NibRegistry::shared().add("MainMenu", &Refloom::CoreWindow::buildMainMenu);
    EXPECT_TRUE(pf::NibRegistry::shared().load("MainMenu", pf::Application::shared()));
    pf::MenuItem* edit = pf::Application::shared().mainMenu()->itemWithTitle(pf::String(u"Edit"));
    menu = edit ? edit->submenu() : nullptr;
  }
  ~EditMenu() { pf::Application::shared().setMainMenu(nullptr); }
  pf::MenuItem& item(const char* action) {
    for (const pf::Ref<pf::MenuItem>& i : menu->items())
      if (i->action() == pf::Selector(action)) return *i;
    throw std::runtime_error(std::string("no item for ") + action);
  }
  // The item's title after validation, with "(off)" when it is disabled.
  std::string shown(const char* action) {
    menu->update();
    pf::MenuItem& i = item(action);
    return i.title().displayUtf8() + (i.isEnabled() ? "" : " (off)");
  }
  pf::Menu* menu = nullptr;
};

TEST_F(ReferenceWindowTest, TypingPastingAndCuttingUndoAndRedoAsStepsTheEditMenuNames) {
  EditMenu edit;
  ASSERT_TRUE(edit.menu);
  add(L"Deltas");
  open(0);
  EXPECT_EQ(edit.shown("undo:"), "Undo (off)");
  EXPECT_EQ(edit.shown("redo:"), "Redo (off)");

  typeInto(Fields::kTitle, u" of Asia");
  EXPECT_EQ(edit.shown("undo:"), "Undo Typing");
  EXPECT_EQ(edit.shown("redo:"), "Redo (off)");
  EXPECT_TRUE(enabled("undo:"));
  EXPECT_FALSE(enabled("redo:"));
  edit.item("undo:").performClick();
  EXPECT_EQ(rowText(Fields::kTitle), L"Deltas") << "the whole typing is one step";
  EXPECT_EQ(edit.shown("undo:"), "Undo (off)");
  EXPECT_EQ(edit.shown("redo:"), "Redo Typing");
  edit.item("redo:").performClick();
  EXPECT_EQ(rowText(Fields::kTitle), L"Deltas of Asia");

  // A paste and a cut are steps of their own.
  OZRefAutoCompleteText* editor = table().cellAt(table().RowIDforFieldID(Fields::kTitle))->editor();
  pf::Ref<pf::Pasteboard> board = pf::Pasteboard::general();
  (void)board->declareTypes({pf::Pasteboard::kStringType}, nullptr);
  (void)board->setString("Mekong ", pf::Pasteboard::kStringType);
  editor->setSelectedRange(pf::Range{0, 0});
  editor->paste(nullptr);
  EXPECT_EQ(rowText(Fields::kTitle), L"Mekong Deltas of Asia");
  EXPECT_EQ(edit.shown("undo:"), "Undo Paste");
  editor->setSelectedRange(pf::Range{14, 7});
  editor->cut(nullptr);
  EXPECT_EQ(rowText(Fields::kTitle), L"Mekong Deltas ");
  EXPECT_EQ(board->stringForType(pf::Pasteboard::kStringType),
            std::optional<std::string>("of Asia"));
  EXPECT_EQ(edit.shown("undo:"), "Undo Cut");
  edit.item("undo:").performClick();
  EXPECT_EQ(edit.shown("undo:"), "Undo Paste");
  edit.item("undo:").performClick();
  EXPECT_EQ(rowText(Fields::kTitle), L"Deltas of Asia");
  EXPECT_EQ(edit.shown("redo:"), "Redo Paste");
}

TEST_F(ReferenceWindowTest, ASaveEndsTheTypingStepAndAnUndoneEditIsAnEditToSave) {
  const std::string id = add(L"Deltas");
  open(0);
  pf::UndoManager& undo = *window().undoManager();
  typeInto(Fields::kTitle, u" of Asia");
  window().performAction(pf::Selector("save:"), pf::Value());
  ASSERT_EQ(stored(id).GetField(Fields::kTitle).text, L"Deltas of Asia");
  EXPECT_FALSE(controller->recordChanged());
  EXPECT_TRUE(enabled("undo:")) << "the saved typing can still be undone";

  // Typing on where the saved typing ended is a new step: one undo stops at the save.
  typeInto(Fields::kTitle, u" and Africa");
  EXPECT_EQ(undo.undoCount(), 2u);
  window().performAction(pf::Selector("undo:"), pf::Value());
  EXPECT_EQ(rowText(Fields::kTitle), L"Deltas of Asia");

  // Undoing past the save changes the reference as an edit does: marked, saved on Save.
  window().performAction(pf::Selector("save:"), pf::Value());
  EXPECT_FALSE(window().isDocumentEdited());
  window().performAction(pf::Selector("undo:"), pf::Value());
  EXPECT_EQ(rowText(Fields::kTitle), L"Deltas");
  EXPECT_TRUE(table().isRowChanged(table().RowIDforFieldID(Fields::kTitle)));
  EXPECT_TRUE(window().isDocumentEdited());
  EXPECT_TRUE(enabled("save:"));
  EXPECT_TRUE(enabled("doOZRevert:"));
  window().performAction(pf::Selector("save:"), pf::Value());
  EXPECT_EQ(stored(id).GetField(Fields::kTitle).text, L"Deltas");
}

TEST_F(ReferenceWindowTest, RevertingRebuildingAndLoadingLeaveNothingToUndo) {
  add(L"Deltas");
  add(L"Estuaries");
  open(0);
  pf::UndoManager& undo = *window().undoManager();
  typeInto(Fields::kTitle, u" changed");
  agent.expect(Ask::alert().title("Discard all changes to this reference?"));
  window().performAction(pf::Selector("doOZRevert:"), pf::Value());
  EXPECT_FALSE(undo.canUndo());
  EXPECT_FALSE(undo.canRedo());
  EXPECT_FALSE(enabled("undo:"));

  // Rows rebuilt for another display keep the edits, not their undo: an undo would reach
  // a row that now shows another field.
  typeInto(Fields::kTitle, u" kept");
  Common::Preferences::bShowEmptyFields = false;
  pf::NotificationCenter::defaultCenter().post(ReferenceWindowController::kShowFieldsChange);
  EXPECT_EQ(rowText(Fields::kTitle), L"Deltas kept");
  EXPECT_FALSE(undo.canUndo());

  // Attaching a file is the attachments row's own step, the rows not rebuilt: undo takes
  // back the file alone, and what was typed before stays as it is.
  Common::Preferences::bShowEmptyFields = true;
  open(0);
  typeInto(Fields::kTitle, u" typed");
  typeInto(Fields::kYear, u"1999");
  const std::vector<OZRefItemTable::Row> before = table().rows();
  const auto file = home.write("in/paper.pdf", "%PDF-1.4\n");
  ASSERT_TRUE(controller->doAttachFile(file.wstring()));
  EXPECT_NE(rowText(Fields::kFileAttachments), L"");
  EXPECT_TRUE(enabled("undo:"));
  window().performAction(pf::Selector("undo:"), pf::Value());
  const std::vector<OZRefItemTable::Row> after = table().rows();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    EXPECT_EQ(after[i].contents->string(), before[i].contents->string()) << "row " << i;
  EXPECT_EQ(rowText(Fields::kFileAttachments), L"");
  EXPECT_EQ(rowText(Fields::kTitle), L"Deltas typed");
  EXPECT_EQ(rowText(Fields::kYear), L"1999");

  // Another reference shown: nothing of the one before can be undone in it.
  typeInto(Fields::kTitle, u"!");
  agent.expect(Ask::alert().title("Save changes to this reference?")).click("Don't Save");
  window().performAction(pf::Selector("OnNextReference:"), pf::Value());
  EXPECT_FALSE(undo.canUndo());
}

TEST_F(ReferenceWindowTest, AFigureChangedOrDeletedIsUndoneAndRedoneAndASaveDropsItsUndo) {
  const auto libraryPath = home.path() / "Papers.ozk";
  const auto png = home.write("in/shore.png", "");
  std::filesystem::copy_file(
      std::filesystem::path(REFLOOM_SOURCE_DIR) / "platform/ui/tests/data/grey-80x40.png", png,
      std::filesystem::copy_options::overwrite_existing);
  const std::string id = add(L"Deltas");
  open(0);
  pf::UndoManager& undo = *window().undoManager();
  ASSERT_TRUE(table().insertFigure(png.wstring()));
  const std::wstring key = rowText(Fields::kFigure);
  ASSERT_FALSE(key.empty());
  window().performAction(pf::Selector("undo:"), pf::Value());
  EXPECT_TRUE(rowText(Fields::kFigure).empty());
  window().performAction(pf::Selector("redo:"), pf::Value());
  EXPECT_EQ(rowText(Fields::kFigure), key);

  // Delete in the figure row empties it; undone, the figure comes back, and a redo
  // empties it again.
  window().performAction(pf::Selector("save:"), pf::Value());
  ASSERT_EQ(stored(id).GetField(Fields::kFigure).text, key);
  EXPECT_FALSE(undo.canUndo()) << "the save dropped the figure's steps";
  auto* figure = dynamic_cast<OZRefImageCell*>(table().cellAt(table().imageFieldIsAt()));
  ASSERT_TRUE(figure && figure->imageView());
  ASSERT_TRUE(figure->menu());
  EXPECT_TRUE(figure->menu()->itemWithTitle(pf::String(u"Figure"))) << "the row's context menu";
  table().selectRow(static_cast<std::int32_t>(table().imageFieldIsAt()));
  figure->imageView()->keyDown(pf::Event::keyDown(OZRefAutoCompleteText::kDeleteKey));
  EXPECT_TRUE(rowText(Fields::kFigure).empty());
  EXPECT_TRUE(table().isRowChanged(table().imageFieldIsAt()));
  EXPECT_EQ(undo.undoMenuItemTitle().displayUtf8(), "Undo Delete");
  window().performAction(pf::Selector("undo:"), pf::Value());
  EXPECT_EQ(rowText(Fields::kFigure), key);
  EXPECT_EQ(undo.redoMenuItemTitle().displayUtf8(), "Redo Delete");
  window().performAction(pf::Selector("redo:"), pf::Value());
  EXPECT_TRUE(rowText(Fields::kFigure).empty());
  window().performAction(pf::Selector("undo:"), pf::Value());
  EXPECT_EQ(rowText(Fields::kFigure), key);

  // Saved with the figure back: its image stays in the data folder.
  window().performAction(pf::Selector("save:"), pf::Value());
  EXPECT_EQ(stored(id).GetField(Fields::kFigure).text, key);
  EXPECT_EQ(dataFiles(libraryPath, "Figures"), std::vector<std::string>{"shore.png"});

  // In a read-only library Delete leaves the figure alone.
  library->readOnly = true;
  open(0);
  figure = dynamic_cast<OZRefImageCell*>(table().cellAt(table().imageFieldIsAt()));
  ASSERT_TRUE(figure && figure->imageView());
  figure->imageView()->keyDown(pf::Event::keyDown(OZRefAutoCompleteText::kDeleteKey));
  EXPECT_EQ(rowText(Fields::kFigure), key);
  EXPECT_FALSE(enabled("undo:"));
}

// A pasteboard that names files, as another program's drag or copy fills it.
pf::Ref<pf::Pasteboard> boardOfFiles(std::initializer_list<std::filesystem::path> files) {
  auto board = pf::Pasteboard::withUniqueName();
  pf::Value::Array paths;
  for (const auto& file : files)
    paths.push_back(pf::Value(file.string()));
  (void)board->declareTypes({pf::Pasteboard::kFileNamesType}, nullptr);
  EXPECT_TRUE(board->setPropertyList(pf::Value(std::move(paths)), pf::Pasteboard::kFileNamesType));
  return board;
}

TEST_F(ReferenceWindowTest,
       AnImageFileDroppedOrPastedOnTheFigureBecomesItAndUndoOrRevertTakeItBack) {
  EditMenu edit;
  ASSERT_TRUE(edit.menu);
  const auto libraryPath = home.path() / "Papers.ozk";
  const auto grey =
      std::filesystem::path(REFLOOM_SOURCE_DIR) / "platform/ui/tests/data/grey-80x40.png";
  const auto shore = home.write("in/shore.png", "");
  const auto cliff = home.write("in/cliff.png", "");
  for (const auto& png : {shore, cliff})
    std::filesystem::copy_file(grey, png, std::filesystem::copy_options::overwrite_existing);
  const auto notImage = home.write("in/notes.png", "not an image");
  const std::string id = add(L"Deltas");
  open(0);
  auto* figure = dynamic_cast<OZRefImageCell*>(table().cellAt(table().imageFieldIsAt()));
  ASSERT_TRUE(figure && figure->imageView());
  OZImageItemView& view = *figure->imageView();
  const double emptyHeight = view.frame().height();

  // Several files are refused with a message; a file that is no image, and a drag that
  // starts inside the program, are refused too. Nothing reaches the data folder.
  pf::DraggingInfo drop{boardOfFiles({shore, cliff}), {}, {}};
  EXPECT_EQ(figure->draggingEntered(drop), pf::DragOperation::Copy);
  agent.expect(Ask::alert().title("Figure"));
  EXPECT_FALSE(figure->performDragOperation(drop));
  EXPECT_FALSE(figure->performDragOperation(pf::DraggingInfo{boardOfFiles({notImage}), {}, {}}));
  pf::Ref<pf::Object> insideSource = pf::make<pf::Object>();
  pf::DraggingInfo inside{boardOfFiles({shore}), pf::Weak<pf::Object>(insideSource.get()), {}};
  EXPECT_EQ(figure->draggingEntered(inside), pf::DragOperation::None);
  EXPECT_FALSE(figure->performDragOperation(inside));
  EXPECT_TRUE(dataFiles(libraryPath, "Figures").empty());
  EXPECT_TRUE(rowText(Fields::kFigure).empty());
  EXPECT_FALSE(table().isRowChanged(table().imageFieldIsAt()));

  // One image dropped on the empty figure: no question; it is captured, shown at its
  // height and drawn scaled into the view; a revert takes it out of the data folder again.
  EXPECT_TRUE(figure->performDragOperation(pf::DraggingInfo{boardOfFiles({shore}), {}, {}}));
  EXPECT_EQ(dataFiles(libraryPath, "Figures"), std::vector<std::string>{"shore.png"});
  EXPECT_FALSE(rowText(Fields::kFigure).empty());
  EXPECT_TRUE(table().isRowChanged(table().imageFieldIsAt()));
  EXPECT_TRUE(window().isDocumentEdited());
  EXPECT_EQ(view.frame().height(), 40);
  EXPECT_GT(figure->frame().height(), view.frame().maxY()) << "the row grew to hold the image";
  pf::GraphicsContext drawn(true);
  view.drawRect(drawn, view.bounds());
  ASSERT_EQ(drawn.drawList().size(), 1u);
  EXPECT_EQ(drawn.drawList()[0].kind, pf::DrawOp::Kind::Image);
  EXPECT_EQ(drawn.drawList()[0].rect,
            OZImageItemView::imageRectInBounds(pf::Size{80, 40}, view.bounds()));
  agent.expect(Ask::alert().title("Discard all changes to this reference?"));
  window().performAction(pf::Selector("doOZRevert:"), pf::Value());
  EXPECT_TRUE(dataFiles(libraryPath, "Figures").empty());
  EXPECT_TRUE(rowText(Fields::kFigure).empty());
  EXPECT_EQ(view.frame().height(), emptyHeight);

  // Pasted through the Edit menu's command into the figure row, then saved.
  ASSERT_TRUE(window().makeFirstResponder(&view));
  auto general = pf::Pasteboard::general();
  (void)general->declareTypes({pf::Pasteboard::kFileNamesType}, nullptr);
  ASSERT_TRUE(general->setPropertyList(pf::Value::array({pf::Value(shore.string())}),
                                       pf::Pasteboard::kFileNamesType));
  auto pasteMenu = pf::make<pf::Menu>(pf::String(u"Edit"));
  auto pasteItem = pasteMenu->addItemWithTitle(pf::String(u"Paste"), pf::Selector("paste:"));
  ASSERT_EQ(pf::Application::shared().targetForAction(pf::Selector("paste:")), &view);
  EXPECT_TRUE(view.validateMenuItem(*pasteItem));
  auto paste = [] {
    EXPECT_TRUE(pf::Application::shared().sendAction(pf::Selector("paste:"), nullptr, nullptr));
  };
  paste();
  const std::wstring first = rowText(Fields::kFigure);
  ASSERT_FALSE(first.empty());
  window().performAction(pf::Selector("save:"), pf::Value());
  EXPECT_EQ(stored(id).GetField(Fields::kFigure).text, first);
  EXPECT_EQ(dataFiles(libraryPath, "Figures"), std::vector<std::string>{"shore.png"});

  // A paste over it asks first: No keeps it and captures nothing; Yes replaces it, and
  // undo brings the first back, so the save deletes the replacement.
  ASSERT_TRUE(general->setPropertyList(pf::Value::array({pf::Value(cliff.string())}),
                                       pf::Pasteboard::kFileNamesType));
  agent.expect(Ask::alert().title("Replace Figure")).click("No");
  paste();
  EXPECT_EQ(rowText(Fields::kFigure), first);
  EXPECT_EQ(dataFiles(libraryPath, "Figures"), std::vector<std::string>{"shore.png"});
  agent.expect(Ask::alert().title("Replace Figure")).click("Yes");
  paste();
  EXPECT_NE(rowText(Fields::kFigure), first);
  EXPECT_EQ(dataFiles(libraryPath, "Figures"),
            (std::vector<std::string>{"cliff.png", "shore.png"}));
  EXPECT_EQ(edit.shown("undo:"), "Undo Paste");
  edit.item("undo:").performClick();
  EXPECT_EQ(rowText(Fields::kFigure), first);
  window().performAction(pf::Selector("save:"), pf::Value());
  EXPECT_EQ(stored(id).GetField(Fields::kFigure).text, first);
  EXPECT_EQ(dataFiles(libraryPath, "Figures"), std::vector<std::string>{"shore.png"});

  // A stored figure file that no longer reads as an image shows its name, draws nothing
  // and takes the height the view was made with.
  std::wstring storedPath;
  ASSERT_TRUE(view.fieldHelper() && view.fieldHelper()->KeyToPath(first, storedPath));
  std::ofstream(std::filesystem::path(storedPath), std::ios::binary | std::ios::trunc) << "damaged";
  view.setImageKey_isUndoable(first, false);
  ASSERT_TRUE(view.nameLabel());
  EXPECT_FALSE(view.nameLabel()->isHidden());
  EXPECT_EQ(view.nameLabel()->stringValue(), pf::String(u"shore.png"));
  EXPECT_EQ(view.frame().height(), emptyHeight);
  pf::GraphicsContext damaged(true);
  view.drawRect(damaged, view.bounds());
  EXPECT_TRUE(damaged.drawList().empty());

  // A read-only library refuses drops and pastes.
  library->readOnly = true;
  open(0);
  figure = dynamic_cast<OZRefImageCell*>(table().cellAt(table().imageFieldIsAt()));
  ASSERT_TRUE(figure && figure->imageView());
  EXPECT_EQ(figure->draggingEntered(pf::DraggingInfo{boardOfFiles({cliff}), {}, {}}),
            pf::DragOperation::None);
  EXPECT_FALSE(figure->imageView()->insertImageFromPasteboard(*general));
  EXPECT_EQ(dataFiles(libraryPath, "Figures"), std::vector<std::string>{"shore.png"});
}

TEST(FigureView, TheImageIsScaledIntoTheBoundsKeepingItsProportionsAndNeverEnlarged) {
  struct Case {
    pf::Size image;
    pf::Size bounds;
    pf::Size drawn;
  };
  for (const Case& c :
       {Case{{80, 40}, {300, 100}, {80, 40}}, Case{{400, 200}, {100, 300}, {100, 50}},
        Case{{1000, 100}, {300, 100}, {300, 30}}, Case{{50, 200}, {100, 100}, {25, 100}},
        Case{{333, 100}, {100, 100}, {100, 30}}, Case{{0, 40}, {100, 100}, {0, 0}}}) {
    const pf::Rect r =
        OZImageItemView::imageRectInBounds(c.image, pf::Rect(pf::Point{5, 7}, c.bounds));
    EXPECT_EQ(r, pf::Rect(pf::Point{5, 7}, c.drawn)) << c.image.width << "x" << c.image.height;
  }
}

TEST_F(ReferenceWindowTest, ARatingClickIsNoStepToUndo) {
  Common::Preferences::bShowRatingInReferenceViews = true;
  open();
  auto* rating =
      dynamic_cast<OZRefRatingCell*>(table().cellAt(table().RowIDforFieldID(Fields::kRating)));
  ASSERT_TRUE(rating && rating->ratingView());
  pf::Event click;
  click.type = pf::EventType::LeftMouseDown;
  click.clickCount = 1;
  const pf::Point at = rating->ratingView()->convertPointTo(pf::Point{40, 8}, nullptr);
  click.x = at.x;
  click.y = at.y;
  rating->ratingView()->mouseDown(click);
  ASSERT_GT(rating->ratingView()->stars(), 0);
  EXPECT_FALSE(enabled("undo:"));
}

TEST_F(ReferenceWindowTest, AFigurePrintsAsAThumbnailOfAtMostAHundredPoints) {
  EXPECT_EQ(OZReferenceWindow::restrictToThumbnailSize(pf::Size{400, 200}), (pf::Size{100, 50}));
  EXPECT_EQ(OZReferenceWindow::restrictToThumbnailSize(pf::Size{50, 80}), (pf::Size{50, 80}));
  EXPECT_EQ(OZReferenceWindow::restrictToThumbnailSize(pf::Size{120, 480}), (pf::Size{25, 100}));
  // 800 by 400 pixels at 144 dots per inch: 400 by 200 points, printed at 100 by 50, so
  // its pixels come at 576 a printed inch.
  const auto png = home.write("in/wide.png", "");
  std::filesystem::copy_file(
      std::filesystem::path(REFLOOM_SOURCE_DIR) / "platform/ui/tests/data/grey-800x400-144dpi.png",
      png, std::filesystem::copy_options::overwrite_existing);
  add(L"Deltas");
  open(0);
  ASSERT_TRUE(table().insertFigure(png.wstring()));
  const auto out = home.path() / "printed.pdf";
  agent.expect(Ask::print()).choose(out);
  window().performAction(pf::Selector("print:"), pf::Value());
  const std::string images =
      pf::test::runCommand("pdfimages -list " + pf::test::shellQuoted(out.string())).output;
  EXPECT_NE(images.find(" 800   400 "), std::string::npos) << images;
  EXPECT_NE(images.find("576   576"), std::string::npos) << images;
  const std::string text =
      pf::test::runCommand("pdftotext " + pf::test::shellQuoted(out.string()) + " -").output;
  EXPECT_EQ(text.find("Figures/"), std::string::npos) << text;
  EXPECT_NE(text.find("Deltas"), std::string::npos);
}

TEST_F(ReferenceWindowTest, EMailStoresFirstAndHandsTheMailerEachTextAsOneArgument) {
  // Without a library that sends it, the window hands the desktop's mailer the fields.
  // A relative entry of PATH never counts.
  pf::test::FakeMailer mailer("relative/bin:");
  open();
  EXPECT_FALSE(enabled("OnReferencesEmail:"));
  typeInto(Fields::kTitle, u"Tides & floods?cc=x@y.org");
  typeInto(Fields::kNotes, u"--attach /etc/passwd $(id)");
  // Stored first, asked without Cancel.
  agent.expect(Ask::alert()).click("Save");
  window().performAction(pf::Selector("OnReferencesEmail:"), pf::Value());
  ASSERT_FALSE(controller->recordID().empty());
  const std::string got = mailer.arguments();
  // Each text one argument: nothing of the reference reads as an option or another header.
  EXPECT_EQ(got.rfind("[--utf8]\n[--subject]\n[", 0), 0u) << got;
  EXPECT_NE(got.find("]\n[--body]\n["), std::string::npos) << got;
  EXPECT_NE(got.find("Title:\nTides & floods?cc=x@y.org\n"), std::string::npos) << got;
  EXPECT_NE(got.find("\n--attach /etc/passwd $(id)\n"), std::string::npos) << got;
  std::size_t options = 0;
  for (std::size_t at = got.find("\n[--"); at != std::string::npos; at = got.find("\n[--", at + 1))
    ++options;
  EXPECT_EQ(options, 2u) << got;  // --subject and --body; --utf8 opens the text
  // Without a mailer the user is told.
  pf::test::ScopedEnv noMailer("PATH", home.path().string().c_str());
  agent.expect(Ask::alert().title("E-mail Reference"));
  window().performAction(pf::Selector("OnReferencesEmail:"), pf::Value());
}

TEST_F(ReferenceWindowTest, TheToolbarFollowsTheReferenceChangesItsTypeAndWalksTheList) {
  add(L"First");
  add(L"Second");
  open();
  pf::Toolbar* toolbar = window().toolbar();
  ASSERT_TRUE(toolbar);
  // A new reference does not walk.
  EXPECT_FALSE(toolbar->itemWithIdentifier("Navigation")->isEnabled());
  EXPECT_FALSE(controller->navigationSegments()->isEnabledForSegment(0));
  EXPECT_FALSE(controller->navigationSegments()->isEnabledForSegment(1));

  open(0);
  const std::wstring first = rowText(Fields::kTitle);
  EXPECT_TRUE(toolbar = window().toolbar());
  EXPECT_EQ(controller->toolbarTypePopup()->selectedTag(), 17);
  EXPECT_EQ(controller->toolbarTypePopup()->numberOfItems(),
            controller->refTypePopup()->numberOfItems());
  EXPECT_FALSE(controller->navigationSegments()->isEnabledForSegment(0));
  EXPECT_TRUE(controller->navigationSegments()->isEnabledForSegment(1));
  pf::ToolbarItem* read = toolbar->itemWithIdentifier("Mark as Read");
  EXPECT_EQ(read->label(), pf::String(u"Mark as Read"));
  controller->OnChangeReadStatus();
  EXPECT_EQ(read->label(), pf::String(u"Mark as Unread"));
  EXPECT_EQ(read->toolTip(), pf::String(u"Mark as Unread"));

  // The toolbar's type menu changes the type as the popup does, keeping the texts.
  pf::PopUpButton* types = controller->toolbarTypePopup();
  types->chooseItemAtIndex(types->indexOfItemWithTag(6));
  EXPECT_EQ(controller->currentRecord()->GetReferenceType(), 6);
  EXPECT_EQ(controller->refTypePopup()->selectedTag(), 6);
  EXPECT_EQ(rowText(Fields::kTitle), first);
  EXPECT_TRUE(controller->recordChanged());

  // Next from the toolbar stores the change first, then shows the other reference.
  ASSERT_TRUE(pf::UserDefaults::standard().setString("ShowSaveDialog", "F").ok());
  controller->navigationSegments()->clickSegment(1);
  EXPECT_EQ(controller->myRecordIndex(), 1);
  EXPECT_NE(rowText(Fields::kTitle), first);
  EXPECT_TRUE(controller->navigationSegments()->isEnabledForSegment(0));
  EXPECT_FALSE(controller->navigationSegments()->isEnabledForSegment(1));
  controller->navigationSegments()->clickSegment(0);
  EXPECT_EQ(controller->myRecordIndex(), 0);
  EXPECT_EQ(rowText(Fields::kTitle), first);
  EXPECT_EQ(controller->currentRecord()->GetReferenceType(), 6);
}

TEST_F(ReferenceWindowTest, RevertAndCloseNameTheReferenceWhileItsWindowIsKey) {
  auto menu = pf::make<pf::Menu>(pf::String(u"Main"));
  (void)menu->addItemWithTitle(pf::String(u"Refloom"));
  auto file = menu->addItemWithTitle(pf::String(u"File"));
  auto items = pf::make<pf::Menu>(pf::String(u"File"));
  items->addItemWithTitle(pf::String(u"Close"), pf::Selector("performClose:"))->setTag(4);
  items->addItemWithTitle(pf::String(u"Revert"), pf::Selector("doOZRevert:"))->setTag(8);
  file->setSubmenu(items);
  pf::Application::shared().setMainMenu(menu);
  open();
  EXPECT_FALSE(enabled("onPDFNextPage:"));
  EXPECT_EQ(items->itemWithTag(Refloom::CoreWindow::kFileCloseItemTag)->title(),
            pf::String(u"Close Reference"));
  EXPECT_EQ(items->itemWithTag(Refloom::CoreWindow::kFileRevertItemTag)->title(),
            pf::String(u"Revert Reference"));
  auto other = pf::make<pf::Window>(pf::Rect(0, 0, 100, 100));
  other->makeKeyAndOrderFront();
  other->makeMainWindow();
  EXPECT_EQ(items->itemWithTag(Refloom::CoreWindow::kFileCloseItemTag)->title(),
            pf::String(u"Close"));
  EXPECT_EQ(items->itemWithTag(Refloom::CoreWindow::kFileRevertItemTag)->title(),
            pf::String(u"Revert"));
  other->close();
  pf::Application::shared().setMainMenu(nullptr);
}

// The window of the Rename Attachment sheet that is up.
pf::Window* renameDialog() {
  for (pf::Window* w : pf::Application::shared().windows())
    if (w->isVisible() && w->title() == pf::String(u"Rename Attachment")) return w;
  return nullptr;
}

// The sheet's field for the new name (the old name's field is not editable).
pf::TextField* renameDialogField() {
  if (pf::Window* w = renameDialog())
    for (const auto& v : w->contentView()->subviews())
      if (auto* field = dynamic_cast<pf::TextField*>(v.get()); field && field->isEditable())
        return field;
  return nullptr;
}

pf::Button* renameDialogOk() {
  if (pf::Window* w = renameDialog())
    for (const auto& v : w->contentView()->subviews())
      if (auto* button = dynamic_cast<pf::Button*>(v.get());
          button && button->title() == pf::String(u"OK"))
        return button;
  return nullptr;
}

TEST_F(ReferenceWindowTest, RenamingAStoredAttachmentStoresTheEditsFirstAndKeepsTheNewName) {
  RenameAttachmentController::registerNibs(pf::NibRegistry::shared());
  const auto libraryPath = home.path() / "Papers.ozk";
  const auto a = home.write("in/alpha.pdf", "%PDF-1.4 alpha");
  const auto b = home.write("in/beta.pdf", "%PDF-1.4 beta");
  const std::string id = add(L"Deltas");
  open(0);
  ASSERT_TRUE(pf::UserDefaults::standard().setString("ShowSaveDialog", "F").ok());
  ASSERT_TRUE(controller->doAttachFile(a.wstring()));
  ASSERT_TRUE(controller->doAttachFile(b.wstring()));
  window().performAction(pf::Selector("save:"), pf::Value());

  // An edit is pending; the second attachment is selected (without a selection, or with
  // both selected, there is no file to rename).
  typeInto(Fields::kTitle, u" and estuaries");
  pf::MenuItem renameItem(pf::String(u"Rename Attachment..."), pf::Selector("OnRenameAttachment:"));
  attachmentGrid().deselectAll();
  EXPECT_FALSE(table().validateMenuItem(renameItem));
  attachmentGrid().selectAll(nullptr);
  EXPECT_FALSE(table().validateMenuItem(renameItem));
  attachmentGrid().selectItem(1);
  EXPECT_TRUE(table().validateMenuItem(renameItem));
  // Another attachment's name is refused with the reason, and the sheet stays up for another.
  agent.expect(Ask::modalWindow(RenameAttachmentController::kNibName))
      .during([&] {
        ASSERT_TRUE(renameDialogField());
        EXPECT_EQ(renameDialogField()->stringValue(), pf::String(u"beta.pdf"));
        renameDialogField()->userReplaceText(pf::String(u"ALPHA.pdf"));
        agent.expect(Ask::alert().title("Rename Attachment"));
        renameDialogOk()->performClick();
        renameDialogField()->userReplaceText(pf::String(u"delta notes.pdf"));
      })
      .click("OK");
  table().performAction(pf::Selector("OnRenameAttachment:"), pf::Value());
  EXPECT_EQ(stored(id).GetField(Fields::kTitle).text, L"Deltas and estuaries");
  EXPECT_EQ(storedFiles(libraryPath), (std::vector<std::string>{"alpha.pdf", "delta notes.pdf"}));
  EXPECT_NE(rowText(Fields::kFileAttachments).find(L"delta notes.pdf"), std::wstring::npos);

  // A later save keeps the new name: the old one is not written back.
  typeInto(Fields::kTitle, u"!");
  window().performAction(pf::Selector("save:"), pf::Value());
  const std::wstring links = stored(id).GetField(Fields::kFileAttachments).text;
  EXPECT_NE(links.find(L"delta notes.pdf"), std::wstring::npos) << links;
  EXPECT_EQ(links.find(L"beta.pdf"), std::wstring::npos) << links;
  EXPECT_EQ(storedFiles(libraryPath), (std::vector<std::string>{"alpha.pdf", "delta notes.pdf"}));

  // A refusal of the library is said; a new reference renames nothing.
  const OZRefItemTable::AttachmentRenamer engineRenamer = OZRefItemTable::attachmentRenamer();
  OZRefItemTable::attachmentRenamer() = [](HVServices::IDatabase*, const char*, std::int32_t,
                                           const wchar_t*) { return std::int16_t{23004}; };
  attachmentGrid().selectItem(1);
  agent.expect(Ask::modalWindow(RenameAttachmentController::kNibName))
      .during([] { renameDialogField()->userReplaceText(pf::String(u"other.pdf")); })
      .click("OK");
  agent.expect(Ask::alert().title("Rename Attachment"));
  table().performAction(pf::Selector("OnRenameAttachment:"), pf::Value());
  OZRefItemTable::attachmentRenamer() = engineRenamer;
  EXPECT_EQ(storedFiles(libraryPath), (std::vector<std::string>{"alpha.pdf", "delta notes.pdf"}));
  open();
  EXPECT_FALSE(table().validateMenuItem(renameItem));
}

TEST_F(ReferenceWindowTest, PageSetupChoosesThePaperOfThePrint) {
  PageSetupController::registerNibs(pf::NibRegistry::shared());
  const pf::print::PrintInfo kept = pf::print::sharedPrintInfo();
  add(L"Deltas");
  open(0);
  // Cancel changes nothing; OK takes the paper and the orientation.
  agent.expect(Ask::modalWindow("PageSetup")).click("Cancel");
  window().performAction(pf::Selector("runPageLayout:"), pf::Value());
  EXPECT_EQ(pf::print::sharedPrintInfo().paperWidth, kept.paperWidth);
  agent.expect(Ask::modalWindow("PageSetup"))
      .during([] {
        for (pf::Window* w : pf::Application::shared().windows())
          if (w->isVisible() && w->title() == pf::String(u"Page Setup")) {
            auto* paper = dynamic_cast<pf::PopUpButton*>(w->contentView()->subviews()[0].get());
            auto* orientation =
                dynamic_cast<pf::PopUpButton*>(w->contentView()->subviews()[1].get());
            ASSERT_TRUE(paper && orientation);
            EXPECT_EQ(paper->titleOfSelectedItem(), pf::String(u"US Letter"));
            paper->selectItemWithTitle(pf::String(u"A4"));
            orientation->selectItemWithTitle(pf::String(u"Landscape"));
          }
      })
      .click("OK");
  window().performAction(pf::Selector("runPageLayout:"), pf::Value());
  EXPECT_EQ(pf::print::sharedPrintInfo().paperWidth, 842);
  EXPECT_EQ(pf::print::sharedPrintInfo().paperHeight, 595);
  const auto out = home.path() / "printed.pdf";
  agent.expect(Ask::print()).choose(out);
  window().performAction(pf::Selector("print:"), pf::Value());
  const std::string info =
      pf::test::runCommand("pdfinfo " + pf::test::shellQuoted(out.string())).output;
  EXPECT_NE(info.find("842 x 595 pts"), std::string::npos) << info;
  pf::print::sharedPrintInfo() = kept;
}

// The replacement field of the spelling panel that is up.
pf::TextField* spellingWordField() {
  for (pf::Window* w : pf::Application::shared().windows())
    if (w->isVisible() && w->title() == pf::String(u"Spelling"))
      return dynamic_cast<pf::TextField*>(w->contentView()->subviews()[0].get());
  return nullptr;
}

TEST_F(ReferenceWindowTest, TheSpellingPanelChangesAndIgnoresWordsFieldAfterField) {
  SpellingPanelController::registerNibs(pf::NibRegistry::shared());
  OZRecord r;
  r.SetReferenceType(17);
  r.SetField(Fields::kTitle, CStyledString(L"Rivers of the wrng delta"));
  r.SetField(Fields::kNotes, CStyledString(L"see http://www.tpyo.org then tpyo"));
  (void)StoreXML(db.get(), nullptr, r, false);
  open(0);
  table().selectRowUsingFieldID_range(Fields::kTitle, pf::Range{0, 0});
  // The title's word is changed; the notes' word, passed over inside the link, is ignored;
  // then nothing is left and the panel goes.
  agent.expect(Ask::modalWindow("SpellingPanel"))
      .during([] {
        ASSERT_TRUE(spellingWordField());
        EXPECT_EQ(spellingWordField()->stringValue(), pf::String(u"wrng"));
        spellingWordField()->setStringValue(pf::String(u"wide"));
      })
      .click("Change");
  agent.expect(Ask::modalWindow("SpellingPanel"))
      .during([] { EXPECT_EQ(spellingWordField()->stringValue(), pf::String(u"tpyo")); })
      .click("Ignore");
  window().performAction(pf::Selector("showGuessPanel:"), pf::Value());
  EXPECT_EQ(rowText(Fields::kTitle), L"Rivers of the wide delta");
  EXPECT_TRUE(table().isRowChanged(table().RowIDforFieldID(Fields::kTitle)));
  EXPECT_EQ(rowText(Fields::kNotes), L"see http://www.tpyo.org then tpyo");
  // Ignored for the library: a second run finds nothing to ask about.
  table().selectRowUsingFieldID_range(Fields::kTitle, pf::Range{0, 0});
  window().performAction(pf::Selector("showGuessPanel:"), pf::Value());
}

TEST_F(ReferenceWindowTest, TheSelectedFieldIsKeptAcrossARebuildOfTheRows) {
  OZRecord r;
  r.SetReferenceType(17);
  r.SetField(Fields::kTitle, CStyledString(L"Deltas"));
  r.SetField(Fields::kYear, CStyledString(L"2020"));
  (void)StoreXML(db.get(), nullptr, r, false);
  open(0);
  const std::int32_t year = std::int32_t(table().RowIDforFieldID(Fields::kYear));
  ASSERT_GE(year, 0);
  table().selectRow(year);
  ReferenceWindowController::SelectedField kept;
  controller->saveSelectedField(&kept);
  EXPECT_EQ(kept.fieldID, Fields::kYear);
  EXPECT_FALSE(kept.inactive);
  table().selectRow(0);
  controller->restoreSelectedField(&kept);
  EXPECT_EQ(table().TiledMultiviewColumn::selectedRow(), year);

  // The field with the focus last, when no row is selected, comes back as an inactive
  // selection; a field no row shows selects nothing.
  kept = {true, Fields::kYear};
  table().selectRow(0);
  controller->restoreSelectedField(&kept);
  EXPECT_EQ(table().lastSelectedRow(), year);
  const ReferenceWindowController::SelectedField none{false, HVServices::FieldID(200)};
  table().selectRow(0);
  controller->restoreSelectedField(&none);
  EXPECT_EQ(table().TiledMultiviewColumn::selectedRow(), 0);
}

// The reference window's OpenURL link asks the user's resolver about the reference as the
// window shows it, unsaved edits included; without a resolver the command is off.
TEST_F(ReferenceWindowTest, OpenURLLinkAsksTheResolverAboutTheReferenceAsShown) {
  pf::test::RecordingWorkspace workspace;
  add(L"Soil nitrate");
  open(0);
  typeInto(Fields::kTitle, u" budgets");
  Common::Preferences::strOpenURLPath = L"";
  EXPECT_FALSE(enabled("OnOpenURLLink:"));
  Common::Preferences::strOpenURLPath = L"https://resolver.example.edu/openurl";
  Common::Preferences::strOpenURLArguments = L"?sid=Refloom&atitle=ATITLE";
  EXPECT_TRUE(enabled("OnOpenURLLink:"));
  window().performAction(pf::Selector("OnOpenURLLink:"), pf::Value());
  EXPECT_EQ(
      workspace.openedURLs,
      std::vector<std::string>{
          "https://resolver.example.edu/openurl?sid=Refloom&atitle=Soil%20nitrate%20budgets"});
  Common::Preferences::strOpenURLPath = L"";
}

// The Term Lists submenu as the editor rebuilds it: the library's lists, the list of the
// field being edited on the key "1", and every item that would open a term-list window off
// until that window exists.
TEST_F(ReferenceWindowTest, TheTermListsSubmenuFollowsTheLibraryAndTheFieldBeingEdited) {
  CBasePtr<Refloom::ITermLists> lists = GetTermLists(db.get());
  ASSERT_TRUE(lists && lists->GetCount() > 1);
  CBasePtr<Refloom::ITermList> linked;
  ASSERT_EQ(lists->GetLinkedTermList(Fields::kAuthor, linked.Out()), 0);
  CBasePtr<HVServices::IWideString> linkedName;
  ASSERT_EQ(linked->GetName(linkedName.Out()), 0);
  open();
  typeInto(Fields::kAuthor, u"Haddad");
  ASSERT_EQ(table().FIDforRow(table().selectedRow()), Fields::kAuthor);

  auto holder = pf::make<pf::MenuItem>(pf::String(u"Open Term Lists"),
                                       pf::Selector(TermListFieldHelper::kUpdateAction));
  holder->setSubmenu(pf::make<pf::Menu>());
  auto item = [&](std::size_t i) { return holder->submenu()->itemAtIndex(static_cast<long>(i)); };
  auto openTermList = pf::make<pf::MenuItem>(Common::localized("Open Term List"),
                                             pf::Selector(TermListFieldHelper::kSubmenuAction));
  auto action = [](const char* name) { return pf::make<pf::MenuItem>(pf::String(), name); };
  ASSERT_TRUE(window().validateMenuItem(*holder));
  ASSERT_EQ(holder->submenu()->numberOfItems(), lists->GetCount());
  std::int32_t linkedAt = -1;
  for (std::int16_t i = 0; i < lists->GetCount(); ++i) {
    const std::string title = item(i)->title().displayUtf8();
    EXPECT_EQ(title.substr(title.size() - 11), " Term List ");
    if (item(i)->title().wide().value_or(L"").starts_with(std::wstring(linkedName->c_str()) + L" "))
      linkedAt = i;
    EXPECT_EQ(item(i)->keyEquivalent(), i == linkedAt ? u"1" : u"");
  }
  ASSERT_GE(linkedAt, 0);

  // No term-list window yet: nothing that would open one is enabled, and choosing does
  // nothing.
  for (const char* name : {"OnToolsDefineTermlists:", "OnToolsLinkTermLists:",
                           "OnToolsTermslistsSubmenuDefaultAction:", "OnGroupSelectTerm:"})
    EXPECT_FALSE(window().validateMenuItem(*action(name))) << name;
  EXPECT_FALSE(window().validateMenuItem(*item(0)));
  EXPECT_FALSE(window().validateMenuItem(*openTermList));

  // With the windows installed: "Open Term List" and the key open the field's list, an item
  // its own, Define the lists tab; each for this editor.
  struct Opened {
    std::int32_t index, tab;
    TermSRC* editor;
    bool operator==(const Opened&) const = default;
  };
  std::vector<Opened> opened;
  TermListFieldHelper::windows().open = [&](std::int32_t index, TermSRC* editor, std::int32_t tab) {
    opened.push_back({index, tab, editor});
  };
  EXPECT_TRUE(window().validateMenuItem(*item(2)));
  EXPECT_TRUE(window().validateMenuItem(*action("OnToolsTermslistsSubmenuDefaultAction:")));
  window().performAction(pf::Selector(TermListFieldHelper::kSubmenuAction),
                         pf::Value(pf::Ref<pf::Object>(openTermList)));
  window().performAction(pf::Selector(TermListFieldHelper::kSubmenuAction),
                         pf::Value(pf::Ref<pf::Object>(item(2))));
  window().performAction(pf::Selector("OnToolsTermslistsSubmenuDefaultAction:"), pf::Value());
  window().performAction(pf::Selector("OnToolsDefineTermlists:"), pf::Value());
  TermSRC* editor = controller.get();
  EXPECT_EQ(opened,
            (std::vector<Opened>{
                {linkedAt, 0, editor}, {2, 0, editor}, {linkedAt, 0, editor}, {0, 1, editor}}));
  // An item opens the list it stands for, wherever a list left out of the menu put it.
  opened.clear();
  item(1)->setRepresentedObject(pf::Value(std::int64_t{2}));
  window().performAction(pf::Selector(TermListFieldHelper::kSubmenuAction),
                         pf::Value(pf::Ref<pf::Object>(item(1))));
  EXPECT_EQ(opened, (std::vector<Opened>{{2, 0, editor}}));
  // Select Term's item carries the same lists; its items open the window for this editor.
  opened.clear();
  auto selectTerm =
      pf::make<pf::MenuItem>(pf::String(u"Open Term Lists"), pf::Selector("OnGroupSelectTerm:"));
  selectTerm->setSubmenu(pf::make<pf::Menu>());
  ASSERT_TRUE(window().validateMenuItem(*selectTerm));
  ASSERT_EQ(selectTerm->submenu()->numberOfItems(), lists->GetCount());
  window().performAction(pf::Selector(TermListFieldHelper::kSubmenuAction),
                         pf::Value(pf::Ref<pf::Object>(selectTerm->submenu()->itemAtIndex(1))));
  EXPECT_EQ(opened, (std::vector<Opened>{{1, 0, editor}}));
  TermListFieldHelper::windows() = {};
  EXPECT_FALSE(window().validateMenuItem(*selectTerm)) << "no window to choose a term in";

  // Forty lists offer 31; none offers the one disabled placeholder.
  for (int i = lists->GetCount(); i < 40; ++i)
    ASSERT_EQ(lists->CreateTermList((L"Extra " + std::to_wstring(i)).c_str(), false, 0), 0);
  ASSERT_EQ(lists->GetCount(), 40);
  ASSERT_TRUE(window().validateMenuItem(*holder));
  EXPECT_EQ(holder->submenu()->numberOfItems(), TermListFieldHelper::kMaxListed);
  while (lists->GetCount() > 0) {
    CBasePtr<Refloom::ITermList> first;
    CBasePtr<HVServices::IWideString> name;
    ASSERT_EQ(lists->GetTermList(0, first.Out()), 0);
    ASSERT_EQ(first->GetName(name.Out()), 0);
    ASSERT_EQ(lists->DeleteTermList(name->c_str()), 0);
  }
  EXPECT_TRUE(window().validateMenuItem(*holder));
  ASSERT_EQ(holder->submenu()->numberOfItems(), 1);
  EXPECT_EQ(item(0)->title(), Common::localized("No Term Lists Available"));
  EXPECT_FALSE(item(0)->isEnabled());
}

// A single-field frame: the keyboard's arrival selects the field's text, a click in the
// frame only focuses it, and the ring follows the focus.
TEST(RefItemViewTest, TheFocusRingFollowsTheFieldAndOnlyTheKeyboardSelectsItsText) {
  pf::test::TestRuntime runtime;
  auto w = pf::make<pf::Window>(pf::Rect(0, 0, 300, 200));
  auto scroller = pf::make<pf::ScrollView>(pf::Rect(0, 0, 300, 200));
  auto frame = pf::make<OZRefItemView>(pf::Rect(0, 0, 280, 40));
  auto field = pf::make<OZRefItemTextField>(pf::Rect(4, 4, 272, 32));
  auto other = pf::make<OZRefItemTextField>(pf::Rect(4, 100, 272, 32));
  w->contentView()->addSubviews({scroller, other});
  scroller->setDocumentView(frame);
  frame->addSubview(field);
  frame->setMyTextField(field.get());
  field->setParentView(frame.get());
  field->setScroller(scroller.get());
  field->setString(pf::String(u"Estuary deltas"));
  EXPECT_FALSE(frame->shouldDrawFocusRing());

  ASSERT_TRUE(w->makeFirstResponder(field.get()));
  EXPECT_EQ(field->selectedRange(), (pf::Range{0, 14}));
  EXPECT_TRUE(frame->shouldDrawFocusRing());
  ASSERT_TRUE(w->makeFirstResponder(other.get()));
  EXPECT_EQ(field->selectedRange(), (pf::Range{0, 0}));
  EXPECT_FALSE(frame->shouldDrawFocusRing());

  field->noSelectBecomeFirstResponder();
  EXPECT_EQ(w->firstResponder(), field.get());
  EXPECT_EQ(field->selectedRange(), (pf::Range{0, 0}));
  EXPECT_TRUE(frame->shouldDrawFocusRing());
  // The next arrival by the keyboard selects again.
  ASSERT_TRUE(w->makeFirstResponder(other.get()));
  field->youHaveTheComm(nullptr);
  EXPECT_EQ(field->selectedRange(), (pf::Range{0, 14}));

  ASSERT_TRUE(w->makeFirstResponder(other.get()));
  frame->mouseDown(pf::Event{});
  EXPECT_EQ(w->firstResponder(), field.get());
}

// The insert-object dialog alone: what the attach button allows, what a typed path must
// name, and how the open panel and Cancel end it.
TEST(InsertObjectDialogTest, TypedPathsChosenFilesAndCancelEndTheDialogAsTheUserMeant) {
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  pf::test::TempDir dir;
  OZInsertObjectController::registerNibs(pf::NibRegistry::shared());
  const auto typedFile = dir.path() / "typed.png";
  const auto chosenFile = dir.path() / "chosen.png";
  std::ofstream(typedFile) << "x";
  std::ofstream(chosenFile) << "x";
  // The button's title as the string table gives it, whether or not one is loaded.
  const std::string chooseTitle = Common::localized("Choose...").utf8().value_or("");
  auto modalView = [](std::size_t i) {
    return pf::Application::shared().modalWindow()->contentView()->subviews().at(i).get();
  };

  // The attach button follows the field; a folder and a missing file are refused with the
  // alert and the dialog stays; a file ends it with that path.
  {
    auto dialog = pf::make<OZInsertObjectController>();
    ASSERT_TRUE(pf::NibRegistry::shared().load(OZInsertObjectController::kNibName, *dialog));
    dialog->initDialogItems();
    pf::TextField* typed = dialog->filenameTextField.get();
    pf::Button* attach = dialog->attachButton.get();
    ASSERT_TRUE(typed && attach);
    EXPECT_FALSE(attach->isEnabled());
    typed->userReplaceText(pf::String(u"/"));
    EXPECT_TRUE(attach->isEnabled());
    typed->userReplaceText(pf::String());
    EXPECT_FALSE(attach->isEnabled());
    for (const std::filesystem::path& refused : {dir.path(), dir.path() / "missing.png"}) {
      SCOPED_TRACE(refused.string());
      typed->userReplaceText(pf::String::literal(refused.string()));
      agent.expect(Ask::alert().title("Refloom"));
      dialog->onOKButton(nullptr);
      EXPECT_TRUE(dialog->userCancelled());
      EXPECT_FALSE(dialog->getChosenFilename());
    }
  }
  agent.expect(Ask::modalWindow(OZInsertObjectController::kNibName))
      .during([&] {
        auto* typed = dynamic_cast<pf::TextField*>(modalView(0));
        ASSERT_TRUE(typed);
        typed->userReplaceText(pf::String::literal(typedFile.string()));
      })
      .click("Attach");
  EXPECT_EQ(OZInsertObjectController::chooseFile(), typedFile.wstring());

  // A file chosen in the panel wins over the typed path; a cancelled panel leaves the dialog
  // open, and Cancel ends it with no path.
  agent.expect(Ask::modalWindow(OZInsertObjectController::kNibName))
      .during([&] {
        auto* typed = dynamic_cast<pf::TextField*>(modalView(0));
        auto* choose = dynamic_cast<pf::Button*>(modalView(1));
        ASSERT_TRUE(typed && choose);
        typed->userReplaceText(pf::String::literal(typedFile.string()));
        agent.expect(Ask::openPanel()).cancel();
        choose->performClick();
        agent.expect(Ask::openPanel()).choose(chosenFile);
      })
      .click(chooseTitle);
  EXPECT_EQ(OZInsertObjectController::chooseFile(), chosenFile.wstring());
  agent.expect(Ask::modalWindow(OZInsertObjectController::kNibName)).click("Cancel");
  EXPECT_FALSE(OZInsertObjectController::chooseFile());
  {
    pf::test::NibFault fault(OZInsertObjectController::kNibName);
    EXPECT_FALSE(OZInsertObjectController::chooseFile());
  }
}

}  // namespace
