// scripts/install makes the program a desktop program of the user: its entry and the types
// of its library files in the user's XDG folders, naming the program it was given.
// Then the program is started from that entry as the desktop's menu starts it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program/tests/ProgramTestSupport.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"
#ifdef REFLOOM_WITH_DISPLAY
#include "app/core/Application/ApplicationDefaults.h"
#include "pf/AppPreferences.h"
#include "pf/qt/VirtualDisplay.h"
#endif

namespace {

namespace fs = std::filesystem;
using programtest::Contains;

const fs::path kInstall = fs::path(REFLOOM_SOURCE_DIR) / "scripts" / "install";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(InstallScript, InstallsTheEntryAndTheLibraryTypesForTheGivenProgram) {
  pf::test::TempDir dir{"refloom-install"};
  pf::test::ScopedEnv env;
  env.set("XDG_DATA_HOME", (dir / "data").string());
  env.set("XDG_CONFIG_HOME", (dir / "config").string());
  // A program in a folder with a space is named in quotes, as desktop entries want.
  const fs::path program = dir / "my build" / "refloom";
  fs::create_directories(program.parent_path());
  fs::copy_file(programtest::kProgram, program);
  fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);

  auto run =
      programtest::RunProgram({"/bin/bash", kInstall.string(), "--no-build", program.string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string entry = ReadFile(dir / "data" / "applications" / "refloom.desktop");
  EXPECT_TRUE(Contains(entry, "Exec=\"" + program.string() + "\" %F\n")) << entry;
  // Its actions, for the launcher or a keyboard shortcut, run the Services' client.
  const std::string client = (program.parent_path() / "refloom-service").string();
  for (const char* action : {" find --clipboard\n", " insert --clipboard\n", " scan --clipboard\n"})
    EXPECT_TRUE(Contains(entry, "Exec=\"" + client + "\"" + action)) << entry;
  for (const char* type :
       {"application/x-refloom-library;", "application/x-refloom-compressed-library;",
        "application/x-refloom-library-package;"})
    EXPECT_TRUE(Contains(entry, type)) << type;
  const fs::path types = dir / "data" / "mime" / "packages" / "refloom.xml";
  auto valid = programtest::RunProgram({"/usr/bin/xmllint", "--noout", types.string()});
  EXPECT_EQ(valid.status, 0) << valid.err;
  const std::string xml = ReadFile(types);
  for (const char* glob : {"\"*.ozk\"", "\"*.ozkx\"", "\"*.ozkp\""})
    EXPECT_TRUE(Contains(xml, glob)) << glob;
  // The icons the entry and the types name, where the desktop's icon theme looks.
  EXPECT_TRUE(Contains(entry, "Icon=refloom\n")) << entry;
  EXPECT_TRUE(Contains(xml, "<icon name=\"application-x-refloom-library\"/>")) << xml;
  for (const char* icon : {"apps/refloom.svg", "mimetypes/application-x-refloom-library.svg"}) {
    const fs::path file = dir / "data" / "icons/hicolor/scalable" / icon;
    EXPECT_EQ(programtest::RunProgram({"/usr/bin/xmllint", "--noout", file.string()}).status, 0)
        << icon;
  }
  // The desktop search: the bus starts the provider beside the program.
  const std::string service =
      ReadFile(dir / "data" / "dbus-1" / "services" / "org.refloom.Refloom.SearchProvider.service");
  EXPECT_TRUE(Contains(service, "Name=org.refloom.Refloom.SearchProvider\n")) << service;
  EXPECT_TRUE(Contains(
      service, "Exec=\"" + (program.parent_path() / "refloom-search-provider").string() + "\"\n"))
      << service;
  EXPECT_TRUE(Contains(
      ReadFile(dir / "data" / "gnome-shell" / "search-providers" / "refloom-search-provider.ini"),
      "DesktopId=refloom.desktop\n"));
  EXPECT_TRUE(Contains(ReadFile(dir / "data" / "krunner" / "dbusplugins" / "refloom.desktop"),
                       "X-Plasma-DBusRunner-Service=org.refloom.Refloom.SearchProvider\n"));
}

TEST(InstallScript, RefusesAProgramPathTheEntryWouldReadAsCode) {
  pf::test::TempDir dir{"refloom-install"};
  pf::test::ScopedEnv env;
  env.set("XDG_DATA_HOME", (dir / "data").string());
  env.set("XDG_CONFIG_HOME", (dir / "config").string());
  const fs::path program = dir / "$(touch pwned)" / "refloom";
  fs::create_directories(program.parent_path());
  fs::copy_file(programtest::kProgram, program);

  auto run =
      programtest::RunProgram({"/bin/bash", kInstall.string(), "--no-build", program.string()});
  EXPECT_NE(run.status, 0);
  EXPECT_TRUE(Contains(run.err, "move the tree to a plain path")) << run.err;
  EXPECT_FALSE(fs::exists(dir / "data" / "applications" / "refloom.desktop"));
}

#ifdef REFLOOM_WITH_DISPLAY

// The processes whose environment holds `mark`: the programs one launch through the desktop
// started, told apart from every other refloom the tests run at the same time.
std::vector<pid_t> ProcessesMarked(const std::string& mark) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string environ = ReadFile(entry.path() / "environ");
    if (environ.find(mark + '\0') != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// Whether a window whose title starts with `title` is on the display, asked of the X server as any
// other program would.
bool WindowShown(const std::string& title) {
  const auto tree = programtest::RunProgram({"/usr/bin/xwininfo", "-root", "-tree"});
  return tree.status == 0 && Contains(tree.out, "\"" + title);
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

void EndMarked(const std::string& mark) {
  for (pid_t pid : ProcessesMarked(mark))
    ::kill(pid, SIGTERM);
  if (!WaitFor([&] { return ProcessesMarked(mark).empty(); }, 20))
    for (pid_t pid : ProcessesMarked(mark))
      ::kill(pid, SIGKILL);
}

// Started from the desktop's menu (`gio launch` runs the installed entry as the menus do):
// a new user meets the welcome window; once a library is the one to open, it opens.
TEST(InstallScript, TheDesktopEntryStartsTheWelcomeWindowThenTheLastLibrary) {
  std::string why;
  if (!pf::qt::VirtualDisplay::ensureWindowManager(&why)) GTEST_SKIP() << why;
  apptest::ScopedHome home;
  pf::test::ScopedEnv env;
  env.set("DISPLAY", pf::qt::VirtualDisplay::name());
  const std::string mark = "REFLOOM_DESKTOP_TEST=" + home.path().filename().string();
  env.set("REFLOOM_DESKTOP_TEST", home.path().filename().string());
  auto installed = programtest::RunProgram(
      {"/bin/bash", kInstall.string(), "--no-build", programtest::kProgram});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  const fs::path entry = home.appSupport() / "applications" / "refloom.desktop";
  ASSERT_TRUE(fs::exists(entry));

  // The program started keeps no pipe of ours open: the run would wait for it to end.
  const std::vector<std::string> launch = {
      "/bin/sh", "-c", "exec /usr/bin/gio launch \"$0\" </dev/null >/dev/null 2>&1",
      entry.string()};
  ASSERT_EQ(programtest::RunProgram(launch).status, 0);
  EXPECT_TRUE(WaitFor([] { return WindowShown("Welcome to Refloom"); }, 60));
  EndMarked(mark);

  const fs::path library = home.path() / "Tidewater Notes.ozk";
  auto made =
      programtest::RunProgram({programtest::kProgram, "--make-sample-library", library.string()});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  pf::AppPreferences prefs(home.path() / ".config/Refloom");
  ASSERT_TRUE(
      prefs.writeAppValue("prefLibraryActionSelected", pf::Value(1), Refloom::kApplicationDomain));
  ASSERT_TRUE(prefs.writeAppValue("DefaultLibraries",
                                  pf::Value(pf::Value::Array{pf::Value(library.string())}),
                                  Refloom::kApplicationDomain));
  ASSERT_EQ(programtest::RunProgram(launch).status, 0);
  EXPECT_TRUE(WaitFor([] { return WindowShown("Tidewater Notes"); }, 60))
      << programtest::RunProgram({"/usr/bin/xwininfo", "-root", "-tree"}).out;
  EXPECT_FALSE(WindowShown("Welcome to Refloom"));
  EndMarked(mark);
}

#endif

}  // namespace
