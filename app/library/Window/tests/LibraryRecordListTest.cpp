// The reference list of a library window over a real library: what it shows and selects,
// sorting and the library's cached sort, the trash, the panel's layout across a reopen,
// duplicating a tab, menu validation and the cells it reads.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/FieldIds.h"
#include "app/content/SubjectBib/SubjectBibController.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Application/DefaultPdfApplication.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/core/Window/OZColorExtensions.h"
#include "app/core/Window/TitledTextView.h"
#include "app/library/Window/Dialogs/PdfRenameOptionsDialogController.h"
#include "app/library/Window/Document/LibraryPaneViews.h"
#include "app/library/Window/Document/LibrarySegmentControl.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Document/OZLibraryView.h"
#include "app/library/Window/Document/OZLibraryWindow.h"
#include "app/library/Window/Layout/ListDetailLayoutController.h"
#include "app/library/Window/List/LibraryListToolbarController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/OZLibraryHeaderView.h"
#include "app/library/Window/Panel/LibraryQuickEditHost.h"
#include "app/library/Window/SubjectBib/OZSubjectFieldsController.h"
#include "app/library/Window/SubjectBib/SubjectBibWindows.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/pdfview/Window/OZNoteExtensions.h"
#include "app/pdfview/Window/PDFWindowContainerController.h"
#include "app/preferences/Window/OZSortOptionsDialogController.h"
#include "app/references/SharedRecords/LibraryRecord.h"
#include "app/references/SharedRecords/LibraryRecordProxy.h"
#include "app/references/Window/Fields/OZCustomImageCell.h"
#include "app/references/Window/Fields/OZCustomTextFieldCell.h"
#include "app/references/Window/Fields/OZLinkToPdfItemView.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Fields/OZRefPdfLinksCell.h"
#include "app/references/Window/Fields/RenameAttachmentController.h"
#include "app/references/Window/List/OZListColumns.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZPreviewView.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "app/references/Window/Panel/ReferenceSummaryTable.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"
#include "pf/UserDefaults.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/spell/SpellChecker.h"
#include "pf/test/Ask.h"
#include "pf/test/Command.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/DraggingInfo.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/StackView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

namespace {

using namespace documenttest;
using Ovalith::CBasePtr;
using F = HVServices::Fields;

// A group controller as far as the list asks one: the shown group (BusMsg::kDisplayedGroup).
class GroupAnswers : public CLibraryCoreController {
 public:
  void Initialize(const CBasePtr<HVServices::IDatabase>&) override {
    Listen(Controller::BusMsg::kDisplayedGroup);
  }
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override {
    if (code == Controller::BusMsg::kDisplayedGroup && params) {
      *params = {0, groupSet, group, 0};
      return 1;
    }
    return 0;
  }
  std::int64_t groupSet = 5;
  std::int64_t group = 0;
};

using GroupListener = TMacGeneralControllerImp<GroupAnswers>;

// The menu items run on the bus (BusMsg::kDoMenuItem), as the group controller hears them.
class MenuItemsHeard : public CLibraryCoreController {
 public:
  void Initialize(const CBasePtr<HVServices::IDatabase>&) override {
    Listen(Controller::DoMenuItemMsg::kCode);
  }
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override {
    if (code == Controller::DoMenuItemMsg::kCode && params && !params->empty())
      heard.push_back((*params)[0]);
    return 0;
  }
  std::vector<std::int64_t> heard;
};

struct Ref {
  std::wstring author, title, rating = {}, read = {}, url = {};
};

class LibraryRecordListTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
  }
  // A library with those references, shown in the order they were written.
  LibraryDocument& openWith(const std::string& name, const std::vector<Ref>& refs) {
    path = makeLibrary(name);
    doc = open(path);
    EXPECT_TRUE(doc);
    auto* lib = dynamic_cast<LibraryDocument*>(doc.get());
    for (const Ref& r : refs) {
      OZRecord record;
      record.SetReferenceType(17);
      record.SetField(F::kAuthor, CStyledString(r.author.c_str()));
      record.SetField(F::kTitle, CStyledString(r.title.c_str()));
      record.SetField(F::kRating, CStyledString(r.rating.c_str()));
      record.SetField(F::kRead, CStyledString(r.read.c_str()));
      record.SetField(F::kUrl, CStyledString(r.url.c_str()));
      ids[r.title] =
          lib->writeRecord_record_updateTerms_permitPdfIndexProgressDlg("", &record, false, false);
    }
    CBasePtr<HVServices::IRecordList> all = lib->GetRecordList();
    lib->libraryRecordList()->displayRecordList_recordSelection_selectedRecordList(
        all.get(), LibraryRecordList::kSelectFirst, nullptr);
    return *lib;
  }
  CBasePtr<HVServices::IRecordList> listOf(LibraryDocument& lib,
                                           const std::vector<std::wstring>& titles) {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(lib.dbList()->CreateRecordList(list.Out()), 0);
    for (const auto& t : titles)
      EXPECT_EQ(list->AddRecordKey(ids.at(t).c_str()), 0);
    return list;
  }
  std::vector<std::wstring> titlesShown(LibraryRecordList& list) {
    std::vector<std::wstring> titles;
    for (std::int64_t row = 0; row < list.numberOfRows(); ++row)
      titles.push_back(list.cellAt(static_cast<long>(row), F::kTitle).text);
    return titles;
  }
  pf::TableColumn* columnOf(LibraryRecordList& list, HVServices::FieldID field) {
    for (const auto& c : list.table()->tableColumns())
      if (c->identifier() == std::to_string(field)) return c.get();
    return nullptr;
  }
  std::unique_ptr<GroupListener> groups(LibraryDocument& lib) {
    auto listener = std::make_unique<GroupListener>(&lib);
    listener->Initialize(lib.getDatabase());
    return listener;
  }

  std::filesystem::path path;
  pf::Ref<pf::Document> doc;
  std::map<std::wstring, std::string> ids;
};

using Rows = std::vector<std::int64_t>;

TEST_F(LibraryRecordListTest, AGroupsRecordsAreShownAndSelectedByEachMode) {
  LibraryDocument& lib =
      openWith("Modes.ozk", {{L"", L"A"}, {L"", L"B"}, {L"", L"C"}, {L"", L"D"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  auto group = listOf(lib, {L"B", L"D"});

  list.displayRecordList_recordSelection_selectedRecordList(group.get(), 0, nullptr);
  EXPECT_EQ(titlesShown(list), (std::vector<std::wstring>{L"B", L"D"}));
  EXPECT_EQ(list.selectedRows(), Rows{0});
  // The group's references may be rated: the list is not read-only.
  auto rate = pf::make<pf::MenuItem>(pf::String(u"1"), pf::Selector("OnReferencesRatedOneStar:"));
  EXPECT_TRUE(list.validateMenuItem(*rate));

  // Mode 1 selects by membership, also when the selection is as long as the list.
  list.displayRecordList_recordSelection_selectedRecordList(group.get(), 1,
                                                            listOf(lib, {L"D"}).get());
  EXPECT_EQ(list.selectedRows(), Rows{1});
  list.displayRecordList_recordSelection_selectedRecordList(group.get(), 1,
                                                            listOf(lib, {L"A", L"D"}).get());
  EXPECT_EQ(list.selectedRows(), Rows{1});
  // None of them shown: the previously selected position.
  list.displayRecordList_recordSelection_selectedRecordList(group.get(), 1,
                                                            listOf(lib, {L"A", L"C"}).get());
  EXPECT_EQ(list.selectedRows(), Rows{1});

  // Mode 2 keeps the position, moved into a shorter list; without a selection, none.
  list.displayRecordList_recordSelection_selectedRecordList(listOf(lib, {L"C"}).get(), 2, nullptr);
  EXPECT_EQ(list.selectedRows(), Rows{0});
  list.selectRows({});
  list.displayRecordList_recordSelection_selectedRecordList(group.get(), 2, nullptr);
  EXPECT_EQ(list.selectedRows(), Rows{});
  list.displayRecordList_recordSelection_selectedRecordList(listOf(lib, {}).get(), 0, nullptr);
  EXPECT_EQ(list.numberOfRows(), 0);
  EXPECT_EQ(list.selectedRows(), Rows{});
}

TEST_F(LibraryRecordListTest, TheListReadsOnlyTheRowsItShows) {
  std::vector<Ref> refs;
  for (int i = 0; i < 60; ++i)
    refs.push_back({L"Smith, John\rDoe, Jane", L"Title " + std::to_wstring(i)});
  LibraryDocument& lib = openWith("Virtual.ozk", refs);
  LibraryRecordList& list = *lib.libraryRecordList();
  list.tableView()->setFrame(pf::Rect(0, 0, 800, 200));
  list.reloadData();
  EXPECT_EQ(list.numberOfRows(), 60);
  const std::int64_t before = list.recordReads();
  const auto [first, last] = list.visibleRows();
  EXPECT_EQ(first, 0);
  EXPECT_GT(last, 5);
  EXPECT_LT(last, 15);
  // A screen's cells, every column: one record read per row.
  for (std::int64_t row = first; row < last; ++row)
    for (const auto& column : list.table()->tableColumns())
      (void)list.tableView_objectValueForTableColumn_row(*list.table(), *column,
                                                         static_cast<long>(row));
  EXPECT_EQ(list.recordReads() - before, last - first);
  // The first author only, unless all are asked for.
  const std::wstring author = list.cellAt(3, F::kAuthor).text;
  EXPECT_NE(author.find(L"Smith"), std::wstring::npos) << author.size();
  EXPECT_EQ(author.find(L"Doe"), std::wstring::npos);
  (void)pf::UserDefaults::standard().setInteger("displayMultipleAuthors", 1);
  list.reloadData();
  EXPECT_EQ(list.cellAt(3, F::kAuthor).text, L"Smith, John; Doe, Jane");
  // A row past the end shows the default.
  EXPECT_EQ(list.cellAt(500, F::kTitle).text, L"Error");
}

TEST_F(LibraryRecordListTest, TheTrashIsReadOnlyAndQuickSearchMarksHits) {
  LibraryDocument& lib =
      openWith("Trash.ozk", {{L"Smith", L"Genes", L"60", L"1"}, {L"Jones", L"Proteins", L"", L""}});
  LibraryRecordList& list = *lib.libraryRecordList();
  auto listener = groups(lib);
  CBasePtr<HVServices::IRecordList> all = lib.GetRecordList();

  list.displayRecordList_recordSelection_selectedRecordList(all.get(), 0, nullptr);
  auto three =
      pf::make<pf::MenuItem>(pf::String(u"3"), pf::Selector("OnReferencesRatedThreeStars:"));
  EXPECT_TRUE(list.validateMenuItem(*three));
  EXPECT_EQ(three->state(), 1);
  // The selected row of the focused table offers its stars; others show filled ones only.
  EXPECT_EQ(list.cellAt(0, F::kRating).image, "rated_3");
  ASSERT_TRUE(doc->windowForSheet()->makeFirstResponder(list.table()));
  EXPECT_EQ(list.cellAt(0, F::kRating).image, "rated_3_selected");

  listener->group = LibraryRecordList::kTrashGroup;
  list.displayRecordList_recordSelection_selectedRecordList(all.get(), 0, nullptr);
  EXPECT_FALSE(list.validateMenuItem(*three));
  EXPECT_EQ(list.cellAt(0, F::kRating).image, "rated_3_selected_ro");
  EXPECT_EQ(list.toolTipAt(0, F::kRead), L"");

  // The quick search's terms are marked in every text column.
  list.searchHit(L"gene");
  EXPECT_TRUE(list.highlightSearchTerms());
  EXPECT_EQ(list.highlightedField(), 0x5003);
  EXPECT_EQ(list.cellAt(0, F::kTitle).highlights.size(), 1u);
  EXPECT_TRUE(list.cellAt(0, F::kRating).highlights.empty());
  // No terms back: the highlight stays as it was; an empty search ends it. That nothing
  // matched is said in the list's count line, not in an alert (which would fail the test).
  list.searchHit(L"zzz");
  EXPECT_TRUE(list.highlightSearchTerms());
  LibraryListToolbarController* bar = list.libraryListToolbarController();
  ASSERT_TRUE(bar && bar->currentSubHeader());
  EXPECT_EQ(bar->currentSubHeader()->stringValue().displayUtf8(),
            "No references match the search.");
  list.searchHit(L"");
  EXPECT_FALSE(list.highlightSearchTerms());
  EXPECT_TRUE(list.cellAt(0, F::kTitle).highlights.empty());
}

TEST_F(LibraryRecordListTest, HeaderClicksSortKeepingTheSelectionAndTheLibraryOpensInItsOrder) {
  LibraryDocument& lib =
      openWith("Sort.ozk", {{L"", L"Cherry"}, {L"", L"Apple"}, {L"", L"Banana"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  list.selectRefID_byExtendingSelection(ids.at(L"Banana"), false);
  pf::TableColumn* title = columnOf(list, F::kTitle);
  ASSERT_TRUE(title);

  list.tableView_didClickTableColumn(*title);
  EXPECT_EQ(titlesShown(list), (std::vector<std::wstring>{L"Apple", L"Banana", L"Cherry"}));
  EXPECT_EQ(list.selectedRefID(), ids.at(L"Banana"));
  ASSERT_TRUE(list.lastSortedColumn());
  EXPECT_EQ(list.lastSortedColumn()->indicatorImage(), "NSAscendingSortIndicator");
  list.tableView_didClickTableColumn(*title);
  EXPECT_EQ(titlesShown(list), (std::vector<std::wstring>{L"Cherry", L"Banana", L"Apple"}));
  EXPECT_EQ(list.selectedRefID(), ids.at(L"Banana"));
  EXPECT_EQ(list.lastSortedColumn()->indicatorImage(), "NSDescendingSortIndicator");

  // A list as long as the library but not its records is no sort of the library.
  CBasePtr<HVServices::IRecordList> doubled = listOf(lib, {L"Apple", L"Apple", L"Banana"});
  list.displayRecordList_recordSelection_selectedRecordList(doubled.get(), 0, nullptr);
  SortSpec byTitle;
  byTitle.AppendField(F::kTitle, true);
  EXPECT_TRUE(list.sortRecordList(byTitle));

  // The library comes back in the order it was last sorted, with no indicator shown.
  doc->close();
  doc = open(path);
  auto* again = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(again);
  LibraryRecordList& reopened = *again->libraryRecordList();
  reopened.loadCachedSort();
  EXPECT_EQ(titlesShown(reopened), (std::vector<std::wstring>{L"Cherry", L"Banana", L"Apple"}));
  HVServices::FieldID primary = 0;
  bool ascending = true;
  reopened.sortSpec().GetFieldSpec(0, primary, ascending);
  EXPECT_EQ(primary, F::kTitle);
  EXPECT_FALSE(ascending);
  EXPECT_TRUE(!reopened.lastSortedColumn() ||
              reopened.lastSortedColumn()->indicatorImage().empty());
}

TEST_F(LibraryRecordListTest, LayoutPropertiesComeBackWithTheLibrary) {
  LibraryDocument& lib = openWith("Layout.ozk", {{L"", L"One"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  EXPECT_EQ(list.layout(), LibraryRecordList::Layout{});
  LibraryRecordList::Layout changed{300, false, 2, 2, 200, false};
  list.layout() = changed;
  list.quickEditController()->changeTab(2);
  doc->close();
  doc = open(path);
  auto* again = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->libraryRecordList()->layout(), changed);
  EXPECT_EQ(again->libraryRecordList()->quickEditController()->tab(), 2);
}

TEST_F(LibraryRecordListTest, TheStoredDetailWidthAndOpenStateHaveTheirDefaults) {
  LibraryDocument& lib = openWith("Details.ozk", {{L"", L"One"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  ASSERT_TRUE(extension);
  EXPECT_EQ(list.detailsWidthSetting(), 512) << "nothing stored";
  EXPECT_TRUE(list.detailsIsOpenSetting()) << "nothing stored";
  // A stored width beyond the split's maximum gives the smaller of that and 512.
  ListDetailLayoutController* split = list.listDetailController();
  const double maximum = split ? split->maximumDetailsThickness() : 0;
  ASSERT_GT(maximum, 300);
  struct Case {
    const char* width;
    double shown;
  };
  for (const Case& c : {Case{"0", 512}, Case{"-40", 512}, Case{"x", 512}, Case{"300.7", 300},
                        Case{"100000", std::min(maximum, 512.0)}}) {
    ASSERT_EQ(extension->SetDatabaseProperty(lib.getUserDatabase().get(), 25, c.width), 0);
    EXPECT_EQ(list.detailsWidthSetting(), c.shown) << c.width;
  }
  ASSERT_EQ(extension->SetDatabaseProperty(lib.getUserDatabase().get(), 20, "0"), 0);
  EXPECT_FALSE(list.detailsIsOpenSetting());
}

TEST_F(LibraryRecordListTest, TheSelectedRowsFieldsAreReadFromItsEngineRecord) {
  LibraryDocument& lib = openWith(
      "Fields.ozk",
      {{L"Avery, P.", L"First", L"", L"", L"https://example.org/a"}, {L"Blake, Q.", L"Second"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  std::wstring text;
  list.table()->deselectAll();
  EXPECT_FALSE(list.getFieldForSelectedRecord_contents(F::kTitle, text)) << "no row selected";
  EXPECT_TRUE(list.GetRecordForRow(99)) << "a row past the end is the last row";
  list.selectRows({0});
  ASSERT_TRUE(list.getFieldForSelectedRecord_contents(F::kTitle, text));
  EXPECT_EQ(text, L"First");
  EXPECT_TRUE(list.getFieldForSelectedRecordIsNotEmpty(F::kUrl));
  list.selectRows({1});
  EXPECT_TRUE(list.getFieldForSelectedRecord_contents(F::kUrl, text));
  EXPECT_FALSE(list.getFieldForSelectedRecordIsNotEmpty(F::kUrl));
  EXPECT_EQ(list.getController(), lib.libraryController());
}

TEST_F(LibraryRecordListTest, APreferenceFontNeedsBothItsNameAndItsSize) {
  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  const std::string family = pf::Font::systemFontOfSize(13)->familyName();
  auto font = [] {
    return LibraryRecordList::_get_preference_font_withSize("testListFontName", "testListFontSize");
  };
  ASSERT_TRUE(defaults.setString("testListFontName", family));
  EXPECT_EQ(font(), pf::Font::userFontOfSize(0)) << "no size";
  ASSERT_TRUE(defaults.setDouble("testListFontSize", 15));
  EXPECT_EQ(font(), pf::Font::fontWithName(family, 15));
  defaults.removeObjectForKey("testListFontName");
  EXPECT_EQ(font(), pf::Font::userFontOfSize(0)) << "no name";
}

TEST_F(LibraryRecordListTest, TheListsCellsDrawInItsColoursInTheMiddleOfTheRow) {
  OZColorExtensions::appAppearanceChanged();
  LibraryDocument& lib = openWith("Cells.ozk", {{L"Avery, P.", L"First"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  pf::TableView& table = *list.table();
  ASSERT_TRUE(columnOf(list, F::kTitle));
  auto* text = dynamic_cast<OZCustomTextFieldCell*>(columnOf(list, F::kTitle)->dataCell());
  ASSERT_TRUE(text);
  EXPECT_TRUE(dynamic_cast<OZCustomImageCell*>(pf::make<OZListColumn>(F::kRead, 20)->dataCell()));
  const pf::Rect frame = table.frameOfCellAtColumn_row(0, 0);
  EXPECT_TRUE(text->expansionFrameWithFrame_inView(pf::Rect(0, 0, 4, 18), &table).isEmpty());
  EXPECT_FALSE(text->highlightColorWithFrame_inView(frame, &table));

  // The colour each state draws in, and the top of the line drawn.
  auto drawn = [&](bool selected) {
    text->setObjectValue(pf::Value("First"));
    text->setHighlighted(selected);
    pf::GraphicsContext context(true);
    text->drawInteriorWithFrame_inView(context, pf::Rect(0, 0, 100, 40), table);
    EXPECT_EQ(context.drawList().size(), 1u);
    const pf::DrawOp& op = context.drawList().front();
    return std::make_pair(
        op.text->attributeAt(pf::ForegroundColorAttributeName, 0).objectAs<pf::Color>(),
        op.rect.minY());
  };
  pf::Ref<pf::Font> font = libraryListFont();
  const double line = std::ceil(font->ascender() - font->descender());
  EXPECT_EQ(drawn(false),
            std::make_pair(OZColorExtensions::ozReferenceListTextColor(), (40 - line) * 0.5));
  EXPECT_EQ(drawn(true).first, OZColorExtensions::ozSelectedReferenceListTextColor());
  pf::Window* window = table.window();
  ASSERT_TRUE(window);
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(window->makeFirstResponder(&table));
  EXPECT_EQ(drawn(true).first, OZColorExtensions::ozFocusedReferenceListTextColor());
  EXPECT_EQ(drawn(false).first, OZColorExtensions::ozReferenceListTextColor());

  // An icon on a selected row lies on the dark selection; the cell's own style stays.
  auto icon = pf::make<OZCustomImageCell>();
  icon->setObjectValue(pf::Value(pf::Ref<pf::Object>(pf::make<pf::Image>(pf::Size{16, 16}))));
  for (bool selected : {false, true}) {
    icon->setHighlighted(selected);
    pf::GraphicsContext context(true);
    icon->drawInteriorWithFrame_inView(context, pf::Rect(0, 0, 20, 20), table);
    ASSERT_EQ(context.drawList().size(), 1u);
    EXPECT_EQ(context.drawList().front().onDarkBackground, selected);
    EXPECT_EQ(context.drawList().front().rect, pf::Rect(2, 2, 16, 16));
    EXPECT_EQ(icon->backgroundStyle(), pf::BackgroundStyle::Light);
  }
}

TEST_F(LibraryRecordListTest, ACloneTakesTheSortSelectionScrollAndHighlight) {
  std::vector<Ref> refs;
  for (wchar_t c = L'A'; c <= L'P'; ++c)
    refs.push_back({L"", std::wstring(1, c)});
  LibraryDocument& lib = openWith("Clone.ozk", refs);
  LibraryRecordList& source = *lib.libraryRecordList();
  source.tableView()->setFrame(pf::Rect(0, 0, 600, 120));
  source.reloadData();
  SortSpec descending;
  descending.AppendField(F::kTitle, false);
  ASSERT_TRUE(source.sortRecordList(descending));
  source.selectRows({3});
  source.table()->selectRowIndexes_byExtendingSelection({7}, true);
  source.table()->selectRowIndexes_byExtendingSelection({3}, true);
  source.scrollView()->contentView()->scrollToPoint(pf::Point{0, 60});
  source.enableSearchHighlight_withTerms_withFieldID(true, {L"k"}, F::kTitle);

  auto copy = pf::make<LibraryRecordList>(&lib);
  copy->tableView()->setFrame(pf::Rect(0, 0, 600, 120));
  copy->clone(source);
  EXPECT_EQ(titlesShown(*copy), titlesShown(source));
  EXPECT_EQ(copy->sortSpec(), source.sortSpec());
  EXPECT_EQ(copy->selectedRows(), (Rows{3, 7}));
  EXPECT_EQ(copy->table()->selectedRow(), source.table()->selectedRow());
  EXPECT_EQ(copy->scrollView()->contentView()->documentVisibleRect().origin.y, 60);
  EXPECT_TRUE(copy->highlightSearchTerms());
  EXPECT_EQ(copy->searchTerms(), std::vector<std::wstring>{L"k"});
  EXPECT_EQ(copy->highlightedField(), F::kTitle);
  copy->close();
}

TEST_F(LibraryRecordListTest, CopyAndPasteCarryTheSelectionIntoAnotherLibraryShownSelected) {
  LibraryDocument& from = openWith(
      "From.ozk", {{L"Smith, A.", L"One"}, {L"Jones, B.", L"Two"}, {L"Lee, C.", L"Three"}});
  pf::Ref<pf::Document> keep = doc;
  LibraryRecordList& source = *from.libraryRecordList();
  source.selectRows({0, 2});
  source.copy(nullptr);
  pf::Ref<pf::Pasteboard> general = pf::Pasteboard::general();
  EXPECT_TRUE(general->hasType("Refloom.RecordListSerializedData"));
  EXPECT_TRUE(general->hasType("Refloom.RecordIDs"));
  // The plain text is made only when someone asks for it: the records' temporary citations.
  const std::optional<std::string> text = general->stringForType(pf::Pasteboard::kStringType);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Smith"), std::string::npos) << *text;
  EXPECT_NE(text->find("Lee"), std::string::npos) << *text;
  EXPECT_EQ(text->find("Jones"), std::string::npos) << *text;

  LibraryDocument& to = openWith("To.ozk", {{L"", L"Already"}});
  EXPECT_TRUE(to.canPasteClipboard());
  ASSERT_TRUE(to.pasteClipboard());
  EXPECT_EQ(to.getRecordCount(), 3);
  LibraryRecordList& target = *to.libraryRecordList();
  EXPECT_EQ(titlesShown(target), (std::vector<std::wstring>{L"Already", L"One", L"Three"}));
  EXPECT_EQ(target.selectedRows(), (Rows{1, 2}));
  // The copy left the first library as it was.
  EXPECT_EQ(from.getRecordCount(), 3);
}

TEST_F(LibraryRecordListTest, ACopysPlainTextOutlivesTheLibraryWindow) {
  LibraryDocument& from = openWith("Closing.ozk", {{L"Smith, A.", L"One"}, {L"Jones, B.", L"Two"}});
  from.libraryRecordList()->selectRows({1});
  from.libraryRecordList()->copy(nullptr);
  from.close();
  doc = nullptr;
  const std::optional<std::string> text =
      pf::Pasteboard::general()->stringForType(pf::Pasteboard::kStringType);
  ASSERT_TRUE(text) << "the promised text went with the window";
  EXPECT_NE(text->find("Jones"), std::string::npos) << *text;
}

TEST_F(LibraryRecordListTest, OpenInNewTabSelectsTheRightClickedReferenceThere) {
  LibraryDocument& lib = openWith("Tabs.ozk", {{L"", L"One"}, {L"", L"Two"}, {L"", L"Three"}});
  LibraryTabsController* tabs = lib.tabsController();
  ASSERT_TRUE(tabs);
  const long before = tabs->tabCount();
  LibraryRecordList& list = *lib.libraryRecordList();
  auto item =
      pf::make<pf::MenuItem>(pf::String(u"Open in New Tab"), pf::Selector("OnOpenInNewTab:"));
  EXPECT_TRUE(list.validateMenuItem(*item));
  list.table()->setClickedRow(2);
  list.OnOpenInNewTab(nullptr);
  EXPECT_EQ(tabs->tabCount(), before + 1);
  LibraryRecordList& fresh = *lib.libraryRecordList();
  EXPECT_NE(&fresh, &list);
  EXPECT_EQ(fresh.selectedRefID(), ids.at(L"Three"));
  // No room for another tab: the command is off and does nothing.
  while (tabs->canAddTab())
    lib.libraryRecordList()->OnOpenInNewTab(nullptr);
  EXPECT_FALSE(lib.libraryRecordList()->validateMenuItem(*item));
}

TEST_F(LibraryRecordListTest, OpenURLLinkOpensTheResolversQueryForTheSelectedReference) {
  pf::test::RecordingWorkspace ws;
  LibraryDocument& lib = openWith("OpenURL.ozk", {{L"Okafor, Tunde", L"Soil nitrate"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  list.selectRows({0});
  pf::MenuItem item(pf::String(u"OpenURL Link"), pf::Selector("OnOpenURLLink:"));
  Common::Preferences::strOpenURLPath = L"";
  EXPECT_FALSE(list.validateMenuItem(item)) << "no resolver, no link";
  Common::Preferences::strOpenURLPath = L"https://resolver.example.edu/openurl";
  Common::Preferences::strOpenURLArguments = L"?sid=Refloom&atitle=ATITLE";
  EXPECT_TRUE(list.validateMenuItem(item));
  list.OnOpenURLLink(nullptr);
  EXPECT_EQ(ws.openedURLs,
            std::vector<std::string>{
                "https://resolver.example.edu/openurl?sid=Refloom&atitle=Soil%20nitrate"});
  Common::Preferences::strOpenURLPath = L"";
}

TEST_F(LibraryRecordListTest, MenuItemsFollowTheSelection) {
  LibraryDocument& lib = openWith(
      "Menus.ozk", {{L"", L"Rated", L"60", L"", L"https://example.org"}, {L"", L"Plain", L"0"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  auto item = [](const char* action) {
    return pf::make<pf::MenuItem>(pf::String(u"item"), pf::Selector(action));
  };
  auto none = item("OnReferencesRatedNone:"), three = item("OnReferencesRatedThreeStars:");
  auto copy = item("copy:"), sort = item("OnReferencesSortReferences:"), link = item("OnOpenLink:"),
       email = item("OnReferencesEmail:");

  list.selectRows({0});
  EXPECT_TRUE(list.validateMenuItem(*three));
  EXPECT_EQ(three->state(), 1);
  // A command the library controller knows is decided by it (the list's own rules know
  // nothing of it).
  auto formatted = item("OnEditCopyFormatted:");
  EXPECT_TRUE(list.validateMenuItem(*formatted));
  EXPECT_FALSE(list.validateSelector(pf::Selector("OnEditCopyFormatted:")));
  EXPECT_TRUE(list.validateMenuItem(*none));
  EXPECT_EQ(none->state(), 0);
  EXPECT_TRUE(list.validateMenuItem(*link));
  list.selectRows({1});
  EXPECT_TRUE(list.validateMenuItem(*none));
  EXPECT_EQ(none->state(), 1);
  EXPECT_FALSE(list.validateMenuItem(*link));
  list.selectRows({0, 1});
  EXPECT_TRUE(list.validateMenuItem(*three));
  EXPECT_EQ(three->state(), 0);
  EXPECT_FALSE(list.validateMenuItem(*email));
  list.selectRows({});
  for (auto* disabled : {three.get(), copy.get(), email.get()})
    EXPECT_FALSE(list.validateMenuItem(*disabled)) << disabled->action().text();
  EXPECT_TRUE(list.validateMenuItem(*sort));
}

TEST_F(LibraryRecordListTest, UnreadRowsAreBoldWhenAsked) {
  LibraryDocument& lib =
      openWith("Bold.ozk", {{L"", L"Read", L"", L"1"}, {L"", L"Unread", L"", L""}});
  LibraryRecordList& list = *lib.libraryRecordList();
  Common::Preferences::bBoldUnreadReferences = true;
  EXPECT_FALSE(list.fontForRow(0)->isBold());
  EXPECT_TRUE(list.fontForRow(1)->isBold());
  EXPECT_EQ(list.toolTipAt(1, F::kRead), L"Mark as Read");
  Common::Preferences::bBoldUnreadReferences = false;
  EXPECT_FALSE(list.fontForRow(1)->isBold());
}

}  // namespace

namespace {

TEST_F(LibraryRecordListTest, TheHeaderMenuAndColumnChangesKeepThePreference) {
  LibraryDocument& lib = openWith("Columns.ozk", {{L"Smith", L"Title"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  const std::vector<HVServices::FieldID> shown = list.displayFields();
  ASSERT_TRUE(list.headerMenu());
  pf::MenuItem* keywords = nullptr;
  long on = 0;
  for (const auto& item : list.headerMenu()->items()) {
    on += item->state() == 1 ? 1 : 0;
    if (item->representedObject().integerValue() == F::kKeywords) keywords = item.get();
  }
  EXPECT_EQ(on, std::count_if(shown.begin(), shown.end(), [](HVServices::FieldID f) {
              return f != OZListColumns::kEmptyField;
            }));
  ASSERT_TRUE(keywords);
  EXPECT_EQ(keywords->state(), 0);
  EXPECT_TRUE(keywords->isEnabled());

  // Chosen over the third column's header: it comes in as the third column everywhere.
  list.setMenuFromColumn(2);
  list.onLibraryHeaderMenuHit(keywords);
  EXPECT_EQ(OZListColumns::GetDisplayFields()[2], F::kKeywords);
  list.prefsChanged(0x2);
  EXPECT_EQ(list.table()->tableColumns()[2]->identifier(), std::to_string(F::kKeywords));

  // Moving a column reorders the stored fields; resizing one stores its width.
  const HVServices::FieldID first = list.displayFields()[0];
  list.tableViewColumnDidMove(0, 1);
  EXPECT_EQ(OZListColumns::GetDisplayFields()[1], first);
  pf::TableColumn& column = *list.table()->tableColumns()[2];
  column.setWidth(222);
  list.tableViewColumnDidResize(column, 100);
  ASSERT_TRUE(OZListColumns::GetColumnWidths());
  EXPECT_EQ((*OZListColumns::GetColumnWidths())[2], 222);
}

TEST_F(LibraryRecordListTest, TermListsAndTheControllersMenusBecomeSubmenus) {
  LibraryDocument& lib = openWith("Terms.ozk", {{L"Smith", L"Title"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  auto item = pf::make<pf::MenuItem>(pf::String(u"Term Lists"));
  EXPECT_FALSE(list.updateTermListSubmenu(*item));  // no submenu to fill
  item->setSubmenu(pf::make<pf::Menu>());
  ASSERT_TRUE(list.updateTermListSubmenu(*item));
  ASSERT_GT(item->submenu()->numberOfItems(), 0);
  const pf::MenuItem& entry = *item->submenu()->itemAtIndex(0);
  EXPECT_EQ(entry.tag(), LibraryRecordList::kTermListItemTag);
  EXPECT_EQ(entry.action().text(), "OnToolsTermslistsSubmenuAction:");
  EXPECT_EQ(entry.representedObject().integerValue(), 0);
  const std::string title = entry.title().displayUtf8();
  EXPECT_EQ(title.substr(title.size() - std::string(" Term List ").size()), " Term List ");
}

}  // namespace

namespace {

TEST_F(LibraryRecordListTest, PreferenceChangesWaitForTheTabAndApplyTogether) {
  LibraryDocument& lib = openWith("Prefs.ozk", {{L"Smith", L"Title"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  const double before = list.table()->rowHeight();
  EXPECT_GE(before, 18);
  // The shown tab applies a change at once.
  std::vector<HVServices::FieldID> fields(OZListColumns::kPositions, OZListColumns::kEmptyField);
  fields[0] = F::kTitle;
  std::vector<std::wstring> headings(OZListColumns::kPositions);
  headings[0] = L"Title";
  OZListColumns::setDisplayFields_headings(fields, headings);
  EXPECT_EQ(list.table()->numberOfColumns(), 1);
  // While the tab is inactive the changes only collect.
  fields[1] = F::kAuthor;
  ASSERT_TRUE(pf::UserDefaults::standard().setObject(OZListColumns::kFieldsKey, [&] {
    pf::Value::Array shown;
    for (HVServices::FieldID f : fields)
      shown.emplace_back(static_cast<std::int64_t>(f));
    return pf::Value(shown);
  }()));
  (void)pf::UserDefaults::standard().setInteger("prefLibraryDisplayFontSize.v20", 30);
  list.tabInfo().prefsChangedFlags |= 0x2;
  list.tabInfo().prefsChangedFlags |= 0x4;
  EXPECT_EQ(list.table()->numberOfColumns(), 1);
  list.tabDidBecomeActive();
  EXPECT_EQ(list.tabInfo().prefsChangedFlags, 0u);
  EXPECT_EQ(list.table()->numberOfColumns(), 2);
  EXPECT_EQ(list.libraryFont()->pointSize(), 30);
  const double box = list.libraryFont()->ascender() - list.libraryFont()->descender();
  EXPECT_EQ(list.table()->rowHeight(),
            std::max(18.0, std::ceil(1.5 * box) - list.table()->intercellSpacing().height));
  EXPECT_GT(list.table()->rowHeight(), before);
}

}  // namespace

namespace {

TEST_F(LibraryRecordListTest, RatingCommandsRateTheSelectionAndARefusalIsReported) {
  LibraryDocument& lib = openWith("Rate.ozk", {{L"", L"One"}, {L"", L"Two"}, {L"", L"Three"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  list.selectRows({0, 2});
  auto four = pf::make<pf::MenuItem>(pf::String(u"4"), pf::Selector("OnReferencesRatedFourStars:"));
  four->setTarget(&list);
  four->performClick();
  EXPECT_EQ(list.cellAt(0, F::kRating).image, "rated_4");
  EXPECT_EQ(list.cellAt(1, F::kRating).image, "");
  EXPECT_EQ(list.cellAt(2, F::kRating).image, "rated_4");

  // A record gone from the library: the engine refuses and its message is queued for an
  // alert, not dropped.
  FailureReporter::shared().clearAllErrors();
  CBasePtr<HVServices::IRecordList> gone = listOf(lib, {L"Two"});
  ASSERT_EQ(lib.getUserDatabase()->DeleteRecords(gone.get(), 0, false), 0);
  list.selectRows({1});
  list.setRatingOfSelection(2);
  EXPECT_FALSE(FailureReporter::shared().reportedErrors().empty());
  FailureReporter::shared().clearAllErrors();
}

}  // namespace

namespace {

TEST_F(LibraryRecordListTest, TheQuickEditPanelFollowsTheTablesSelection) {
  LibraryDocument& lib = openWith("Follow.ozk", {{L"", L"One"}, {L"", L"Two"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  EXPECT_EQ(list.quickEditController()->recordID(), list.recordIDAtRow(0));
  list.table()->selectRowIndexes_byExtendingSelection({1}, false);
  EXPECT_EQ(list.quickEditController()->recordID(), ids.at(L"Two"));
  // Several selected: the panel shows the row selected last.
  list.table()->selectRowIndexes_byExtendingSelection({0}, true);
  EXPECT_EQ(list.quickEditController()->recordID(), ids.at(L"One"));
  list.table()->selectRowIndexes_byExtendingSelection({0}, false);
  list.table()->selectRowIndexes_byExtendingSelection({1}, true);
  EXPECT_EQ(list.quickEditController()->recordID(), ids.at(L"Two"));
  list.table()->deselectAll();
  EXPECT_EQ(list.quickEditController()->recordID(), "");
}

TEST_F(LibraryRecordListTest, ThePanelsSelectedFieldKeepsItsPlaceAndTheKeyboardAcrossReferences) {
  LibraryDocument& lib =
      openWith("Keep.ozk", {{L"Okafor, Ada", L"One", {}, {}, L"https://example.org/one"},
                            {L"Brandt, Ilse", L"Two", {}, {}, L"https://example.org/two"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  AltReferenceViewController& panel = *list.quickEditController()->altReferenceViewController();
  panel.changeTab(AltReferenceViewController::kReferenceTab);
  OZRefItemTable& table = *panel.refsDetail();
  pf::Window& window = *table.window();
  pf::ScrollView* scroll = table.enclosing<pf::ScrollView>();
  ASSERT_TRUE(scroll);
  const auto urlRow = [&] { return static_cast<std::int32_t>(table.RowIDforFieldID(F::kUrl)); };
  ASSERT_GT(urlRow(), 1);
  // The row's top less the top of what shows.
  const auto offsetOf = [&](std::int32_t row) {
    return table.rowAt(row)->frame().origin.y -
           scroll->contentView()->documentVisibleRect().origin.y;
  };
  const auto focusIn = [&](std::int32_t row) {
    auto* focus = dynamic_cast<pf::View*>(window.firstResponder());
    return focus && focus->isDescendantOf(*table.rowAt(row));
  };
  // The URL field typed in, scrolled to stand a little below the top.
  table.selectRow(urlRow());
  ASSERT_TRUE(focusIn(urlRow()));
  scroll->contentView()->scrollToPoint(pf::Point{0, table.rowAt(urlRow())->frame().origin.y - 12});
  const double offset = offsetOf(urlRow());

  // Another reference: the same field, at the same height, with the keyboard.
  list.table()->selectRowIndexes_byExtendingSelection({1}, false);
  ASSERT_EQ(list.quickEditController()->recordID(), ids.at(L"Two"));
  EXPECT_TRUE(focusIn(urlRow()));
  EXPECT_EQ(table.FIDforRow(table.selectedRow()), F::kUrl);
  EXPECT_DOUBLE_EQ(offsetOf(urlRow()), offset);

  // The keyboard in the list: the field is marked selected there, the keyboard stays.
  ASSERT_TRUE(window.makeFirstResponder(list.table()));
  list.table()->selectRowIndexes_byExtendingSelection({0}, false);
  ASSERT_EQ(list.quickEditController()->recordID(), ids.at(L"One"));
  EXPECT_EQ(window.firstResponder(), list.table());
  EXPECT_EQ(table.lastSelectedRow(), urlRow());
  EXPECT_TRUE(table.rowAt(urlRow())->inactiveSelected());
  EXPECT_DOUBLE_EQ(offsetOf(urlRow()), offset);

  // The reference changed by another of its views: its rows are made again, the field kept.
  table.selectRow(urlRow());
  LibraryRecord* shared = panel.libraryRecordProxy()->libraryRecord();
  shared->ozRecord()->SetField(F::kTitle, CStyledString(L"One, revised"));
  auto other = pf::make<pf::Object>();
  shared->notfiyRecordChanged(other.get());
  EXPECT_EQ(table.getRecord().GetField(F::kTitle).text, L"One, revised");
  EXPECT_TRUE(focusIn(urlRow()));
  EXPECT_DOUBLE_EQ(offsetOf(urlRow()), offset);
  lib.close();
}

}  // namespace

namespace {

// Only the given fields as columns, in that order.
void showColumns(LibraryRecordList& list, const std::vector<HVServices::FieldID>& shown) {
  std::vector<HVServices::FieldID> fields(OZListColumns::kPositions, OZListColumns::kEmptyField);
  std::copy(shown.begin(), shown.end(), fields.begin());
  OZListColumns::setDisplayFields_headings(fields,
                                           std::vector<std::wstring>(OZListColumns::kPositions));
  list.prefsChanged(0x2);
}

TEST_F(LibraryRecordListTest, ARowReadForItsCellsShowsWhatItsWholeRecordShows) {
  LibraryDocument& lib = openWith("Cells.ozk", {{L"", L"Bare"}});
  // Every kind of field a cell shows differently, on one record beside a bare one.
  OZRecord full;
  full.SetReferenceType(17);
  full.SetField(F::kAuthor, CStyledString(L"Okafor, Tunde\rLindqvist, Maja\rPereira, Ana"));
  full.SetField(F::kSecondaryAuthor, CStyledString(L"Brandt, Ilse"));
  CStyledString title;
  CStyleRunElement plain, italic;
  plain.length = 9;
  italic.length = 14;
  italic.face = kStyleItalic;
  title.AddStyledText(L"Nitrate, ", 9, plain);
  title.AddStyledText(L"Zea mays roots", 14, italic);
  full.SetField(F::kTitle, title);
  full.SetField(F::kYear, CStyledString(L"2021"));
  full.SetField(F::kRating, CStyledString(L"60"));
  full.SetField(F::kRead, CStyledString(L"1"));
  full.SetField(F::kKeywords, CStyledString(L"soil\rnitrogen"));
  full.SetField(F::kNotes, CStyledString(std::wstring(300, L'n').c_str()));
  full.SetField(F::kFileAttachments, CStyledString(L"ozdata:roots.pdf"));
  full.SetField(F::kUrl, CStyledString(L"https://example.org/roots"));
  (void)lib.writeRecord_record_updateTerms_permitPdfIndexProgressDlg("", &full, false, false);
  CBasePtr<HVServices::IRecordList> all = lib.GetRecordList();
  LibraryRecordList& list = *lib.libraryRecordList();
  list.displayRecordList_recordSelection_selectedRecordList(all.get(), 0, nullptr);
  ASSERT_EQ(list.numberOfRows(), 2);

  // Two sets of columns between them show every kind; each set with either authors' setting.
  const std::vector<std::vector<HVServices::FieldID>> sets = {
      {F::kAuthor, F::kTitle, F::kYear, F::kRating, F::kRead, F::kType, F::kAdded, F::kModified,
       F::kRecordNumber, OZListColumns::kEmptyField},
      {F::kSecondaryAuthor, F::kKeywords, F::kNotes, F::kFileAttachments, F::kUrl, F::kTitle,
       F::kAuthor, F::kForeignKey, OZListColumns::kEmptyField, OZListColumns::kEmptyField}};
  for (const auto& fields : sets)
    for (const bool allAuthors : {false, true}) {
      (void)pf::UserDefaults::standard().setInteger("displayMultipleAuthors", allAuthors ? 1 : 0);
      showColumns(list, fields);
      ASSERT_EQ(list.displayFields(), fields);
      for (long row = 0; row < 2; ++row) {
        OZRecord whole;
        LoadXML(list.currentRecordList(), row, whole);
        OZListCellContext context;
        context.firstAuthorsOnly = !allAuthors;
        for (const HVServices::FieldID field : fields) {
          const OZListCell cell = list.cellAt(row, field);
          // The type's name is the engine's; the type itself is compared below.
          if (field == F::kType) {
            EXPECT_FALSE(cell.text.empty());
            continue;
          }
          EXPECT_EQ(cell, OZRecordListCells::cell(whole, field, context))
              << "row " << row << ", field " << field << ", all authors " << allAuthors;
          if (row == 1 && field == F::kAuthor) {
            EXPECT_EQ(cell.text.find(L"Pereira") != std::wstring::npos, allAuthors);
          }
        }
        // The fields themselves, styles and all, as the whole record holds them.
        OZRecord part;
        LoadRecordFields(list.currentRecordList(), row, fields, part);
        EXPECT_EQ(part.GetReferenceType(), whole.GetReferenceType());
        std::int64_t partAdded = 0, partModified = 0, added = 0, modified = 0;
        part.GetTimestamps(partAdded, partModified);
        whole.GetTimestamps(added, modified);
        EXPECT_EQ(std::pair(partAdded, partModified), std::pair(added, modified));
        EXPECT_NE(added, 0);
        for (const HVServices::FieldID field : fields)
          EXPECT_EQ(part.GetField(field), whole.GetField(field)) << "field " << field;
        EXPECT_EQ(part.GetField(F::kPages), CStyledString()) << "a field not asked is not read";
      }
    }
  OZRecord styled;
  LoadRecordFields(list.currentRecordList(), 1, {F::kTitle}, styled);
  EXPECT_EQ(styled.GetField(F::kTitle), title) << "the italic run is kept";

  // A record read in part is never saved over the library's.
  CBasePtr<Refloom::IParsedRecord> parsed;
  const HVServices::FieldID titleOnly[] = {F::kTitle};
  ASSERT_EQ(GetRecordParser()->ParseRecordFieldsAt(list.currentRecordList(), 1, titleOnly, 1,
                                                   parsed.Out()),
            0);
  ASSERT_EQ(parsed->SetReferenceType(3), 0);
  CBasePtr<HVServices::IString> key;
  EXPECT_NE(parsed->Save(0, key.Out()), 0);
  FailureReporter::shared().clearAllErrors();
  OZRecord after;
  LoadXML(list.currentRecordList(), 1, after);
  EXPECT_EQ(after.GetReferenceType(), 17);
  EXPECT_EQ(after.GetField(F::kTitle), title);
  EXPECT_EQ(after.GetField(F::kUrl).text, L"https://example.org/roots");
}

TEST_F(LibraryRecordListTest, AColumnShownAfterItsRowsWereDrawnShowsTheirValues) {
  LibraryDocument& lib = openWith("Later.ozk", {{L"Okafor, Tunde", L"Roots"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  OZRecord record;
  LoadXML(list.currentRecordList(), 0, record);
  record.SetField(F::kKeywords, CStyledString(L"soil"));
  record.SetField(F::kYear, CStyledString(L"2019"));
  (void)lib.writeRecord_record_updateTerms_permitPdfIndexProgressDlg(ids.at(L"Roots").c_str(),
                                                                     &record, false, false);
  showColumns(list, {F::kAuthor, F::kTitle});
  EXPECT_EQ(list.cellAt(0, F::kTitle).text, L"Roots");
  const std::int64_t drawn = list.recordReads();

  // Through the header's menu, as the user adds a column: the list reloads.
  pf::MenuItem* keywords = nullptr;
  for (const auto& item : list.headerMenu()->items())
    if (item->representedObject().integerValue() == F::kKeywords) keywords = item.get();
  ASSERT_TRUE(keywords);
  list.setMenuFromColumn(-1);
  list.onLibraryHeaderMenuHit(keywords);
  list.prefsChanged(0x2);
  pf::TableColumn* column = columnOf(list, F::kKeywords);
  ASSERT_TRUE(column);
  EXPECT_EQ(list.tableView_objectValueForTableColumn_row(*list.table(), *column, 0).stringValue(),
            "soil");
  // The columns rebuilt with no reload of the rows (the stored fields changed unannounced):
  // the rows kept for the old columns serve none of the new one's cells.
  EXPECT_EQ(list.cellAt(0, F::kTitle).text, L"Roots");
  pf::Value::Array stored(OZListColumns::kPositions,
                          pf::Value(static_cast<std::int64_t>(OZListColumns::kEmptyField)));
  stored[0] = pf::Value(static_cast<std::int64_t>(F::kTitle));
  stored[1] = pf::Value(static_cast<std::int64_t>(F::kYear));
  ASSERT_TRUE(
      Refloom::ApplicationUserDefaults().setObject(OZListColumns::kFieldsKey, pf::Value(stored)));
  list.displayColumns(true);
  ASSERT_TRUE(columnOf(list, F::kYear));
  EXPECT_EQ(list.cellAt(0, F::kYear).text, L"2019");
  EXPECT_GT(list.recordReads(), drawn);

  // A command on a row drawn for its cells reads the fields no column shows.
  list.selectRows({0});
  EXPECT_EQ(list.cellAt(0, F::kTitle).text, L"Roots");
  auto link = pf::make<pf::MenuItem>(pf::String(u"item"), pf::Selector("OnOpenLink:"));
  EXPECT_FALSE(list.validateMenuItem(*link)) << "no URL yet";
  record.SetField(F::kUrl, CStyledString(L"https://example.org/roots"));
  (void)lib.writeRecord_record_updateTerms_permitPdfIndexProgressDlg(ids.at(L"Roots").c_str(),
                                                                     &record, false, false);
  list.reloadData();
  EXPECT_EQ(list.cellAt(0, F::kTitle).text, L"Roots");
  EXPECT_TRUE(list.validateMenuItem(*link));
  // And the whole record it read serves the cells after it.
  EXPECT_EQ(list.cellAt(0, F::kYear).text, L"2019");
}

// The rows in sight are read together when the first of them is drawn, in one engine call:
// each shows what its record shows read alone, in the list's order (sorted, so not the
// records' own), at the top, the middle and the end of the list, in a list shorter than
// the screen, in the trash and beside a record deleted after the list was made.
TEST_F(LibraryRecordListTest, TheRowsInSightAreReadTogetherAndShowWhatEachShowsReadAlone) {
  std::vector<Ref> refs;
  for (int i = 0; i < 60; ++i) {
    const std::wstring n = (i < 10 ? L"0" : L"") + std::to_wstring(i);
    refs.push_back({L"Okafor, Tunde " + n + L"\rBrandt, Ilse", L"Title " + n, L"",
                    i % 3 ? L"1" : L"", L"https://example.org/" + n});
  }
  LibraryDocument& lib = openWith("Sight.ozk", refs);
  LibraryRecordList& list = *lib.libraryRecordList();
  auto listener = groups(lib);
  const std::vector<HVServices::FieldID> fields{F::kAuthor, F::kTitle, F::kRead, F::kUrl,
                                                F::kAdded};
  showColumns(list, fields);
  list.tableView()->setFrame(pf::Rect(0, 0, 800, 200));
  SortSpec descending;
  descending.AppendField(F::kTitle, false);
  ASSERT_TRUE(list.sortRecordList(descending));
  list.selectRows({});

  // Draws every cell in sight as the table does, row by row; the rows drawn are the keys.
  std::set<std::int64_t> drawn;
  const auto drawSight = [&](const std::string& where) {
    const auto [first, last] = list.visibleRows();
    ASSERT_LT(first, last) << where;
    std::int64_t fresh = 0;
    for (std::int64_t row = first; row < last; ++row)
      fresh += drawn.insert(row).second ? 1 : 0;
    const std::int64_t calls = list.recordReadCalls(), reads = list.recordReads();
    std::vector<std::vector<OZListCell>> cells;
    for (std::int64_t row = first; row < last; ++row) {
      cells.emplace_back();
      for (const HVServices::FieldID field : fields) {
        (void)list.tableView_objectValueForTableColumn_row(*list.table(), *columnOf(list, field),
                                                           static_cast<long>(row));
        cells.back().push_back(list.cellAt(static_cast<long>(row), field));
      }
    }
    EXPECT_EQ(list.recordReadCalls() - calls, fresh > 0 ? 1 : 0) << where;
    EXPECT_EQ(list.recordReads() - reads, fresh) << where;
    OZListCellContext context;
    for (std::int64_t row = first; row < last; ++row) {
      OZRecord alone;
      LoadXML(list.currentRecordList(), row, alone);
      for (std::size_t f = 0; f < fields.size(); ++f)
        EXPECT_EQ(cells[std::size_t(row - first)][f],
                  OZRecordListCells::cell(alone, fields[f], context))
            << where << ", row " << row << ", field " << fields[f];
    }
  };
  drawSight("top");
  EXPECT_EQ(list.cellAt(0, F::kTitle).text, L"Title 59");
  list.scrollView()->contentView()->scrollToPoint(pf::Point{0, 300});
  drawSight("middle");
  list.table()->scrollRowToVisible(59);
  ASSERT_EQ(list.visibleRows().second, 60);
  drawSight("end");
  EXPECT_EQ(list.cellAt(59, F::kTitle).text, L"Title 00");
  EXPECT_EQ(list.cellAt(58, F::kUrl).text, L"https://example.org/01");
  // Half a screen up: only the rows not drawn yet are read.
  list.scrollView()->contentView()->scrollToPoint(
      pf::Point{0, list.table()->rectOfRow(list.visibleRows().first - 5).minY()});
  drawSight("back up");

  // Shorter than the screen.
  drawn.clear();
  list.displayRecordList_recordSelection_selectedRecordList(
      listOf(lib, {L"Title 07", L"Title 31", L"Title 02"}).get(), LibraryRecordList::kSelectGiven,
      nullptr);
  ASSERT_EQ(list.visibleRows(), (std::pair<std::int64_t, std::int64_t>{0, 3}));
  drawSight("short");
  EXPECT_EQ(list.cellAt(1, F::kTitle).text, L"Title 31");

  // The trash.
  CBasePtr<HVServices::IRecordList> moved;
  ASSERT_EQ(lib.getDatabase()->MoveToTrash(
                listOf(lib, {L"Title 40", L"Title 41", L"Title 42"}).get(), moved.Out(), false),
            0);
  CBasePtr<HVServices::IDatabase> trash;
  ASSERT_EQ(lib.getDatabase()->GetTrashDatabase(GetDatabaseService(), trash.Out()), 0);
  CBasePtr<HVServices::IRecordList> binned;
  ASSERT_EQ(trash->GetAllRecords(binned.Out()), 0);
  listener->group = LibraryRecordList::kTrashGroup;
  drawn.clear();
  list.displayRecordList_recordSelection_selectedRecordList(
      binned.get(), LibraryRecordList::kSelectGiven, nullptr);
  ASSERT_EQ(list.numberOfRows(), 3);
  drawSight("trash");
  EXPECT_EQ(titlesShown(list), (std::vector<std::wstring>{L"Title 40", L"Title 41", L"Title 42"}));

  // A record deleted for good after the list was made: its row shows the default, the
  // rows beside it their records.
  listener->group = 0;
  CBasePtr<HVServices::IRecordList> shown = listOf(lib, {L"Title 05", L"Title 06", L"Title 08"});
  list.displayRecordList_recordSelection_selectedRecordList(
      shown.get(), LibraryRecordList::kSelectGiven, nullptr);
  ASSERT_EQ(lib.getDatabase()->DeleteRecords(listOf(lib, {L"Title 06"}).get(), 0, false), 0);
  list.resetCurrentRow();
  ASSERT_EQ(list.numberOfRows(), 3);
  EXPECT_EQ(titlesShown(list), (std::vector<std::wstring>{L"Title 05", L"Error", L"Title 08"}));
  FailureReporter::shared().clearAllErrors();
}

TEST_F(LibraryRecordListTest, ClicksOnStarsAndReadMarksWriteAtOnce) {
  LibraryDocument& lib = openWith("Clicks.ozk", {{L"", L"One", L"60"}, {L"", L"Two"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  auto listener = groups(lib);
  showColumns(list, {F::kTitle, F::kRating, F::kRead});
  list.selectRows({0});
  list.table()->tableColumns()[1]->setWidth(120);
  const pf::Rect stars = list.table()->frameOfCellAtColumn_row(1, 0);
  auto at = [&](long row, long column, double dx) {
    const pf::Rect cell = list.table()->frameOfCellAtColumn_row(column, row);
    return pf::Point{cell.minX() + dx, cell.minY() + 1};
  };
  const struct {
    double x;
    const char* image;
  } clicks[] = {
      {40, "rated_2"},  // the third star of three takes it away
      {40, "rated_3"},  // again: three stars
      {5, "rated_1"},
      {100, "rated_5"},  // right of the fifth star: five
  };
  for (const auto& c : clicks) {
    EXPECT_TRUE(list.handleMouseEventInGrid(at(0, 1, c.x))) << c.x;
    EXPECT_EQ(list.cellAt(0, F::kRating).image.substr(0, 7), c.image) << c.x;
  }
  EXPECT_GE(stars.width(), 120);
  // The stars of a row not selected select the row as a click does.
  EXPECT_FALSE(list.handleMouseEventInGrid(at(1, 1, 40)));
  // The read mark toggles without a selection; other columns are the table's.
  EXPECT_TRUE(list.handleMouseEventInGrid(at(1, 2, 3)));
  EXPECT_EQ(list.cellAt(1, F::kRead).image, "read");
  EXPECT_TRUE(list.handleMouseEventInGrid(at(1, 2, 3)));
  EXPECT_EQ(list.cellAt(1, F::kRead).image, "unread");
  EXPECT_EQ(list.selectedRows(), Rows{0});
  EXPECT_FALSE(list.handleMouseEventInGrid(at(0, 0, 3)));

  // The trash changes nothing; the read mark's click is swallowed there.
  listener->group = LibraryRecordList::kTrashGroup;
  CBasePtr<HVServices::IRecordList> all = lib.GetRecordList();
  list.displayRecordList_recordSelection_selectedRecordList(all.get(), 0, nullptr);
  EXPECT_FALSE(list.handleMouseEventInGrid(at(0, 1, 70)));
  EXPECT_TRUE(list.handleMouseEventInGrid(at(1, 2, 3)));
  EXPECT_EQ(list.cellAt(0, F::kRating).image.substr(0, 7), "rated_5");
  EXPECT_EQ(list.cellAt(1, F::kRead).image, "unread");
}

TEST_F(LibraryRecordListTest, TheDisplayedGroupSetsTheModeAndTheViewsInTheListsPlace) {
  LibraryDocument& lib = openWith("ModesShown.ozk", {{L"", L"One"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  auto listener = groups(lib);
  CBasePtr<HVServices::IRecordList> all = lib.GetRecordList();
  const struct {
    std::int64_t set, group;
    std::int32_t mode;
  } cases[] = {{5, 0, 0}, {5, -4, 1},   {5008, 3, 2}, {5008, -1, 3},
               {4, 0, 4}, {5011, 2, 5}, {7, 1, 0}};
  for (const auto& c : cases) {
    listener->groupSet = c.set;
    listener->group = c.group;
    EXPECT_EQ(list.displayMode(), c.mode) << c.set << "/" << c.group;
  }
  list.layout().detailOpen = true;
  listener->groupSet = 5011;
  list.displayRecordList_recordSelection_selectedRecordList(all.get(), 0, nullptr);
  EXPECT_EQ(list.shownView(), 5);
  EXPECT_TRUE(list.scrollView()->isHidden());
  EXPECT_FALSE(list.layout().detailOpen);
  listener->groupSet = 4;
  list.displayRecordList_recordSelection_selectedRecordList(all.get(), 0, nullptr);
  EXPECT_EQ(list.shownView(), 4);
  EXPECT_TRUE(list.restoreDetailToOpen()) << "the pane's state from before the first view";
  listener->groupSet = 5;
  list.displayRecordList_recordSelection_selectedRecordList(all.get(), 0, nullptr);
  EXPECT_EQ(list.shownView(), 0);
  EXPECT_FALSE(list.scrollView()->isHidden());
  EXPECT_TRUE(list.layout().detailOpen);
}

TEST_F(LibraryRecordListTest, TheHeaderTellsTheColumnItsMenuWasOpenedOver) {
  LibraryDocument& lib = openWith("Header.ozk", {{L"Smith", L"Title"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  ASSERT_TRUE(list.headerView());
  const pf::Rect third = list.table()->rectOfColumn(2);
  pf::Event click;
  click.type = pf::EventType::RightMouseDown;
  // Inside the strip, over the third column, wherever the window puts the header.
  const pf::Point over = list.headerView()->convertPointTo(pf::Point{third.minX() + 2, 8}, nullptr);
  click.x = over.x;
  click.y = over.y;
  EXPECT_EQ(list.headerView()->menuForEvent(click).get(), list.headerMenu());
  EXPECT_EQ(list.menuFromColumn(), 2);
  click.x = -50;
  list.headerView()->rightMouseDown(click);
  EXPECT_EQ(list.menuFromColumn(), -1);
}

TEST_F(LibraryRecordListTest, TheSortDialogSortsTheListAndIsKeptAsItsOrder) {
  LibraryDocument& lib =
      openWith("SortDialog.ozk", {{L"", L"Banana"}, {L"", L"Apple"}, {L"", L"Cherry"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  list.selectRefID_byExtendingSelection(ids.at(L"Apple"), false);
  agent.expect(pf::test::Ask::modalWindow(OZSortOptionsDialogController::kNibName))
      .during([&] {
        ASSERT_TRUE(list.sortDialog());
        OZSortOptionsDialogController& d = *list.sortDialog();
        d.setSortPopup_andButton_fromField_withAscending(*d.sortFields[0], *d.sortOrders[0],
                                                         F::kTitle, false);
      })
      .click("OK");
  list.OnReferencesSortReferences(nullptr);
  EXPECT_EQ(titlesShown(list), (std::vector<std::wstring>{L"Cherry", L"Banana", L"Apple"}));
  EXPECT_EQ(list.selectedRows(), Rows{2});
  ASSERT_EQ(list.sortSpec().keys.size(), 1u);
  EXPECT_FALSE(list.sortSpec().keys[0].ascending);
  EXPECT_EQ(list.sortSpec().keys[0].fieldID, F::kTitle);
  EXPECT_FALSE(list.sortDialog());

  // Cancelled: nothing changes.
  agent.expect(pf::test::Ask::modalWindow(OZSortOptionsDialogController::kNibName))
      .during([&] {
        OZSortOptionsDialogController& d = *list.sortDialog();
        d.setSortPopup_andButton_fromField_withAscending(*d.sortFields[0], *d.sortOrders[0],
                                                         F::kTitle, true);
      })
      .click("Cancel");
  list.OnReferencesSortReferences(nullptr);
  EXPECT_EQ(titlesShown(list), (std::vector<std::wstring>{L"Cherry", L"Banana", L"Apple"}));
  EXPECT_FALSE(list.sortSpec().keys[0].ascending);

  // The dialog shows an order's first five levels; OK closes gaps and drops repeats.
  SortSpec shown;
  for (HVServices::FieldID f : {F::kAuthor, F::kYear})
    shown.AppendField(f, f == F::kAuthor);
  auto dialog = OZSortOptionsDialogController::sortOptionsDialogController(shown);
  const auto level = [&](int k, bool& ascending) {
    return OZSortOptionsDialogController::getSortFieldfromPopup_andButton_withAscending(
        *dialog->sortFields[static_cast<std::size_t>(k)],
        *dialog->sortOrders[static_cast<std::size_t>(k)], ascending);
  };
  bool ascending = false;
  EXPECT_EQ(level(0, ascending), F::kAuthor);
  EXPECT_TRUE(ascending);
  EXPECT_EQ(level(1, ascending), F::kYear);
  EXPECT_FALSE(ascending);
  EXPECT_EQ(level(2, ascending), 0);
}

TEST_F(LibraryRecordListTest, AFileIsAttachedOnTheControllersRequest) {
  LibraryDocument& lib = openWith("Attach.ozk", {{L"", L"Paper"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  pf::test::TempDir files("attach-request");
  const std::filesystem::path pdf = files.path() / "paper.pdf";
  std::ofstream(pdf) << "%PDF-1.4\n";
  std::string id = ids.at(L"Paper");
  std::wstring pdfPath = pdf.wstring();
  auto request = [&](std::int64_t relative) {
    auto addressOf = [](const void* p) {
      return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
    };
    Controller::ParameterVector v{addressOf(&id), addressOf(&pdfPath), relative, 0};
    return lib.handleControllerMessage(
        ControllerMessage::MakeDictionary(Controller::WindowMsg::kAppendAttachment, &v, nullptr));
  };
  EXPECT_EQ(request(1), 1);
  OZRecord stored;
  LoadXML(lib.getUserDatabase().get(), id.c_str(), stored);
  const std::wstring links = stored.GetField(F::kFileAttachments).text;
  EXPECT_EQ(links.substr(0, 7), L"ozdata:") << std::string(links.begin(), links.end());
  EXPECT_FALSE(list.cellAt(0, F::kFileAttachments).image.empty()) << "the row shows it at once";
  // Linked where it lies.
  EXPECT_EQ(request(0), 1);
  LoadXML(lib.getUserDatabase().get(), id.c_str(), stored);
  EXPECT_NE(stored.GetField(F::kFileAttachments).text.find(L"paper.pdf"), std::wstring::npos);
  // Nothing to attach to, or nothing to attach: a file that is not there is told.
  pdfPath = (files.path() / "missing.pdf").wstring();
  agent.expect(
      pf::test::Ask::alert().informative("The file could not be attached to the reference."));
  EXPECT_EQ(request(1), 0);
  id.clear();
  EXPECT_EQ(request(1), 0);
}

TEST_F(LibraryRecordListTest, LinkedFilesOfTheSelectionAreCopiedInThenRenamedAfterTheirFields) {
  LibraryDocument& lib = openWith("Batch.ozk", {{L"", L"Linked"}, {L"", L"Other"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  pf::test::TempDir files("batch-links");
  const std::filesystem::path pdf = files.path() / "paper.pdf";
  std::ofstream(pdf) << "%PDF-1.4\n";
  const std::string id = ids.at(L"Linked");
  OZRecord record;
  LoadXML(lib.getUserDatabase().get(), id.c_str(), record);
  record.SetField(F::kFileAttachments, CStyledString(pdf.wstring().c_str()));
  (void)StoreXML(lib.getUserDatabase().get(), id.c_str(), record, false);
  auto links = [&] {
    OZRecord stored;
    LoadXML(lib.getUserDatabase().get(), id.c_str(), stored);
    return stored.GetField(F::kFileAttachments).text;
  };
  list.selectRefID_byExtendingSelection(id, false);

  // Declined: nothing changes.
  agent.expect(pf::test::Ask::alert()).click("Cancel");
  list.OnConvertPDFLinks(nullptr);
  EXPECT_EQ(links(), pdf.wstring());

  agent.expect(pf::test::Ask::alert()).click("OK");
  agent
      .expect(pf::test::Ask::alert().message("1 linked file of 1 reference was copied into the "
                                             "library's data folder."))
      .click("OK");
  list.OnConvertPDFLinks(nullptr);
  EXPECT_EQ(links().substr(0, 7), L"ozdata:");
  EXPECT_TRUE(std::filesystem::exists(pdf)) << "the user's own file stays";

  // The stored file takes the reference's title; the sheet starts from the last fields used.
  PdfRenameOptionsDialogController::registerNibs(pf::NibRegistry::shared());
  ASSERT_TRUE(Common::Preferences::strPdfManualRenameFields = L"3 ");
  agent.expect(pf::test::Ask::alert()).click("OK");
  agent.expect(pf::test::Ask::modalWindow(PdfRenameOptionsDialogController::kNibName))
      .click("Cancel");
  list.OnRenamePDFs(nullptr);
  EXPECT_NE(links().find(L"paper.pdf"), std::wstring::npos) << "a cancelled sheet renames nothing";
  agent.expect(pf::test::Ask::alert()).click("OK");
  agent.expect(pf::test::Ask::modalWindow(PdfRenameOptionsDialogController::kNibName)).click("OK");
  agent.expect(pf::test::Ask::alert().message("1 file of 1 reference was renamed.")).click("OK");
  list.OnRenamePDFs(nullptr);
  EXPECT_NE(links().find(L"Linked.pdf"), std::wstring::npos)
      << std::string(links().begin(), links().end());
  EXPECT_EQ(std::wstring(Common::Preferences::strPdfManualRenameFields), L"3 ");
}

TEST_F(LibraryRecordListTest, CitingMoreThanTheLimitAsksFirst) {
  std::vector<Ref> refs;
  for (int i = 0; i < 251; ++i)
    refs.push_back({L"Smith", L"Paper " + std::to_wstring(i)});
  LibraryDocument& lib = openWith("Cite.ozk", refs);
  LibraryRecordList& list = *lib.libraryRecordList();
  std::vector<std::int64_t> rows(250);
  for (std::int64_t i = 0; i < 250; ++i)
    rows[static_cast<std::size_t>(i)] = i;
  // Within the limit nothing is asked (no word processor runs here: nothing is sent).
  list.selectRows(rows);
  list.OnPNWSInsertSelected(nullptr);
  rows.push_back(250);
  list.selectRows(rows);
  agent
      .expect(pf::test::Ask::alert().message(
          "Group citations are limited to 250 citations. Would you like to insert just "
          "the first 250 citations?"))
      .click("No");
  list.OnPNWSInsertSelected(nullptr);
}

TEST_F(LibraryRecordListTest, TheSyncedLibrarysRebuiltDataFolderIsReported) {
  LibraryDocument& lib = openWith("Synced.ozk", {{L"", L"One"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  auto lastError = [] {
    return std::wstring(static_cast<const wchar_t*>(Common::Preferences::strSyncLastError));
  };
  Common::Preferences::strSyncLibraryPath = path.wstring().c_str();
  Common::Preferences::strSyncLastError = L"";
  list._check_sync_data_folder_rebuild((path.parent_path() / "Other.ozk").string());
  EXPECT_EQ(lastError(), L"");
  list._check_sync_data_folder_rebuild(path.string());
  EXPECT_EQ(lastError(), L"Client.DataFolder.Replaced");
  Common::Preferences::strSyncLibraryPath = L"";
  Common::Preferences::strSyncLastError = L"";
}

TEST_F(LibraryRecordListTest, OpenWithNamesTheProgramAndFollowsTheAttachment) {
  LibraryDocument& lib = openWith("OpenWith.ozk", {{L"", L"Plain"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  auto item = pf::make<pf::MenuItem>(pf::String(u"Open"), pf::Selector("OnOpenLinkPDF:"));
  list.selectRows({});
  EXPECT_FALSE(list.validateMenuItem(*item));
  EXPECT_EQ(item->title().displayUtf8(), "Open") << "no reference: the title stays";
  list.selectRows({0});
  EXPECT_FALSE(list.validateMenuItem(*item)) << "nothing attached";
  EXPECT_EQ(item->title().displayUtf8(), "Open with " + DefaultPDFApplicationName().displayUtf8());
}

}  // namespace

namespace {

constexpr const char* kPanelSaveQuestion =
    "Do you want to save the changes you made to this reference?";

// The reference list with its window laid out: a person's double clicks and keys sent
// through the window, and the quick-edit panel's field table read back.
class QuickEditPanelTest : public LibraryRecordListTest {
 protected:
  LibraryDocument& openPanelLibrary(const std::string& name) {
    LibraryDocument& lib = openWith(name, {{L"Ames, Ruth", L"One"}, {L"Bell, Otto", L"Two"}});
    list = lib.libraryRecordList();
    window = lib.windowForSheet();
    detail = list->listDetailController();
    panel = list->quickEditController();
    // The person shows the panel's Reference tab.
    panel->changeTab(1);
    return lib;
  }
  void clickRow(long row, int clicks) {
    const pf::Rect r = list->table()->rectOfRow(row);
    const pf::Point at =
        list->table()->convertPointTo(pf::Point{r.minX() + 10, r.minY() + r.height() / 2}, nullptr);
    for (int count = 1; count <= clicks; ++count) {
      pf::Event e;
      e.type = pf::EventType::LeftMouseDown;
      e.windowNumber = window->windowNumber();
      e.x = at.x;
      e.y = at.y;
      e.clickCount = count;
      window->sendEvent(e);
      e.type = pf::EventType::LeftMouseUp;
      window->sendEvent(e);
    }
  }
  OZRefAutoCompleteText* titleEditor() {
    OZRefItemTable* fields = panel->altReferenceViewController()->refsDetail();
    const std::int64_t row = fields->RowIDforFieldID(F::kTitle);
    return row >= 0 ? fields->cellAt(row)->editor() : nullptr;
  }
  // Types at the end of the title, as keys sent to the window.
  void typeIntoTitle(const std::u16string& text) {
    OZRefAutoCompleteText* title = titleEditor();
    ASSERT_TRUE(title);
    ASSERT_TRUE(window->makeFirstResponder(title));
    title->setSelectedRange(pf::Range{title->string().length(), 0});
    for (char16_t c : text)
      window->sendEvent(pf::Event::keyDown(0, std::u16string(1, c)));
  }
  std::wstring storedTitle(LibraryDocument& lib, const std::wstring& of) {
    OZRecord stored;
    lib.readRecord_record(ids.at(of).c_str(), &stored);
    return stored.GetField(F::kTitle).text;
  }

  LibraryRecordList* list = nullptr;
  pf::Window* window = nullptr;
  ListDetailLayoutController* detail = nullptr;
  OZQuickEditController* panel = nullptr;
};

TEST_F(QuickEditPanelTest, ADoubleClickOrReturnOpensTheReferenceInThePanelForTyping) {
  openPanelLibrary("DoubleClick.ozk");
  ASSERT_TRUE(window && detail);
  detail->closeDetail();
  // While the Summary tab is shown, another reference gets no field rows until the
  // Reference tab shows.
  panel->changeTab(0);
  list->selectRows({1});
  EXPECT_EQ(panel->altReferenceViewController()->refsDetail()->countRows(), 0);
  panel->changeTab(1);
  EXPECT_GT(panel->altReferenceViewController()->refsDetail()->countRows(), 1);
  clickRow(1, 2);
  EXPECT_EQ(list->selectedRows(), std::vector<std::int64_t>{1});
  EXPECT_TRUE(detail->detailIsOpen());
  EXPECT_EQ(panel->recordID(), ids.at(L"Two"));
  ASSERT_TRUE(titleEditor());
  EXPECT_EQ(titleEditor()->string().displayUtf8(), "Two");
  // The panel's view is in the detail pane, and its first field has the keyboard.
  auto* focus = dynamic_cast<pf::View*>(window->firstResponder());
  ASSERT_TRUE(focus);
  EXPECT_TRUE(focus->isDescendantOf(*panel->view()));
  EXPECT_TRUE(panel->view()->window() == window);
  EXPECT_TRUE(panel->noRecordsMessage()->isHidden());
  EXPECT_FALSE(panel->referenceTitle()->isHidden());

  // Return and Enter on the list do the same; with a modifier, or outside the list, not.
  struct Key {
    std::uint16_t code;
    std::uint64_t modifiers;
    bool opens;
  } keys[] = {{36, 0, true}, {76, 0, true}, {36, pf::CommandKeyMask, false}, {49, 0, false}};
  for (const Key& k : keys) {
    detail->closeDetail();
    ASSERT_TRUE(window->makeFirstResponder(list->table()));
    window->sendEvent(pf::Event::keyDown(k.code, u"\r", k.modifiers));
    EXPECT_EQ(detail->detailIsOpen(), k.opens) << k.code;
  }
  detail->closeDetail();
  (void)window->makeFirstResponder(nullptr);
  window->sendEvent(pf::Event::keyDown(36, u"\r"));
  EXPECT_FALSE(detail->detailIsOpen());
}

TEST_F(QuickEditPanelTest, TypingSelectsByTheSortAndDeleteMovesTheSelectionToTheTrash) {
  LibraryDocument& lib = openWith(
      "Keys.ozk", {{L"Ames, Ruth", L"Walnut"}, {L"Bell, Otto", L"Apple"}, {L"Cole, Ida", L"Pear"}});
  list = lib.libraryRecordList();
  window = lib.windowForSheet();
  SortSpec byTitle;
  byTitle.AppendField(F::kTitle, true);
  ASSERT_TRUE(list->sortRecordList(byTitle));
  ASSERT_TRUE(window->makeFirstResponder(list->table()));
  list->selectRows({0});
  // Shift may be held; a command key leaves the selection alone.
  const auto key = [](std::uint16_t code, const char16_t* c, std::uint64_t modifiers, double at) {
    pf::Event e = pf::Event::keyDown(code, c, modifiers);
    e.timestamp = at;
    return e;
  };
  window->sendEvent(key(35, u"P", pf::ShiftKeyMask, 10));
  EXPECT_EQ(list->selectedRefID(), ids.at(L"Pear"));
  window->sendEvent(key(13, u"w", pf::CommandKeyMask, 12));
  EXPECT_EQ(list->selectedRefID(), ids.at(L"Pear"));
  // After a pause the typed text starts again.
  window->sendEvent(key(13, u"w", 0, 14));
  EXPECT_EQ(list->selectedRefID(), ids.at(L"Walnut"));

  // Delete asks the controllers to run the Delete key's command (the group controller
  // moves the selection to the trash).
  auto heard = std::make_unique<TMacGeneralControllerImp<MenuItemsHeard>>(&lib);
  heard->Initialize(lib.getDatabase());
  window->sendEvent(pf::Event::keyDown(51, u"\x7f"));
  EXPECT_EQ(heard->heard, std::vector<std::int64_t>{Controller::MenuId::kDeleteKey});
}

TEST_F(QuickEditPanelTest, TheFocusCommandsMoveTheKeyboard) {
  LibraryDocument& lib = openPanelLibrary("Focus.ozk");
  pf::MenuItem item(pf::String(u"Search"), pf::Selector("OnNavigateSearch:"));
  list->OnNavigateReferenceEditor(nullptr);
  auto* focus = dynamic_cast<pf::View*>(window->firstResponder());
  ASSERT_TRUE(focus);
  EXPECT_TRUE(focus->isDescendantOf(*panel->view()));
  list->OnNavigateReferenceList(nullptr);
  EXPECT_EQ(window->firstResponder(), list->table());
  // Term lists are not there yet: their commands are off.
  pf::MenuItem define(pf::String(u"Define Term Lists"), pf::Selector("OnToolsDefineTermlists:"));
  EXPECT_FALSE(list->validateMenuItem(define));
  // The subject bibliography starts over the references the list shows, with its fields
  // dialog.
  Refloom::SubjectBibWindows::registerNibs(pf::NibRegistry::shared());
  agent.expect(pf::test::Ask::modalWindow(OZSubjectFieldsController::kNibName)).click("Cancel");
  lib.performAction(pf::Selector("OnToolsSubjectBibliography:"), pf::Value());
  ASSERT_TRUE(SubjectBibController::GetInstance().m_recordList);
  EXPECT_EQ(SubjectBibController::GetInstance().m_recordList->GetCount(), list->numberOfRows());
  SubjectBibController::GetInstance().m_recordList = nullptr;
}

TEST_F(QuickEditPanelTest, AnEditSavedInThePanelReachesTheLibrary) {
  LibraryDocument& lib = openPanelLibrary("PanelSave.ozk");
  clickRow(0, 2);
  ASSERT_EQ(panel->recordID(), ids.at(L"One"));
  pf::MenuItem save(pf::String(u"Save"), pf::Selector("save:"));
  // Save is enabled, from the panel's fields too, only while there is something to save.
  AltReferenceViewController& fields = *panel->altReferenceViewController();
  EXPECT_FALSE(panel->validateMenuItem(save));
  EXPECT_FALSE(fields.validateMenuItem(save));
  typeIntoTitle(u" more");
  EXPECT_TRUE(panel->recordEdited());
  EXPECT_TRUE(panel->validateMenuItem(save));
  EXPECT_TRUE(fields.validateMenuItem(save));
  EXPECT_TRUE(panel->altReferenceViewController()->saveButton()->isEnabled());
  // Save goes up the responder chain from the field being typed in, and asks nothing.
  ASSERT_TRUE(window->firstResponder()->tryToPerform(pf::Selector("save:"), nullptr));
  EXPECT_EQ(storedTitle(lib, L"One"), L"One more");
  EXPECT_FALSE(panel->recordEdited());
  EXPECT_FALSE(panel->altReferenceViewController()->saveButton()->isEnabled());
  EXPECT_EQ(list->numberOfRows(), 2);
  EXPECT_TRUE(agent.asked().empty());
}

// The list keeps the records of the rows it drew; a saved edit is shown, not the record as
// it was drawn before.
TEST_F(QuickEditPanelTest, ARowDrawnBeforeAnEditSavedInThePanelShowsTheEdit) {
  LibraryDocument& lib = openPanelLibrary("PanelSaveShown.ozk");
  auto titles = [&] {
    std::vector<std::wstring> shown;
    for (long row = 0; row < long(list->numberOfRows()); ++row)
      shown.push_back(list->cellAt(row, F::kTitle).text);
    return shown;
  };
  EXPECT_EQ(titles(), (std::vector<std::wstring>{L"One", L"Two"}));
  clickRow(0, 2);
  ASSERT_EQ(panel->recordID(), ids.at(L"One"));
  typeIntoTitle(u" more");
  EXPECT_EQ(titles(), (std::vector<std::wstring>{L"One", L"Two"})) << "shown before the save";
  ASSERT_TRUE(window->firstResponder()->tryToPerform(pf::Selector("save:"), nullptr));
  ASSERT_EQ(storedTitle(lib, L"One"), L"One more");
  EXPECT_EQ(titles(), (std::vector<std::wstring>{L"One more", L"Two"}));
}

// A row read with the rows in sight before it was drawn shows an edit saved meanwhile.
TEST_F(QuickEditPanelTest, ARowReadWithTheRowsInSightShowsAnEditSavedBeforeItWasDrawn) {
  LibraryDocument& lib = openPanelLibrary("PanelSaveAhead.ozk");
  list->resetCurrentRow();
  const std::int64_t reads = list->recordReads();
  EXPECT_EQ(list->cellAt(0, F::kTitle).text, L"One");
  ASSERT_EQ(list->recordReads() - reads, 2) << "the row below is read with it";
  clickRow(1, 2);
  ASSERT_EQ(panel->recordID(), ids.at(L"Two"));
  typeIntoTitle(u" more");
  ASSERT_TRUE(window->firstResponder()->tryToPerform(pf::Selector("save:"), nullptr));
  ASSERT_EQ(storedTitle(lib, L"Two"), L"Two more");
  EXPECT_EQ(list->cellAt(1, F::kTitle).text, L"Two more");
  EXPECT_EQ(list->cellAt(0, F::kTitle).text, L"One");
}

TEST_F(QuickEditPanelTest, MovingTheSelectionAwayFromAnEditedReferenceAsksFirst) {
  LibraryDocument& lib = openPanelLibrary("PanelAsk.ozk");
  struct Case {
    const char* answer;  // none: "ShowSaveDialog" is "F" and nothing is asked
    std::wstring stored;
  } cases[] = {{"No", L"One"}, {"Yes", L"One typed"}, {nullptr, L"One typed again"}};
  std::wstring expected = L"One";
  for (const Case& c : cases) {
    list->selectRows({0});
    ASSERT_EQ(panel->recordID(), ids.at(L"One"));
    typeIntoTitle(c.answer ? u" typed" : u" again");
    if (c.answer)
      agent.expect(pf::test::Ask::alert().message(kPanelSaveQuestion)).click(c.answer);
    else
      ASSERT_TRUE(pf::UserDefaults::standard().setString("ShowSaveDialog", "F").ok());
    list->selectRows({1});
    EXPECT_EQ(panel->recordID(), ids.at(L"Two")) << (c.answer ? c.answer : "-");
    EXPECT_EQ(storedTitle(lib, L"One"), c.stored) << (c.answer ? c.answer : "-");
    EXPECT_EQ(titleEditor()->string().displayUtf8(), "Two");
  }
  EXPECT_EQ(agent.asked().size(), 2u);
  pf::UserDefaults::standard().removeObjectForKey("ShowSaveDialog");
}

// A reference window open on a record, as the library document lists it.
class PanelOpenReferenceWindow : public LibraryReferenceWindow {
 public:
  explicit PanelOpenReferenceWindow(std::string refId) : id(std::move(refId)) {}
  std::string myRefID() const override { return id; }
  std::int64_t myRecordIndex() const override { return 0; }
  bool isSaving() const override { return false; }
  void refreshWithUserEdits() override {}
  bool saveIfChanged_withCancel(bool, bool) override { return true; }
  void revertReference() override {}
  bool close_RefWindow() override { return true; }
  std::string id;
};

TEST_F(QuickEditPanelTest, AReferenceOpenInItsOwnWindowIsReadOnlyInThePanelUntilItCloses) {
  LibraryDocument& lib = openPanelLibrary("PanelReadOnly.ozk");
  list->selectRows({0});
  ASSERT_EQ(panel->recordID(), ids.at(L"One"));
  EXPECT_FALSE(panel->altReferenceViewController()->readOnly());
  auto opened = pf::make<PanelOpenReferenceWindow>(ids.at(L"One"));
  lib.addReferenceWindow(opened);
  pf::NotificationCenter::defaultCenter().post(OZQuickEditController::kRecPermissionsNotification);
  EXPECT_TRUE(panel->altReferenceViewController()->readOnly());
  EXPECT_FALSE(titleEditor()->isEditable());
  // Another reference of the list is editable meanwhile; back on the open one it is not.
  list->selectRows({1});
  EXPECT_FALSE(panel->altReferenceViewController()->readOnly());
  list->selectRows({0});
  EXPECT_TRUE(panel->altReferenceViewController()->readOnly());
  lib.removeReferenceWindow(opened.get());
  pf::NotificationCenter::defaultCenter().post(OZQuickEditController::kRecPermissionsNotification);
  EXPECT_FALSE(panel->altReferenceViewController()->readOnly());
  EXPECT_TRUE(titleEditor()->isEditable());
}

TEST_F(QuickEditPanelTest, AReferenceTheUserSelectsIsMarkedReadWhenTheyAskForIt) {
  LibraryDocument& lib = openPanelLibrary("PanelRead.ozk");
  auto readOf = [&](const std::wstring& title) {
    OZRecord stored;
    lib.readRecord_record(ids.at(title).c_str(), &stored);
    return stored.GetField(F::kRead).text;
  };
  // Off (the default): a selection marks nothing.
  list->selectRows({1});
  EXPECT_EQ(readOf(L"Two"), L"");
  ASSERT_TRUE(Common::Preferences::bReadIfOpenInLibWindowPanes = true);
  list->selectRows({0});
  EXPECT_EQ(readOf(L"One"), L"1");
  EXPECT_EQ(panel->recordID(), ids.at(L"One"));
  list->selectRows({1});
  EXPECT_EQ(readOf(L"Two"), L"1");
  Common::Preferences::bReadIfOpenInLibWindowPanes = false;
}

TEST_F(QuickEditPanelTest, RevertAsksAndDropsTheEditsOnlyWhenTheUserAgrees) {
  LibraryDocument& lib = openPanelLibrary("PanelRevert.ozk");
  clickRow(0, 2);
  typeIntoTitle(u" draft");
  pf::MenuItem revert(pf::String(u"Revert"), pf::Selector("revertReference:"));
  EXPECT_TRUE(panel->validateMenuItem(revert));
  for (const char* answer : {"Cancel", "Revert"}) {
    agent.expect(pf::test::Ask::alert().title("Discard all changes to this reference?"))
        .click(answer);
    panel->revertReference(nullptr);
  }
  EXPECT_EQ(agent.asked().size(), 2u);
  EXPECT_FALSE(panel->recordEdited());
  EXPECT_FALSE(panel->validateMenuItem(revert));
  EXPECT_EQ(titleEditor()->string().displayUtf8(), "One");
  EXPECT_EQ(storedTitle(lib, L"One"), L"One");
}

TEST_F(QuickEditPanelTest, AnotherReferenceTypeChosenInThePanelIsSavedWithTheTypedTitle) {
  LibraryDocument& lib = openPanelLibrary("PanelType.ozk");
  clickRow(0, 2);
  pf::PopUpButton& types = *panel->altReferenceViewController()->refTypePopup();
  ASSERT_GT(types.numberOfItems(), 1);
  EXPECT_EQ(types.itemAtIndex(types.indexOfSelectedItem())->tag(), 17);
  typeIntoTitle(u" retyped");
  long other = 0;
  while (types.itemAtIndex(other)->tag() == 17)
    ++other;
  const long chosen = types.itemAtIndex(other)->tag();
  types.selectItemAtIndex(other);
  ASSERT_TRUE(types.sendAction(types.action(), types.target()));
  EXPECT_TRUE(panel->recordEdited());
  // The rows follow the type and keep what was typed.
  ASSERT_TRUE(titleEditor());
  EXPECT_EQ(titleEditor()->string().displayUtf8(), "One retyped");
  panel->save(nullptr);
  OZRecord stored;
  lib.readRecord_record(ids.at(L"One").c_str(), &stored);
  EXPECT_EQ(stored.GetReferenceType(), chosen);
  EXPECT_EQ(stored.GetField(F::kTitle).text, L"One retyped");
}

TEST_F(QuickEditPanelTest, TheListsSearchTermsAreMarkedInThePanelsFields) {
  openPanelLibrary("PanelMarks.ozk");
  list->selectRows({0});
  // Whether the title's first letter is marked as a hit.
  auto titleMarked = [&] {
    OZRefItemTable* fields = panel->altReferenceViewController()->refsDetail();
    OZRefItemCell* cell = fields->cellAt(fields->RowIDforFieldID(F::kTitle));
    pf::AttributedString* text = cell ? cell->getAttributedContents() : nullptr;
    return text && text->length() > 0 &&
           !text->attributeAt(pf::BackgroundColorAttributeName, 0).isNull();
  };
  list->enableSearchHighlight_withTerms_withFieldID(true, {L"two"}, 0);
  EXPECT_FALSE(titleMarked());  // "One" holds no hit
  // The reference shown next is marked too, and ending the search clears the marks.
  list->selectRows({1});
  EXPECT_TRUE(titleMarked());
  list->enableSearchHighlight_withTerms_withFieldID(false, {}, 0);
  EXPECT_FALSE(titleMarked());
}

std::int64_t appendAttachmentRequest(LibraryDocument& lib, const std::string& id,
                                     const std::wstring& path, std::int64_t relative) {
  auto addressOf = [](const void* p) {
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
  };
  Controller::ParameterVector v{addressOf(&id), addressOf(&path), relative, 0};
  return lib.handleControllerMessage(
      ControllerMessage::MakeDictionary(Controller::WindowMsg::kAppendAttachment, &v, nullptr));
}

TEST_F(QuickEditPanelTest, AnAttachRequestForTheShownReferenceIsAnEditOfThePanelNotASave) {
  LibraryDocument& lib = openPanelLibrary("PanelAttach.ozk");
  clickRow(0, 2);
  ASSERT_EQ(panel->recordID(), ids.at(L"One"));
  typeIntoTitle(u" draft");
  ASSERT_TRUE(panel->recordEdited());
  pf::test::TempDir files("panel-attach");
  const std::filesystem::path pdf = files.path() / "paper.pdf";
  std::ofstream(pdf) << "%PDF-1.4\n";
  ASSERT_TRUE(panel->canAttachFile());
  EXPECT_EQ(appendAttachmentRequest(lib, ids.at(L"One"), pdf.wstring(), 1), 1);
  // The user's typing and the new link wait for the panel's save together.
  EXPECT_EQ(storedTitle(lib, L"One"), L"One");
  OZRecord stored;
  lib.readRecord_record(ids.at(L"One").c_str(), &stored);
  EXPECT_TRUE(stored.GetField(F::kFileAttachments).text.empty());
  EXPECT_TRUE(panel->recordEdited());
  EXPECT_NE(panel->altReferenceViewController()
                ->ozRecord()
                ->GetField(F::kFileAttachments)
                .text.find(L"ozdata:"),
            std::wstring::npos);
  panel->save(nullptr);
  lib.readRecord_record(ids.at(L"One").c_str(), &stored);
  EXPECT_EQ(stored.GetField(F::kTitle).text, L"One draft");
  EXPECT_NE(stored.GetField(F::kFileAttachments).text.find(L"ozdata:"), std::wstring::npos);
  EXPECT_TRUE(agent.asked().empty());
}

TEST_F(QuickEditPanelTest, TheListsBatchesLeaveThePanelsReferenceToThePanel) {
  LibraryDocument& lib = openPanelLibrary("PanelBatch.ozk");
  pf::test::TempDir files("panel-batch");
  const std::filesystem::path pdf = files.path() / "linked.pdf";
  std::ofstream(pdf) << "%PDF-1.4\n";
  OZRecord record;
  lib.readRecord_record(ids.at(L"One").c_str(), &record);
  record.SetField(F::kFileAttachments, CStyledString(pdf.wstring().c_str()));
  (void)lib.writeRecord_record_updateTerms_permitPdfIndexProgressDlg(ids.at(L"One").c_str(),
                                                                     &record, false, false);
  clickRow(0, 2);
  ASSERT_EQ(panel->recordID(), ids.at(L"One"));
  typeIntoTitle(u" draft");

  // The panel converts the link among its unsaved edits.
  agent.expect(pf::test::Ask::alert()).click("OK");
  agent
      .expect(pf::test::Ask::alert().message(
          "1 linked file of 1 reference was copied into the library's data folder."))
      .click("OK");
  list->OnConvertPDFLinks(nullptr);
  EXPECT_EQ(storedTitle(lib, L"One"), L"One");
  lib.readRecord_record(ids.at(L"One").c_str(), &record);
  EXPECT_EQ(record.GetField(F::kFileAttachments).text, pdf.wstring());
  EXPECT_TRUE(panel->recordEdited());
  EXPECT_EQ(panel->altReferenceViewController()
                ->ozRecord()
                ->GetField(F::kFileAttachments)
                .text.rfind(L"ozdata:", 0),
            0u);

  // A figure is the stored record's: the panel's edits are stored first, or nothing runs.
  agent.expect(pf::test::Ask::alert()).click("OK");
  agent.expect(pf::test::Ask::alert().message(kPanelSaveQuestion)).click("Cancel");
  list->OnReferencesConvertFigures(nullptr);
  EXPECT_TRUE(panel->recordEdited());
  EXPECT_EQ(storedTitle(lib, L"One"), L"One");
  agent.expect(pf::test::Ask::alert()).click("OK");
  agent.expect(pf::test::Ask::alert().message(kPanelSaveQuestion)).click("Yes");
  agent.expect(pf::test::Ask::alert().message("No figure was converted.")).click("OK");
  list->OnReferencesConvertFigures(nullptr);
  EXPECT_EQ(storedTitle(lib, L"One"), L"One draft");
  lib.readRecord_record(ids.at(L"One").c_str(), &record);
  EXPECT_EQ(record.GetField(F::kFileAttachments).text.rfind(L"ozdata:", 0), 0u);
}

// Closing the window with an unsaved edit in the panel of a hidden tab: that tab is shown
// while its question is asked; Cancel keeps the window open on it, Yes stores the edit and
// the window closes.
TEST_F(QuickEditPanelTest, ClosingAsksAHiddenTabsUnsavedEditShowingThatTab) {
  LibraryDocument& lib = openPanelLibrary("CloseTabs.ozk");
  LibraryTabsController& tabs = *lib.tabsController();
  LibrarySegmentControl& header = *tabs.libraryTabsHeader();
  auto clickTab = [&](long index) {
    const pf::Rect segment = header.frameForSegment(index);
    header.mouseDown(pf::Point{segment.minX() + segment.width() * 0.6, segment.height() / 2});
    ASSERT_EQ(tabs.selectedTabIndex(), index);
    list = lib.libraryRecordList();
  };
  LibraryRecordList* edited = list;
  OZQuickEditController* editedPanel = panel;
  // A second tab on the other reference.
  tabs.addTabButton()->performClick();
  ASSERT_EQ(tabs.tabCount(), 2);
  list = lib.libraryRecordList();
  ASSERT_NE(list, edited);
  clickRow(1, 1);
  ASSERT_EQ(list->quickEditController()->recordID(), ids.at(L"Two"));
  // The first tab's reference edited there, and left unsaved for the second tab.
  ASSERT_NO_FATAL_FAILURE(clickTab(0));
  list->selectRows({0});
  ASSERT_EQ(editedPanel->recordID(), ids.at(L"One"));
  typeIntoTitle(u" edited");
  ASSERT_TRUE(editedPanel->recordEdited());
  ASSERT_NO_FATAL_FAILURE(clickTab(1));
  ASSERT_TRUE(editedPanel->recordEdited());
  ASSERT_FALSE(list->quickEditController()->recordEdited());
  EXPECT_EQ(storedTitle(lib, L"One"), L"One");

  agent.expect(pf::test::Ask::alert().message(kPanelSaveQuestion)).click("Cancel");
  window->performClose(nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(lib.getDatabase());
  EXPECT_EQ(lib.libraryRecordList(), edited);
  EXPECT_EQ(tabs.selectedTabIndex(), 0);
  EXPECT_TRUE(editedPanel->recordEdited());
  EXPECT_EQ(storedTitle(lib, L"One"), L"One");

  // From the other tab again, and saved this time; the closed window is held to be asked.
  ASSERT_NO_FATAL_FAILURE(clickTab(1));
  agent.expect(pf::test::Ask::alert().message(kPanelSaveQuestion)).click("Yes");
  const pf::Ref<pf::Window> closing(window);
  window->performClose(nullptr);
  EXPECT_FALSE(closing->isVisible());
  EXPECT_EQ(agent.pending(), 0u);
  pf::Ref<pf::Document> again = open(path);
  auto* reopened = dynamic_cast<LibraryDocument*>(again.get());
  ASSERT_TRUE(reopened);
  // Reopened, the library holds the edit.
  const std::vector<std::wstring> titles = titlesShown(*reopened->libraryRecordList());
  EXPECT_NE(std::find(titles.begin(), titles.end(), L"One edited"), titles.end()) << titles.size();
}

// The panel is the term lists' source for its selected row while its Reference tab shows:
// the field, its text view and the insertion of chosen terms as an edit of the panel.
TEST_F(QuickEditPanelTest, TheSelectedRowIsTheTermListsSourceWhileTheReferenceTabShows) {
  openPanelLibrary("PanelTerms.ozk");
  clickRow(0, 2);
  AltReferenceViewController& view = *panel->altReferenceViewController();
  const std::int64_t titleRow = view.rowForFID(F::kTitle);
  ASSERT_GE(titleRow, 0);
  EXPECT_EQ(view.fidForRow(titleRow), F::kTitle);
  EXPECT_EQ(view.fieldList().at(static_cast<std::size_t>(titleRow)), F::kTitle);
  EXPECT_EQ(view.fidForRow(view.numberOfRowsInReferenceView()), 0);
  EXPECT_EQ(view.displayName(F::kTitle), pf::String(u"Title"));
  EXPECT_GE(view.calculateFieldLabelWidth(), view.fieldLabelWidth(pf::String(u"Title")));
  view.refsDetail()->selectRow(static_cast<std::int32_t>(titleRow));
  ASSERT_EQ(panel->termListFieldID(), F::kTitle);
  ASSERT_TRUE(panel->isEditableTermListField());
  EXPECT_EQ(panel->selectedTextView(), titleEditor());
  titleEditor()->setSelectedRange(pf::Range{3, 0});
  panel->insertTerms_selectedRange(pf::String(u" plus"), pf::Range{8, 0});
  EXPECT_EQ(panel->termListFieldString(), pf::String(u"One plus"));
  EXPECT_EQ(panel->termListFieldSelectedRange(), (pf::Range{8, 0}));
  EXPECT_EQ(panel->termListFieldLength(), 8u);
  EXPECT_TRUE(panel->recordEdited());
  panel->save(nullptr);
  // On another tab the panel offers no field.
  panel->changeTab(0);
  EXPECT_EQ(panel->termListFieldID(), 0);
  EXPECT_FALSE(panel->isEditableTermListField());
}

TEST_F(LibraryRecordListTest, TheListAttachesOpensAndCopiesTheSelectedReferencesFiles) {
  LibraryDocument& lib = openWith("ListFiles.ozk", {{L"", L"Paper"}});
  LibraryRecordList& list = *lib.libraryRecordList();
  list.quickEditController()->changeTab(0);
  list.selectRows({0});
  pf::test::TempDir files("list-files");
  const std::filesystem::path pdf = files.path() / "paper.pdf";
  std::ofstream(pdf) << "%PDF-1.4 list\n";
  pf::MenuItem save(pf::String(u"Save Attachment As"), pf::Selector("OnSaveAttachmentAs:"));
  EXPECT_FALSE(list.validateMenuItem(save)) << "nothing attached yet";

  // Cancelled: nothing changes. Linked where it lies: an absolute link is stored.
  EXPECT_FALSE(list.linkToPDFDidEnd(pdf.wstring(), 0, true));
  ASSERT_TRUE(list.linkToPDFDidEnd(pdf.wstring(), 1, false));
  OZRecord stored;
  LoadXML(lib.getUserDatabase().get(), ids.at(L"Paper").c_str(), stored);
  const std::wstring links = stored.GetField(F::kFileAttachments).text;
  EXPECT_EQ(links.find(L"ozdata:"), std::wstring::npos);
  EXPECT_NE(links.find(L"paper.pdf"), std::wstring::npos);
  EXPECT_FALSE(list.cellAt(0, F::kFileAttachments).image.empty()) << "the row shows it at once";

  EXPECT_TRUE(list.validateMenuItem(save));
  const std::filesystem::path copy = files.path() / "copy.pdf";
  EXPECT_TRUE(list.saveAttachmentAsDidEnd(copy.wstring(), 1));
  std::ifstream in(copy);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "%PDF-1.4 list\n");

  // Open with: the first link goes to the desktop; a file outside the data folder only when
  // the user agrees.
  pf::test::RecordingWorkspace workspace;
  agent.expect(pf::test::Ask::alert().title("Refloom")).click("Cancel");
  list.performAction(pf::Selector("OnOpenLinkPDF:"), pf::Value());
  EXPECT_TRUE(workspace.openedFiles.empty());
  agent.expect(pf::test::Ask::alert().title("Refloom")).click("Open");
  list.performAction(pf::Selector("OnOpenLinkPDF:"), pf::Value());
  ASSERT_EQ(workspace.openedFiles.size(), 1u);
  EXPECT_EQ(workspace.openedFiles[0].filename(), "paper.pdf");
}

// The panel's PDF tab: the reference's PDFs in the selector (other attachments left out,
// positions kept), the chosen one in the embedded viewer from the library's shared
// documents, and its notes saved into the file when the panel moves on.
TEST_F(QuickEditPanelTest, ThePdfTabShowsTheChosenPdfAndSavesItsNotesWhenThePanelMovesOn) {
  LibraryDocument& lib = openPanelLibrary("PanelPdf.ozk");
  pf::test::TempDir files("panel-pdf");
  pf::pdf::test::PdfContent content;
  content.pages = {"Tidal mills of the Varnholt estuary", "Second page"};
  const std::filesystem::path a = files.path() / "a.PDF", b = files.path() / "b.pdf";
  ASSERT_TRUE(pf::pdf::test::writePdf(a, content));
  ASSERT_TRUE(pf::pdf::test::writePdf(b, content));
  std::ofstream(files.path() / "notes.txt") << "plain notes";
  const std::string id = ids.at(L"One");
  OZRecord record;
  LoadXML(lib.getUserDatabase().get(), id.c_str(), record);
  const std::wstring field =
      a.wstring() + L"\r" + (files.path() / "notes.txt").wstring() + L"\r" + b.wstring();
  record.SetField(F::kFileAttachments, CStyledString(field.c_str()));
  (void)StoreXML(lib.getUserDatabase().get(), id.c_str(), record, false);
  list->selectRefID_byExtendingSelection(ids.at(L"Two"), false);
  list->selectRefID_byExtendingSelection(id, false);
  panel->changeTab(AltReferenceViewController::kPdfTab);
  AltReferenceViewController& fields = *panel->altReferenceViewController();
  Refloom::PDFWindowContainerController* pane = fields.pdfController();
  ASSERT_TRUE(pane);

  // The attach entry, a separator, then the two PDFs in the field's order.
  ASSERT_EQ(fields.pdfSelector()->numberOfItems(), 4);
  EXPECT_FALSE(fields.pdfSelector()->isHidden());
  EXPECT_TRUE(fields.pdfAttacher()->isHidden());
  EXPECT_EQ(pane->getPath(), a.string());
  EXPECT_TRUE(pane->displayShown());
  EXPECT_EQ(pane->getRefID(), id);
  EXPECT_EQ(lib.pdfDocuments().numberOfOwners(a.string()), 1u);
  // Embedded: the new-window button stays, the attach strip shows.
  EXPECT_TRUE(pane->toolbarController()->newWindowButton());
  EXPECT_FALSE(pane->attachPDFToolbar()->isHidden());

  // The second PDF is the third attachment: the panel counts the field's links.
  fields.pdfSelector()->selectItemAtIndex(3);
  fields.selectPDF(fields.pdfSelector());
  EXPECT_EQ(pane->getPath(), b.string());
  EXPECT_EQ(fields.attachmentIndex(), 2);
  EXPECT_EQ(lib.pdfDocuments().numberOfOwners(a.string()), 0u) << "the first file was let go";

  // A note, then another reference: the user is asked and the file keeps the note.
  pane->onAddNote(nullptr);
  ASSERT_TRUE(pane->displayController()->documentDirty());
  // Printed from the page's own menu: the page and the note, to the file chosen.
  {
    Refloom::PDFDisplayView& view = *pane->displayView();
    auto freeText = Refloom::initOZNoteWithBounds(pf::pdf::Annotation::Kind::FreeText,
                                                  pf::Rect(300, 300, 200, 40));
    ASSERT_TRUE(freeText);
    freeText->setContents(pf::String::literal("Mill leat silted up"));
    view.addAnnotation_toPage(freeText, view.currentPage());
    pf::Event rightClick;
    rightClick.type = pf::EventType::RightMouseDown;
    pf::Ref<pf::Menu> menu = view.menuForEvent(rightClick);
    pf::MenuItem* print = nullptr;
    for (long i = 0; menu && i < menu->numberOfItems(); ++i)
      if (menu->itemAtIndex(i)->action().text() == "print:") print = menu->itemAtIndex(i);
    ASSERT_TRUE(print);
    const auto printed = files.path() / "printed.pdf";
    agent.expect(pf::test::Ask::print()).choose(printed);
    print->performClick();
    agent.verify();
    const std::string text =
        pf::test::runCommand("pdftotext " + pf::test::shellQuoted(printed.string()) + " -").output;
    EXPECT_NE(text.find("Tidal mills of the Varnholt estuary"), std::string::npos) << text;
    EXPECT_NE(text.find("Mill leat silted up"), std::string::npos) << text;
    view.removeAnnotation(freeText.get());
  }
  pf::MenuItem save(pf::String(u"Save"), pf::Selector("onPDFSave:"));
  EXPECT_TRUE(pane->validateMenuItem(save));
  agent.expect(pf::test::Ask::alert().message("Save changes to the PDF?")).click("Save");
  list->selectRefID_byExtendingSelection(ids.at(L"Two"), false);
  agent.verify();
  EXPECT_TRUE(pane->getPath().empty());
  EXPECT_TRUE(pane->messageView()->stringValue().displayUtf8() ==
              "No PDFs attached to this reference");
  EXPECT_EQ(lib.pdfDocuments().size(), 0u);
  auto reread = Refloom::OZPDFDocument::initWithURL(b.string());
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->pageAtIndex(0)->annotations().size(), 1u);

  // A file that does not open says so and names it.
  std::filesystem::remove(a);
  list->selectRefID_byExtendingSelection(id, false);
  EXPECT_FALSE(pane->displayShown());
  EXPECT_NE(pane->messageView()->stringValue().displayUtf8().find("File a.PDF"), std::string::npos);
}

// The panel's attachment commands: a file attached from the PDF tab is shown there; a
// removal names its attachment (a key or button without a selection removes nothing) and
// leaves the tab on a PDF that is still attached; a read-only panel changes nothing.
TEST_F(QuickEditPanelTest, ThePanelsAttachmentCommandsChangeTheRecordAndThePdfTabFollows) {
  LibraryDocument& lib = openPanelLibrary("PanelAttach.ozk");
  pf::test::TempDir files("panel-attach");
  pf::pdf::test::PdfContent content;
  content.pages = {"Sluice gates of the Orrin canal"};
  const std::filesystem::path a = files.path() / "a.pdf", b = files.path() / "b.pdf",
                              c = files.path() / "c.pdf";
  for (const auto& file : {a, b, c})
    ASSERT_TRUE(pf::pdf::test::writePdf(file, content));
  const std::string id = ids.at(L"One");
  OZRecord record;
  LoadXML(lib.getUserDatabase().get(), id.c_str(), record);
  const std::wstring field = a.wstring() + L"\r" + b.wstring();
  record.SetField(F::kFileAttachments, CStyledString(field.c_str()));
  (void)StoreXML(lib.getUserDatabase().get(), id.c_str(), record, false);
  list->selectRefID_byExtendingSelection(ids.at(L"Two"), false);
  list->selectRefID_byExtendingSelection(id, false);
  panel->changeTab(AltReferenceViewController::kPdfTab);
  AltReferenceViewController& fields = *panel->altReferenceViewController();
  Refloom::PDFWindowContainerController* pane = fields.pdfController();
  ASSERT_TRUE(pane);
  ASSERT_EQ(pane->getPath(), a.string());

  // The selector's attach entry: the chosen PDF becomes the third attachment and shows.
  ASSERT_TRUE(fields.pdfSelector()->itemAtIndex(0)->isEnabled());
  agent.expect(pf::test::Ask::openPanel()).choose(c);
  fields.attachPDF(fields.pdfSelector());
  agent.verify();
  EXPECT_TRUE(fields.recordEdited());
  EXPECT_EQ(fields.pdfSelector()->numberOfItems(), 5);
  EXPECT_EQ(fields.selectedPDFViewAttachment(), 2);
  EXPECT_EQ(fields.attachmentIndex(), 2);

  // Delete from a control with no attachment selected: nothing goes.
  pf::Button key;
  fields.deleteAttachment(&key);
  EXPECT_EQ(fields.pdfSelector()->numberOfItems(), 5);
  // The menu of the shown file removes it; the tab moves to the last PDF left, not empty.
  pf::MenuItem remove(pf::String(u"Remove"), pf::Selector("deleteAttachment:"));
  remove.setRepresentedObject(pf::Value(std::int64_t(2)));
  EXPECT_TRUE(fields.validateMenuItem(remove));
  fields.deleteAttachment(&remove);
  EXPECT_EQ(fields.pdfSelector()->numberOfItems(), 4);
  EXPECT_EQ(fields.selectedPDFViewAttachment(), 1);
  EXPECT_EQ(pane->getPath(), b.string());
  EXPECT_EQ(fields.ozRecord()->GetField(F::kFileAttachments).text.find(L"c.pdf"),
            std::wstring::npos);

  // Read-only: no dialog, no removal, no conversion; the commands are disabled.
  fields.setReadOnly(true);
  fields.attachFile(nullptr);
  EXPECT_FALSE(fields.removePDF(0));
  std::int64_t converted = -1, unconverted = -1;
  EXPECT_FALSE(fields.doConvertPDFLinks_unconverted(&converted, &unconverted));
  EXPECT_FALSE(fields.validateMenuItem(remove));
  EXPECT_FALSE(fields.pdfSelector()->itemAtIndex(0)->isEnabled());
  EXPECT_EQ(fields.pdfSelector()->numberOfItems(), 4);

  // Writable again: the links kept where they lie become copies in the data folder.
  fields.setReadOnly(false);
  ASSERT_TRUE(fields.doConvertPDFLinks_unconverted(&converted, &unconverted));
  EXPECT_EQ(converted, 2);
  EXPECT_EQ(unconverted, 0);
  EXPECT_EQ(fields.ozRecord()->GetField(F::kFileAttachments).text.find(files.path().wstring()),
            std::wstring::npos);
  EXPECT_TRUE(pane->displayShown()) << "the tab shows the stored copy";
  panel->save(nullptr);
  OZRecord stored;
  LoadXML(lib.getUserDatabase().get(), id.c_str(), stored);
  EXPECT_EQ(stored.GetField(F::kFileAttachments).text,
            fields.ozRecord()->GetField(F::kFileAttachments).text);
  EXPECT_FALSE(fields.recordEdited());
}

// Before a reference's PDF is mailed, what the user typed in the panel is saved.
TEST_F(QuickEditPanelTest, ThePanelsPendingEditsAreSavedBeforeAPdfOfItsReferenceIsMailed) {
  LibraryDocument& lib = openPanelLibrary("PanelMail.ozk");
  ASSERT_EQ(panel->recordID(), ids.at(L"One"));
  typeIntoTitle(u" revised");
  ASSERT_TRUE(panel->recordEdited());
  lib.saveBeforeEmailingPDF(ids.at(L"Two").c_str());
  EXPECT_EQ(storedTitle(lib, L"One"), L"One") << "another reference's mail saves nothing";
  lib.saveBeforeEmailingPDF(ids.at(L"One").c_str());
  EXPECT_EQ(storedTitle(lib, L"One"), L"One revised");
  EXPECT_FALSE(panel->recordEdited());
}

// --- the Summary tab's preview and summary, and two panels on one reference

class ReferencePanelPreviewTest : public QuickEditPanelTest {
 protected:
  AltReferenceViewController& fields() { return *panel->altReferenceViewController(); }
  std::string preview() { return fields().previewView()->string().displayUtf8(); }
  // The style chosen anywhere: the style manager and every panel hear it.
  static void chooseStyle(const char* name) {
    pf::NotificationCenter::defaultCenter().post("StyleSelectionChanged",
                                                 pf::Value(std::string(name)));
  }
};

TEST_F(ReferencePanelPreviewTest, ThePreviewShowsTheStoredReferenceInTheChosenStyleAndFollowsIt) {
  LibraryDocument& lib = openPanelLibrary("Preview.ozk");
  ASSERT_EQ(panel->recordID(), ids.at(L"One"));
  chooseStyle("APA 7th");
  EXPECT_EQ(fields().styleMenu()->titleOfSelectedItem().displayUtf8(), "APA 7th");
  const std::string apa = preview();
  EXPECT_NE(apa.find("Ames"), std::string::npos) << apa;
  EXPECT_NE(apa.find("One"), std::string::npos) << apa;
  // The library window's preview pane shows the same text.
  OZPreviewView* pane = nullptr;
  window->contentView()->visit([&](pf::View& v) {
    if (v.identifier() == LibraryPaneViews::kPreviewViewId) pane = dynamic_cast<OZPreviewView*>(&v);
  });
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->string().displayUtf8(), apa);

  chooseStyle("Numbered");
  const std::string numbered = preview();
  EXPECT_NE(numbered, apa);
  EXPECT_NE(numbered.find("One"), std::string::npos) << numbered;
  EXPECT_EQ(fields().styleMenu()->titleOfSelectedItem().displayUtf8(), "Numbered");
  EXPECT_EQ(pane->string().displayUtf8(), numbered);

  // Unsaved typing leaves the stored reference's preview; saving shows it.
  typeIntoTitle(u" again");
  EXPECT_EQ(preview(), numbered);
  panel->save(nullptr);
  EXPECT_EQ(storedTitle(lib, L"One"), L"One again");
  EXPECT_NE(preview().find("One again"), std::string::npos) << preview();
  EXPECT_NE(fields().referenceSummaryView()->string().displayUtf8().find("One again"),
            std::string::npos);

  // Another reference selected: its own preview and summary.
  list->selectRows({1});
  ASSERT_EQ(panel->recordID(), ids.at(L"Two"));
  EXPECT_NE(preview().find("Two"), std::string::npos) << preview();
  EXPECT_NE(fields().referenceSummaryView()->string().displayUtf8().find("Bell, Otto"),
            std::string::npos);
  EXPECT_TRUE(agent.asked().empty());
}

TEST_F(ReferencePanelPreviewTest, AStyleThatCannotFormatShowsItsTextAndLeavesEarlierAlertsQueued) {
  openPanelLibrary("PreviewFails.ozk");
  FailureReporter& reporter = FailureReporter::shared();
  reporter.clearAllErrors();
  reporter.reportFailure_withMessage(-7, "An earlier failure");
  fields().doSelectedStyleNotification(pf::String(u"No Such Style Anywhere"));
  fields().updateRecordPreview();
  EXPECT_EQ(preview(), "No bibliographic style is initialized.");
  ASSERT_EQ(reporter.reportedErrors().size(), 1u);
  EXPECT_EQ(reporter.reportedMessages().front(), "An earlier failure");
  reporter.clearAllErrors();
}

TEST_F(ReferencePanelPreviewTest, StyleFavouritesComeAndGoInThePopUp) {
  openPanelLibrary("PreviewMenu.ozk");
  pf::PopUpButton& menu = *fields().styleMenu();
  const long fixed = 1;
  fields().doAddFavorite(pf::String(u"Author-Date"));
  fields().doAddFavorite(pf::String(u"Author-Date"));
  EXPECT_EQ(menu.indexOfItemWithTitle(pf::String(u"Author-Date")), menu.numberOfItems() - 1);
  EXPECT_GE(menu.indexOfItemWithTitle(pf::String(u"Author-Date")), fixed);
  const long count = menu.numberOfItems();
  fields().doRemoveFavorite(pf::String(u"Not In The Menu"));
  EXPECT_EQ(menu.numberOfItems(), count);
  fields().doRemoveFavorite(pf::String(u"Author-Date"));
  EXPECT_EQ(menu.numberOfItems(), count - 1);
  EXPECT_LT(menu.indexOfItemWithTitle(pf::String(u"Author-Date")), 0);
}

TEST_F(ReferencePanelPreviewTest, TwoPanelsOnOneReferenceFollowEachOtherAndKeepUnsavedEdits) {
  LibraryDocument& lib = openPanelLibrary("TwoPanels.ozk");
  LibraryQuickEditHost host(&lib);
  auto other = pf::make<AltReferenceViewController>();
  other->changeTab(AltReferenceViewController::kReferenceTab);
  other->setRecordId_library(ids.at(L"One"), &host);
  ASSERT_EQ(other->recordID(), ids.at(L"One"));
  auto otherTitle = [&] {
    return other->refsDetail()->cellAt(other->refsDetail()->RowIDforFieldID(F::kTitle))->editor();
  };
  ASSERT_TRUE(otherTitle());
  EXPECT_FALSE(other->saveButton()->isEnabled());

  typeIntoTitle(u" edited");
  OZRefAutoCompleteText* typing = titleEditor();
  fields().commitRecordViews();
  // The other panel shows the edit, the Save flag is up in both, the typing keeps the focus.
  EXPECT_EQ(otherTitle()->string().displayUtf8(), "One edited");
  EXPECT_TRUE(other->saveButton()->isEnabled());
  EXPECT_TRUE(fields().saveButton()->isEnabled());
  EXPECT_EQ(window->firstResponder(), typing);

  // Selecting the shown reference again keeps the unsaved edit everywhere.
  panel->setRecordInfo(ids.at(L"One"));
  EXPECT_TRUE(panel->recordEdited());
  EXPECT_EQ(titleEditor()->string().displayUtf8(), "One edited");
  EXPECT_EQ(otherTitle()->string().displayUtf8(), "One edited");

  panel->save(nullptr);
  EXPECT_EQ(storedTitle(lib, L"One"), L"One edited");
  EXPECT_FALSE(other->saveButton()->isEnabled());
  EXPECT_FALSE(fields().saveButton()->isEnabled());
  other->forgetLibrary();
}

// A library host whose style picker picks a style at once.
class PickingHost : public LibraryQuickEditHost {
 public:
  using LibraryQuickEditHost::LibraryQuickEditHost;
  bool canShowStylePicker() const override { return true; }
  void showStylePicker(pf::Object*) override {
    ++shown;
    pf::NotificationCenter::defaultCenter().post("StyleSelectionChanged",
                                                 pf::Value(std::string(picked)));
  }
  int shown = 0;
  const char* picked = "Numbered";
};

TEST_F(ReferencePanelPreviewTest, SelectAnotherStyleOpensThePickerOnlyWhereOneExists) {
  LibraryDocument& lib = openPanelLibrary("StylePicker.ozk");
  chooseStyle("APA 7th");
  const std::string apa = preview();
  pf::PopUpButton& menu = *fields().styleMenu();
  // The item opens the style picker: the style chosen there formats the preview; Cancel
  // leaves the style as it was.
  auto pickStyle = [this](const char* name) {
    documenttest::ExpectContentPick(agent, "Choose a Style", name);
  };
  EXPECT_TRUE(menu.itemAtIndex(0)->isEnabled());
  pickStyle("Vancouver");
  menu.chooseItemAtIndex(0);
  EXPECT_EQ(menu.titleOfSelectedItem().displayUtf8(), "Vancouver");
  const std::string vancouver = preview();
  EXPECT_NE(vancouver, apa);
  pickStyle(nullptr);
  menu.chooseItemAtIndex(0);
  EXPECT_EQ(menu.titleOfSelectedItem().displayUtf8(), "Vancouver");
  EXPECT_EQ(preview(), vancouver);

  // Where the library has a picker, the item opens it and the pick formats the preview.
  PickingHost host(&lib);
  auto other = pf::make<AltReferenceViewController>();
  other->changeTab(AltReferenceViewController::kSummaryTab);
  other->setRecordId_library(ids.at(L"One"), &host);
  pf::PopUpButton& picker = *other->styleMenu();
  ASSERT_TRUE(picker.itemAtIndex(0)->isEnabled());
  EXPECT_EQ(picker.itemAtIndex(0)->action().text(), "stylePicker:");
  picker.chooseItemAtIndex(0);
  EXPECT_EQ(host.shown, 1);
  EXPECT_EQ(picker.titleOfSelectedItem().displayUtf8(), "Numbered");
  const std::string numbered = other->previewView()->string().displayUtf8();
  EXPECT_NE(numbered, apa);
  EXPECT_NE(numbered.find("One"), std::string::npos) << numbered;
  EXPECT_EQ(preview(), numbered) << "every panel follows the pick";
  // Without a record the panel has no library, and the item is disabled again.
  other->setRecordId_library(std::string(), &host);
  EXPECT_FALSE(picker.itemAtIndex(0)->isEnabled());
  other->forgetLibrary();
  EXPECT_EQ(agent.asked().size(), 2u) << "the two pickers only";
}

TEST_F(ReferencePanelPreviewTest, TheSummaryRowGrowsWithALongAuthorListAndANarrowerTable) {
  LibraryDocument& lib = openPanelLibrary("SummaryGrows.ozk");
  panel->changeTab(AltReferenceViewController::kSummaryTab);
  fields().updateSummaryView();
  ReferenceSummaryTable& table = *fields().summaryView();
  auto* cell = dynamic_cast<SummaryTextCell*>(table.cellAtRow(1));
  ASSERT_TRUE(cell);
  ReferenceSummaryView& summary = *cell->referenceSummaryView();
  const double shortRow = cell->frame().height();
  EXPECT_EQ(summary.frame().height(), summary.intrinsicContentSize().height);

  // The summary is the stored reference's, in the summary layout: a field a line.
  const std::string shown = summary.string().displayUtf8();
  EXPECT_NE(shown.find("Author: "), std::string::npos) << shown;
  EXPECT_NE(shown.find("Title: "), std::string::npos) << shown;
  EXPECT_NE(shown.back(), '\n') << "no line break ends it";
  auto store = [&] {
    ASSERT_FALSE(lib.writeRecord_record_updateTerms_permitPdfIndexProgressDlg(
                        fields().recordID().c_str(), fields().ozRecord(), false, false)
                     .empty());
  };

  // Forty authors, stored: the summary wraps over many lines and its row takes them all.
  std::wstring authors;
  for (int i = 1; i <= 40; ++i)
    authors +=
        (i > 1 ? L"\r" : L"") + std::wstring(L"Quillfeather-Marsh, Annabel ") + std::to_wstring(i);
  fields().ozRecord()->SetField(F::kAuthor, CStyledString(authors.c_str()));
  store();
  fields().updateSummaryView();
  cell = dynamic_cast<SummaryTextCell*>(table.cellAtRow(1));
  ASSERT_TRUE(cell);
  const double longRow = cell->frame().height();
  EXPECT_GT(longRow, shortRow + 60);
  EXPECT_EQ(summary.frame().height(), summary.intrinsicContentSize().height);
  EXPECT_EQ(table.frame().height(), table.cellAtRow(0)->frame().height() + longRow);

  // A narrower table lays the text out again: more lines, a taller row.
  table.setFrameSize(pf::Size{table.frame().width() / 2, table.frame().height()});
  EXPECT_GT(cell->frame().height(), longRow);
  EXPECT_EQ(summary.frame().width(), cell->frame().width() - 2 * summary.frame().minX());
  EXPECT_EQ(cell->frame().minY(), table.cellAtRow(0)->frame().height());

  // Back to one author: the row shrinks to the text.
  fields().ozRecord()->SetField(F::kAuthor, CStyledString(L"Ames, Ruth"));
  store();
  fields().updateRecordSummary(summary);
  // The stored change made the panel build its rows again.
  cell = dynamic_cast<SummaryTextCell*>(table.cellAtRow(1));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->referenceSummaryView(), &summary);
  EXPECT_LT(cell->frame().height(), longRow);
  EXPECT_EQ(summary.frame().height(), summary.intrinsicContentSize().height);
}

// A library host that answers read-only or in the Trash as the test says.
class RefusingHost : public LibraryQuickEditHost {
 public:
  using LibraryQuickEditHost::LibraryQuickEditHost;
  bool readOnly = false;
  bool trashed = false;
  bool IsReadOnly() const override { return readOnly; }
  bool recordInTrash(const char*) override { return trashed; }
};

TEST_F(ReferencePanelPreviewTest, AReadOnlyLibraryOrATrashedReferenceRefusesEveryAttachmentChange) {
  LibraryDocument& lib = openPanelLibrary("PanelRefuses.ozk");
  pf::test::TempDir files("panel-refuses");
  const std::filesystem::path pdf = files.path() / "kept.pdf";
  const std::filesystem::path other = files.path() / "other.pdf";
  const std::filesystem::path png = files.path() / "figure.png";
  std::ofstream(pdf) << "%PDF-1.4\n";
  std::ofstream(other) << "%PDF-1.4\n";
  std::ofstream(png) << "not really a picture";
  // One linked file (not a copy), stored, so there is something to delete and convert.
  ASSERT_TRUE(panel->attachFile(pdf.wstring(), false));
  panel->save(nullptr);
  OZRecord stored;
  lib.readRecord_record(ids.at(L"One").c_str(), &stored);
  const std::wstring attachments = stored.GetField(F::kFileAttachments).text;
  ASSERT_FALSE(attachments.empty());
  auto filesIn = [](const std::filesystem::path& folder) {
    std::size_t n = 0;
    if (std::filesystem::exists(folder))
      for (auto it = std::filesystem::recursive_directory_iterator(folder);
           it != std::filesystem::recursive_directory_iterator(); ++it)
        n += it->is_regular_file() ? 1 : 0;
    return n;
  };
  const std::filesystem::path data = path.parent_path() / (path.stem().string() + ".Data");
  const std::size_t before = filesIn(data);

  // A file dragged in from another program.
  auto board = pf::Pasteboard::withUniqueName();
  board->declareTypes({pf::Pasteboard::kFileNamesType}, nullptr);
  ASSERT_TRUE(board->setPropertyList(pf::Value(pf::Value::Array{pf::Value(other.string())}),
                                     pf::Pasteboard::kFileNamesType));
  pf::DraggingInfo drop;
  drop.pasteboard = board;
  struct Case {
    const char* name;
    bool readOnly, trashed;
  } cases[] = {{"read-only library", true, false}, {"reference in the Trash", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = std::make_shared<RefusingHost>(&lib);
    host->readOnly = c.readOnly;
    host->trashed = c.trashed;
    auto quick = pf::make<OZQuickEditController>(host);
    quick->changeTab(AltReferenceViewController::kReferenceTab);
    quick->setRecordInfo(ids.at(L"One"));
    ASSERT_TRUE(quick->determineReadOnly());
    OZRefItemTable& table = *quick->altReferenceViewController()->refsDetail();
    EXPECT_FALSE(quick->canAttachFile());
    EXPECT_FALSE(quick->attachFile(other.wstring(), true));
    quick->attachPDF(nullptr);
    quick->attachFigure(nullptr);
    EXPECT_FALSE(table.doAppendPdfLink_useRelative_suppressErrorMsg(other.wstring(), true, true));
    EXPECT_FALSE(table.removePdfLink(0));
    EXPECT_FALSE(table.insertFigure(png.wstring()));
    table.removeFigure();
    std::int64_t converted = 0, unconverted = 0;
    EXPECT_FALSE(table.canConvertPDFLinks());
    EXPECT_FALSE(table.doConvertPDFLinks(converted, unconverted));
    EXPECT_FALSE(quick->isValidDropTarget(drop));
    EXPECT_FALSE(quick->handleDragOperation(drop));
    EXPECT_FALSE(quick->recordEdited());
    EXPECT_EQ(quick->altReferenceViewController()->ozRecord()->GetField(F::kFileAttachments).text,
              attachments);
    lib.readRecord_record(ids.at(L"One").c_str(), &stored);
    EXPECT_EQ(stored.GetField(F::kFileAttachments).text, attachments);
    EXPECT_EQ(filesIn(data), before);
    quick->setRecordInfo(std::string());
  }
  // The writable panel takes the outside drop as an edit, not one from the program itself.
  pf::DraggingInfo inside = drop;
  inside.source = pf::Weak<pf::Object>(list);
  EXPECT_FALSE(panel->isValidDropTarget(inside));
  ASSERT_TRUE(panel->isValidDropTarget(drop));
  EXPECT_TRUE(panel->handleDragOperation(drop));
  EXPECT_TRUE(panel->recordEdited());
  EXPECT_NE(fields().ozRecord()->GetField(F::kFileAttachments).text, attachments);
  panel->save(nullptr);
  lib.readRecord_record(ids.at(L"One").c_str(), &stored);
  EXPECT_NE(stored.GetField(F::kFileAttachments).text, attachments);
  EXPECT_TRUE(agent.asked().empty());
}

TEST_F(ReferencePanelPreviewTest, FilesDroppedOnTheWindowOutsideItsPanesGoToThePanel) {
  LibraryDocument& lib = openPanelLibrary("WindowDrop.ozk");
  auto* libraryWindow = dynamic_cast<OZLibraryWindow*>(window);
  ASSERT_TRUE(libraryWindow);
  pf::test::TempDir files("window-drop");
  const std::filesystem::path pdf = files.path() / "dropped.pdf";
  std::ofstream(pdf) << "%PDF-1.4\n";
  auto board = pf::Pasteboard::withUniqueName();
  board->declareTypes({pf::Pasteboard::kFileNamesType}, nullptr);
  ASSERT_TRUE(board->setPropertyList(pf::Value(pf::Value::Array{pf::Value(pdf.string())}),
                                     pf::Pasteboard::kFileNamesType));
  pf::DraggingInfo drop;
  drop.pasteboard = board;
  // The program's own drag (rows of the list) is not taken, nor is a drag without files.
  pf::DraggingInfo inside = drop;
  inside.source = pf::Weak<pf::Object>(list);
  pf::DraggingInfo text;
  text.pasteboard = pf::Pasteboard::withUniqueName();
  text.pasteboard->setString("words", pf::Pasteboard::kStringType);
  for (const pf::DraggingInfo* refused : {&inside, &text}) {
    EXPECT_EQ(libraryWindow->draggingEntered(*refused), pf::DragOperation::None);
    EXPECT_FALSE(libraryWindow->performDragOperation(*refused));
  }
  EXPECT_FALSE(panel->recordEdited());
  EXPECT_EQ(libraryWindow->draggingEntered(drop), pf::DragOperation::Copy);
  EXPECT_TRUE(libraryWindow->performDragOperation(drop));
  EXPECT_TRUE(panel->recordEdited());
  EXPECT_NE(panel->altReferenceViewController()
                ->ozRecord()
                ->GetField(F::kFileAttachments)
                .text.find(L"dropped.pdf"),
            std::wstring::npos);
  // The drop is an edit of the panel: saved, the library has it.
  panel->save(nullptr);
  OZRecord stored;
  lib.readRecord_record(ids.at(L"One").c_str(), &stored);
  EXPECT_NE(stored.GetField(F::kFileAttachments).text.find(L"dropped.pdf"), std::wstring::npos);
}

// Whether each character of the text is bold, as '1' and '0'.
std::string BoldMarks(const pf::AttributedString& text) {
  std::string marks;
  for (std::size_t i = 0; i < text.length(); ++i) {
    const auto& attributes = text.attributesAt(i);
    const pf::Font* font = nullptr;
    if (auto it = attributes.find(pf::FontAttributeName); it != attributes.end())
      font = dynamic_cast<pf::Font*>(it->second.objectValue().get());
    marks += font && (font->traits() & pf::BoldFontMask) ? '1' : '0';
  }
  return marks;
}

TEST_F(ReferencePanelPreviewTest, BoldInvertsEachRunAndTheButtonsAndTheStoredTitleFollow) {
  LibraryDocument& lib = openPanelLibrary("PanelBold.ozk");
  clickRow(0, 2);
  typeIntoTitle(u" two");
  OZRefAutoCompleteText* title = titleEditor();
  ASSERT_TRUE(title);
  ASSERT_EQ(fields().editingView(), title);
  title->setSelectedRange(pf::Range{0, 3});
  fields().bold(nullptr);
  EXPECT_EQ(BoldMarks(title->textStorage()), "1110000");
  EXPECT_EQ(fields().styleButton(AltReferenceViewController::kBoldButton)->state(), 1);
  EXPECT_EQ(fields().styleButton(AltReferenceViewController::kItalicButton)->state(), 0);
  // A selection partly bold: each run turns the other way.
  title->setSelectedRange(pf::Range{0, 7});
  fields().bold(nullptr);
  EXPECT_EQ(BoldMarks(title->textStorage()), "0001111");
  // Another family keeps the trait.
  title->setSelectedRange(pf::Range{4, 3});
  fields().setCourierNewFont(nullptr);
  EXPECT_EQ(BoldMarks(title->textStorage()), "0001111");
  EXPECT_TRUE(panel->recordEdited());
  panel->save(nullptr);
  OZRecord stored;
  lib.readRecord_record(ids.at(L"One").c_str(), &stored);
  EXPECT_EQ(stored.GetField(F::kTitle).text, L"One two");
  pf::Ref<pf::AttributedString> back =
      attributedStringFromStyledString(stored.GetField(F::kTitle), referenceTextFont());
  ASSERT_TRUE(back);
  EXPECT_EQ(BoldMarks(*back), "0001111");

  // The buttons follow the field the keyboard moves into.
  pf::Button& boldButton = *fields().styleButton(AltReferenceViewController::kBoldButton);
  (void)window->makeFirstResponder(nullptr);
  EXPECT_EQ(boldButton.state(), 0);
  title->setSelectedRange(pf::Range{4, 3});
  ASSERT_TRUE(window->makeFirstResponder(title));
  EXPECT_EQ(boldButton.state(), 1);
  // The tabs in turn, round at either end.
  fields().selectNextTab(nullptr);
  EXPECT_EQ(fields().selectedTab(), AltReferenceViewController::kPdfTab);
  fields().selectNextTab(nullptr);
  EXPECT_EQ(fields().selectedTab(), AltReferenceViewController::kSummaryTab);
  fields().selectPreviousTab(nullptr);
  EXPECT_EQ(fields().selectedTab(), AltReferenceViewController::kPdfTab);

  // Search terms reach the summary and the preview.
  (void)window->makeFirstResponder(nullptr);
  auto word = pf::make<pf::TextField>(pf::Rect(0, 0, 50, 20), pf::String(u"two"));
  fields().find(word.get());
  EXPECT_TRUE(fields().previewView()->highlightSearchTerms());
  EXPECT_TRUE(fields().referenceSummaryView()->highlightSearchTerms());
  fields().find(nullptr);
  EXPECT_FALSE(fields().previewView()->highlightSearchTerms());
  EXPECT_TRUE(agent.asked().empty());
}

// --- the keyboard through the panel's rows, and the spelling walk down the list

class ReferencePanelKeysTest : public ReferencePanelPreviewTest {
 protected:
  pf::View* focus() { return dynamic_cast<pf::View*>(window->firstResponder()); }
  OZRefItemTable& rows() { return *fields().refsDetail(); }
  // The row of the field table that holds the focus; -1 outside it.
  std::int64_t focusedRow() {
    pf::View* f = focus();
    for (std::int32_t row = 0; f && row < rows().countRows(); ++row)
      if (f->isDescendantOf(*rows().rowAt(row))) return row;
    return -1;
  }
  void key(std::uint16_t code, std::uint64_t modifiers = 0) {
    window->sendEvent(pf::Event::keyDown(code, code == 48 ? u"\t" : u"", modifiers));
  }
  static constexpr std::uint16_t kTab = 48, kHome = 115, kEnd = 119;
};

TEST_F(ReferencePanelKeysTest, TabShiftTabHomeAndEndWalkTheRowsOfARealPanel) {
  openPanelLibrary("Keys.ozk");
  ASSERT_GT(rows().countRows(), 3);
  ASSERT_TRUE(pf::UserDefaults::standard().setString("ShowSaveDialog", "F").ok());
  // The focus on the Save button, outside the rows: Tab starts in the first row, its whole
  // text selected.
  typeIntoTitle(u"!");
  ASSERT_TRUE(window->makeFirstResponder(fields().saveButton()));
  key(kTab);
  ASSERT_EQ(focusedRow(), 0);
  auto* first = dynamic_cast<pf::TextView*>(focus());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->selectedRange(), (pf::Range{0, first->string().length()}));
  EXPECT_EQ(rows().selectedRow(), 0);
  EXPECT_TRUE(rows().cellAt(0)->fieldMarked());

  // Tab and Shift-Tab move along the rows; the marker follows the focus.
  key(kTab);
  EXPECT_EQ(focusedRow(), 1);
  EXPECT_FALSE(rows().cellAt(0)->fieldMarked());
  EXPECT_TRUE(rows().cellAt(1)->fieldMarked());
  key(kTab, pf::ShiftKeyMask);
  EXPECT_EQ(focusedRow(), 0);

  // End goes to the last row with a control that takes the focus, Home back to the first.
  std::int64_t lastFocusable = rows().countRows() - 1;
  while (lastFocusable >= 0 &&
         !rows().rowAt(std::int32_t(lastFocusable))->contentsView()->acceptsFirstResponder())
    --lastFocusable;
  key(kEnd);
  EXPECT_EQ(focusedRow(), lastFocusable);
  EXPECT_EQ(fields().lastKeyViewRow(&rows()), lastFocusable);
  // From the last control the loop goes on, past the tab's own view and the type pop-up
  // (which takes no focus), to the first row.
  key(kTab);
  EXPECT_EQ(focusedRow(), 0);
  key(kEnd);
  key(kHome);
  EXPECT_EQ(focusedRow(), 0);

  // With a modifier the panel leaves the keys to the window.
  struct Unused {
    std::uint16_t code;
    std::uint64_t modifiers;
  } unused[] = {{kTab, pf::ControlKeyMask}, {kTab, pf::OptionKeyMask},  {kHome, pf::ShiftKeyMask},
                {kEnd, pf::ShiftKeyMask},   {kEnd, pf::CommandKeyMask}, {36, 0}};
  for (const Unused& u : unused)
    EXPECT_FALSE(fields().filterWindowEvent(pf::Event::keyDown(u.code, u"", u.modifiers)))
        << u.code;
  // In the PDF tab no key is the panel's.
  panel->changeTab(AltReferenceViewController::kPdfTab);
  EXPECT_FALSE(fields().filterWindowEvent(pf::Event::keyDown(kTab, u"\t")));
  panel->changeTab(AltReferenceViewController::kReferenceTab);

  // A click into another row's field selects that row; the panel focusing itself keeps it.
  OZRefAutoCompleteText* title = titleEditor();
  ASSERT_TRUE(window->makeFirstResponder(title));
  const std::int64_t titleRow = rows().RowIDforFieldID(F::kTitle);
  EXPECT_EQ(rows().selectedRow(), titleRow);
  EXPECT_TRUE(rows().cellAt(titleRow)->fieldMarked());
  ASSERT_TRUE(window->makeFirstResponder(list->table()));
  EXPECT_FALSE(rows().cellAt(titleRow)->fieldMarked());
  fields().ensureFirstResponder();
  EXPECT_EQ(focusedRow(), titleRow);
  EXPECT_EQ(title->selectedRange(), (pf::Range{0, 0}));
  EXPECT_TRUE(agent.asked().empty());
}

TEST_F(ReferencePanelKeysTest, RowsWithoutAControlThatTakesTheFocusUseTheKeyAndEditNothing) {
  openPanelLibrary("KeysNone.ozk");
  ASSERT_TRUE(pf::UserDefaults::standard().setString("ShowSaveDialog", "F").ok());
  typeIntoTitle(u"!");
  ASSERT_TRUE(window->makeFirstResponder(fields().saveButton()));
  // Every row's control refuses the focus.
  for (std::int32_t row = 0; row < rows().countRows(); ++row)
    rows().rowAt(row)->contentsView()->setHidden(true);
  EXPECT_EQ(fields().firstKeyViewRow(&rows()), -1);
  EXPECT_EQ(fields().lastKeyViewRow(&rows()), -1);
  for (std::uint16_t code : {kTab, kHome, kEnd}) {
    EXPECT_TRUE(fields().filterWindowEvent(pf::Event::keyDown(code, u"")));
    EXPECT_EQ(focus(), fields().saveButton());
  }
}

// Tells the panel that the library window enables View Source Record only.
class SourceRecordHost : public LibraryQuickEditHost {
 public:
  using LibraryQuickEditHost::LibraryQuickEditHost;
  bool validatesLibraryCommand(const char* action) const override {
    return std::string(action) == "OnReferencesViewSourceRecord:";
  }
};

TEST_F(ReferencePanelKeysTest, TheSummaryTableHasItsRowsAndTheKeyboardWalksThem) {
  LibraryDocument& lib = openPanelLibrary("SummaryRows.ozk");
  pf::test::TempDir files("summary-rows");
  const std::filesystem::path pdf = files.path() / "chapter.pdf";
  std::ofstream(pdf) << "%PDF-1.4\n";
  ASSERT_TRUE(panel->attachFile(pdf.wstring(), false));
  panel->changeTab(AltReferenceViewController::kSummaryTab);
  fields().updateSummaryView();

  // The library window enables neither link command: attachments and summary.
  ReferenceSummaryTable& table = *fields().summaryView();
  ASSERT_EQ(table.numberOfRows(), 2);
  SummaryPDFLinksCell* strip = fields().summaryPDFLinksCell();
  ASSERT_TRUE(strip && strip->attachments() && strip->attachFile());
  ASSERT_EQ(strip->attachments()->arrangedSubviews().size(), 2u);
  EXPECT_EQ(strip->attachments()->arrangedSubviews().back().get(), strip->attachFile());
  EXPECT_TRUE(strip->attachFile()->isEnabled());
  auto* entry = dynamic_cast<pf::PopUpButton*>(strip->attachments()->arrangedSubviews()[0].get());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->itemAtIndex(0)->title().displayUtf8(), "chapter.pdf");
  auto* text = dynamic_cast<SummaryTextCell*>(table.cellAtRow(1));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->referenceSummaryView(), fields().referenceSummaryView());
  EXPECT_NE(text->referenceSummaryView()->string().displayUtf8().find("One"), std::string::npos);

  // Tab from the preview starts at the attachment's entry; Tab goes on to the attach button
  // and the summary; the row of the focus is the selected row.
  ASSERT_TRUE(window->makeFirstResponder(fields().previewView()));
  key(kTab);
  EXPECT_EQ(focus(), entry);
  EXPECT_EQ(table.selectedRow(), 0);
  EXPECT_EQ(fields().selectedPDFIndex(), 0);
  key(kTab);
  EXPECT_EQ(focus(), strip->attachFile());
  EXPECT_EQ(fields().selectedPDFIndex(), -1);
  key(kTab);
  EXPECT_EQ(focus(), fields().referenceSummaryView());
  EXPECT_EQ(table.selectedRow(), 1);
  key(kHome);
  EXPECT_EQ(focus(), entry);

  // The entry's Remove command removes that attachment, as an edit of the reference.
  const long remove = entry->indexOfItemWithTitle(pf::String(u"Remove Attachment"));
  ASSERT_GT(remove, 0);
  entry->chooseItemAtIndex(remove);
  EXPECT_TRUE(fields().ozRecord()->GetField(F::kFileAttachments).text.empty());
  EXPECT_TRUE(panel->recordEdited());
  ASSERT_EQ(fields().summaryPDFLinksCell()->attachments()->arrangedSubviews().size(), 1u);
  panel->save(nullptr);

  // With View Source Record enabled a third row links to the source record.
  auto host = std::make_shared<SourceRecordHost>(&lib);
  auto quick = pf::make<OZQuickEditController>(host);
  quick->changeTab(AltReferenceViewController::kSummaryTab);
  quick->setRecordInfo(ids.at(L"Two"));
  AltReferenceViewController& other = *quick->altReferenceViewController();
  ASSERT_EQ(other.numberOfRowsInSummaryView(), 3);
  auto* link = dynamic_cast<SummaryVTXLinkCell*>(other.summaryView()->cellAtRow(2));
  ASSERT_TRUE(link && link->linkButton());
  EXPECT_EQ(link->identifier(), "VTXRecord");
  EXPECT_EQ(link->linkButton()->action().text(), "viewSourceRecord:");
  // Without a record the table is empty.
  quick->setRecordInfo(std::string());
  EXPECT_EQ(other.summaryView()->numberOfRows(), 0);
  EXPECT_EQ(other.numberOfRowsInSummaryView(), 0);
  EXPECT_TRUE(agent.asked().empty());
}

TEST_F(ReferencePanelKeysTest, AttachingWhileAnotherTabShowsGoesToTheShownReference) {
  LibraryDocument& lib = openPanelLibrary("AttachStale.ozk");
  pf::test::TempDir files("attach-stale");
  const std::filesystem::path pdf = files.path() / "late.pdf";
  std::ofstream(pdf) << "%PDF-1.4\n";
  // The rows were made for One; Two is selected while the Summary tab shows.
  panel->changeTab(AltReferenceViewController::kSummaryTab);
  list->selectRows({1});
  ASSERT_EQ(panel->recordID(), ids.at(L"Two"));
  agent.expect(pf::test::Ask::openPanel()).choose(pdf);
  fields().attachFile(nullptr);
  EXPECT_NE(fields().ozRecord()->GetField(F::kFileAttachments).text.find(L"late.pdf"),
            std::wstring::npos);
  EXPECT_TRUE(panel->recordEdited());
  panel->save(nullptr);
  OZRecord stored;
  lib.readRecord_record(ids.at(L"Two").c_str(), &stored);
  EXPECT_NE(stored.GetField(F::kFileAttachments).text.find(L"late.pdf"), std::wstring::npos);
  lib.readRecord_record(ids.at(L"One").c_str(), &stored);
  EXPECT_TRUE(stored.GetField(F::kFileAttachments).text.empty());
}

TEST_F(ReferencePanelKeysTest, ListModeChecksDownTheListAndEndsWithTheCompletionAlert) {
  LibraryDocument& lib = openWith("SpellList.ozk", {{L"Ames, Ruth", L"First chapter"},
                                                    {L"Bell, Otto", L"Second chapter"},
                                                    {L"Cole, Ida", L"Thrid chaptr"},
                                                    {L"Dunn, Eva", L"Fourth chapter"}});
  list = lib.libraryRecordList();
  window = lib.windowForSheet();
  panel = list->quickEditController();
  list->selectRows({2});
  list->OnToolsSpellCheckList(nullptr);
  // From the first reference down to the third, whose title holds the first misspelling.
  EXPECT_TRUE(fields().spellCheckListMode());
  ASSERT_EQ(panel->recordID(), ids.at(L"Thrid chaptr"));
  OZRefAutoCompleteText* title = titleEditor();
  ASSERT_TRUE(title);
  EXPECT_EQ(focus(), title);
  EXPECT_EQ(title->selectedRange(), (pf::Range{0, 5}));
  // Checking on: the next misspelling of the same field.
  title->checkSpelling(title);
  EXPECT_EQ(title->selectedRange(), (pf::Range{6, 6}));
  // Then nothing more down to the end of the list, which says so.
  agent.expect(pf::test::Ask::alert().message("The spell check is complete.")).click("OK");
  title->checkSpelling(title);
  EXPECT_EQ(panel->recordID(), ids.at(L"Fourth chapter"));
  EXPECT_FALSE(fields().spellCheckListMode());
  EXPECT_EQ(agent.pending(), 0u);

  // A tab chosen by the user ends list mode; the check of one reference goes round its
  // fields only.
  list->OnToolsSpellCheckList(nullptr);
  ASSERT_TRUE(fields().spellCheckListMode());
  auto tabs = pf::make<pf::SegmentedControl>();
  tabs->setSegmentCount(3);
  tabs->setSelectedSegment(AltReferenceViewController::kReferenceTab);
  fields().OnTabChanged(tabs.get());
  EXPECT_FALSE(fields().spellCheckListMode());
  title = titleEditor();
  ASSERT_TRUE(window->makeFirstResponder(title));
  title->setSelectedRange(pf::Range{title->string().length(), 0});
  title->checkSpelling(title);
  EXPECT_EQ(panel->recordID(), ids.at(L"Thrid chaptr"));
  EXPECT_EQ(focus(), title);
  EXPECT_EQ(agent.pending(), 0u);
}

// Remove Attachment sent by a button or a key rather than an attachment's own menu removes
// the attachment the user selected, never the first one.
TEST_F(ReferencePanelKeysTest, RemoveAttachmentFromAButtonTakesTheSelectedAttachment) {
  LibraryDocument& lib = openPanelLibrary("PanelRemove.ozk");
  pf::test::TempDir files("panel-remove");
  const std::filesystem::path a = files.path() / "estuary.pdf", b = files.path() / "delta.pdf";
  pf::pdf::test::PdfContent content;
  content.pages = {"Tidal flats of the Orrin"};
  for (const auto& file : {a, b})
    ASSERT_TRUE(pf::pdf::test::writePdf(file, content));
  const std::string id = ids.at(L"One");
  OZRecord record;
  LoadXML(lib.getUserDatabase().get(), id.c_str(), record);
  record.SetField(F::kFileAttachments, CStyledString((a.wstring() + L"\r" + b.wstring()).c_str()));
  (void)StoreXML(lib.getUserDatabase().get(), id.c_str(), record, false);
  list->selectRefID_byExtendingSelection(ids.at(L"Two"), false);
  list->selectRefID_byExtendingSelection(id, false);
  panel->changeTab(AltReferenceViewController::kReferenceTab);
  const std::int64_t row = rows().RowIDforFieldID(F::kFileAttachments);
  auto* cell = row >= 0 ? dynamic_cast<OZRefPdfLinksCell*>(rows().cellAt(row)) : nullptr;
  ASSERT_TRUE(cell && cell->grid());
  OZLinkToPdfItemView& grid = *cell->grid();

  // The user moves along the attachments with the arrow key to the second one.
  ASSERT_TRUE(window->makeFirstResponder(&grid));
  for (int i = 0; i < 2; ++i)
    window->sendEvent(pf::Event::keyDown(
        static_cast<std::uint16_t>(OZRefAutoCompleteText::Key::kRightArrowKey), u""));
  ASSERT_EQ(grid.selectedIndex(), std::optional<std::size_t>(1));
  auto button = pf::make<pf::Button>(pf::Rect(0, 0, 80, 20));
  button->setTarget(&fields());
  button->setAction(pf::Selector("deleteAttachment:"));
  button->performClick(nullptr);
  const std::wstring left = fields().ozRecord()->GetField(F::kFileAttachments).text;
  EXPECT_NE(left.find(L"estuary.pdf"), std::wstring::npos) << pf::wideToUtf8Replacing(left);
  EXPECT_EQ(left.find(L"delta.pdf"), std::wstring::npos) << pf::wideToUtf8Replacing(left);
  ASSERT_TRUE(panel->recordEdited());
  panel->save(nullptr);
  LoadXML(lib.getUserDatabase().get(), id.c_str(), record);
  EXPECT_EQ(record.GetField(F::kFileAttachments).text, left);
}

// The library keeps the spelling document its panel checks in: a word ignored there stays
// ignored while the library is open, and the document goes with the library.
TEST_F(ReferencePanelKeysTest, TheLibraryKeepsItsSpellingDocumentUntilItCloses) {
  LibraryDocument& lib = openWith("SpellTag.ozk", {{L"Ames, Ruth", L"Thrid chaptr"}});
  list = lib.libraryRecordList();
  window = lib.windowForSheet();
  panel = list->quickEditController();
  panel->changeTab(AltReferenceViewController::kReferenceTab);
  OZRefAutoCompleteText* title = titleEditor();
  ASSERT_TRUE(title);
  ASSERT_TRUE(window->makeFirstResponder(title));
  title->setSelectedRange(pf::Range{0, 0});
  title->performAction(pf::Selector("checkSpelling:"), pf::Value());
  ASSERT_EQ(title->selectedRange(), (pf::Range{0, 5}));
  title->performAction(pf::Selector("ignoreSpelling:"), pf::Value());
  const std::int64_t tag = lib.spellCheckerDocumentTag();
  EXPECT_NE(tag, 0);
  EXPECT_EQ(fields().spellCheckerDocumentTag(), tag);
  EXPECT_EQ(rows().spellCheckerDocumentTag(), tag);
  EXPECT_EQ(pf::spell::SpellChecker::shared().ignoredWords(tag),
            std::vector<pf::String>{pf::String(u"Thrid")});
  lib.close();
  EXPECT_TRUE(pf::spell::SpellChecker::shared().ignoredWords(tag).empty());
}

TEST_F(ReferencePanelKeysTest, TheStripRenamesOneStoredFileOrAllAfterAPatternSavingEditsFirst) {
  LibraryDocument& lib = openPanelLibrary("PanelRename.ozk");
  RenameAttachmentController::registerNibs(pf::NibRegistry::shared());
  PdfRenameOptionsDialogController::registerNibs(pf::NibRegistry::shared());
  ASSERT_TRUE(pf::UserDefaults::standard().setString("ShowSaveDialog", "F").ok());
  pf::test::TempDir files("panel-rename");
  const std::filesystem::path copied = files.path() / "first.pdf";
  const std::filesystem::path linked = files.path() / "linked.pdf";
  std::ofstream(copied) << "%PDF-1.4 first\n";
  std::ofstream(linked) << "%PDF-1.4 linked\n";
  ASSERT_TRUE(panel->attachFile(copied.wstring(), true));
  ASSERT_TRUE(panel->attachFile(linked.wstring(), false));
  panel->save(nullptr);
  auto storedLinks = [&] {
    OZRecord stored;
    lib.readRecord_record(ids.at(L"One").c_str(), &stored);
    return stored.GetField(F::kFileAttachments).text;
  };

  // Only the stored copy can be renamed; a file linked where it lies gives its name only,
  // and a place that is no attachment gives nothing.
  std::wstring name;
  EXPECT_TRUE(fields().canRenameRelativeAttachment_linkName(0, name));
  EXPECT_EQ(name, L"first.pdf");
  EXPECT_FALSE(fields().canRenameRelativeAttachment_linkName(1, name));
  EXPECT_EQ(name, L"linked.pdf");
  for (std::int64_t outside : {std::int64_t{-1}, std::int64_t{2}}) {
    std::int64_t index = outside;
    EXPECT_FALSE(fields().canRenameAttachment_linkName(&index, name));
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(name.empty());
  }

  // With an edit pending, the Summary strip's entry renames the first file: the edit is
  // stored first, another attachment's name is refused by the sheet, then the new name holds.
  typeIntoTitle(u" revised");
  panel->changeTab(AltReferenceViewController::kSummaryTab);
  auto* entry = dynamic_cast<pf::PopUpButton*>(
      fields().summaryPDFLinksCell()->attachments()->arrangedSubviews()[0].get());
  ASSERT_TRUE(entry);
  const long rename = entry->indexOfItemWithTitle(pf::String(u"Rename Attachment..."));
  ASSERT_GT(rename, 0);
  auto sheetField = [] {
    pf::Window* w = pf::Application::shared().modalWindow();
    for (const auto& v : w ? w->contentView()->subviews() : std::vector<pf::Ref<pf::View>>{})
      if (auto* field = dynamic_cast<pf::TextField*>(v.get()); field && field->isEditable())
        return field;
    return static_cast<pf::TextField*>(nullptr);
  };
  agent.expect(pf::test::Ask::modalWindow(RenameAttachmentController::kNibName))
      .during([&] {
        ASSERT_TRUE(sheetField());
        EXPECT_EQ(sheetField()->stringValue(), pf::String(u"first.pdf"));
        sheetField()->userReplaceText(pf::String(u"LINKED.pdf"));
        agent.expect(pf::test::Ask::alert().title("Rename Attachment"));
        for (pf::Button* button : pf::Application::shared().modalWindow()->buttons())
          if (button->title() == pf::String(u"OK")) button->performClick();
        sheetField()->userReplaceText(pf::String(u"chapter one.pdf"));
      })
      .click("OK");
  entry->chooseItemAtIndex(rename);
  EXPECT_EQ(storedTitle(lib, L"One"), L"One revised");
  EXPECT_NE(storedLinks().find(L"chapter one.pdf"), std::wstring::npos);
  EXPECT_NE(fields().ozRecord()->GetField(F::kFileAttachments).text.find(L"chapter one.pdf"),
            std::wstring::npos);
  EXPECT_FALSE(panel->recordEdited());

  // Rename all after the title: the sheet's fields, then the count of what was renamed.
  ASSERT_TRUE(Common::Preferences::strPdfManualRenameFields = L"3 ");
  agent.expect(pf::test::Ask::modalWindow(PdfRenameOptionsDialogController::kNibName))
      .click("Cancel");
  fields().renamePDFs(nullptr);
  EXPECT_NE(storedLinks().find(L"chapter one.pdf"), std::wstring::npos);
  agent.expect(pf::test::Ask::modalWindow(PdfRenameOptionsDialogController::kNibName)).click("OK");
  agent.expect(pf::test::Ask::alert().title("Rename Attached Files")).click("OK");
  fields().renamePDFs(nullptr);
  EXPECT_NE(storedLinks().find(L"One revised"), std::wstring::npos)
      << pf::String::fromWide(storedLinks())->displayUtf8();
  EXPECT_NE(fields().ozRecord()->GetField(F::kFileAttachments).text.find(L"One revised"),
            std::wstring::npos);
  EXPECT_EQ(agent.pending(), 0u);

  // On the Reference tab the files chosen in the attachments row are the ones renamed: the
  // file linked where it lies, chosen alone, gives nothing to rename, and the stored copy's
  // name and the pending edit stay as they are.
  const std::wstring before = storedLinks();
  panel->changeTab(AltReferenceViewController::kReferenceTab);
  OZRefItemTable& rows = *fields().refsDetail();
  auto* attachments = dynamic_cast<OZRefPdfLinksCell*>(rows.cellAt(rows.pdfFieldIsAt()));
  ASSERT_TRUE(attachments && attachments->grid() && attachments->grid()->count() == 2u);
  attachments->grid()->selectItem(1);
  typeIntoTitle(u" again");
  agent.expect(pf::test::Ask::modalWindow(PdfRenameOptionsDialogController::kNibName)).click("OK");
  agent.expect(pf::test::Ask::alert().title("Rename Attached Files")).click("OK");
  fields().renamePDFs(nullptr);
  EXPECT_EQ(storedLinks(), before);
  EXPECT_TRUE(panel->recordEdited());
  EXPECT_EQ(agent.pending(), 0u);
}

}  // namespace
