// Downloads, the update check and installing updates, against a loopback feed and file
// server, without a display: what is kept and refused, a cancel that leaves nothing, the
// builds the feed's rules offer, the check reached from the menu, and installs into a
// throwaway install that either start the new program or leave the old one as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/core/Window/OZApplication.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "app/program/tests/UpdateSupport.h"
#include "app/services/CheckForUpdates.h"
#include "app/services/Update/UpdateDownload.h"
#include "app/services/Update/UpdateFeed.h"
#include "app/services/Update/UpdateInstall.h"
#include "app/services/Window/OZUpdateController.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"
#include "pf/UserDefaults.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;

std::wstring wideText(const std::string& text) {
  return pf::utf8ToWideReplacing(text);
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  return names;
}

struct DownloadOutcome {
  bool done = false;
  bool cancelled = false;
  std::wstring path;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

class UpdateCheck : public ::testing::Test {
 protected:
  DownloadOutcome download(const std::string& url, bool allowHtml,
                           DownloadInitializeProgress init = {}) {
    DownloadOutcome out;
    DownloadURLAsyncImp(
        wideText(url), L"", allowHtml, std::move(init),
        [&out](std::int64_t written, std::int64_t expected) {
          out.progress.emplace_back(written, expected);
        },
        [&out](bool cancelled, const std::wstring& path) {
          out.done = true;
          out.cancelled = cancelled;
          out.path = path;
        });
    EXPECT_TRUE(runtime.driver().runUntil([&] { return out.done; }, 60)) << url;
    return out;
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  SyncTestService::Service server;
};

TEST_F(UpdateCheck, ADownloadKeepsOnlyASuccessOfTheKindAskedForUnderAPlainName) {
  const std::string archive(200000, 'z');
  server.ServePage("/files/Refloom-20.5.zip", {200, "application/zip", archive, {}, false});
  server.ServePage("/files/gone.zip", {404, "application/zip", "not here", {}, false});
  server.ServePage("/files/broken.zip", {500, "application/zip", "server error", {}, false});
  server.ServePage("/sign-in",
                   {200, "text/html; charset=utf-8", "<html>sign in</html>", {}, false});
  server.ServePage("/get?id=7", {200,
                                 "application/octet-stream",
                                 "named",
                                 {{"Content-Disposition", "attachment; filename=\"..bashrc\""}},
                                 false});
  server.ServePage("/dl/notes.txt?session=1", {200, "text/plain", "notes", {}, true});

  struct Case {
    const char* path;
    bool allowHtml;
    const char* keptAs;  // null: nothing kept
    const char* content;
  };
  const Case cases[] = {
      {"/files/Refloom-20.5.zip", false, "Refloom-20.5.zip", nullptr},
      {"/files/gone.zip", false, nullptr, nullptr},
      {"/files/broken.zip", false, nullptr, nullptr},
      {"/sign-in", false, nullptr, nullptr},
      {"/sign-in", true, "sign-in", "<html>sign in</html>"},
      {"/get?id=7", false, "bashrc", "named"},
      {"/dl/notes.txt?session=1", false, "notes.txt", "notes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const DownloadOutcome out = download(server.Origin() + c.path, c.allowHtml);
    EXPECT_FALSE(out.cancelled);
    if (!c.keptAs) {
      EXPECT_TRUE(out.path.empty());
    } else {
      const fs::path kept(pf::wideToUtf8Replacing(out.path));
      EXPECT_EQ(kept.parent_path(), DownloadFolder());
      EXPECT_EQ(kept.filename().string(), c.keptAs);
      EXPECT_TRUE(apptest::ReadUpdateFile(kept) == (c.content ? c.content : archive));
      fs::remove(kept);
    }
    // Nothing half-written stays behind, kept or not.
    EXPECT_TRUE(namesIn(DownloadFolder()).empty());
  }
  EXPECT_EQ(server.Journal().front().headers["user-agent"], "Refloom");

  // Two downloads of one address that end together keep a file each.
  std::vector<std::wstring> paths;
  for (int i = 0; i < 2; ++i)
    DownloadURLAsync(wideText(server.Origin() + "/files/Refloom-20.5.zip"), L"", false, {},
                     [&paths](bool, const std::wstring& path) { paths.push_back(path); });
  ASSERT_TRUE(runtime.driver().runUntil([&] { return paths.size() == 2; }, 60));
  ASSERT_NE(paths[0], paths[1]);
  for (const std::wstring& path : paths)
    EXPECT_TRUE(apptest::ReadUpdateFile(pf::wideToUtf8Replacing(path)) == archive);
  // Only the folder's owner reaches what it holds.
  EXPECT_EQ(fs::status(DownloadFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(UpdateCheck, ProgressIsToldWhenTheSizeIsKnownAndNeverOtherwise) {
  const std::string archive(300000, 'p');
  server.ServePage("/sized.zip", {200, "application/zip", archive, {}, false});
  server.ServePage("/unsized.zip", {200, "application/zip", archive, {}, true});

  const DownloadOutcome sized = download(server.Origin() + "/sized.zip", false);
  ASSERT_FALSE(sized.progress.empty());
  for (std::size_t i = 1; i < sized.progress.size(); ++i)
    EXPECT_LT(sized.progress[i - 1].first, sized.progress[i].first);
  EXPECT_EQ(sized.progress.back(),
            std::make_pair(std::int64_t(archive.size()), std::int64_t(archive.size())));

  const DownloadOutcome unsized = download(server.Origin() + "/unsized.zip", false);
  EXPECT_TRUE(unsized.progress.empty());
  EXPECT_FALSE(unsized.path.empty());
}

TEST_F(UpdateCheck, ADownloadCancelledHalfWayLeavesNothingBehind) {
  SyncTestService::ScriptedFault slow(SyncTestService::ScriptedFault::Kind::trickle);
  slow.length = 1000;
  slow.interval = 0.002;
  server.Script(slow);
  DownloadCancel cancel;
  DownloadOutcome out;
  DownloadURLAsyncImp(
      wideText(server.Origin() + "/files/Refloom-20.5.zip"), L"", false,
      [&cancel](DownloadCancel c) { cancel = std::move(c); },
      [&](std::int64_t written, std::int64_t expected) {
        out.progress.emplace_back(written, expected);
        // Half way, the user gives up.
        if (written * 2 >= expected && cancel) std::exchange(cancel, nullptr)();
      },
      [&out](bool cancelled, const std::wstring& path) {
        out.done = true;
        out.cancelled = cancelled;
        out.path = path;
      });
  ASSERT_TRUE(runtime.driver().runUntil([&] { return out.done; }, 60));
  EXPECT_TRUE(out.cancelled);
  EXPECT_TRUE(out.path.empty());
  ASSERT_FALSE(out.progress.empty());
  EXPECT_LT(out.progress.back().first, out.progress.back().second) << "it stopped half way";
  EXPECT_TRUE(namesIn(DownloadFolder()).empty());
}

TEST_F(UpdateCheck, ThePlainNameOfADownloadTable) {
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"Refloom.zip", "https://h/x"}, "Refloom.zip"},
      {{"../../etc/passwd", "https://h/x"}, "passwd"},
      {{"..", "https://h/files/a.zip"}, "a.zip"},
      {{".hidden", "https://h/x"}, "hidden"},
      {{"", "https://h/dl/notes.txt?x=../../y"}, "notes.txt"},
      {{"", "https://h/dl/a%2Fb.zip#frag"}, "a%2Fb.zip"},
      {{"dir\\evil.zip", "https://h/x"}, "evil.zip"},
  };
  for (const auto& [given, expected] : cases)
    EXPECT_EQ(DownloadFileName(given.first, given.second), expected) << given.first;
  // Nothing usable: a name of the process's own.
  EXPECT_EQ(DownloadFileName("", "https://h/").rfind("download-", 0), 0u);
}

TEST_F(UpdateCheck, TheFeedsRulesChooseTheBuildsOffered) {
  const std::string running = pf::wideToUtf8Replacing(CAppUpdate::VersionString());
  const std::string feedText =
      "<updates>"
      "<build version=\"*\"><name>Same</name><updateTo>" +
      running +
      "</updateTo>"
      "<type>exe</type><url>/a.zip</url></build>"
      "<build version=\"" +
      running +
      "\"><name>Exe</name><updateTo>20.5</updateTo>"
      "<type>exe</type><url>files/b.zip</url><readme>/notes/b.txt</readme></build>"
      "<build version=\"" +
      running +
      "\"><name>Page</name><updateTo>20.6</updateTo>"
      "<type>html</type><url>https://other.example/c</url></build>"
      "<build version=\"" +
      running +
      "\"><name>New OS</name><updateTo>21.0</updateTo>"
      "<type>install</type><minimumOS>10.14</minimumOS></build>"
      "<build version=\"1.0\"><name>Other</name><updateTo>20.5</updateTo></build>"
      "</updates>";
  const auto feed = ReadUpdateFeed(feedText);
  ASSERT_TRUE(feed);
  ASSERT_EQ(feed->size(), 5u);

  struct Case {
    const char* what;
    int mode;
    std::vector<std::wstring> skipped;
    bool canApply;
    std::array<int, 3> system;
    std::vector<std::wstring> offered;
  };
  const Case cases[] = {
      {"on request", 0, {}, true, {10, 14, 0}, {L"Exe", L"Page", L"New OS", L"Same"}},
      {"an older system", 0, {}, true, {10, 13, 6}, {L"Exe", L"Page", L"Same"}},
      {"an unknown system", 0, {}, true, {0, 0, 0}, {L"Exe", L"Page", L"New OS", L"Same"}},
      {"at start without rights", 1, {}, false, {10, 14, 0}, {L"Page"}},
      {"on request without rights",
       0,
       {},
       false,
       {10, 14, 0},
       {L"Exe", L"Page", L"New OS", L"Same"}},
      {"skipped, on request",
       0,
       {L"20.5", L"20.6"},
       true,
       {10, 14, 0},
       {L"Exe", L"New OS", L"Same"}},
      {"skipped, at start", 1, {L"20.5", L"20.6"}, true, {10, 14, 0}, {L"New OS", L"Same"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateChoice choice;
    choice.mode = c.mode;
    choice.serverBase = L"https://updates.example/";
    choice.systemVersion = c.system;
    choice.skipped = c.skipped;
    choice.userCanApplyUpdates = c.canApply;
    std::vector<CAppUpdateInfo> offered;
    (void)CollectUpdateBuilds(*feed, CAppUpdate::VersionString(), choice, offered);
    (void)CollectUpdateBuilds(*feed, L"*", choice, offered);
    std::vector<std::wstring> names;
    for (const CAppUpdateInfo& info : offered)
      names.push_back(info.name);
    EXPECT_EQ(names, c.offered);
  }
  // Addresses without a scheme are the server's.
  UpdateChoice choice;
  choice.serverBase = L"https://updates.example/";
  std::vector<CAppUpdateInfo> offered;
  ASSERT_TRUE(CollectUpdateBuilds(*feed, CAppUpdate::VersionString(), choice, offered));
  EXPECT_EQ(offered[0].url, L"https://updates.example/files/b.zip");
  EXPECT_EQ(offered[0].readme, L"https://updates.example/notes/b.txt");
  EXPECT_EQ(offered[1].url, L"https://other.example/c");
  // Only a value that begins with a web scheme is absolute.
  const std::wstring base = L"https://updates.example/";
  for (const auto& [value, address] : std::vector<std::pair<std::wstring, std::wstring>>{
           {L"HTTPS://Other.example/d", L"HTTPS://Other.example/d"},
           {L"get?from=https://mirror.example/e",
            L"https://updates.example/get?from=https://mirror.example/e"},
           {L"file:///etc/passwd#https://x",
            L"https://updates.example/file:///etc/passwd#https://x"},
       })
    EXPECT_EQ(AbsoluteUpdateAddress(value, base), address) << value;

  // What is not a feed reads as none; a document type is refused with its entities.
  for (const char* bad : {"<updates><build>", "<other/>", "not xml",
                          "<!DOCTYPE updates [<!ENTITY a \"aaaa\">]><updates/>"})
    EXPECT_FALSE(ReadUpdateFeed(bad)) << bad;
}

// The program as main makes it, with the update server on loopback.
class UpdateFromTheMenu : public UpdateCheck {
 protected:
  void SetUp() override {
    ASSERT_TRUE(keys.ok) << "the openssl tool makes the test's release key";
    apptest::SetUpdateServer(home, server.Origin() + "/");
    ASSERT_TRUE(apptest::LoadRealEngine());
    Refloom::AssembleApplication();
    setup = Refloom::MakeApplication();
    ASSERT_TRUE(setup.application && setup.mainMenu);
    install = home.path() / "own" / "Refloom";
    program = install / "bin" / "refloom";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << apptest::UpdateStandInProgram("20.4", home.path() / "started");
    std::ofstream(install / "Resources.txt") << "old resources";
    OZUpdateController& controller = OZUpdateController::shared();
    controller.programPath = program;
    controller.publicKeyPath = keys.publicKey;
    controller.quit = [this] { ++quits; };
  }
  void TearDown() override {
    if (setup.application && !setup.application->isTerminated()) setup.application->terminate();
  }

  pf::MenuItem& updateItem() {
    pf::MenuItem* found = nullptr;
    std::function<void(pf::Menu&)> walk = [&](pf::Menu& menu) {
      for (const auto& item : menu.items()) {
        if (item->submenu()) walk(*item->submenu());
        if (item->action().text() == "doRefloomUpdates:") found = item.get();
      }
    };
    walk(*setup.application->mainMenu());
    if (!found) throw std::runtime_error("no Check for Updates item");
    return *found;
  }

  // A signed release of the throwaway install as the server serves it.
  std::string release(const std::vector<std::pair<std::string, std::string>>& entries) {
    const fs::path zip = home.path() / "release" / "Refloom-20.5.zip";
    fs::create_directories(zip.parent_path());
    EXPECT_TRUE(apptest::MakeUpdateArchive(zip, entries));
    EXPECT_TRUE(keys.Sign(zip));
    return apptest::ReadUpdateFile(zip);
  }
  std::string signatureOf() {
    return apptest::ReadUpdateFile(home.path() / "release" / "Refloom-20.5.zip.sig");
  }
  void serveRelease(const std::string& zip, const std::string& signature) {
    server.ServePage("/files/Refloom-20.5.zip", {200, "application/zip", zip, {}, false});
    if (!signature.empty())
      server.ServePage("/files/Refloom-20.5.zip.sig",
                       {200, "application/octet-stream", signature, {}, false});
    server.ServePage("/updates/20.0/OZMacUpdates.xml",
                     {200,
                      "text/xml",
                      apptest::UpdateFeed("20.5", "install", "/files/Refloom-20.5.zip"),
                      {},
                      false});
    server.ServePage("/notes/20.5.txt",
                     {200, "text/plain", "What is new in 20.5:\n- faster", {}, false});
  }
  std::vector<std::pair<std::string, std::string>> wholeRelease() const {
    return {{"Refloom-20.5/bin/refloom",
             apptest::UpdateStandInProgram("20.5", home.path() / "started")},
            {"Refloom-20.5/Resources.txt", "new resources"}};
  }
  // The install is as it was before the update, and nothing of the update is left.
  void expectOldInstallUntouched() {
    EXPECT_EQ(apptest::ReadUpdateFile(install / "Resources.txt"), "old resources");
    EXPECT_NE(apptest::ReadUpdateFile(program).find("20.4 started"), std::string::npos);
    EXPECT_EQ(namesIn(install.parent_path()), std::vector<std::string>{"Refloom"});
    EXPECT_TRUE(namesIn(DownloadFolder()).empty());
    EXPECT_FALSE(fs::exists(home.path() / "started"));
    EXPECT_EQ(quits, 0);
  }

  apptest::UpdateKeys keys{home.path() / "keys"};
  Refloom::ApplicationSetup setup;
  fs::path install, program;
  int quits = 0;
};

TEST_F(UpdateFromTheMenu, CheckForUpdatesShowsTheBuildFoundWithItsNotes) {
  serveRelease("zip", "");
  pf::test::ScriptedUserAgent agent;
  agent.allowAlways(pf::test::Ask::modalWindow());
  agent.allowAlways(pf::test::Ask::session());
  updateItem().performClick();
  EXPECT_FALSE(is_check_for_updates_running());

  OZUpdateController& controller = OZUpdateController::shared();
  ASSERT_EQ(controller.getUpdateCount(), 1u);
  ASSERT_TRUE(controller.window());
  EXPECT_TRUE(controller.window()->isVisible());
  EXPECT_EQ(controller.window()->title().displayUtf8(), "Refloom 20.5");
  const std::string message = controller.m_messageText.get()->string().displayUtf8();
  EXPECT_NE(message.find("20.4.0 (build 18004)"), std::string::npos) << message;
  EXPECT_NE(message.find("Version 20.5 is available"), std::string::npos) << message;
  pf::TextView* notes = controller.m_notesView.get();
  ASSERT_TRUE(notes);
  EXPECT_TRUE(runtime.driver().runUntil(
      [&] { return notes->string().displayUtf8() == "What is new in 20.5:\n- faster"; }, 30))
      << notes->string().displayUtf8();
  // The feed was asked for with the product, its build, the system and the locale, and
  // nothing that tells one computer or user from another.
  const auto journal = server.Journal();
  ASSERT_FALSE(journal.empty());
  const std::string agentText = journal.front().headers.at("user-agent");
  EXPECT_EQ(agentText.rfind("Refloom 20.4[bld 18004](Linux ", 0), 0u) << agentText;
  EXPECT_EQ(std::count(agentText.begin(), agentText.end(), ';'), 1) << agentText;

  // Skip: the version is not offered again at start, and the window goes.
  controller.onClickSkip(nullptr);
  EXPECT_EQ(controller.getUpdateCount(), 0u);
  EXPECT_FALSE(controller.window()->isVisible());
  EXPECT_EQ(pf::UserDefaults::standard().stringArrayForKey("IgnoredVersions"),
            std::vector<std::string>{"20.5"});
}

// No build names a feed of its own: without the update server's setting and the "UpdateUrl"
// preference nothing is asked. A feed the user names whole is read without a server, and
// what it names relative to itself is under its folder.
TEST_F(UpdateFromTheMenu, AFeedNamedInThePreferenceIsReadWithoutAnUpdateServer) {
  apptest::SetUpdateServer(home, "");
  EXPECT_EQ(CAppUpdate::FeedAddress(), L"");
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(Common::Preferences::strUpdateUrl)), L"");
  const std::string feed = apptest::UpdateFeed("20.5", "install", "files/Refloom-20.5.zip");
  server.ServePage("/feeds/refloom.xml", {200, "text/xml", feed, {}, false});
  server.ServePage("/feeds/notes/20.5.txt", {200, "text/plain", "Named feed notes", {}, false});
  Common::Preferences::strUpdateUrl = wideText(server.Origin() + "/feeds/refloom.xml").c_str();
  EXPECT_EQ(CAppUpdate::FeedAddress(), wideText(server.Origin() + "/feeds/refloom.xml"));
  EXPECT_EQ(CAppUpdate::ServerBase(), wideText(server.Origin() + "/feeds/"));

  pf::test::ScriptedUserAgent agent;
  agent.allowAlways(pf::test::Ask::modalWindow());
  agent.allowAlways(pf::test::Ask::session());
  updateItem().performClick();
  OZUpdateController& controller = OZUpdateController::shared();
  ASSERT_EQ(controller.getUpdateCount(), 1u);
  EXPECT_EQ(controller.window()->title().displayUtf8(), "Refloom 20.5");
  pf::TextView* notes = controller.m_notesView.get();
  ASSERT_TRUE(notes);
  EXPECT_TRUE(runtime.driver().runUntil(
      [&] { return notes->string().displayUtf8() == "Named feed notes"; }, 30))
      << notes->string().displayUtf8();
  EXPECT_EQ(server.Journal().front().path, "/feeds/refloom.xml");
}

TEST_F(UpdateFromTheMenu, TheCheckAtStartOffersWhatItFindsAndAsksNothing) {
  serveRelease("zip", "");
  pf::test::ScriptedUserAgent agent;
  agent.allowAlways(pf::test::Ask::modalWindow());
  agent.allowAlways(pf::test::Ask::session());
  agent.allowAlways(pf::test::Ask::sheet());
  setup.application->finishLaunching();
  OZUpdateController& controller = OZUpdateController::shared();
  ASSERT_TRUE(runtime.driver().runUntil(
      [&] { return controller.getUpdateCount() == 1 && !is_check_for_updates_running(); }, 30));
  ASSERT_TRUE(controller.window());
  EXPECT_TRUE(controller.window()->isVisible());
  for (const pf::Question& asked : agent.asked())
    EXPECT_NE(asked.kind, pf::Question::Kind::Alert) << asked.describe();
}

TEST_F(UpdateFromTheMenu, WithoutTheCheckForUpdatePreferenceStartAsksNoServer) {
  serveRelease("zip", "");
  Common::Preferences::bCheckForUpdate = false;
  pf::test::ScriptedUserAgent agent;
  agent.allowAlways(pf::test::Ask::any());
  setup.application->finishLaunching();
  ASSERT_TRUE(runtime.driver().runUntil([] { return !is_check_for_updates_running(); }, 30));
  EXPECT_TRUE(server.Journal().empty());
  EXPECT_EQ(OZUpdateController::shared().getUpdateCount(), 0u);
}

TEST_F(UpdateFromTheMenu, ClosingTheWindowStopsItsNotesDownloadAndLeavesTheNotesAsTheyWere) {
  OZUpdateController& controller = OZUpdateController::shared();
  controller.setAppUpdateInfo(CAppUpdateInfo{L"Refloom 20.5", L"", L"20.5", L"",
                                             wideText(server.Origin() + "/notes/slow.txt"),
                                             L"install", L"", L""});
  SyncTestService::ScriptedFault slow(SyncTestService::ScriptedFault::Kind::trickle);
  slow.length = 2000;
  slow.interval = 0.005;
  server.Script(slow);
  controller.showWindow(nullptr);
  ASSERT_TRUE(controller.window() && controller.m_notesView.get());
  // The notes are arriving: their file is being written.
  bool arriving = false;
  for (int i = 0; i < 3000 && !arriving; ++i, ::usleep(10000))
    arriving = !namesIn(DownloadFolder()).empty();
  ASSERT_TRUE(arriving);
  controller.window()->performClose(nullptr);
  ASSERT_TRUE(runtime.driver().runUntil([] { return namesIn(DownloadFolder()).empty(); }, 8));
  runtime.driver().runUntilIdle();
  EXPECT_EQ(controller.m_notesView.get()->string().displayUtf8(), "");
  EXPECT_EQ(controller.getUpdateCount(), 1u) << "the build is offered again by the next check";
}

TEST_F(UpdateFromTheMenu, ACheckThatFindsNothingOrNoServerSaysSo) {
  server.ServePage("/updates/20.0/OZMacUpdates.xml",
                   {200, "text/xml", "<updates><build version=\"1.0\"/></updates>", {}, false});
  pf::test::ScriptedUserAgent agent;
  agent.allowAlways(pf::test::Ask::modalWindow());
  agent.allowAlways(pf::test::Ask::session());
  agent.expect(pf::test::Ask::alert().message("Refloom 20 is up to date.")).click("OK");
  updateItem().performClick();
  agent.verify();

  server.ServePage("/updates/20.0/OZMacUpdates.xml",
                   {200, "text/html", "<html>maintenance</html>", {}, false});
  agent.expect(pf::test::Ask::alert().message("The update server could not be reached."))
      .click("OK");
  updateItem().performClick();
  agent.verify();
  EXPECT_EQ(OZUpdateController::shared().getUpdateCount(), 0u);
  EXPECT_TRUE(namesIn(DownloadFolder()).empty()) << "the feed is removed after each check";
}

TEST_F(UpdateFromTheMenu, ASignedArchiveReplacesTheInstallAndStartsTheNewProgram) {
  const std::string zip = release(wholeRelease());
  serveRelease(zip, signatureOf());
  pf::test::ScriptedUserAgent agent;
  agent.allowAlways(pf::test::Ask::modalWindow());
  agent.allowAlways(pf::test::Ask::session());
  updateItem().performClick();
  OZUpdateController& controller = OZUpdateController::shared();
  ASSERT_EQ(controller.getUpdateCount(), 1u);
  // The user reads the notes first.
  ASSERT_TRUE(runtime.driver().runUntil(
      [&] { return !controller.m_notesView.get()->string().displayUtf8().empty(); }, 30));
  controller.onClickInstall(nullptr);

  EXPECT_EQ(quits, 1) << "the old program quits once the new one has started";
  EXPECT_TRUE(apptest::WaitForUpdateFile(home.path() / "started"));
  EXPECT_EQ(apptest::ReadUpdateFile(home.path() / "started"), "20.5 started --updated\n");
  EXPECT_EQ(apptest::ReadUpdateFile(install / "Resources.txt"), "new resources");
  EXPECT_EQ(fs::status(program).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                fs::perms::others_read | fs::perms::others_exec);
  // The old install waits beside the new one until the new one runs.
  const fs::path previous = PreviousInstall(program);
  EXPECT_EQ(apptest::ReadUpdateFile(previous / "Resources.txt"), "old resources");
  EXPECT_EQ(namesIn(install.parent_path()).size(), 2u);
  EXPECT_TRUE(namesIn(DownloadFolder()).empty());
  RemovePreviousInstall(program);
  EXPECT_FALSE(fs::exists(previous));
}

TEST_F(UpdateFromTheMenu, AnArchiveNotSignedWholeAndInsideIsRefusedAndTheOldProgramStays) {
  apptest::UpdateKeys otherKeys(home.path() / "other-keys");
  ASSERT_TRUE(otherKeys.ok);
  struct Case {
    const char* what;
    std::function<std::pair<std::string, std::string>()> make;  // archive, signature
    const char* why;
  };
  const Case cases[] = {
      {"unsigned", [&] { return std::make_pair(release(wholeRelease()), std::string()); },
       "The update carries no signature, so it cannot be told from a forged one."},
      {"signed by another key",
       [&] {
         const std::string zip = release(wholeRelease());
         EXPECT_TRUE(otherKeys.Sign(home.path() / "release" / "Refloom-20.5.zip"));
         return std::make_pair(zip, signatureOf());
       },
       "The update's signature does not match Refloom's release key: it may have been damaged "
       "or forged."},
      {"cut short after signing",
       [&] {
         const std::string zip = release(wholeRelease());
         return std::make_pair(zip.substr(0, zip.size() / 2), signatureOf());
       },
       "The update's signature does not match Refloom's release key: it may have been damaged "
       "or forged."},
      {"signed while cut short",
       [&] {
         const std::string zip = release(wholeRelease()).substr(0, 300);
         const fs::path cut = home.path() / "release" / "Refloom-20.5.zip";
         std::ofstream(cut, std::ios::binary | std::ios::trunc) << zip;
         EXPECT_TRUE(keys.Sign(cut));
         return std::make_pair(zip, signatureOf());
       },
       nullptr},
      {"with a path that leaves its folder",
       [&] {
         auto entries = wholeRelease();
         entries.emplace_back("Refloom-20.5/../../escaped.txt", "out");
         const std::string zip = release(entries);
         return std::make_pair(zip, signatureOf());
       },
       nullptr},
      {"without the program",
       [&] {
         const std::string zip = release({{"Refloom-20.5/Resources.txt", "new resources"}});
         return std::make_pair(zip, signatureOf());
       },
       "The update's archive does not hold a copy of Refloom laid out as this one."},
  };
  pf::test::ScriptedUserAgent agent;
  agent.allowAlways(pf::test::Ask::modalWindow());
  agent.allowAlways(pf::test::Ask::session());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [zip, signature] = c.make();
    server.ClearJournal();
    serveRelease(zip, signature);
    if (signature.empty())
      server.ServePage("/files/Refloom-20.5.zip.sig", {404, "text/plain", "none", {}, false});
    OZUpdateController& controller = OZUpdateController::shared();
    controller.setAppUpdateInfo(
        CAppUpdateInfo{L"Refloom 20.5", L"", L"20.5", L"", L"", L"install",
                       wideText(server.Origin() + "/files/Refloom-20.5.zip"), L""});
    controller.processNextUpdate(true);
    pf::test::Ask refusal =
        pf::test::Ask::alert().message("The update was not installed. Refloom is left as it was.");
    if (c.why) refusal.informative(c.why);
    agent.expect(refusal).click("OK");
    controller.onClickInstall(nullptr);
    agent.verify();
    if (!c.why) {
      const std::string said = agent.asked().back().informativeText;
      EXPECT_EQ(said.rfind("The update's archive is damaged or holds a file that would land "
                           "outside its folder.",
                           0),
                0u)
          << said;
    }
    expectOldInstallUntouched();
    EXPECT_FALSE(fs::exists(home.path() / "own" / "escaped.txt"));
    EXPECT_FALSE(fs::exists(home.path() / "escaped.txt"));
  }
}

TEST_F(UpdateFromTheMenu, AFeedThatNamesAPathOrAPlainWebAddressInstallsNothing) {
  const std::string zip = release(wholeRelease());
  serveRelease(zip, signatureOf());
  // The version names the unpack folder beside the install; the archive must come over TLS
  // unless it comes from this machine.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"../../20.5", wideText(server.Origin() + "/files/Refloom-20.5.zip")},
      {L"20.5/..", wideText(server.Origin() + "/files/Refloom-20.5.zip")},
      {L"20.5", L"http://updates.example/files/Refloom-20.5.zip"},
      {L"20.5", L"ftp://127.0.0.1/files/Refloom-20.5.zip"},
  };
  pf::test::ScriptedUserAgent agent;
  OZUpdateController& controller = OZUpdateController::shared();
  for (const auto& [version, url] : cases) {
    SCOPED_TRACE(pf::wideToUtf8Replacing(version + L" " + url));
    server.ClearJournal();
    controller.setAppUpdateInfo(
        CAppUpdateInfo{L"Refloom 20.5", L"", version, L"", L"", L"install", url, L""});
    controller.processNextUpdate(true);
    agent
        .expect(pf::test::Ask::alert()
                    .message("The update was not installed. Refloom is left as it was.")
                    .informative("The update feed names an address or version that Refloom "
                                 "does not install from."))
        .click("OK");
    controller.onClickInstall(nullptr);
    agent.verify();
    EXPECT_TRUE(server.Journal().empty()) << "nothing is fetched";
    expectOldInstallUntouched();
  }
}

TEST_F(UpdateFromTheMenu, AProgramOfASystemPackageIsLeftToThePackageManager) {
  const std::string zip = release(wholeRelease());
  serveRelease(zip, signatureOf());
  EXPECT_TRUE(RunsFromSystemPackage("/usr/lib/refloom/app/refloom"));
  EXPECT_TRUE(RunsFromSystemPackage("/opt/refloom/app/refloom"));
  EXPECT_FALSE(RunsFromSystemPackage(program));

  OZUpdateController& controller = OZUpdateController::shared();
  controller.programPath = "/usr/lib/refloom/app/refloom";
  controller.setAppUpdateInfo(CAppUpdateInfo{L"Refloom 20.5", L"", L"20.5", L"", L"", L"install",
                                             wideText(server.Origin() + "/files/Refloom-20.5.zip"),
                                             L""});
  controller.processNextUpdate(true);
  pf::test::ScriptedUserAgent agent;
  agent
      .expect(pf::test::Ask::alert().message("Refloom was installed by your system's package "
                                             "manager."))
      .click("OK");
  server.ClearJournal();
  controller.onClickInstall(nullptr);
  agent.verify();
  EXPECT_TRUE(server.Journal().empty()) << "nothing is fetched";
  expectOldInstallUntouched();
}

}  // namespace
