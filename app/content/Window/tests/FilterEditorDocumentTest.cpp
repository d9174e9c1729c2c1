// The filter and connection editor documents: settings read and written through the
// engine's object, the save decision (in place, the warning outside the folder, Save As for
// a built-in or untitled file), what a save tells the managers, revert, the file's type code,
// the password kept out of the file, and undo of what the pages store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/content/Window/ConnectionDocumentFactory.h"
#include "app/content/Window/Editors/ConnectionEditorPages.h"
#include "app/content/Window/Editors/ContentEditorDocument.h"
#include "app/content/Window/Editors/FilterEditorPages.h"
#include "app/content/Window/Editors/OZFilterEditorController.h"
#include "app/content/Window/FilterDocumentFactory.h"
#include "app/content/Window/tests/EditorTestSupport.h"
#include "app/core/Services/ConnectionPassword.h"
#include "pf/FileInfo.h"
#include "pf/FourCC.h"
#include "pf/NotificationCenter.h"
#include "pf/Ref.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/ui/Application.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/UndoManager.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;
using editortest::EditorTest;
using pf::test::Ask;

// The whole file as bytes, so two readings can be compared exactly. A file that cannot be opened
// gives empty text and no error, so a check that some text is absent means something only where
// the file is known to be there.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An editor test that also listens for two notifications of the managers and answers dialogs by
// script. The names received are kept in the order they came.
class FilterEditorDocumentTest : public EditorTest {
 protected:
  void SetUp() override {
    // The base goes first: it loads the engine and sets the folders, and it stops with a fatal
    // failure where that does not work.
    EditorTest::SetUp();
    for (const char* name : {"ContentManagerDocumentDidSave", "AddFavCopy"})
      pf::NotificationCenter::defaultCenter().addObserver(
          observer.get(), name, pf::Value(),
          [this](const pf::Notification& n) { posted.push_back(n.name()); });
  }
  void TearDown() override {
    // The observer's block holds a plain pointer to the fixture, so it has to be gone before the
    // fixture is. Taking it out first also keeps documents closed by the base from adding to the
    // list.
    pf::NotificationCenter::defaultCenter().removeObserver(observer.get());
    EditorTest::TearDown();
  }
  // The Save As dialog answered with a name.
  void expectSaveAs(const std::u16string& name) {
    // The expectation must be registered before the call that opens the dialog, because that call
    // runs the dialog to its end. The name is captured by value, since the block runs after this
    // helper has returned.
    agent.expect(Ask::modalWindow(SaveAsController::kNibName))
        .during([name] {
          auto* sheet = dynamic_cast<SaveAsController*>(
              pf::Application::shared().modalWindow()->windowController());
          // A failure here leaves the block, not the test that asked for the dialog.
          ASSERT_TRUE(sheet);
          sheet->fileNameField.get()->userReplaceText(name);
        })
        .click("OK");
  }

  pf::test::ScriptedUserAgent agent;
  // A bare object that serves as the key under which both registrations are made and later removed
  // together.
  pf::Ref<pf::Object> observer = pf::make<pf::Object>();
  // Names without objects or contents. A test that looks at a second save clears the list first.
  std::vector<std::string> posted;
};

// Settings are addressed by number, with an optional modifier, and held as text; the integer form
// is worked out when it is read.
TEST_F(FilterEditorDocumentTest, SettingsReadAsTextAndIntegersAsThePagesExpect) {
  auto doc = pf::make<FilterEditorDocument>();
  ASSERT_TRUE(doc->OnNewDocument());
  EXPECT_EQ(doc->displayName().displayUtf8(), "Untitled Filter");
  struct Case {
    const char16_t* stored;
    std::int32_t asInteger;
  };
  // From the text's start: blanks and a sign, digits until another character.
  for (const Case& c : {Case{u"12abc", 12}, Case{u"", 0}, Case{u"  -7", -7}, Case{u"x1", 0},
                        Case{u"+4", 4}, Case{u"99999999999", 2147483647}}) {
    // The same setting is overwritten in each round. "12abc" reads as 12 because reading stops at
    // the "a", "x1" as 0 because no digit comes first, and the eleven nines are held at the
    // largest 32-bit value, 2147483647.
    doc->SetParam_val(41, pf::String(c.stored));
    EXPECT_EQ(doc->GetParamInt(41), c.asInteger) << Ask::utf8(c.stored);
  }
  // Storing no value leaves the setting present with empty text. That differs from a setting that
  // was not stored at all, like 42 below, although both read as 0 or empty.
  doc->SetParam_val(41, std::nullopt);
  EXPECT_TRUE(doc->HasParam(41, 0));
  EXPECT_EQ(doc->GetParam(41), pf::String());
  EXPECT_FALSE(doc->HasParam(42, 0));
  EXPECT_EQ(doc->GetParamInt(42), 0);
  // The order is number, value, modifier: -3 is what is stored and 17 says where. The reader takes
  // number and modifier, so a swapped pair compiles and reads another setting.
  doc->SetParamInt_val_modifier(50, -3, 17);
  EXPECT_EQ(doc->GetParam_modifier(50, 17), pf::String(u"-3"));

  // A file the engine cannot open still gives a document, with nothing in it.
  const fs::path broken = filters() / "Broken.ozf";
  // The stream is a temporary, so the text is written out and the file closed at the end of this
  // statement, before the editor opens it.
  std::ofstream(broken) << "no filter";
  auto opened = editortest::EditorTest::Open<FilterEditorDocument>(broken);
  EXPECT_EQ(opened->object(), nullptr);
  // With no engine object behind the document there is nowhere to store, and the value is dropped
  // without a failure.
  opened->SetParam_val(2, pf::String(u"Dropped"));
  EXPECT_EQ(opened->GetParam(2), pf::String());
  opened->close();
}

// Setting 5 names the filter a file is based on. It starts empty here, so the "Tidal" found in the
// copy must come from the Save As itself.
TEST_F(FilterEditorDocumentTest, AFavouriteSavedAsANewFilterTellsTheManagersAndBecomesCurrent) {
  const fs::path tidal = filters() / "Tidal.ozf";
  // Made as the user's own: based on nothing.
  MakeFile(GetFilterService(), tidal, {{2, 0, L"Oceans"}, {5, 0, L""}});
  (void)FilterDocumentFactory::shared();
  // A favourite is named by its file name without the extension. It is posted once the shared
  // factory exists and before the editor opens, as the document is asked about it right after.
  pf::NotificationCenter::defaultCenter().post("AddFilterFavorite", pf::Value("Tidal"));
  auto doc = Open<FilterEditorDocument>(tidal);
  EXPECT_TRUE(doc->basedOnFavorite());
  EXPECT_TRUE(doc->IsCustomFilter());
  EXPECT_FALSE(doc->IsBuiltInFilter());
  expectSaveAs(u"Tidal Copy");
  doc->saveDocumentAs(nullptr);
  // The order counts as well as the names: the save is announced first, then the copy of the
  // favourite.
  EXPECT_EQ(posted, (std::vector<std::string>{"ContentManagerDocumentDidSave", "AddFavCopy"}));
  EXPECT_EQ(fs::path(doc->fileName().displayUtf8()), filters() / "Tidal Copy.ozf");
  // The preference is brought up to date before it is read. It holds the file name with its
  // extension and without the folder.
  Common::Preferences::strLastFilter.Synch();
  EXPECT_EQ(std::wstring(Common::Preferences::strLastFilter), L"Tidal Copy.ozf");
  EXPECT_EQ(EngineParam(GetFilterService(), filters() / "Tidal Copy.ozf", 2), L"Oceans");
  EXPECT_EQ(EngineParam(GetFilterService(), filters() / "Tidal Copy.ozf", 5), L"Tidal");
  EXPECT_EQ(pf::FileInfo::of((filters() / "Tidal Copy.ozf").string())->typeCode(),
            pf::fourcc("OL2s"));
  // The file is the document's now: editing it again brings this editor back.
  EXPECT_EQ(FilterDocumentFactory::shared().doEditFilterNotification(pf::String(u"Tidal Copy")),
            doc.get());
}

// Works on the shipped file itself, so the bytes read at the start are what proves that nothing
// wrote to it.
TEST_F(FilterEditorDocumentTest, ABuiltInFilterIsNeverSavedInPlace) {
  const fs::path ris = builtInFilters() / "RIS.ozf";
  ASSERT_TRUE(fs::exists(ris)) << ris;
  const std::string before = FileText(ris);
  auto doc = Open<FilterEditorDocument>(ris);
  EXPECT_TRUE(doc->IsBuiltInFilter());
  // Typing marks the document edited, which rules out a missing change as the reason why Save is
  // disabled below. Revert stays enabled, since there is something to take back.
  ShowPage<FilterAboutPage>(*doc, 0).m_strCategory->userReplaceText(u"Mine now");
  EXPECT_TRUE(doc->isDocumentEdited());
  pf::MenuItem save(pf::String(u"Save"), ContentEditorDocument::kSave);
  EXPECT_FALSE(doc->validateMenuItem(save));
  pf::MenuItem revert(pf::String(u"Revert"), ContentEditorDocument::kRevertDocumentToSaved);
  EXPECT_TRUE(doc->validateMenuItem(revert));
  // Saving goes to Save As; the copy is the user's, the shipped file is as it was.
  expectSaveAs(u"RIS Mine");
  // This call makes the save decision and ends in the dialog for a built-in file, while save() in
  // the next test writes without asking.
  doc->saveDocument(nullptr);
  EXPECT_EQ(FileText(ris), before);
  EXPECT_EQ(EngineParam(GetFilterService(), filters() / "RIS Mine.ozf", 2), L"Mine now");
  EXPECT_FALSE(doc->isDocumentEdited());
}

// The file lies in the test's home but not under the filters folder, so it is neither built in nor
// the user's custom filter.
TEST_F(FilterEditorDocumentTest, AFileOutsideTheFolderIsSavedFromTheMenuButAskedAboutOnClosing) {
  const fs::path elsewhere = home.path() / "Elsewhere" / "Drift.ozf";
  fs::create_directories(elsewhere.parent_path());
  MakeFile(GetFilterService(), elsewhere, {{2, 0, L"Before"}});
  auto doc = Open<FilterEditorDocument>(elsewhere);
  EXPECT_FALSE(doc->IsCustomFilter());
  pf::TextField& category = *ShowPage<FilterAboutPage>(*doc, 0).m_strCategory;
  category.userReplaceText(u"From the menu");
  doc->save(nullptr);  // no question on this path
  EXPECT_EQ(EngineParam(GetFilterService(), elsewhere, 2), L"From the menu");
  EXPECT_FALSE(doc->isDocumentEdited());

  // Closing with changes: Save, then the warning; Cancel there saves nothing.
  category.userReplaceText(u"On closing");
  // Answers are used in the order given: the first alert is matched by its text, the second is
  // whichever alert comes next. Cancel at the second has to undo the decision to close too, so the
  // window stays open and the document edited.
  agent.expect(Ask::alert().message("Do you want to save the changes you made to \"Drift.ozf\"?"))
      .click("Save");
  agent.expect(Ask::alert()).click("Cancel");
  // Held here: the window closing lets go of its last other reference.
  const pf::Ref<pf::Window> held(doc->windowForSheet());
  pf::Window& window = *held;
  window.performClose(nullptr);
  EXPECT_FALSE(window.isClosed());
  EXPECT_TRUE(doc->isDocumentEdited());
  EXPECT_EQ(EngineParam(GetFilterService(), elsewhere, 2), L"From the menu");
  // OK there writes it, and the window closes.
  agent.expect(Ask::alert()).click("Save");
  agent.expect(Ask::alert()).click("OK");
  window.performClose(nullptr);
  EXPECT_TRUE(window.isClosed());
  EXPECT_EQ(EngineParam(GetFilterService(), elsewhere, 2), L"On closing");
}

// The page is held by reference across both attempts, so the old text showing again means that the
// page on screen was reloaded in place.
TEST_F(FilterEditorDocumentTest, RevertAsksThenShowsTheFileAgainUnedited) {
  const fs::path file = filters() / "Estuary.ozf";
  MakeFile(GetFilterService(), file, {{38, 0, L"3"}, {39, 0, L"TY  - "}});
  auto doc = Open<FilterEditorDocument>(file);
  auto& layout = ShowPage<FilterRecLayoutPage>(*doc, 8);
  layout.m_strLayoutFirstTag->userReplaceText(u"PT  - ");
  EXPECT_TRUE(doc->isDocumentEdited());
  // Cancel keeps the change.
  agent.expect(Ask::alert()).click("Cancel");
  doc->revertDocumentToSaved(nullptr);
  EXPECT_EQ(layout.m_strLayoutFirstTag->stringValue(), pf::String(u"PT  - "));
  agent.expect(Ask::alert()).click("Revert");
  doc->revertDocumentToSaved(nullptr);
  EXPECT_EQ(layout.m_strLayoutFirstTag->stringValue(), pf::String(u"TY  - "));
  EXPECT_FALSE(doc->isDocumentEdited());
  // Document and window carry the edited mark separately, so both are looked at.
  EXPECT_FALSE(doc->windowForSheet()->isDocumentEdited());
}

// The filter needs no settings of its own, only a valid file that opens before its folder is taken
// away.
TEST_F(FilterEditorDocumentTest, AFailedWriteSaysWhyAndLeavesTheDocumentEdited) {
  const fs::path folder = filters() / "Gone";
  fs::create_directories(folder);
  const fs::path file = folder / "Moved.ozf";
  MakeFile(GetFilterService(), file, {});
  auto doc = Open<FilterEditorDocument>(file);
  // Its folder is a file now: nothing can be written there.
  fs::remove_all(folder);
  // A plain file now has the folder's name, so the path below it can neither be opened nor created
  // again.
  std::ofstream(folder) << "not a folder";
  ShowPage<FilterAboutPage>(*doc, 0).m_strCategory->userReplaceText(u"Lost?");
  agent.expect(Ask::alert()).click("OK");
  doc->save(nullptr);
  // The mark has to survive a failed write; otherwise the window could close without a question
  // and the change would be lost.
  EXPECT_TRUE(doc->isDocumentEdited());
  // Fatal, because the next line reads the first entry.
  ASSERT_EQ(agent.asked().size(), 1u);
  EXPECT_NE(agent.asked()[0].messageText.find("The filter could not be saved."), std::string::npos)
      << agent.asked()[0].messageText;
}

// Setting 70 switches the password on and 71 the user name, which is why the password field is
// enabled from the start. The account comes from setting 61 and the port from 58.
TEST_F(FilterEditorDocumentTest, AConnectionsPasswordGoesToTheKeychainNeverIntoItsFile) {
  // Keychain calls go to one held in memory for as long as this object lives, so it is installed
  // before the first editor opens.
  pf::test::MemoryKeychain::Installed keychain;
  const fs::path file = connections() / "Harbour Library.ozz";
  MakeFile(GetConnectionService(), file,
           {{56, 0, L"catalogue.harbour.example"},
            {52, 0, L"books"},
            {58, 0, L"2100"},
            {61, 0, L"ines.okafor"},
            {70, 0, L"1"},
            {71, 0, L"1"}});
  auto doc = Open<ConnectionEditorDocument>(file);
  auto& settings = ShowPage<ConnectionSettingsPage>(*doc, 1);
  EXPECT_TRUE(settings.m_strRemoteIdAuthenticationPassword->isSecure());
  EXPECT_TRUE(settings.m_strRemoteIdAuthenticationPassword->isEnabled());
  settings.m_strRemoteIdAuthenticationPassword->userReplaceText(u"tide-Pool 9");
  doc->save(nullptr);
  EXPECT_EQ(FileText(file).find("tide-Pool"), std::string::npos) << FileText(file);
  // "<absent>" says more than a failed search in the text: the engine could open the file and
  // found no value for 62. A file it could not open would give "<unreadable>".
  EXPECT_EQ(EngineParam(GetConnectionService(), file, 62), L"<absent>");
  std::optional<pf::InternetPasswordItem> item;
  {
    // The item is worked out from the saved file, not from the open document, so it shows that the
    // file alone is enough to find the password again.
    Ovalith::CBasePtr<Refloom::IFilter> opened;
    ASSERT_EQ(GetConnectionService()->OpenFile(file.wstring().c_str(), opened.Out(), 1), 0);
    item = Refloom::ConnectionPassword::ItemOf(opened.get());
  }
  ASSERT_TRUE(item);
  // The server is made of the scheme, the host from setting 56, a slash and the database from
  // setting 52. A change to one of these therefore names another keychain item.
  EXPECT_EQ(item->server, "z3950://catalogue.harbour.example/books");
  EXPECT_EQ(item->account, "ines.okafor");
  EXPECT_EQ(item->port, 2100);
  ASSERT_TRUE(keychain->passwordOf(*item));
  EXPECT_EQ(keychain->passwordOf(*item)->view(), "tide-Pool 9");

  // Opened again, the editor shows it from the keychain.
  doc->close();
  auto again = Open<ConnectionEditorDocument>(file);
  auto& shown = ShowPage<ConnectionSettingsPage>(*again, 1);
  EXPECT_EQ(shown.m_strRemoteIdAuthenticationPassword->stringValue(), pf::String(u"tide-Pool 9"));
  // Another user named: the password moves with it; an emptied one leaves the keychain.
  shown.m_strRemoteIdAuthenticationUserId->userReplaceText(u"ines.o");
  again->save(nullptr);
  // The item still names the old user. No password there and a count of one together mean that the
  // entry was moved, not copied.
  EXPECT_FALSE(keychain->passwordOf(*item));
  EXPECT_EQ(keychain->itemCount(), 1u);
  shown.m_strRemoteIdAuthenticationPassword->userReplaceText(u"");
  again->save(nullptr);
  EXPECT_EQ(keychain->itemCount(), 0u);

  // A keychain that refuses: the file is written, and the user is told.
  shown.m_strRemoteIdAuthenticationPassword->userReplaceText(u"second");
  keychain->refuseWrites(pf::Keychain::kInteractionNotAllowed);
  agent.expect(Ask::alert()).click("OK");
  again->save(nullptr);
  // The file itself was written, so the document counts as saved although the password was not
  // kept.
  EXPECT_FALSE(again->isDocumentEdited());
  EXPECT_EQ(FileText(file).find("second"), std::string::npos);
}

// A new document has no file, so saving goes through the Save As dialog. One notification is
// expected, as no favourite stands behind the document.
TEST_F(FilterEditorDocumentTest, AConnectionSavedCarriesItsTypeCodeAndTellsTheManagers) {
  auto doc = pf::make<ConnectionEditorDocument>();
  ASSERT_TRUE(doc->OnNewDocument());
  doc->makeWindowControllers();
  EXPECT_EQ(doc->displayName().displayUtf8(), "Untitled Connection");
  auto& settings = ShowPage<ConnectionSettingsPage>(*doc, 1);
  settings.m_strRemoteHostName->userReplaceText(u"z.example");
  expectSaveAs(u"Shoreline");
  doc->saveDocument(nullptr);
  const fs::path file = connections() / "Shoreline.ozz";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(pf::FileInfo::of(file.string())->typeCode(), pf::fourcc("OZZ3"));
  EXPECT_EQ(posted, (std::vector<std::string>{"ContentManagerDocumentDidSave"}));
  // A save of a file in the folder through the closing path tells the managers as well.
  posted.clear();
  settings.m_strRemoteHostName->userReplaceText(u"z2.example");
  doc->saveDocumentWithDelegate_didSaveSelector_contextInfo(nullptr, 0);
  EXPECT_EQ(posted, (std::vector<std::string>{"ContentManagerDocumentDidSave"}));
  EXPECT_EQ(EngineParam(GetConnectionService(), file, 56), L"z2.example");
}

// Template settings take (row << 16) | type as modifier: for type 13, row 0 is 13 and row 1 is
// 65549. Setting 9 holds the tag and 10 the fields.
TEST_F(FilterEditorDocumentTest, UndoTakesBackWhatAPageChangedNewestFirstAndRedoPutsItBack) {
  const fs::path file = filters() / "Lagoon.ozf";
  MakeFile(GetFilterService(), file,
           {{38, 0, L"1"},
            {41, 0, L"ER"},
            {9, (0 << 16) | 13, L"AU  - "},
            {10, (0 << 16) | 13, L"{Author}"},
            {9, (1 << 16) | 13, L"TI  - "},
            {10, (1 << 16) | 13, L"{Title}"}});
  auto doc = Open<FilterEditorDocument>(file);
  auto& window = dynamic_cast<OZFilterWindow&>(*doc->windowForSheet());
  // The layout page: typed, then left for the templates, where a row is emptied.
  auto& layout = ShowPage<FilterRecLayoutPage>(*doc, 8);
  // The text reaches the document when the next page is shown; the check of setting 41 below
  // depends on that change of page.
  layout.m_strLayoutTerminatingText->userReplaceText(u"EOR");
  auto& templates = ShowPage<FilterTemplates>(*doc, 1);
  EXPECT_EQ(doc->GetParam(41), pf::String(u"EOR"));
  ASSERT_EQ(templates.m_columns[0].size(), 2u);
  // The column is changed directly, past the grid's own editing, so the edited mark has to be set
  // by hand on the next line.
  templates.m_columns[0][0] = pf::String();
  doc->setDocumentEdited(true);
  pf::MenuItem undo(pf::String(u"Undo"), pf::Selector("undo:"));
  EXPECT_TRUE(window.validateMenuItem(undo));
  // The templates on screen are the newest step: undone first, the row back.
  window.undo(nullptr);
  EXPECT_EQ(doc->GetParam_modifier(9, (0 << 16) | 13), pf::String(u"AU  - "));
  EXPECT_EQ(doc->GetParam_modifier(9, (1 << 16) | 13), pf::String(u"TI  - "));
  EXPECT_EQ(templates.m_columns[0],
            (std::vector<pf::String>{pf::String(u"AU  - "), pf::String(u"TI  - ")}));
  // Then the layout page's text.
  window.undo(nullptr);
  EXPECT_EQ(doc->GetParam(41), pf::String(u"ER"));
  // Redo puts back the newest step undone, the layout text. The emptied template row stays undone,
  // as the saved file shows at the end.
  window.redo(nullptr);
  EXPECT_EQ(doc->GetParam(41), pf::String(u"EOR"));
  doc->save(nullptr);
  EXPECT_EQ(EngineParam(GetFilterService(), file, 41), L"EOR");
  EXPECT_EQ(EngineParam(GetFilterService(), file, 9, (0 << 16) | 13), L"AU  - ");
}

}  // namespace
