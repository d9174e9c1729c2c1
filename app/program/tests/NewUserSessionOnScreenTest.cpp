// A new user's first session on a desktop: the process's own Xvfb with a window manager,
// an empty home, every step given with the mouse and keys through the toolkit. A library
// made with File > New..., a RIS file and a folder of PDFs imported (the folder's option
// chosen in the import dialog's accessory), a search, a title edited, a PDF dropped
// from a file manager, a reference copied and read by another program (xclip), the library
// exported to RIS and BibTeX (the format chosen in the export dialog's accessory), printed
// to a PDF file, then the program left idle and quit.
// A screenshot after each step is kept in test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/OZApplicationDelegate.h"
#include "app/library/Window/Layout/ListDetailLayoutController.h"
#include "app/library/Window/List/InitRecordListHelpers.h"
#include "app/library/Window/List/LibraryQuickSearchField.h"
#include "app/preferences/Window/OZGSController.h"
#include "app/preferences/Window/OZSplashController.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "app/styles/StyleMgrFactory.h"
#include "pf/Event.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Application.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/SavePanel.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TableView.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using HVServices::Fields;

constexpr const char* kNewUserTitle = "Sediment budgets of tidal inlets";
constexpr const char* kNewUserEditedTitle = "Sediment budgets of tidal inlets revisited";
constexpr const char* kNewUserPdfTitle = "Groynes and longshore drift";
// Idle time measured before quitting.
constexpr double kNewUserIdleSeconds = 3.0;
// Left for the last step's frames and the work it hands to idle time.
constexpr double kNewUserSettleSeconds = 1.0;

std::string NewUserFieldOf(HVServices::IDatabase* db, const std::string& id, std::int32_t field) {
  OZRecord record;
  LoadXML(db, id.c_str(), record);
  return pf::String::fromWide(record.GetField(field).text)
      .value_or(pf::String())
      .utf8()
      .value_or("");
}

class NewUserSessionOnScreen : public apptest::OnScreenTest {
 protected:
  NewUserSessionOnScreen() : OnScreenTest("Sample.ozk", false) {}

  void SetUp() override {
    std::string why;
    if (!pf::qt::VirtualDisplay::ensureWindowManager(&why)) GTEST_SKIP() << why;
    OnScreenTest::SetUp();
  }

  void prepare() override {
    // The home is a new user's: the fixture's sample library goes.
    for (const auto& entry : fs::directory_iterator(home.path()))
      if (entry.path().filename().string().rfind("Sample", 0) == 0) fs::remove_all(entry.path());
    risPath = files.path() / "inlets.ris";
    std::ofstream(risPath) << "TY  - JOUR\nAU  - Marchetti, Lucia\nTI  - " << kNewUserTitle
                           << "\nT2  - Estuarine Science\nPY  - 2018\nVL  - 41\nSP  - 77\n"
                              "EP  - 95\nER  - \n";
    pdfPath = files.path() / "Inlets paper.pdf";
    std::ofstream(pdfPath) << "%PDF-1.4\n% an invented paper\n";
    InitRecordListHelpers();
    StyleMgrFactory::shared().addToFavorites(pf::String(u"APA 7th"));
    ASSERT_TRUE(Refloom::ApplicationUserDefaults().setString("ExportStyle", "APA 7th"));
  }

  // The test's own answerer, stopped before the program is left idle.
  void beforeLaunch() override {
    answerer = pf::Timer::make(0.05, true, [this](pf::Timer&) { answerDialog(); });
    rt.mainRunLoop().addTimer(answerer, {pf::RunLoop::Common});
  }

  void TearDown() override {
    if (answerer) answerer->invalidate();
    OnScreenTest::TearDown();
  }

  // The file dialogs of the session are answered by typing a path. A choice in the panel's
  // accessory is made first, on the screen: its pop-up clicked inside the dialog, the item
  // chosen from the menu that opens.
  void answerDialog() {
    const std::optional<std::string> text = display->dialogText();
    if (!text || answer.empty()) return;
    if (!accessoryChoice.empty()) {
      if (!apptest::ChooseInDialogAccessory(*display, accessoryChoice)) return;
      accessoryShots.push_back(apptest::ScreenshotPath(
          "new-user-dialog-" + std::to_string(accessoryShots.size()) + ".png"));
      if (!display->writeDialogScreenshot(accessoryShots.back().string()))
        accessoryShots.back().clear();
      accessoryChoice.clear();
    }
    dialogs.push_back(*text);
    if (display->chooseFileInDialog(answer.string())) answer.clear();
  }

  void shot(const std::string& step) {
    pf::Window* w = library ? library->windowForSheet() : nullptr;
    ASSERT_TRUE(w);
    display->processEvents();
    EXPECT_TRUE(
        display->writeScreenshot(*w, apptest::ScreenshotPath("new-user-" + step + ".png").string()))
        << step;
  }

  // Runs xclip as a second program on the display and waits, serving the clipboard, until
  // it has printed what it read.
  std::optional<std::string> readClipboardWithXclip() {
    const fs::path out = files.path() / "xclip.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
    env.push_back("DISPLAY=" + pf::qt::VirtualDisplay::name());
    std::vector<char*> envp;
    for (std::string& entry : env)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    const char* argv[] = {"xclip", "-o", "-selection", "clipboard", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "xclip", &actions, nullptr,
                                       const_cast<char* const*>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = -1;
    if (!display->runUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30)) {
      ::kill(pid, SIGKILL);
      (void)::waitpid(pid, nullptr, 0);
      return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return pf::test::readFile(out);
  }

  static std::string filesIn(const fs::path& folder) {
    std::string all;
    for (const auto& entry : fs::directory_iterator(folder))
      all += "[" + entry.path().filename().string() + "] ";
    return all;
  }

  pf::Ref<pf::Timer> answerer;
  pf::test::TempDir files{"refloom-new-user"};
  fs::path risPath;
  fs::path pdfPath;
  fs::path answer;
  // The title to choose in the accessory of the next panel, if any.
  std::string accessoryChoice;
  std::vector<fs::path> accessoryShots;
  std::vector<std::string> dialogs;
};

TEST_F(NewUserSessionOnScreen, MakesALibraryImportsEditsAttachesCopiesExportsPrintsAndQuits) {
  // An empty home: the splash, then the getting-started window with the menu bar.
  setup.application->finishLaunching();
  auto* splash = dynamic_cast<OZSplashController*>(spc.get());
  ASSERT_TRUE(splash && splash->window());
  pf::Window& splashWindow = *splash->window();
  ASSERT_TRUE(display->runUntil([&] { return display->isShown(splashWindow); }));
  const pf::Rect picture = splashWindow.contentView()->bounds();
  ASSERT_TRUE(display->click(splashWindow, pf::Point{picture.width() / 2, picture.height() / 2}));
  OZGSController& gs = OZGSController::shared();
  ASSERT_TRUE(display->runUntil(
      [&] { return gs.window() && display->isShown(*gs.window()) && !gs.isUpdating(); }, 10));
  pf::Window& welcome = *gs.window();
  EXPECT_TRUE(display->writeScreenshot(welcome,
                                       apptest::ScreenshotPath("new-user-0-welcome.png").string()));

  // 1. File > New..., the new library's name and place typed into the dialog.
  const fs::path made = home.path() / "My References.ozk";
  answer = made;
  ASSERT_TRUE(display->clickMenuItem(welcome, {"File", "New..."}));
  ASSERT_TRUE(display->runUntil(
      [&] {
        library = apptest::FirstOpenLibrary();
        return library && library->windowForSheet() &&
               display->isShown(*library->windowForSheet()) && library->libraryRecordList();
      },
      20))
      << ::testing::PrintToString(dialogs);
  EXPECT_TRUE(fs::exists(made));
  pf::Window& libraryWindow = *library->windowForSheet();
  Ovalith::CBasePtr<HVServices::IDatabase> db = library->getUserDatabase();
  ASSERT_TRUE(db);
  EXPECT_EQ(db->GetRecordCount(), 0);
  ASSERT_NO_FATAL_FAILURE(shot("1-new-library"));

  // 2. File > Import..., the RIS file typed into the dialog.
  answer = risPath;
  ASSERT_TRUE(display->clickMenuItem(libraryWindow, {"File", "Import..."}));
  LibraryRecordList& list = *library->libraryRecordList();
  ASSERT_TRUE(
      display->runUntil([&] { return db->GetRecordCount() == 1 && list.numberOfRows() == 1; }, 30))
      << ::testing::PrintToString(dialogs);
  const std::string id = list.recordIDAtRow(0);
  EXPECT_EQ(NewUserFieldOf(db.get(), id, Fields::kTitle), kNewUserTitle);

  ASSERT_NO_FATAL_FAILURE(shot("2-import"));

  // 3. The quick search: words typed into its field and Return.
  pf::View* quickSearch = nullptr;
  libraryWindow.contentView()->visit([&](pf::View& v) {
    if (!quickSearch && v.identifier() == LibraryQuickSearchField::kIdentifier) quickSearch = &v;
  });
  ASSERT_TRUE(quickSearch);
  ASSERT_TRUE(
      display->click(libraryWindow, apptest::CentreInWindow(*quickSearch, quickSearch->bounds())));
  ASSERT_TRUE(display->runUntil([&] { return libraryWindow.firstResponder() == quickSearch; }));
  ASSERT_TRUE(display->type(libraryWindow, u"sediment inlets\r"));
  ASSERT_TRUE(display->runUntil([&] {
    return list.highlightSearchTerms() && list.numberOfRows() == 1 && list.recordIDAtRow(0) == id;
  }));
  ASSERT_NO_FATAL_FAILURE(shot("3-search"));

  // 4. The title edited in the panel beside the list: the row double-clicked, the
  // Reference tab clicked, words typed at the title's end, Control-S.
  pf::TableView& table = *list.table();
  ASSERT_TRUE(
      display->doubleClick(libraryWindow, apptest::CentreInWindow(table, table.rectOfRow(0))));
  OZQuickEditController& panel = *list.quickEditController();
  ASSERT_TRUE(display->runUntil([&] {
    ListDetailLayoutController* detail = list.listDetailController();
    return detail && detail->detailIsOpen() && panel.recordID() == id && panel.view()->window();
  }));
  pf::SegmentedControl& tabs = *panel.referenceSegmentedCtrl();
  const pf::Rect referenceTab(tabs.bounds().width() / 3, 0, tabs.bounds().width() / 3,
                              tabs.bounds().height());
  ASSERT_TRUE(display->click(libraryWindow, apptest::CentreInWindow(tabs, referenceTab)));
  ASSERT_TRUE(display->runUntil([&] { return panel.tab() == 1; }));
  OZRefItemTable& fields = *panel.altReferenceViewController()->refsDetail();
  const std::int64_t titleRow = fields.RowIDforFieldID(Fields::kTitle);
  ASSERT_GE(titleRow, 0);
  OZRefAutoCompleteText* title = fields.cellAt(titleRow)->editor();
  ASSERT_TRUE(title);
  ASSERT_TRUE(display->click(libraryWindow, apptest::CentreInWindow(*title, title->bounds())));
  ASSERT_TRUE(display->runUntil([&] { return libraryWindow.firstResponder() == title; }));
  constexpr char16_t kDownArrow = 0xF701;
  ASSERT_TRUE(display->pressKey(libraryWindow, kDownArrow, 0));
  ASSERT_TRUE(display->type(libraryWindow, u" revisited"));
  ASSERT_TRUE(display->pressKey(libraryWindow, u's', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] {
    return NewUserFieldOf(db.get(), id, Fields::kTitle) == kNewUserEditedTitle;
  })) << title->string().displayUtf8();
  ASSERT_NO_FATAL_FAILURE(shot("4-edit"));

  // 5. A PDF from a file manager dropped on the reference's row: attached, copied into the
  // library's data folder.
  long titleColumn = -1;
  for (long c = 0; c < table.numberOfColumns(); ++c)
    if (table.tableColumns()[std::size_t(c)]->identifier() == std::to_string(Fields::kTitle))
      titleColumn = c;
  ASSERT_GE(titleColumn, 0);
  const pf::Point titleCell =
      apptest::NearStartInWindow(table, table.frameOfCellAtColumn_row(titleColumn, 0));
  ASSERT_TRUE(display->dropFromOutside(libraryWindow, titleCell, {pdfPath.string()}));
  ASSERT_TRUE(display->runUntil([&] {
    return NewUserFieldOf(db.get(), id, Fields::kFileAttachments).find("Inlets paper.pdf") !=
           std::string::npos;
  })) << NewUserFieldOf(db.get(), id, Fields::kFileAttachments);
  ASSERT_NO_FATAL_FAILURE(shot("5-drop"));

  // 6. The row clicked and Edit > Copy: another program reads the reference as text.
  ASSERT_TRUE(display->click(libraryWindow, titleCell));
  ASSERT_TRUE(display->runUntil([&] {
    return libraryWindow.firstResponder() == &table &&
           list.selectedRows() == std::vector<std::int64_t>{0};
  }));
  ASSERT_TRUE(display->clickMenuItem(libraryWindow, {"Edit", "Copy"}));
  // The copy is offered on the desktop once the frame after it is drawn.
  ASSERT_TRUE(display->runUntil(
      [&] { return display->desktopClipboardText().find("Marchetti") != std::string::npos; }));
  const std::optional<std::string> pasted = readClipboardWithXclip();
  ASSERT_TRUE(pasted) << "xclip read nothing";
  // Copy gives other programs the reference's temporary citation.
  EXPECT_NE(pasted->find("Marchetti, 2018"), std::string::npos) << *pasted;
  // The output style chosen from the window's menu, then Edit > Copy Formatted: the
  // reference as that style writes it, offered on the desktop.
  ASSERT_TRUE(display->clickMenuItem(libraryWindow, {"Tools", "Output Styles", "APA 7th"}));
  ASSERT_TRUE(display->runUntil(
      [&] { return StyleMgrFactory::shared().currentStyle() == pf::String(u"APA 7th"); }));
  ASSERT_TRUE(display->clickMenuItem(libraryWindow, {"Edit", "Copy Formatted"}));
  ASSERT_TRUE(display->runUntil([&] {
    return display->desktopClipboardText().find("Marchetti, L. (2018)") != std::string::npos;
  })) << display->desktopClipboardText();
  ASSERT_NO_FATAL_FAILURE(shot("6-copy"));

  // 7. File > Export..., once to RIS and once to BibTeX.
  struct ExportCase {
    const char* format;
    const char* file;
    const char* expected;
  };
  // The name is typed without its extension: the format chosen gives it.
  for (const ExportCase& c : {ExportCase{"RIS (ris)", "Inlets.ris", "TI  - "},
                              ExportCase{"BibTeX (bib)", "Inlets.bib", "title"}}) {
    const fs::path exported = home.path() / c.file;
    accessoryChoice = c.format;
    answer = home.path() / "Inlets";
    ASSERT_TRUE(display->clickMenuItem(libraryWindow, {"File", "Export..."}));
    ASSERT_TRUE(display->runUntil([&] { return answer.empty() && fs::exists(exported); }, 30))
        << c.format << " " << ::testing::PrintToString(dialogs) << " " << filesIn(home.path());
    ASSERT_TRUE(display->runUntil([&] {
      return pf::test::readFile(exported).find(kNewUserEditedTitle) != std::string::npos;
    })) << pf::test::readFile(exported);
    EXPECT_NE(pf::test::readFile(exported).find(c.expected), std::string::npos)
        << pf::test::readFile(exported);
  }
  ASSERT_NO_FATAL_FAILURE(shot("7-export"));

  // 8. A folder of PDFs imported through File > Import..., its option chosen in the panel's
  // accessory and the folder's path typed into the dialog.
  const fs::path papers = files.path() / "Papers";
  fs::create_directories(papers);
  pf::pdf::test::PdfContent paper;
  paper.title = kNewUserPdfTitle;
  paper.author = "Okonkwo, Ada";
  paper.pages = {"Groynes and longshore drift\nAn invented study."};
  ASSERT_TRUE(pf::pdf::test::writePdf(papers / "Groynes.pdf", paper));
  accessoryChoice = "PDF File or Folder";
  answer = papers;
  ASSERT_TRUE(display->clickMenuItem(libraryWindow, {"File", "Import..."}));
  ASSERT_TRUE(display->runUntil([&] { return db->GetRecordCount() == 2; }, 30))
      << ::testing::PrintToString(dialogs) << " choice left: " << accessoryChoice;
  ASSERT_EQ(accessoryShots.size(), 3u);
  for (const fs::path& dialogShot : accessoryShots)
    EXPECT_FALSE(dialogShot.empty()) << "a panel's dialog was not drawn";
  ASSERT_NO_FATAL_FAILURE(shot("8-import-folder"));

  // 9. File > Print..., the PDF file's name typed into the print dialog.
  const fs::path printed = home.path() / "Inlets list.pdf";
  answer = printed;
  ASSERT_TRUE(display->clickMenuItem(libraryWindow, {"File", "Print..."}));
  ASSERT_TRUE(display->runUntil([&] { return answer.empty() && fs::exists(printed); }, 30))
      << ::testing::PrintToString(dialogs);
  ASSERT_TRUE(
      display->runUntil([&] { return pf::test::readFile(printed).rfind("%PDF-", 0) == 0; }));
  ASSERT_NO_FATAL_FAILURE(shot("9-print"));

  // 10. Left alone inside the program's own loop, the process sleeps; then Quit from the
  // application menu ends the loop.
  answerer->invalidate();
  double cpu0 = 0, wall0 = 0, share = -1;
  bool quitChosen = false;
  pf::Ref<pf::Timer> start = pf::Timer::make(kNewUserSettleSeconds, false, [&](pf::Timer&) {
    cpu0 = apptest::ProcessCpuSeconds();
    wall0 = apptest::WallSeconds();
  });
  pf::Ref<pf::Timer> stop =
      pf::Timer::make(kNewUserSettleSeconds + kNewUserIdleSeconds, false, [&](pf::Timer&) {
        share = (apptest::ProcessCpuSeconds() - cpu0) / (apptest::WallSeconds() - wall0);
        shot("10-idle");
        quitChosen = display->clickMenuItem(libraryWindow, {"Refloom", "Quit Refloom"});
      });
  // Should Quit not end the loop, the test ends it (and fails below).
  pf::Ref<pf::Timer> guard =
      pf::Timer::make(kNewUserSettleSeconds + kNewUserIdleSeconds + 20, false, [&](pf::Timer&) {
        ADD_FAILURE() << "Quit did not end the program";
        setup.application->terminate();
      });
  for (const pf::Ref<pf::Timer>& t : {start, stop, guard})
    rt.mainRunLoop().addTimer(t, {pf::RunLoop::Common});
  (void)setup.application->run();
  guard->invalidate();
  EXPECT_TRUE(quitChosen);
  EXPECT_TRUE(setup.application->isTerminated());
  ASSERT_GE(share, 0);
  EXPECT_LT(share, apptest::kIdleCpuShare) << share * 100 << "% of one processor while idle";
  std::cout << "idle before quitting: " << share * 100 << "% CPU\n";

  // The library on disk holds the session's work.
  Ovalith::CBasePtr<HVServices::IDatabase> reopened;
  ASSERT_EQ(GetDatabaseService()->OpenDatabase(made.string().c_str(), 0, reopened.Out()), 0);
  EXPECT_EQ(reopened->GetRecordCount(), 2);
  EXPECT_EQ(NewUserFieldOf(reopened.get(), id, Fields::kTitle), kNewUserEditedTitle);
  (void)reopened->Close();
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
