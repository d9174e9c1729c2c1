// The small window-side classes of the library: the set-up window with the real engine
// making and opening libraries in a temporary home, the package document's choice of
// library, the list header's memory of the column under a right click, the summary window
// the library window shows for its controller, and what the compressed-library dialog
// learns of a real library's groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroupSets.h"
#include "HVServices/IGroups.h"
#include "HVServices/IStringList.h"
#include "app/core/Controllers/IStringListImp.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Window/LibrarySummaryController.h"
#include "app/core/Window/OZCustomPrintView.h"
#include "app/core/Window/RecordSummaryController.h"
#include "app/library/Window/Document/LibraryCompressRecsSource.h"
#include "app/library/Window/Document/OZLibraryWindow.h"
#include "app/library/Window/Document/PackageDocument.h"
#include "app/library/Window/Groups/OZSharedGroupsViewController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/OZLibraryHeaderView.h"
#include "app/library/Window/Sync/ShareLibraryController.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "app/references/Window/Dialogs/OZSetUpLibraryController.h"
#include "app/references/Window/Fields/OZRefRatingCell.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "app/testsupport/core/StubController.h"
#include "pf/FileOps.h"
#include "pf/TextConversion.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

namespace {

using namespace documenttest;
using Ovalith::CBasePtr;
using pf::test::Ask;

// The application delegate's part in the set-up window: it closes the window when the
// document controller opens a library.
class SetUpDelegate : public pf::Object {
 public:
  // Counts every call, even one with no controller set. Asking isWindowLoaded() first means
  // window() is called only on a controller whose window is already loaded.
  void closeLibrarySetupWindow() {
    ++closed;
    if (controller && controller->isWindowLoaded()) controller->window()->close();
  }
  // Adds the action to pf::Object's own table under its string name, so a lookup by name can reach
  // closeLibrarySetupWindow. The string has to stay equal to the name the sender uses, because the
  // compiler does not tie the two together. The static makes the table once for all instances.
  const pf::MethodTable& methods() const override {
    static const auto t =
        pf::MethodTable::of<SetUpDelegate>(pf::Object::classMethods())
            .action("closeLibrarySetupWindow", &SetUpDelegate::closeLibrarySetupWindow);
    return t;
  }
  // Set by the two set-up window tests and null in the others, a case closeLibrarySetupWindow()
  // allows for.
  pf::Ref<pf::WindowController> controller;
  int closed = 0;
};

class SmallWindowClassesTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, because the registration below is made on dc.
    DocumentControllerTest::SetUp();
    // The factory returns its LibraryDocument as a plain pf::Document, which is why the tests go
    // through library() to reach the members of the concrete class.
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
    pf::NibRegistry::shared().add(OZSetUpLibraryController::kNibName,
                                  &OZSetUpLibraryController::buildWindow);
    // The application is handed a bare pointer; the fixture's setUpDelegate reference keeps the
    // object alive during the test.
    pf::Application::shared().setDelegate(setUpDelegate.get());
  }
  // Gives null both for a null document and for one of another type, so ASSERT_TRUE(library(doc))
  // checks in one step that a document was found and that it is a library.
  LibraryDocument* library(const pf::Ref<pf::Document>& doc) {
    return dynamic_cast<LibraryDocument*>(doc.get());
  }
  // Searches the open documents by comparing file names as text. The path must be spelled exactly
  // as the document holds it, and null means that no open document has that name.
  pf::Ref<pf::Document> documentFor(const fs::path& path) {
    for (const auto& doc : dc->documents())
      if (doc->fileName().displayUtf8() == path.string()) return doc;
    return nullptr;
  }
  pf::Ref<SetUpDelegate> setUpDelegate = pf::make<SetUpDelegate>();
};

TEST_F(SmallWindowClassesTest, TheSetUpWindowMakesANewLibraryAndClosesWhenItOpens) {
  auto setUp = pf::make<OZSetUpLibraryController>();
  setUpDelegate->controller = setUp;
  pf::Window* window = setUp->window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_EQ(window->title().displayUtf8(), "Set Up Your Library");
  // The buttons are dereferenced from here on, so a missing one has to stop the test rather than
  // only be reported.
  ASSERT_TRUE(setUp->newLibraryButton && setUp->openLibraryButton && setUp->closeButton);
  EXPECT_NE(setUp->messageField->stringValue().displayUtf8().find("library"), std::string::npos);
  EXPECT_EQ(window->defaultButton(), setUp->newLibraryButton.get());

  // Cancelling the new-library panel makes nothing and leaves the window up.
  agent.expect(Ask::savePanel().title("New Reference Library")).cancel();
  // The answer to the panel is queued before the click, because the click runs the panel to its
  // end before it returns. The checks that follow can therefore look at the result straight away.
  setUp->newLibraryButton->performClick();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(dc->documents().empty());

  const fs::path made = home.path() / "First Library.ozk";
  // Taken just before the library is made, so the later check measures a difference of one and
  // does not depend on how many libraries were open already.
  const std::int32_t before = OpenLibraryCount();
  agent.expect(Ask::savePanel().title("New Reference Library")).choose(made);
  setUp->newLibraryButton->performClick();
  ASSERT_TRUE(fs::exists(made));
  pf::Ref<pf::Document> doc = documentFor(made);
  ASSERT_TRUE(library(doc));
  EXPECT_EQ(library(doc)->recordCount(), 0);
  EXPECT_TRUE(doc->windowForSheet() && doc->windowForSheet()->isVisible());
  EXPECT_EQ(OpenLibraryCount(), before + 1);
  // One call in all: the cancelled panel caused none, and opening the new library caused exactly
  // one.
  EXPECT_EQ(setUpDelegate->closed, 1);
  EXPECT_FALSE(window->isVisible());
  // The two questions are the cancelled panel and the answered one. An unexpected alert along the
  // way would raise the count.
  EXPECT_EQ(agent.asked().size(), 2u);
}

TEST_F(SmallWindowClassesTest, TheSetUpWindowOpensALibraryTheUserHasAndCloses) {
  const fs::path existing = makeLibrary("Kept.ozk");
  // Both records are written before any document opens the library, so the count of 2 below comes
  // from what the document reads from the file.
  ASSERT_GT(AddRecord(existing, L"Coastal erosion"), 0);
  ASSERT_GT(AddRecord(existing, L"Tidal flats"), 0);

  auto setUp = pf::make<OZSetUpLibraryController>();
  setUpDelegate->controller = setUp;
  pf::Window* window = setUp->window();
  ASSERT_NE(window, nullptr);
  agent.expect(Ask::openPanel()).choose(existing);
  setUp->openLibraryButton->performClick();
  pf::Ref<pf::Document> doc = documentFor(existing);
  ASSERT_TRUE(library(doc));
  EXPECT_EQ(library(doc)->recordCount(), 2);
  EXPECT_FALSE(window->isVisible());

  // Shown again later (no library to open at start), Close puts it away without a library.
  setUp->showWindow();
  EXPECT_TRUE(window->isVisible());
  setUp->closeButton->performClick();
  EXPECT_FALSE(window->isVisible());
  // The document opened earlier is still there: Close acts on the set-up window and leaves open
  // libraries alone.
  EXPECT_EQ(dc->documents().size(), 1u);
}

TEST_F(SmallWindowClassesTest, APackageOpensTheFirstLibraryListedWhateverElseItHolds) {
  const fs::path package = home.path() / "Shelf.ozkp";
  fs::create_directories(package / "Notes");
  // The two libraries get different numbers of records, one in Alpha and two in Beta, so that
  // recordCount() alone reveals which of them was opened.
  ASSERT_TRUE(apptest::MakeLibrary(package / "Alpha.ozk"));
  ASSERT_GT(AddRecord(package / "Alpha.ozk", L"One"), 0);
  ASSERT_TRUE(apptest::MakeLibrary(package / "Beta.ozk"));
  ASSERT_GT(AddRecord(package / "Beta.ozk", L"One"), 0);
  ASSERT_GT(AddRecord(package / "Beta.ozk", L"Two"), 0);
  {
    // Each stream is a temporary that ends with its statement, so the files are written and closed
    // before the folder is listed. The second name contains ".ozk" but does not end in it, which
    // catches a match on part of the name.
    std::ofstream(package / "readme.txt") << "not a library";
    std::ofstream(package / "Gamma.ozk.bak") << "not a library either";
  }
  // The order the file system lists the folder in decides.
  int listError = 0;
  // The expected library is worked out at run time from a listing of the same folder, since a
  // fixed answer would hold on one file system and fail on another.
  auto names = pf::FileOps::current().list(package.string(), &listError);
  ASSERT_TRUE(names);
  std::string first;
  for (const std::string& name : *names)
    if (name == "Alpha.ozk" || name == "Beta.ozk") {
      first = name;
      break;
    }
  ASSERT_FALSE(first.empty());

  auto doc = pf::make<PackageDocument>();
  doc->setFileName(S(package));
  ASSERT_TRUE(doc->readFromFile_ofType(S(package), LibraryDocument::kTypeName));
  // If the listing gives Beta.ozk before Alpha.ozk, first is "Beta.ozk" and the count must be 2;
  // in the other order it must be 1.
  EXPECT_EQ(doc->recordCount(), first == "Alpha.ozk" ? 1 : 2);
  // The document goes by the package's name, not by that of the library inside it.
  EXPECT_EQ(doc->displayName().displayUtf8(), "Shelf.ozkp");
  doc->close();
  EXPECT_TRUE(agent.asked().empty());
}

TEST_F(SmallWindowClassesTest, APackageWithoutALibraryDoesNotOpenAndSaysSo) {
  const fs::path package = home.path() / "Empty.ozkp";
  fs::create_directories(package);
  const std::int32_t before = OpenLibraryCount();
  // The alert has to be expected before the read, which puts it up and waits for the answer before
  // returning false.
  agent.expect(Ask::alert().title("Refloom")).click("OK");
  auto doc = pf::make<PackageDocument>();
  EXPECT_FALSE(doc->readFromFile_ofType(S(package), LibraryDocument::kTypeName));
  ASSERT_EQ(agent.asked().size(), 1u);
  EXPECT_NE(agent.asked()[0].messageText.find("Empty.ozkp"), std::string::npos);
  EXPECT_EQ(OpenLibraryCount(), before);
  // A failed open must leave the folder as it was, with no library or helper file created inside
  // it.
  EXPECT_TRUE(fs::is_empty(package));
}

TEST_F(SmallWindowClassesTest, TheListHeaderRemembersTheColumnOfTheLastRightClick) {
  auto window = pf::make<pf::Window>(pf::Rect(0, 0, 400, 300));
  auto table = pf::make<pf::TableView>(pf::Rect(0, 0, 400, 260));
  for (const char* id : {"author", "year", "title"})
    table->addTableColumn(pf::make<pf::TableColumn>(id, 100));
  auto header = pf::make<OZLibraryHeaderView>(pf::Rect(0, 260, 400, 20));
  header->setTableView(table.get());
  auto menu = pf::make<pf::Menu>(pf::String(u"Columns"));
  header->setMenu(menu);
  // The header must be inside the window before any click is made, because rightClickAt converts
  // its points through the view hierarchy.
  window->contentView()->addSubviews({table, header});
  EXPECT_EQ(header->menuFromColumn(), -1);

  // Takes x in the header's own coordinates and converts the point to those of the window, which
  // is what an event carries. The y of 10 is the middle of the 20-point header. Asking for the
  // menu is also what makes the header note the column.
  auto rightClickAt = [&](double x) {
    pf::Event e;
    e.type = pf::EventType::RightMouseDown;
    const pf::Point p = header->convertPointTo(pf::Point{x, 10}, nullptr);
    e.x = p.x;
    e.y = p.y;
    return header->menuForEvent(e).get();
  };
  // Columns are 100 wide with 3 points between them.
  struct Case {
    double x;
    std::int64_t column;
  };
  // The columns cover 0 to 100, 103 to 203 and 206 to 306, so 150 falls in column 1 and 250 in
  // column 2. At 390, past the last column, the result goes back to -1, so a column remembered
  // earlier does not linger. The menu is returned in every case.
  for (const Case& c : {Case{5, 0}, Case{150, 1}, Case{250, 2}, Case{390, -1}, Case{-4, -1}}) {
    EXPECT_EQ(rightClickAt(c.x), menu.get()) << c.x;
    EXPECT_EQ(header->menuFromColumn(), c.column) << c.x;
  }
}

TEST_F(SmallWindowClassesTest, TheLibraryWindowShowsTheSummaryItsControllerAsksFor) {
  RecordSummaryController::registerNibs(pf::NibRegistry::shared());
  LibrarySummaryController::registerNibs(pf::NibRegistry::shared());
  const fs::path path = makeLibrary("Summed.ozk");
  ASSERT_GT(AddRecord(path, L"One"), 0);
  ASSERT_GT(AddRecord(path, L"Two"), 0);
  pf::Ref<pf::Document> doc = open(path);
  ASSERT_TRUE(library(doc) && library(doc)->libraryController());

  std::vector<std::string> shown;
  // The window's texts are collected while it is up, since it is gone once OK has been clicked and
  // Menu() has returned.
  agent.expect(Ask::modalWindow(LibrarySummaryController::kNibName))
      .during([&] {
        pf::Window* w = pf::Application::shared().modalWindow();
        // Inside the lambda a failed ASSERT leaves only the lambda, not the test; shown then stays
        // empty and the searches below fail as well.
        ASSERT_NE(w, nullptr);
        // Gathers the text of every field instead of using named outlets, so the checks hold
        // wherever the window places its values.
        w->contentView()->visit([&](pf::View& v) {
          if (auto* field = dynamic_cast<pf::TextField*>(&v))
            shown.push_back(field->stringValue().displayUtf8());
        });
      })
      .click("OK");
  library(doc)->libraryController()->Menu(Controller::MenuId::kLibrarySummary, false);
  ASSERT_EQ(agent.asked().size(), 1u);
  EXPECT_NE(std::find(shown.begin(), shown.end(), path.string()), shown.end());
  // The whole text of a field must be "2", the number of records added; a 2 inside a longer text
  // such as the path does not count.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "2"), shown.end());
  EXPECT_EQ(pf::Application::shared().modalWindow(), nullptr);
}

// A group of the library holding the records at the given places of the library's list.
std::string makeGroup(HVServices::IGroups& groups, const char* name, HVServices::IRecordList& all,
                      std::vector<std::int64_t> places) {
  CBasePtr<HVServices::IRecordList> members;
  // EXPECT is used throughout because a fatal ASSERT can only stand in a function returning void.
  // After a failure here the function carries on.
  EXPECT_EQ(GetDatabaseService()->CreateRecordList(members.Out()), 0);
  // Turns places in the list into record keys, which are what a group's member list takes. With
  // {1, 2} it adds the keys of the second and third records; with {} the loop adds nothing and the
  // group is created empty.
  for (std::int64_t i : places) {
    CBasePtr<HVServices::IString> key;
    EXPECT_EQ(all.GetRecordKey(i, key.Out()), 0);
    EXPECT_EQ(members->AddRecordKey(key->c_str()), 0);
  }
  CBasePtr<HVServices::IGroup> group;
  EXPECT_EQ(groups.CreateGroup(name, 3, members.get(), group.Out()), 0);
  CBasePtr<HVServices::IString> id;
  EXPECT_EQ(group->GetID(id.Out()), 0);
  // Returned as a std::string, so the characters are copied before id goes out of scope.
  return id->c_str();
}

// Writes a set naming groups that already exist, so makeGroup() has to run first to supply their
// ids. The string handed back in written is not needed by the tests.
void makeGroupSet(HVServices::IGroupSets& sets, const char* name,
                  const std::vector<std::string>& groupIds) {
  CBasePtr<HVServices::IStringList> ids(HVServices::IStringListImp::CreateInstance());
  for (const std::string& id : groupIds)
    ids->push_back(id.c_str());
  CBasePtr<HVServices::IString> written;
  EXPECT_EQ(sets.WriteGroupSet(nullptr, name, ids.get(), written.Out()), 0);
}

TEST_F(SmallWindowClassesTest, TheCompressedLibraryDialogOffersTheGroupsThatHoldReferences) {
  const fs::path path = makeLibrary("Coast.ozk");
  for (const wchar_t* title : {L"Dunes", L"Tides", L"Cliffs"})
    ASSERT_GT(AddRecord(path, title), 0);
  pf::Ref<pf::Document> doc = open(path);
  LibraryDocument* lib = library(doc);
  ASSERT_TRUE(lib);
  CBasePtr<HVServices::IDatabase> db = lib->getDatabase();
  CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
  CBasePtr<HVServices::IGroups> groups;
  ASSERT_EQ(db->GetGroups(groups.Out()), 0);
  CBasePtr<HVServices::IGroupSets> sets;
  ASSERT_EQ(groups->GetGroupSets(sets.Out()), 0);
  const std::string shore = makeGroup(*groups, "Shore", *all, {0});
  const std::string empty = makeGroup(*groups, "Empty", *all, {});
  const std::string water = makeGroup(*groups, "Water", *all, {1, 2});
  // "Field work" mixes a filled group with an empty one, so the set must be offered without
  // "Empty". "Nothing yet" holds the empty group alone, so the whole set must disappear.
  makeGroupSet(*sets, "Field work", {shore, empty});
  makeGroupSet(*sets, "Nothing yet", {empty});
  makeGroupSet(*sets, "Hydrology", {water});

  LibraryCompressRecsSource source(lib);
  EXPECT_EQ(source.getDatabaseName(), L"Coast.ozk");
  // The test selects nothing itself: of the three references, one is already selected once the
  // document is open.
  EXPECT_EQ(source.selectedReferenceCount(), std::optional<std::int64_t>(1));
  const auto offered = source.groupSetsWithLibraryReferences();
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0].name, L"Field work");
  ASSERT_EQ(offered[0].groups.size(), 1u);
  EXPECT_EQ(offered[0].groups[0].name, L"Shore");
  // The library gives group ids as UTF-8 and the dialog's source gives them as wide strings, so
  // the id is converted before comparing.
  EXPECT_EQ(offered[0].groups[0].id, pf::utf8ToWideReplacing(shore));
  EXPECT_EQ(offered[1].name, L"Hydrology");
  ASSERT_EQ(offered[1].groups.size(), 1u);

  // The dialog over the document: the sets and their groups, "selected references" offered.
  CompressRecsDlgController::registerNibs(pf::NibRegistry::shared());
  // The dialog gets a bare pointer to source. As source is declared first it is destroyed last,
  // and so outlives the dialog's local reference.
  auto dialog = pf::make<CompressRecsDlgController>(&source);
  ASSERT_TRUE(pf::NibRegistry::shared().load(CompressRecsDlgController::kNibName, *dialog));
  // The three fill steps are called by hand after the nib has loaded, because they write into the
  // controls that loading connects.
  dialog->initDatabaseName();
  dialog->initSelectedReferences();
  dialog->initGroups();
  std::vector<std::string> titles;
  // The popup is a flat list in which a set's title is followed by its groups, each marked with "
  // - ".
  for (const auto& item : dialog->userGroupsPopup->itemArray())
    titles.push_back(item->title().displayUtf8());
  EXPECT_EQ(titles, (std::vector<std::string>{"Field work", " - Shore", "Hydrology", " - Water"}));
  EXPECT_EQ(dialog->libraryName->stringValue().displayUtf8(), "Coast.ozk");
  EXPECT_TRUE(dialog->radioMatrix[1]->isEnabled());
  EXPECT_TRUE(dialog->radioMatrix[2]->isEnabled());

  // Once the document has gone the dialog's questions find an empty library.
  doc->close();
  doc = nullptr;
  // No value is a different answer from a count of zero. The test still holds the database and its
  // lists here, so the source's answer has to follow the document and not those objects. The bare
  // pointer lib must not be used past this point.
  EXPECT_EQ(source.selectedReferenceCount(), std::nullopt);
  EXPECT_TRUE(source.groupSetsWithLibraryReferences().empty());
}

TEST_F(SmallWindowClassesTest, ALibraryWindowRatesTheShownReferenceAtOnceAndKeepsOneFieldEditor) {
  const fs::path path = makeLibrary("Rated.ozk");
  ASSERT_GT(AddRecord(path, L"Dunes"), 0);
  pf::Ref<pf::Document> doc = open(path);
  LibraryDocument* lib = library(doc);
  ASSERT_TRUE(lib && lib->libraryRecordList());
  auto* window = dynamic_cast<OZLibraryWindow*>(doc->windowForSheet());
  ASSERT_NE(window, nullptr);
  OZQuickEditController* shown = lib->libraryRecordList()->quickEditController();
  // The only record is already shown without a click in the list. Its id is needed below to read
  // the record back.
  ASSERT_TRUE(shown && !shown->recordID().empty());

  auto cell = TitledTextView::create<OZRefRatingCell>(pf::Rect(0, 0, 300, 40));
  // The cell is never told which record to rate; it is only placed in the library window, and the
  // rating must still reach the shown reference.
  window->contentView()->addSubview(cell);
  pf::Event click;
  click.type = pf::EventType::LeftMouseDown;
  click.clickCount = 1;
  // Stars are 16 points wide, so x = 16 * 2 + 2 = 34 lies just inside the third one, which covers
  // 32 to 48. The point is converted to window coordinates for the event.
  const pf::Point at = cell->ratingView()->convertPointTo(pf::Point{16 * 2 + 2, 8}, nullptr);
  click.x = at.x;
  click.y = at.y;
  cell->ratingView()->mouseDown(click);
  EXPECT_EQ(cell->ratingView()->stars(), 3);
  // The rating is stored at once, so the cell has no unsaved change left to report.
  EXPECT_FALSE(cell->changed());
  OZRecord stored;
  // Reads the record again from the database, so the check does not rely on what the cell
  // displays. Three stars are stored as the text "60".
  LoadXML(lib->getDatabase().get(), shown->recordID().c_str(), stored);
  EXPECT_EQ(stored.GetField(HVServices::Fields::kRating).text, L"60");

  // Its field editor is made once, on the first request that may make it, and prints the
  // window rather than the text being edited.
  EXPECT_EQ(window->fieldEditor_forObject(false, nullptr), nullptr);
  pf::TextView* editor = window->fieldEditor_forObject(true, nullptr);
  ASSERT_NE(dynamic_cast<OZCustomPrintView*>(editor), nullptr);
  EXPECT_TRUE(dynamic_cast<OZCustomPrintView*>(editor)->isFieldEditor());
  // Asking on behalf of another object must return the same editor, not a second one.
  EXPECT_EQ(window->fieldEditor_forObject(true, cell.get()), editor);
}

class RecordingOpener : public ISharedGroupOpener {
 public:
  // Keeps the display's id beside the item's id, so a test can tell which display a clicked link
  // belonged to.
  void OpenSharedGroup(const std::string& displayId, const SharedItem& item) override {
    opened.emplace_back(displayId, item.id);
  }
  std::vector<std::pair<std::string, std::wstring>> opened;
};

TEST_F(SmallWindowClassesTest, TheSharedGroupsPanelLinksTheLatestDisplaysGroups) {
  auto panel = pf::make<OZSharedGroupsViewController>();
  (void)panel->view();
  RecordingOpener opener;
  panel->setSharedGroupController(&opener);
  // Reads the links afresh on each call, so it follows every new display. The cast to a reference
  // throws if an arranged view is not a button.
  auto titles = [&] {
    std::vector<std::string> out;
    for (const auto& link : panel->stackView()->arrangedSubviews())
      out.push_back(dynamic_cast<pf::Button&>(*link).title().utf8().value_or(""));
    return out;
  };
  DisplaySharedGroupsParams first;
  first.groupID = "A80A";
  first.sharedItems = {{L"vera@example.org", L"{B2}", L"Tide Pools", true},
                       {L"ode@example.net", L"{A1}", L"Köhler Notes", false}};
  panel->displaySharedGroups(&first);
  EXPECT_EQ(titles(), (std::vector<std::string>{"vera@example.org, Tide Pools",
                                                "ode@example.net, Köhler Notes"}));
  // A second display replaces every link; a click opens its item of the latest display.
  DisplaySharedGroupsParams second;
  second.groupID = "grp-9";
  second.sharedItems = {{L"fen@example.org", L"{C3}", L"Reed Beds", false}};
  panel->displaySharedGroups(&second);
  ASSERT_EQ(titles().size(), 1u);
  dynamic_cast<pf::Button&>(*panel->stackView()->arrangedSubviews()[0]).performClick(nullptr);
  EXPECT_EQ(opener.opened, (std::vector<std::pair<std::string, std::wstring>>{{"grp-9", L"{C3}"}}));
  // Without any items the display must remove the links left by the one before it.
  const DisplaySharedGroupsParams none;
  panel->displaySharedGroups(&none);
  EXPECT_TRUE(titles().empty());
}

// The library controller as the sharing window reaches it: the members it holds, the seat
// limit it appends, and the requests it was sent.
class SharingLibrary : public apptest::StubController<> {
 public:
  // Stands in for the library by changing people as the requests ask, so a later read shows their
  // effect. Every code is noted before it is examined, which lets a test check the exact order of
  // requests. Returns 1 for a request it handles and 0 otherwise.
  std::int64_t Message(std::int64_t code, Controller::ParameterVector* v, bool) override {
    requests.push_back(code);
    if (auto read = Controller::GetLibraryDetailsMsg::Unpack(v);
        read && code == Controller::GetLibraryDetailsMsg::kCode) {
      groupIds.push_back(*read->groupId);
      *read->members = people;
      // The seat answer goes behind this value, so the two steps must keep their order.
      v->push_back(0);  // the sender the bus appends
      Controller::GetLibraryDetailsMsg::AnswerSeats(*v, 10);
      return 1;
    }
    if (auto invite = Controller::InviteMembersMsg::Unpack(v);
        invite && code == Controller::InviteMembersMsg::kCode) {
      for (const std::wstring& email : *invite->invitees)
        people.push_back({false, invite->readOnly, email, L"tok-" + email});
      return 1;
    }
    // Requests about a single member share one parameter layout, so this unpacking serves
    // revoking, changing a permission and inviting again. The code then decides what changes;
    // inviting again only leaves its mark in touched.
    if (auto member = Controller::RevokeMemberMsg::Unpack(v)) {
      touched.push_back(member->member->email);
      if (code == Controller::RevokeMemberMsg::kCode)
        std::erase_if(people,
                      [&](const SharedLibraryUser& u) { return u.token == member->member->token; });
      // The permission is flipped, not set, so two such requests for one member cancel each other
      // out.
      if (code == Controller::UpdatePermissionMsg::kCode)
        for (SharedLibraryUser& u : people)
          if (u.token == member->member->token) u.readOnly = !u.readOnly;
      return 1;
    }
    return 0;
  }
  // One member has read and write access, one is pending and read-only, and one is a read-only
  // member. Just one person is pending and just one can write, which gives the sorting checks a
  // clear first row.
  std::vector<SharedLibraryUser> people{{true, false, L"Ode Brandvik", L"t1"},
                                        {false, true, L"áster@example.org", L"t2"},
                                        {true, true, L"ABEL@example.org", L"t3"}};
  std::vector<std::int64_t> requests;
  std::vector<std::string> groupIds;
  std::vector<std::wstring> touched;
};

// Reads the values through the table's data methods, so nothing needs drawing. The result is empty
// when the column does not exist and also when there are no rows, so a caller checking for a
// missing column must know that rows are present.
std::vector<std::string> shownColumn(ShareLibraryController& sheet, const char* id) {
  std::vector<std::string> out;
  for (const auto& column : sheet.table->tableColumns())
    if (column->identifier() == id)
      for (long row = 0; row < sheet.numberOfRowsInTableView(*sheet.table); ++row)
        out.push_back(sheet.tableView_objectValueForTableColumn_row(*sheet.table, *column, row)
                          .stringValue());
  return out;
}

TEST_F(SmallWindowClassesTest, TheSharingWindowListsFiltersSortsAndSendsItsRequests) {
  SharingLibrary library;
  auto sheet = pf::make<ShareLibraryController>();
  sheet->init_groupID_name(library.AsBaseController(), nullptr, nullptr);
  // Before the list has been read the limit is 14; the library's answer then replaces it with 10.
  EXPECT_EQ(sheet->maxSeats(), 14);
  ASSERT_TRUE(sheet->retrieveUserList());
  EXPECT_EQ(sheet->maxSeats(), 10);
  EXPECT_EQ(library.groupIds, std::vector<std::string>{""});
  // Sorted by e-mail, a prefix first and by character value.
  EXPECT_EQ(shownColumn(*sheet, "0"),
            (std::vector<std::string>{"ABEL@example.org", "Ode Brandvik", "áster@example.org"}));
  EXPECT_EQ(shownColumn(*sheet, "1"), (std::vector<std::string>{"Member", "Member", "Pending"}));

  const struct {
    std::string key;
    bool ascending;
    std::string first;
  } kSorts[] = {
      {"0", false, "áster@example.org"},
      {"1", true, "áster@example.org"},  // pending first
      {"3", true, "Ode Brandvik"},       // read & write first
  };
  // Only the first row is compared, because under the status and permission keys the other two
  // rows are equal and their order is left open.
  for (const auto& k : kSorts) {
    sheet->tableView_sortDescriptorsDidChange(k.key, k.ascending);
    EXPECT_EQ(shownColumn(*sheet, "0").front(), k.first) << k.key;
  }
  sheet->tableView_sortDescriptorsDidChange("0", true);

  // A filter in capitals with an accent finds the same letters without it.
  sheet->quickSearch->setStringValue(pf::String::fromUtf8("ÁSTER").value());
  sheet->onSearch(nullptr);
  EXPECT_EQ(shownColumn(*sheet, "0"), std::vector<std::string>{"áster@example.org"});

  // The row's menu: re-invite only while pending, the current permission disabled.
  pf::Ref<pf::Menu> menu = sheet->permissionMenuForRow(0);
  ASSERT_EQ(menu->items().size(), 4u);
  EXPECT_TRUE(menu->items()[1]->isEnabled());
  EXPECT_FALSE(menu->items()[3]->isEnabled());
  EXPECT_EQ(menu->items()[3]->state(), 1);
  EXPECT_TRUE(menu->items()[2]->isEnabled());
  // Read & write for a read-only row; re-invite leaves the list as it was read.
  library.requests.clear();
  // The permission request is followed by a fresh read of the list, while the re-invitation sends
  // only itself. The menu made before that read still serves for the second call.
  sheet->OnAccessChanged(menu->items()[2].get());
  sheet->OnRevokeReinviteChanged(menu->items()[1].get());
  EXPECT_EQ(library.requests, (std::vector<std::int64_t>{Controller::UpdatePermissionMsg::kCode,
                                                         Controller::GetLibraryDetailsMsg::kCode,
                                                         Controller::ReinviteMemberMsg::kCode}));
  EXPECT_EQ(shownColumn(*sheet, "3"), std::vector<std::string>{"Read & Write"});
  // Builds a new menu for the row and picks revoke. The filter matched only this member, so the
  // shown list becomes empty although two people remain in the library.
  sheet->OnRevokeReinviteChanged(sheet->permissionMenuForRow(0)->items()[0].get());
  EXPECT_TRUE(shownColumn(*sheet, "0").empty());
  EXPECT_EQ(library.touched, (std::vector<std::wstring>{L"áster@example.org", L"áster@example.org",
                                                        L"áster@example.org"}));
  sheet->quickSearch->setStringValue(pf::String());
  sheet->onSearch(nullptr);

  // Typing addresses enables Invite and gives it Return; inviting reads the list again.
  EXPECT_FALSE(sheet->inviteButton->isEnabled());
  sheet->inviteEmailTokensField->setStringValue(
      pf::String::fromUtf8("fen@example.org, ivo@example.org").value());
  // Setting the text from code does not count as typing, so the change notice is delivered by
  // hand.
  sheet->controlTextDidChange(sheet->inviteEmailTokensField.get());
  EXPECT_TRUE(sheet->inviteButton->isEnabled());
  // Return belongs to one button at a time: Invite takes it while there are addresses, and Close
  // has it back after the invitation.
  EXPECT_EQ(sheet->inviteButton->keyEquivalent(), u"\r");
  EXPECT_EQ(sheet->closeButton->keyEquivalent(), u"");
  sheet->onInvite(nullptr);
  // Two people were left after the revocation and two are invited, which makes 4; the 10 is the
  // limit the library answered with.
  EXPECT_EQ(sheet->userList().size(), 4u);
  EXPECT_EQ(sheet->statusText->stringValue().utf8().value_or(""), "4 of 10 seats used");
  EXPECT_FALSE(sheet->inviteButton->isEnabled());
  EXPECT_EQ(sheet->closeButton->keyEquivalent(), u"\r");
  // No address: an alert and nothing sent.
  library.requests.clear();
  agent.expect(Ask::alert()).click("OK");
  // Calling the handler directly gets past the disabled button, so it is the handler's own check
  // for an empty field that answers here.
  sheet->onInvite(nullptr);
  EXPECT_TRUE(library.requests.empty());

  // A group's sheet: no status column, the group's name in its title, no status line.
  const std::string groupId = "7";
  const std::wstring name = L"Tide Pools";
  auto group = pf::make<ShareLibraryController>();
  // A group id turns the window into a group's sheet; the null given to the first sheet meant the
  // whole library and was sent as an empty id.
  group->init_groupID_name(library.AsBaseController(), &groupId, &name);
  ASSERT_TRUE(group->retrieveUserList());
  EXPECT_TRUE(group->isSharedGroup());
  EXPECT_EQ(library.groupIds.back(), "7");
  // The library still holds four people, so rows exist and the empty result means that the column
  // is missing.
  EXPECT_TRUE(shownColumn(*group, "1").empty());
  EXPECT_EQ(group->window()->title().utf8().value_or(""), "Sharing Group \"Tide Pools\"");
  EXPECT_EQ(group->statusText->stringValue().utf8().value_or(""), "");
}

}  // namespace
