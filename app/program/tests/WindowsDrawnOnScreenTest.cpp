// The program's windows as a new user sees them on a real display (the process's own Xvfb
// with a window manager): the reference panel's PDF tab names its file and lays its
// controls out without one over another or a title cut; the Summary tab shows the
// formatted reference once; the groups pane's triangles are light on its dark side; the
// Sync Status group shows the status in place of the list, its title whole; only the main
// windows carry the menu bar, and Find Duplicates keeps its field lists under their
// headers; the welcome card's badge keeps its label clear of its icon; Export opens on
// the current output style. A screenshot of each is kept in test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Records/OZRecord.h"
#include "app/library/ImportSpec.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/Sync/SyncStatusViewController.h"
#include "app/pdfview/Window/PDFWindowContainerController.h"
#include "app/preferences/Window/OZGSController.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/references/Window/Fields/OZLinkToPdfItemView.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Fields/OZRefPdfLinksCell.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZPreviewView.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "app/styles/StyleMgrFactory.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Font.h"
#include "pf/ui/FontCatalog.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"

namespace {

namespace fs = std::filesystem;

// A view's rectangle in its window, whichever way up the views between are.
pf::Rect DrawnRectInWindow(const pf::View& view) {
  const pf::Rect b = view.bounds();
  const pf::Point a = view.convertPointTo(pf::Point{b.minX(), b.minY()}, nullptr);
  const pf::Point c = view.convertPointTo(pf::Point{b.maxX(), b.maxY()}, nullptr);
  return pf::Rect(std::min(a.x, c.x), std::min(a.y, c.y), std::abs(c.x - a.x), std::abs(c.y - a.y));
}

// Whether two rectangles share more than a sliver (borders may touch).
bool DrawnOverlap(const pf::Rect& a, const pf::Rect& b) {
  const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
  const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
  return w > 0.5 && h > 0.5;
}

bool DrawnInside(const pf::Rect& inner, const pf::Rect& outer) {
  return inner.minX() >= outer.minX() - 0.5 && inner.maxX() <= outer.maxX() + 0.5 &&
         inner.minY() >= outer.minY() - 0.5 && inner.maxY() <= outer.maxY() + 0.5;
}

// The visible views of a kind under root.
template <class T>
std::vector<T*> DrawnVisible(pf::View& root) {
  std::vector<T*> found;
  root.visit([&](pf::View& v) {
    if (auto* t = dynamic_cast<T*>(&v); t && !v.isHiddenOrHasHiddenAncestor()) found.push_back(t);
  });
  return found;
}

pf::View* DrawnNamed(pf::Window& window, const std::string& identifier) {
  pf::View* found = nullptr;
  window.contentView()->visit([&](pf::View& v) {
    if (!found && v.identifier() == identifier) found = &v;
  });
  return found;
}

// A colour's brightness, 0 to 255.
double DrawnLuminance(std::uint32_t rgb) {
  return 0.299 * ((rgb >> 16) & 0xFF) + 0.587 * ((rgb >> 8) & 0xFF) + 0.114 * (rgb & 0xFF);
}

class WindowsDrawnOnScreen : public apptest::OnScreenTest {
 protected:
  WindowsDrawnOnScreen() : OnScreenTest("Drawn.ozk") {}

  void SetUp() override {
    std::string why;
    if (!pf::qt::VirtualDisplay::ensureWindowManager(&why)) GTEST_SKIP() << why;
    OnScreenTest::SetUp();
  }

  void prepare() override {
    pf::pdf::test::PdfContent content;
    content.pages = {"Tidal sediment budgets", "A second page"};
    pdf = home.path() / "Tidal budgets.pdf";
    ASSERT_TRUE(pf::pdf::test::writePdf(pdf, content));
    ris = home.path() / "twice.ris";
    std::ofstream(ris) << "TY  - JOUR\nAU  - Vasquez, Ines\nTI  - Dune migration on barrier "
                          "islands\nT2  - Invented Coastal Letters\nPY  - 2020\nER  - \n";
  }

  // Each modal window or dialog is handed to the step waiting for it.
  void beforeLaunch() override {
    every(0.05, [this] {
      pf::Window* modal = pf::Application::shared().modalWindow();
      if (onModal && modal && display->isShown(*modal)) {
        auto step = std::move(onModal);
        onModal = nullptr;
        step(*modal);
      } else if (onDialog && display->dialogText()) {
        auto step = std::move(onDialog);
        onDialog = nullptr;
        step(*display->dialogText());
      }
    });
  }

  LibraryRecordList& list() { return *library->libraryRecordList(); }

  // A click on the first row of the list, and the panel showing its reference.
  void selectFirstReference() {
    pf::TableView& table = *list().table();
    // The window manager makes the window active first; a click before that only does so.
    ASSERT_TRUE(display->runUntil([&] { return window->isKeyWindow(); }));
    ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(table, table.rectOfRow(0))));
    ASSERT_TRUE(display->runUntil([&] {
      return window->firstResponder() == &table &&
             list().selectedRows() == std::vector<std::int64_t>{0} &&
             list().quickEditController()->recordID() == list().recordIDAtRow(0);
    }));
  }

  // A click on one of the panel's tabs (Summary, Reference, PDF).
  void clickPanelTab(long index) {
    auto* tabs = dynamic_cast<pf::SegmentedControl*>(DrawnNamed(*window, "quickEditTabs"));
    ASSERT_TRUE(tabs);
    const std::size_t n = tabs->segmentCount();
    double fixed = 0, flexible = 0;
    for (std::size_t i = 0; i < n; ++i) {
      fixed += std::max(0.0, tabs->widthForSegment(i));
      flexible += tabs->widthForSegment(i) > 0 ? 0 : 1;
    }
    const double share = flexible > 0 ? (tabs->bounds().width() - fixed) / flexible : 0;
    double x = 0;
    for (long i = 0; i < index; ++i)
      x +=
          tabs->widthForSegment(std::size_t(i)) > 0 ? tabs->widthForSegment(std::size_t(i)) : share;
    const double w = tabs->widthForSegment(std::size_t(index)) > 0
                         ? tabs->widthForSegment(std::size_t(index))
                         : share;
    const pf::Rect segment(x, 0, w, tabs->bounds().height());
    ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(*tabs, segment)));
    ASSERT_TRUE(display->runUntil([&] { return list().quickEditController()->tab() == index; }));
  }

  // A click on the groups pane's row that starts with the label.
  void clickGroup(const std::wstring& label) {
    GroupsPaneController* pane = library->groupsViewController();
    std::vector<GroupsView*> outlines = DrawnVisible<GroupsView>(*window->contentView());
    ASSERT_TRUE(pane && !outlines.empty());
    for (long row = 0; row < long(pane->rowCount()); ++row)
      if (pane->rowText(row).rfind(label, 0) == 0) {
        ASSERT_TRUE(display->click(
            *window, apptest::CentreInWindow(*outlines[0], outlines[0]->rectOfRow(row))));
        return;
      }
    FAIL() << "no group row starts with the label";
  }

  // The same RIS file imported twice, as the user's earlier sessions left the library.
  void importTheFileTwice() {
    for (int i = 0; i < 2; ++i) {
      Controller::ImportSpec spec;
      spec.importOption = Controller::ImportSpec::kImportFile;
      spec.path = ris.wstring();
      spec.duplicates = Controller::ImportSpec::kImportAll;
      (void)library->DoImport(&spec);
    }
  }

  fs::path pdf;
  fs::path ris;
  std::function<void(pf::Window&)> onModal;
  std::function<void(const std::string&)> onDialog;
};

TEST_F(WindowsDrawnOnScreen, ThePdfTabNamesItsFileAndItsControlsNeitherOverlapNorLoseTheirTitles) {
  selectFirstReference();
  pf::TableView& table = *list().table();
  ASSERT_TRUE(display->dropFromOutside(*window, apptest::CentreInWindow(table, table.rectOfRow(0)),
                                       {pdf.string()}));
  AltReferenceViewController& fields = *list().quickEditController()->altReferenceViewController();
  clickPanelTab(AltReferenceViewController::kPdfTab);
  Refloom::PDFWindowContainerController* viewer = fields.pdfController();
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(display->runUntil([&] { return !viewer->getPath().empty(); }, 20));

  // The selector names the file as the user knows it, never by the library's link.
  pf::PopUpButton& selector = *fields.pdfSelector();
  EXPECT_FALSE(selector.isHiddenOrHasHiddenAncestor());
  EXPECT_EQ(selector.titleOfSelectedItem().displayUtf8(), pdf.filename().string());
  for (long i = 0; i < selector.numberOfItems(); ++i)
    EXPECT_EQ(selector.itemAtIndex(i)->title().displayUtf8().find("ozdata:"), std::string::npos)
        << selector.itemAtIndex(i)->title().displayUtf8();

  // At the panel's width and at a narrower and a wider window: the toolbar's visible
  // controls lie inside it, none over another, every button as wide as its title.
  const pf::FontMetricsModel& metrics = pf::FontCatalog::shared().metrics();
  const pf::Ref<pf::Font> font = pf::Font::systemFontOfSize(pf::Font::systemFontSize());
  const pf::Size first = window->contentRectForFrameRect(window->frame()).size;
  for (const double width : {first.width, first.width - 180, first.width + 240}) {
    SCOPED_TRACE(width);
    ASSERT_TRUE(display->resize(*window, pf::Size{width, first.height}));
    ASSERT_TRUE(display->runUntil(
        [&] { return window->contentRectForFrameRect(window->frame()).size.width == width; }));
    pf::View& strip = *viewer->toolbarController()->strip();
    const pf::Rect bar = DrawnRectInWindow(strip);
    std::vector<pf::Control*> controls = DrawnVisible<pf::Control>(strip);
    ASSERT_GE(controls.size(), 6u);
    for (pf::Control* control : controls) {
      const pf::Rect r = DrawnRectInWindow(*control);
      EXPECT_TRUE(DrawnInside(r, bar)) << control->identifier();
      if (auto* button = dynamic_cast<pf::Button*>(control)) {
        EXPECT_GE(r.width(), metrics.width(*font, button->title()) + 8) << control->identifier();
      }
      for (pf::Control* other : controls) {
        if (other != control) {
          EXPECT_FALSE(DrawnOverlap(r, DrawnRectInWindow(*other)))
              << control->identifier() << " over " << other->identifier();
        }
      }
    }
    // What opens the file in a window of its own is always there, whole.
    pf::Button* open = viewer->toolbarController()->newWindowButton();
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->isHiddenOrHasHiddenAncestor());
    shot(*window, "drawn-pdf-tab-" + std::to_string(int(width)) + ".png");
  }
}

TEST_F(WindowsDrawnOnScreen, TheSummaryTabShowsTheFormattedReferenceOnce) {
  selectFirstReference();
  clickPanelTab(AltReferenceViewController::kSummaryTab);
  AltReferenceViewController& fields = *list().quickEditController()->altReferenceViewController();
  ASSERT_TRUE(display->runUntil([&] { return fields.previewView()->string().length() > 20; }));
  const std::string formatted = fields.previewView()->string().displayUtf8();
  // Of the previews on the screen, one shows the reference: the window's own pane.
  std::vector<OZPreviewView*> showing;
  for (OZPreviewView* preview : DrawnVisible<OZPreviewView>(*window->contentView()))
    if (preview->string().displayUtf8() == formatted) showing.push_back(preview);
  ASSERT_EQ(showing.size(), 1u);
  EXPECT_EQ(showing[0]->identifier(), "PreviewView");
  // The summary and the style pop-up under it share no room.
  pf::View* summary = DrawnNamed(*window, "referenceSummaryTable")->enclosing<pf::ScrollView>();
  ASSERT_TRUE(summary);
  EXPECT_FALSE(DrawnOverlap(DrawnRectInWindow(*summary), DrawnRectInWindow(*fields.styleMenu())));
  shot(*window, "drawn-summary-tab.png");
}

TEST_F(WindowsDrawnOnScreen, TheGroupsPanesTrianglesAreLightOnItsDarkSide) {
  GroupsPaneController* pane = library->groupsViewController();
  std::vector<GroupsView*> outlines = DrawnVisible<GroupsView>(*window->contentView());
  ASSERT_TRUE(pane && !outlines.empty());
  GroupsView& outline = *outlines[0];
  long expandable = -1;
  for (long row = 0; row < outline.numberOfRows() && expandable < 0; ++row)
    if (!outline.frameOfOutlineCellAtRow(row).isEmpty()) expandable = row;
  ASSERT_GE(expandable, 0);
  display->redraw(*window);
  // The pane behind the triangle is dark; the triangle drawn on it is light.
  const pf::Rect triangle = outline.frameOfOutlineCellAtRow(expandable);
  const pf::Rect inWindow = DrawnRectInWindow(outline);
  double darkest = 255, lightest = 0;
  const auto side = display->shownColorAt(
      *window, outline.convertPointTo(pf::Point{2, triangle.minY() + 1}, nullptr));
  ASSERT_TRUE(side);
  EXPECT_LT(DrawnLuminance(*side), 80) << "the side bar is dark";
  for (double y = triangle.minY(); y < triangle.maxY(); y += 1)
    for (double x = triangle.minX(); x < triangle.maxX(); x += 1) {
      const auto c =
          display->shownColorAt(*window, outline.convertPointTo(pf::Point{x, y}, nullptr));
      if (!c) continue;
      darkest = std::min(darkest, DrawnLuminance(*c));
      lightest = std::max(lightest, DrawnLuminance(*c));
    }
  EXPECT_GT(lightest, 160) << "a light triangle is drawn";
  EXPECT_GE(darkest, DrawnLuminance(*side) - 12) << "nothing darker than the side bar";
  EXPECT_FALSE(inWindow.isEmpty());
  shot(*window, "drawn-groups-triangles.png");
}

TEST_F(WindowsDrawnOnScreen, TheSyncStatusGroupShowsTheStatusInPlaceOfTheListWithItsTitleWhole) {
  selectFirstReference();
  clickGroup(L"Sync Status");
  ASSERT_TRUE(display->runUntil([&] { return list().shownView() == 4; }));
  SyncStatusViewController& sync = *list().syncStatusViewController();
  // Without an account the pane invites the user to sync; the list and the detail make room.
  ASSERT_TRUE(display->runUntil([&] {
    return sync.textView()->string().displayUtf8().find("Synchronize your data") !=
           std::string::npos;
  }));
  EXPECT_FALSE(sync.view()->isHiddenOrHasHiddenAncestor());
  EXPECT_TRUE(list().table()->isHiddenOrHasHiddenAncestor());
  EXPECT_TRUE(list().quickEditController()->view()->isHiddenOrHasHiddenAncestor() ||
              DrawnRectInWindow(*list().quickEditController()->view()).width() < 1);
  // The bar's title and its button lie whole inside the bar, one beside the other.
  pf::View* bar = DrawnNamed(*window, "LibraryListToolbar");
  ASSERT_TRUE(bar);
  pf::TextField* header = nullptr;
  for (pf::TextField* field : DrawnVisible<pf::TextField>(*bar))
    if (field->identifier() == "Header") header = field;
  ASSERT_TRUE(header);
  EXPECT_EQ(header->stringValue().displayUtf8(), "Sync Status");
  pf::View* syncNow = DrawnNamed(*window, "SyncNow");
  ASSERT_TRUE(syncNow);
  const pf::Rect barRect = DrawnRectInWindow(*bar);
  EXPECT_TRUE(DrawnInside(DrawnRectInWindow(*header), barRect));
  EXPECT_TRUE(DrawnInside(DrawnRectInWindow(*syncNow), barRect));
  EXPECT_FALSE(DrawnOverlap(DrawnRectInWindow(*header), DrawnRectInWindow(*syncNow)));
  shot(*window, "drawn-sync-status.png");

  // Back to the references: the list and the detail pane as they were.
  clickGroup(L"All References");
  ASSERT_TRUE(display->runUntil([&] { return list().shownView() == 0; }));
  EXPECT_TRUE(sync.view()->isHiddenOrHasHiddenAncestor());
  EXPECT_FALSE(list().table()->isHiddenOrHasHiddenAncestor());
  EXPECT_FALSE(list().quickEditController()->view()->isHiddenOrHasHiddenAncestor());
}

TEST_F(WindowsDrawnOnScreen,
       OnlyMainWindowsCarryTheMenuBarAndFindDuplicatesListsStayUnderTheirHeaders) {
  importTheFileTwice();
  clickGroup(L"All References");
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfRows() >= 2; }));
  EXPECT_FALSE(display->menuBarTitles(*window).empty()) << "the library window carries it";

  bool duplicatesSeen = false;
  onModal = [&](pf::Window& dialog) {
    duplicatesSeen = true;
    EXPECT_EQ(display->shownTitle(dialog), "Find Duplicates");
    EXPECT_TRUE(display->menuBarTitles(dialog).empty());
    // Each side's field list scrolls inside its own frame, under the labels above it.
    std::vector<OZRefItemTable*> tables = DrawnVisible<OZRefItemTable>(*dialog.contentView());
    EXPECT_EQ(tables.size(), 2u);
    for (OZRefItemTable* side : tables) {
      auto* scroll = side->enclosing<pf::ScrollView>();
      ASSERT_TRUE(scroll);
      EXPECT_GT(side->frame().height(), scroll->contentSize().height) << "longer than shown";
      const pf::Rect shown = DrawnRectInWindow(*scroll);
      for (pf::TextField* label : DrawnVisible<pf::TextField>(*dialog.contentView()))
        EXPECT_FALSE(DrawnOverlap(shown, DrawnRectInWindow(*label)))
            << label->stringValue().displayUtf8();
    }
    shot(dialog, "drawn-find-duplicates.png");
    for (pf::Button* button : dialog.buttons())
      if (button->title().displayUtf8() == "Cancel") button->performClick(nullptr);
  };
  ASSERT_TRUE(display->clickMenuItem(*window, {"References", "Find Duplicates"}));
  ASSERT_TRUE(display->runUntil([&] { return duplicatesSeen && !onModal; }, 20));
  ASSERT_TRUE(display->runUntil([&] { return !pf::Application::shared().modalWindow(); }));

  bool smartSeen = false;
  onModal = [&](pf::Window& dialog) {
    smartSeen = true;
    EXPECT_TRUE(display->menuBarTitles(dialog).empty());
    shot(dialog, "drawn-smart-group-editor.png");
    for (pf::Button* button : dialog.buttons())
      if (button->title().displayUtf8() == "Cancel") button->performClick(nullptr);
  };
  ASSERT_TRUE(display->clickMenuItem(*window, {"Groups", "Create Smart Group..."}));
  ASSERT_TRUE(display->runUntil([&] { return smartSeen && !onModal; }, 20));
  ASSERT_TRUE(display->runUntil([&] { return !pf::Application::shared().modalWindow(); }));
  EXPECT_FALSE(display->menuBarTitles(*window).empty());
  shot(*window, "drawn-library-window-menu-bar.png");
}

TEST_F(WindowsDrawnOnScreen, FindDuplicatesShowsEachSidesFilesOnTheGridAndScrollsBothSidesAsOne) {
  importTheFileTwice();
  clickGroup(L"All References");
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfRows() >= 2; }));
  // Each copy carries a file of its own, linked where it lies.
  const fs::path second = home.path() / "Dune survey.pdf";
  pf::pdf::test::PdfContent content;
  content.pages = {"Dune survey"};
  ASSERT_TRUE(pf::pdf::test::writePdf(second, content));
  std::vector<fs::path> files = {pdf, second};
  for (std::int64_t row = 0; row < list().numberOfRows(); ++row) {
    const std::string id = list().recordIDAtRow(row);
    OZRecord record;
    library->readRecord_record(id.c_str(), &record);
    if (record.GetField(HVServices::Fields::kTitle).text != L"Dune migration on barrier islands" ||
        files.empty())
      continue;
    record.SetField(HVServices::Fields::kFileAttachments,
                    CStyledString(files.back().wstring().c_str()));
    files.pop_back();
    (void)library->writeRecord_record_updateTerms_permitPdfIndexProgressDlg(id.c_str(), &record,
                                                                            true, false);
  }
  ASSERT_TRUE(files.empty()) << "both copies were found";

  bool seen = false;
  onModal = [&](pf::Window& dialog) {
    seen = true;
    // However the checks end, the dialog is cancelled: a failed one must not leave it open.
    struct Cancelling {
      pf::Window& dialog;
      ~Cancelling() {
        for (pf::Button* button : dialog.buttons())
          if (button->title().displayUtf8() == "Cancel") button->performClick(nullptr);
      }
    } cancelling{dialog};
    std::vector<OZRefItemTable*> tables = DrawnVisible<OZRefItemTable>(*dialog.contentView());
    ASSERT_EQ(tables.size(), 2u);
    std::vector<std::string> shownFiles;
    for (OZRefItemTable* side : tables) {
      // The side's own file, in its attachments row's grid.
      auto* row = dynamic_cast<OZRefPdfLinksCell*>(
          side->cellAt(side->RowIDforFieldID(HVServices::Fields::kFileAttachments)));
      ASSERT_TRUE(row && row->grid());
      ASSERT_EQ(row->grid()->count(), 1u);
      const std::string name = row->grid()->titleOfItem(0).displayUtf8();
      EXPECT_EQ(fs::path(side->getRecord().GetField(HVServices::Fields::kFileAttachments).text)
                    .filename()
                    .string(),
                name);
      shownFiles.push_back(name);
    }
    std::sort(shownFiles.begin(), shownFiles.end());
    EXPECT_EQ(shownFiles, (std::vector<std::string>{"Dune survey.pdf", "Tidal budgets.pdf"}));

    // The wheel over either side scrolls both to the same height.
    auto clipOf = [](OZRefItemTable& side) {
      return side.enclosing<pf::ScrollView>()->contentView();
    };
    for (const auto& sides : {std::pair{tables[0], tables[1]}, std::pair{tables[1], tables[0]}}) {
      // Plain names: clang 14 cannot capture a structured binding in a lambda.
      auto* from = sides.first;
      auto* to = sides.second;
      pf::ScrollView& scroll = *from->enclosing<pf::ScrollView>();
      const double before = clipOf(*from)->bounds().origin.y;
      ASSERT_TRUE(display->scroll(dialog, apptest::CentreInWindow(scroll, scroll.bounds()),
                                  from == tables[0] ? 3 : -1));
      ASSERT_TRUE(display->runUntil([&] { return clipOf(*from)->bounds().origin.y != before; }));
      EXPECT_EQ(clipOf(*to)->bounds().origin.y, clipOf(*from)->bounds().origin.y);
    }

    // The icons stand on the grid's background, a selected one on a light tile: never black.
    OZRefItemTable& left = *tables[0];
    const std::int64_t filesRow = left.RowIDforFieldID(HVServices::Fields::kFileAttachments);
    OZLinkToPdfItemView& grid = *dynamic_cast<OZRefPdfLinksCell*>(left.cellAt(filesRow))->grid();
    clipOf(left)->scrollRectToVisible(left.rowAt(std::int32_t(filesRow))->frame());
    display->redraw(dialog);
    auto tileColour = [&] {
      const pf::Rect item = grid.frameOfItem(0);
      display->redraw(dialog);
      return display->shownColorAt(
          dialog, grid.convertPointTo(pf::Point{item.minX() + 3, item.minY() + 2}, nullptr));
    };
    const std::optional<std::uint32_t> plain = tileColour();
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, 0xFFFFFFu) << std::hex << *plain;
    grid.selectItem(0);
    const std::optional<std::uint32_t> chosen = tileColour();
    ASSERT_TRUE(chosen);
    EXPECT_GT(DrawnLuminance(*chosen), 200) << std::hex << *chosen;
    EXPECT_NE(*chosen, *plain) << "the selection shows";
    shot(dialog, "drawn-find-duplicates-files.png");
  };
  ASSERT_TRUE(display->clickMenuItem(*window, {"References", "Find Duplicates"}));
  ASSERT_TRUE(display->runUntil([&] { return seen && !onModal; }, 20));
  ASSERT_TRUE(display->runUntil([&] { return !pf::Application::shared().modalWindow(); }));
}

TEST_F(WindowsDrawnOnScreen, TheWelcomeCardsBadgeKeepsItsLabelClearOfItsIcon) {
  ASSERT_TRUE(display->clickMenuItem(*window, {"Help", "Getting Started"}));
  OZGSController& gs = OZGSController::shared();
  ASSERT_TRUE(display->runUntil(
      [&] { return gs.window() && display->isShown(*gs.window()) && !gs.isUpdating(); }, 10));
  pf::Window& welcome = *gs.window();
  // The welcome window stands for the program when no library is open: it has the menus.
  EXPECT_FALSE(display->menuBarTitles(welcome).empty());
  const pf::FontMetricsModel& metrics = pf::FontCatalog::shared().metrics();
  for (GSImageView* picture : {gs.appStoreButtonView(), gs.pageTextButtonView()}) {
    ASSERT_TRUE(picture);
    SCOPED_TRACE(picture->imageName());
    const GSImageView::Label label = picture->label();
    ASSERT_TRUE(label.font);
    // The label is written whole, inside the picture and beside its icon, not over it.
    EXPECT_LE(metrics.width(*label.font, label.text), label.rect.width());
    EXPECT_TRUE(DrawnInside(label.rect, picture->imageRect()));
    if (!picture->iconRect().isEmpty()) {
      EXPECT_FALSE(DrawnOverlap(label.rect, picture->iconRect()));
    }
  }
  EXPECT_FALSE(gs.appStoreButtonView()->iconRect().isEmpty()) << "the badge has its icon";
  shot(welcome, "drawn-welcome-badge.png");
}

TEST_F(WindowsDrawnOnScreen, ExportOpensOnTheCurrentOutputStyle) {
  selectFirstReference();
  const std::string current = StyleMgrFactory::shared().currentStyle().displayUtf8();
  ASSERT_FALSE(current.empty());
  std::string shownStyle;
  long shownIndex = -1;
  onDialog = [&](const std::string&) {
    pf::Window* accessory = display->dialogAccessoryWindow();
    ASSERT_TRUE(accessory);
    accessory->contentView()->visit([&](pf::View& v) {
      auto* popup = dynamic_cast<pf::PopUpButton*>(&v);
      if (popup && popup->indexOfItemWithTitle(pf::String(u"Select Another Style...")) == 0) {
        shownStyle = popup->titleOfSelectedItem().displayUtf8();
        shownIndex = popup->indexOfSelectedItem();
      }
    });
    EXPECT_TRUE(
        display->writeDialogScreenshot(apptest::ScreenshotPath("drawn-export-style.png").string()));
    (void)display->clickDialogButton("Cancel");
  };
  ASSERT_TRUE(display->clickMenuItem(*window, {"File", "Export..."}));
  ASSERT_TRUE(display->runUntil([&] { return !onDialog; }, 20));
  EXPECT_EQ(shownStyle, current);
  EXPECT_GE(shownIndex, 1) << "not the style chooser";
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
