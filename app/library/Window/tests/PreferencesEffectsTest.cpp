// Settings changed in the preferences window and seen where they act, over a library the
// document controller opened: the reference list's bold unread references and OpenURL
// link, a new reference's type, a reference window's title, the editors' term
// suggestions, the connection manager's folder, the name of an imported PDF, formatted
// titles and their order, copied temporary citations and the add-in's citation syntax,
// the Find Full Text commands and the desktop search's files of an opened library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/RefTypeIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilter.h"
#include "Refloom/ImportTypes.h"
#include "app/content/Window/ContentManagerConntroller.h"
#include "app/content/Window/ContentManagerFactory.h"
#include "app/content/Window/ContentParts.h"
#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/PreferencesFactory.h"
#include "app/core/Window/Services/UIServicesParts.h"
#include "app/library/ImportSpec.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/preferences/Window/PreferencesController.h"
#include "app/references/Window/Document/OZReferenceWindow.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "formats/wt/UnformattedSpec.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/Event.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/Ask.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Pasteboard.h"

namespace {

using namespace documenttest;
using P = PreferencesController;
using F = HVServices::Fields;
namespace Prefs = Common::Preferences;

// Changes settings through the preferences window's own controls, saves them, and checks the
// result in another part of the program. A test usually gets a library from opened(), asks prefs()
// for the shared controller showing one panel, edits the controls by click() or typed text, and
// calls doSavePreferences. The effect is then read from the list, a window, the pasteboard or the
// disk, in most tests both before and after the save, so a setting that already had the wanted
// value would not pass. SetUp has to run first, since it registers the document type, the nibs and
// the preferences controller that these steps use.
class PreferencesEffectsTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    // Ties the ozk extension to LibraryDocument, and the lambda makes a new document per call. The
    // tests open their libraries through the controller and cast what comes back to
    // LibraryDocument, so they depend on this entry.
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
    ReferenceWindowController::registerNibs(pf::NibRegistry::shared());
    P::registerNibs(pf::NibRegistry::shared());
    Refloom::OZApplicationParts::shared().makePreferencesController = [] {
      return pf::Ref<pf::Object>(pf::make<PreferencesController>());
    };
    factory = pf::make<PreferencesFactory>();
  }
  // Records go into the file by path before it is opened, so the document starts out with them; an
  // empty list gives a library without added records. The checks are EXPECT because gtest's ASSERT
  // macros return without a value and cannot be used in a function that returns one.
  LibraryDocument& opened(const std::vector<std::wstring>& titles) {
    const auto path = makeLibrary("Effects.ozk");
    for (const std::wstring& title : titles)
      EXPECT_GT(AddRecord(path, title), 0);
    doc = open(path);
    EXPECT_TRUE(doc);
    return *dynamic_cast<LibraryDocument*>(doc.get());
  }
  // Works on the shared instance, so a test that needs a second panel can call showPreferences on
  // the returned controller and go on with the same object.
  PreferencesController& prefs(int panel) {
    PreferencesController& p = *P::sharedInstance();
    p.showPreferences(panel);
    return p;
  }
  // Goes through the button's own click handling, so a checkbox flips from whatever state it had.
  // The weak reference is used unchecked: the panel holding the button must be loaded, which is
  // why tests call prefs() first.
  static void click(const pf::Weak<pf::Button>& b) { b.get()->performClick(); }

  pf::Ref<PreferencesFactory> factory;
  // Keeps the opened library alive. opened() hands out a plain reference into this object, so it
  // must stay set for as long as a test uses that reference.
  pf::Ref<pf::Document> doc;
  pf::test::MemoryKeychain::Installed keychain;
};

TEST_F(PreferencesEffectsTest, UnreadReferencesTurnBoldInTheListAsSoonAsItIsSaved) {
  LibraryDocument& lib = opened({L"Unread notes"});
  LibraryRecordList& list = *lib.libraryRecordList();
  ASSERT_EQ(list.numberOfRows(), 1);
  EXPECT_FALSE(list.fontForRow(0)->isBold());
  PreferencesController& p = prefs(P::kReadStatusPanel);
  click(p.boldIfUnreadCheck);
  p.doSavePreferences(nullptr);
  // The list is the same object that was checked before the save, with no reload or reopening in
  // between, so the save itself has to reach a list already on screen.
  EXPECT_TRUE(list.fontForRow(0)->isBold());
}

TEST_F(PreferencesEffectsTest, TheOpenURLArgumentsAndResolverMakeTheListsLink) {
  pf::test::RecordingWorkspace workspace;
  LibraryDocument& lib = opened({L"Soil nitrate"});
  LibraryRecordList& list = *lib.libraryRecordList();
  // The link is made from the selected reference; its title ends up in the address checked at the
  // end.
  list.selectRows({0});
  PreferencesController& p = prefs(P::kOpenURLPanel);
  p.openURLArguments.get()->userReplaceText(pf::String(u"?sid=Refloom&atitle=ATITLE"));
  p.doSavePreferences(nullptr);
  pf::MenuItem link(pf::String(u"OpenURL Link"), pf::Selector("OnOpenURLLink:"));
  // The arguments are already saved here, so this shows that they are not enough to enable the
  // command. The resolver's address is set in a different panel and saved separately below.
  EXPECT_FALSE(list.validateMenuItem(link)) << "no resolver yet";
  p.showPreferences(P::kFindFullTextPanel);
  p.openURLPathTextField.get()->userReplaceText(pf::String(u"https://resolver.campus.example/ou"));
  p.doSavePreferences(nullptr);
  ASSERT_TRUE(list.validateMenuItem(link));
  list.OnOpenURLLink(nullptr);
  // The resolver address comes first and the arguments follow. The capital ATITLE is replaced by
  // the reference's title while the lower-case key atitle stays, and the space in "Soil nitrate"
  // is escaped as %20.
  EXPECT_EQ(workspace.openedURLs,
            std::vector<std::string>{
                "https://resolver.campus.example/ou?sid=Refloom&atitle=Soil%20nitrate"});
}

TEST_F(PreferencesEffectsTest, ANewReferenceTakesTheDefaultTypeChosen) {
  LibraryDocument& lib = opened({L"Older notes"});
  PreferencesController& p = prefs(P::kReferenceTypesPanel);
  pf::PopUpButton& types = *p.refTypesPopUp.get();
  // Finds the entry by the type number it stands for, not by its wording or position, so
  // reordering or renaming the menu's items does not break the test.
  const long book = types.indexOfItemWithRepresentedObject(
      pf::Value(static_cast<std::int64_t>(HVServices::RefTypes::kBook)));
  ASSERT_GE(book, 0);
  types.chooseItemAtIndex(book);
  p.doSavePreferences(nullptr);
  lib.performAction(pf::Selector("OnReferencesNewReference:"), pf::Value());
  // The action returns no window to the test, so the new reference's window is taken to be the key
  // window; the cast gives null if some other kind of window is in front.
  auto* window = dynamic_cast<OZReferenceWindow*>(pf::Application::shared().keyWindow());
  ASSERT_TRUE(window);
  EXPECT_EQ(window->myController()->currentRecord()->GetReferenceType(),
            HVServices::RefTypes::kBook);
  window->close();
}

TEST_F(PreferencesEffectsTest, TermSuggestionsFollowTheTermListsPanel) {
  EXPECT_TRUE(OZRefAutoCompleteText::autoCompletePrefsEnabled());
  PreferencesController& p = prefs(P::kTermListsPanel);
  click(p.suggestCheckbox);
  p.doSavePreferences(nullptr);
  EXPECT_FALSE(OZRefAutoCompleteText::autoCompletePrefsEnabled());
}

TEST_F(PreferencesEffectsTest, AnImportedPdfIsNamedAsThePdfPanelSays) {
  LibraryDocument& lib = opened({});
  OZRecord record;
  record.SetReferenceType(HVServices::RefTypes::kJournalArticle);
  record.SetField(F::kAuthor, CStyledString(L"Castro, Carla"));
  record.SetField(F::kYear, CStyledString(L"2014"));
  record.SetField(F::kTitle, CStyledString(L"Lagoon salinity"));
  record.SetField(F::kDoi, CStyledString(L"10.1000/lagoon.7"));
  const std::string id =
      lib.writeRecord_record_updateTerms_permitPdfIndexProgressDlg("", &record, false, false);
  ASSERT_FALSE(id.empty());
  PreferencesController& p = prefs(P::kPdfHandlingPanel);
  p.pdfOptionsButtonForTag(1002)->performClick();
  p.doSavePreferences(nullptr);
  // Pins the link between the button and the stored value: clicking the button with tag 1002 must
  // save option 2, or the naming checks below would be testing another choice.
  ASSERT_EQ(static_cast<int>(Prefs::nPdfAutoRenameOption), 2);

  const std::filesystem::path pdf = home.path() / "scan0042.pdf";
  pf::pdf::test::PdfContent content;
  // The page holds nothing but the DOI of the record stored above. That is what lets the import
  // attach the file to that record, whose attachments are then read back by its id.
  content.pages = {"doi:10.1000/lagoon.7"};
  ASSERT_TRUE(pf::pdf::test::writePdf(pdf, content));
  Controller::ImportSpec spec;
  spec.importOption = Refloom::ImportType::kAnyFile;
  spec.path = pdf.wstring();
  spec.findFullTextAfterImport = false;
  EXPECT_EQ(lib.DoImport(&spec), 1);
  OZRecord stored;
  lib.readRecord_record(id.c_str(), &stored);
  // With the record's data, the attachment must contain "Castro" and "2014". The old name
  // "scan0042" must be gone, and "Lagoon" must be absent because this option leaves the title out.
  const std::wstring links = stored.GetField(F::kFileAttachments).text;
  EXPECT_NE(links.find(L"Castro"), std::wstring::npos) << links.size();
  EXPECT_NE(links.find(L"2014"), std::wstring::npos);
  EXPECT_EQ(links.find(L"scan0042"), std::wstring::npos);
  EXPECT_EQ(links.find(L"Lagoon"), std::wstring::npos) << "author and year only";
}

// Copies every reference formatted by the Chicago author-date style, whose titles take
// headline case.
LibraryRecordList& ShowingAllSelected(LibraryDocument& lib) {
  LibraryRecordList& list = *lib.libraryRecordList();
  // Hands the library's current records to the list again, so references written after the library
  // was opened have rows too.
  Ovalith::CBasePtr<HVServices::IRecordList> all = lib.GetRecordList();
  list.displayRecordList_recordSelection_selectedRecordList(
      all.get(), LibraryRecordList::kSelectFirst, nullptr);
  // Showing the records selects just the first one; this replaces that with every row, 0 to
  // numberOfRows() - 1.
  std::vector<long> rows;
  for (long row = 0; row < list.numberOfRows(); ++row)
    rows.push_back(row);
  list.selectRows(rows);
  return list;
}

// Selects everything anew and formats at the time of the call, so calling it before and after a
// save shows the effect of the settings. Without a string on the pasteboard it returns an empty
// one, which the callers' searches then fail to find text in.
std::string CopiedFormatted(LibraryDocument& lib) {
  LibraryRecordList& list = ShowingAllSelected(lib);
  EXPECT_TRUE(list.performAction(pf::Selector("OnEditCopyFormatted:"), pf::Value()));
  return pf::Pasteboard::general()->stringForType(pf::Pasteboard::kStringType).value_or("");
}

TEST_F(PreferencesEffectsTest, FormattedTitlesAndTheirOrderFollowTheCaseAndSortingPanels) {
  // The shared parts outlive this test, so the style callback is kept here and put back at the
  // end.
  const auto kept = Refloom::UIServicesParts::shared().currentStyleName;
  Refloom::UIServicesParts::shared().currentStyleName = [] {
    return (std::filesystem::path(REFLOOM_SOURCE_DIR) /
            "resources/Styles/Chicago 17th Author-Date.ozs")
        .wstring();
  };
  LibraryDocument& lib = opened({});
  // The two references have no author and share year and journal, so their order in the output can
  // come from the titles alone.
  for (const wchar_t* title : {L"Les zones humides", L"Marsh soil ph of the delta"}) {
    OZRecord record;
    record.SetReferenceType(HVServices::RefTypes::kJournalArticle);
    record.SetField(F::kYear, CStyledString(L"2011"));
    record.SetField(F::kTitle, CStyledString(title));
    record.SetField(F::kSecondaryTitle, CStyledString(L"Wetlands"));
    ASSERT_FALSE(
        lib.writeRecord_record_updateTerms_permitPdfIndexProgressDlg("", &record, false, false)
            .empty());
  }
  const std::string before = CopiedFormatted(lib);
  EXPECT_NE(before.find("Marsh Soil Ph of the Delta"), std::string::npos) << before;
  // Sorted by the full title, "Les" comes before "Marsh". Headline case has also turned "ph" into
  // "Ph", which the added word is to correct.
  EXPECT_LT(before.find("Les Zones"), before.find("Marsh Soil")) << before;

  PreferencesController& p = prefs(P::kChangeCasePanel);
  p.newWordTextField.get()->userReplaceText(pf::String(u"pH"));
  click(p.addCaseButton);
  // Changes panel without saving first. The single save below must store the edits of both panels,
  // as the two checks after it need one from each.
  p.showPreferences(P::kSortingPanel);
  p.titleTextField.get()->userReplaceText(pf::String(u"Les"));
  click(p.addTitleButton);
  p.doSavePreferences(nullptr);
  const std::string after = CopiedFormatted(lib);
  EXPECT_NE(after.find("Marsh Soil pH of the Delta"), std::string::npos) << after;
  // With "Les" passed over in sorting, the first title counts as "zones humides", so M now comes
  // before Z. The printed title still begins with "Les".
  EXPECT_LT(after.find("Marsh Soil"), after.find("Les Zones")) << "sorted as Zones " << after;
  Refloom::UIServicesParts::shared().currentStyleName = kept;
}

TEST_F(PreferencesEffectsTest, CopiedCitationsAndTheAddInTakeTheTemporaryCitationSymbols) {
  LibraryDocument& lib = opened({});
  OZRecord record;
  record.SetReferenceType(HVServices::RefTypes::kJournalArticle);
  record.SetField(F::kAuthor, CStyledString(L"Castro, Carla"));
  record.SetField(F::kYear, CStyledString(L"2014"));
  record.SetField(F::kTitle, CStyledString(L"Lagoon salinity"));
  ASSERT_FALSE(
      lib.writeRecord_record_updateTerms_permitPdfIndexProgressDlg("", &record, false, false)
          .empty());
  LibraryRecordList& list = ShowingAllSelected(lib);
  list.copy(nullptr);
  // The starting symbols: braces around the citation and # before the record number, which is 1
  // for the library's one reference.
  EXPECT_EQ(pf::Pasteboard::general()->stringForType(pf::Pasteboard::kStringType).value_or(""),
            "{Castro, 2014 #1}");

  PreferencesController& p = prefs(P::kTempCitesPanel);
  p.leftDelimiterTextField.get()->userReplaceText(pf::String(u"[["));
  p.rightDelimiterTextField.get()->userReplaceText(pf::String(u"]]"));
  p.recNumMarkerTextField.get()->userReplaceText(pf::String(u"%"));
  p.doSavePreferences(nullptr);
  EXPECT_FALSE(p.isPanelDirty(P::kTempCitesPanel));
  // Same list and same selection as the first copy, so the saved symbols account for the whole
  // difference between the two strings.
  list.copy(nullptr);
  EXPECT_EQ(pf::Pasteboard::general()->stringForType(pf::Pasteboard::kStringType).value_or(""),
            "[[Castro, 2014 %1]]");
  // The add-in reads the same table when it looks for citations in a document.
  const WT::UnformattedSpec syntax(false);
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(syntax.MakeDelimited(CString(L"x")))),
            L"[[x]]");
}

TEST_F(PreferencesEffectsTest, TheConnectionManagerListsTheFolderChosenInThePanel) {
  auto& parts = Refloom::OZApplicationParts::shared();
  // A copy of the whole set of parts, because the registration below changes the shared one; it is
  // assigned back at the end.
  const Refloom::OZApplicationParts kept = parts;
  Refloom::Content::RegisterApplicationParts(parts);
  const std::filesystem::path first = home.path() / "Connections";
  const std::filesystem::path second = home.path() / "Field Work" / "Connections";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  // The assignment's result is what is tested, so a folder that could not be stored stops the test
  // here.
  ASSERT_TRUE(Prefs::strConnectionsFolder = first.wstring().c_str());
  Ovalith::CBasePtr<Refloom::IFilter> made;
  ASSERT_EQ(GetConnectionService()->CreateNew(L"Coastal Survey", made.Out()), 0);
  // The connection is saved in the second folder and nowhere else. Finding its name in the manager
  // therefore tells which folder is being read.
  ASSERT_EQ(GetConnectionService()->SaveFile(
                made.get(), (second / "Coastal Survey.ozz").wstring().c_str(), true),
            0);
  auto listed = [] {
    // Shows the manager again on every call before looking the name up. A negative index means the
    // name is not listed, and a missing manager counts as not listed too.
    ContentManagerFactory::shared().showConnectionManager(nullptr);
    ContentManagerConntroller* manager =
        ContentManagerFactory::shared().manager(ContentDataMode::kConnections);
    return manager && manager->dataSource().indexFromName(L"Coastal Survey") >= 0;
  };
  ASSERT_TRUE(parts.setConnectionFolder(false, false));
  EXPECT_FALSE(listed());

  PreferencesController& p = prefs(P::kFolderLocsPanel);
  // The answer has to be queued before the click, because the click is what brings up the folder
  // panel.
  agent.expect(pf::test::Ask::openPanel()).choose(second);
  click(p.connectionFolderButton);
  p.doSavePreferences(nullptr);
  EXPECT_TRUE(listed()) << "the manager reads the new folder at once";
  parts = kept;
}

TEST_F(PreferencesEffectsTest, FindFullTextIsOfferedWhileThePanelKeepsAMethodOn) {
  LibraryDocument& lib = opened({L"Estuary notes"});
  ShowingAllSelected(lib);
  pf::MenuItem find(pf::String(u"Find Full Text..."), pf::Selector("OnFindFullText:"));
  pf::MenuItem signIn(pf::String(u"Authenticate..."), pf::Selector("OnFindFullTextAuthenticate:"));
  EXPECT_TRUE(lib.validateMenuItem(find));
  EXPECT_FALSE(lib.validateMenuItem(signIn)) << "no sign-in address yet";
  PreferencesController& p = prefs(P::kFindFullTextPanel);
  // Four clicks turn every method off only because all four start out on; a method that was off by
  // default would be switched on here and the next check would fail.
  for (const auto* check : {&p.useOrvikLinksServiceCheck, &p.useDOIServiceCheck,
                            &p.usePubMedServiceCheck, &p.useOpenURLServiceCheck})
    click(*check);
  p.doSavePreferences(nullptr);
  EXPECT_FALSE(lib.validateMenuItem(find)) << "every method off";
  // A second click turns the DOI method back on by itself, showing that one method is enough for
  // the command to be offered.
  click(p.useDOIServiceCheck);
  p.authenticateURLTextField.get()->userReplaceText(pf::String(u"https://login.campus.example/"));
  p.doSavePreferences(nullptr);
  EXPECT_TRUE(lib.validateMenuItem(find));
  EXPECT_TRUE(lib.validateMenuItem(signIn));
}

// The reference window's title names its library once the Libraries panel asks for it.
TEST_F(PreferencesEffectsTest, AReferenceWindowsTitleNamesItsLibraryWhenAsked) {
  LibraryDocument& lib = opened({L"Older notes"});
  // A new reference typed and saved: its window takes the reference's title.
  auto openedWindowTitle = [&lib] {
    lib.performAction(pf::Selector("OnReferencesNewReference:"), pf::Value());
    auto* window = dynamic_cast<OZReferenceWindow*>(pf::Application::shared().keyWindow());
    EXPECT_TRUE(window);
    if (!window) return std::string();
    OZRefItemTable* table = window->myController()->masterView();
    OZRefAutoCompleteText* editor = table->cellAt(table->RowIDforFieldID(F::kTitle))->editor();
    // Sends one key event per character, so the text goes through the editor's own key handling as
    // typing does.
    for (char16_t ch : std::u16string(u"Tidal channels"))
      editor->keyDown(pf::Event::keyDown(0, std::u16string(1, ch)));
    window->performAction(pf::Selector("save:"), pf::Value());
    const std::string title = window->title().displayUtf8();
    window->close();
    return title;
  };
  const std::string plain = openedWindowTitle();
  // The typed title has no parenthesis, so finding one would mean that the library's name was
  // already being added.
  EXPECT_EQ(plain.find("("), std::string::npos) << plain;
  PreferencesController& p = prefs(P::kLibrariesPanel);
  click(p.showLibNameInRefWindowCheck);
  p.doSavePreferences(nullptr);
  // A second reference with the same title is made after the save, so the setting is what makes
  // the two window titles differ.
  const std::string named = openedWindowTitle();
  EXPECT_TRUE(named.ends_with(" (Effects.ozk)")) << named;
}

TEST_F(PreferencesEffectsTest, TheDesktopSearchChoiceDecidesWhetherAnOpenedLibraryIsIndexed) {
  const auto path = makeLibrary("Indexed.ozk");
  ASSERT_GT(AddRecord(path, L"Salt marsh accretion"), 0);
  const std::filesystem::path records = home.path() / "Indexed.Data" / "SpotLight";
  // Never, the first choice stored: the library opens without its files.
  PreferencesController& p = prefs(P::kLibrariesPanel);
  p.window()->close();
  doc = open(path);
  ASSERT_TRUE(doc);
  // Accepts a missing folder or an empty one. The existence test comes first because is_empty
  // throws for a path that is not there.
  EXPECT_FALSE(std::filesystem::exists(records) && !std::filesystem::is_empty(records));
  doc->close();
  // Closed and released, so that the next open loads the library afresh under the new choice.
  doc = nullptr;
  // Automatic: the next opening keeps a file for the reference.
  PreferencesController& again = prefs(P::kLibrariesPanel);
  again.spotlightSupportChoice.get()->chooseItemAtIndex(0);
  // Choosing an entry must mark the panel as changed before it is saved.
  EXPECT_TRUE(again.isPanelDirty(P::kLibrariesPanel));
  again.doSavePreferences(nullptr);
  doc = open(path);
  ASSERT_TRUE(doc);
  // Stops the test if the folder is missing, since is_empty on the next line would throw.
  ASSERT_TRUE(std::filesystem::is_directory(records));
  EXPECT_FALSE(std::filesystem::is_empty(records));
}

}  // namespace
