// The file operations, tool runs and log every install step rests on, run for real: the
// system's tools as the user, then with administrator rights through the installer's own
// helper session (started here without pkexec, or through a stand-in that refuses), with
// the tools' real exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "installer/src/PlatformOps.h"
#include "installer/src/ecController.h"
#include "installer/tests/FakeMachine.h"
#include "pf/Runtime.h"

namespace {

namespace fs = std::filesystem;
using installertest::FakeMachine;
using installertest::Joined;
using installertest::MissingInOrder;

// A controller on the fake machine, with its operations' elevation as given.
struct Controller {
  explicit Controller(FakeMachine& machine, std::vector<std::string> elevate = {})
      : ops(SystemPlatformOps::Options{machine.root, std::move(elevate), REFLOOM_INSTALLER}),
        controller(pf::make<ecController>(
            ops, ecController::Folders{INSTALLER_RESOURCES, machine.dir / "Resources",
                                       machine.dir / "bin/refloom-installer"})) {}
  // Members are built in this order and destroyed in reverse: the runtime is there before the
  // controller and outlasts it, and so do the operations the controller is built with.
  pf::Runtime rt;
  SystemPlatformOps ops;
  pf::Ref<ecController> controller;
};

// Sets or clears the inode flag that chattr calls "i". False means that the file could not be
// opened, or that the file system or the user's rights do not allow it.
bool SetImmutable(const fs::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first because the set call writes the whole set; starting from 0
  // would clear the file's other flags.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// Follows single operations through their return values, then through the log. The failed copy
// near the top is deliberate: its message must still be the stop message at the end, after tools
// run by launchApp_params have returned 7 and 127.
TEST(FileOperations, EachWritesItsLineFirstAndAnswersWhatItsToolAnswered) {
  FakeMachine machine;
  Controller c(machine);
  ecController& e = *c.controller;
  const fs::path missing = machine.dir / "no such file";
  // Removing what is not there is no failure, and runs nothing.
  EXPECT_EQ(e.removeFile(missing), 0);
  // A missing source counts as a failure, whereas the missing file to remove above does not.
  EXPECT_EQ(e.copyPath_toPath(missing, machine.dir / "b"), 1);
  EXPECT_EQ(e.makeDir(machine.dir.path()), 0) << "a folder that is there is made";
  const fs::path made = machine.dir / "made/deeper";
  EXPECT_EQ(e.makeDir(made), 0);
  // Mode 755 is set by a separate chmod after mkdir, as the log lines below show, so the result
  // does not depend on the umask.
  EXPECT_EQ(fs::status(made).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                fs::perms::others_read | fs::perms::others_exec);
  // The line feed that echo adds is not part of the answer.
  EXPECT_EQ(e.execCmdLineApp_withParams("/bin/sh", {"-c", "echo abc"}), "abc");
  // A nonzero exit status replaces the output altogether, so the "abc" printed before it is lost
  // to the caller.
  EXPECT_EQ(e.execCmdLineApp_withParams("/bin/sh", {"-c", "echo abc; exit 1"}), "ERROR");
  EXPECT_EQ(e.launchApp_params("/bin/sh", {"-c", "exit 7"}), 7);
  // 127 is the status a shell gives for a command it cannot find.
  EXPECT_EQ(e.launchApp_params(machine.dir / "nothing", {}), 127);
  // A folder's contents merge into a folder that is there.
  pf::test::writeFile(machine.dir / "from/a.txt", "a");
  pf::test::writeFile(machine.dir / "into/b.txt", "b");
  // The source folder itself is not nested: the file arrives as into/a.txt, not into/from/a.txt.
  EXPECT_EQ(e.copyPath_toPath(machine.dir / "from", machine.dir / "into"), 0);
  EXPECT_TRUE(fs::exists(machine.dir / "into/a.txt") && fs::exists(machine.dir / "into/b.txt"));

  const auto log = machine.log();
  // The last expected line has two blanks before "Result" because the empty argument list still
  // leaves its place between them.
  EXPECT_EQ(MissingInOrder(
                log, {"Remove File: " + missing.string(), "Copy: " + missing.string() + " -> ",
                      "Copy: source path does not exist: " + missing.string(),
                      "Make Dir: " + machine.dir.path().string(), "Make Dir: " + made.string(),
                      "Running as user: /bin/mkdir -p " + made.string() + " Result: 0",
                      "Running as user: /bin/chmod 755 " + made.string() + " Result: 0",
                      "Executing /bin/sh", "execCmdLineApp /bin/sh -c echo abc result: abc",
                      "execCmdLineApp /bin/sh -c echo abc; exit 1 result: ERROR",
                      "Running as user: /bin/sh -c exit 7 Result: 7",
                      "Running as user: " + (machine.dir / "nothing").string() + "  Result: 127"}),
            "")
      << Joined(log);
  // The missing source of a copy is the failure that stops an install.
  ASSERT_TRUE(e.stopMessage());
  // Dereferencing is allowed only because the assertion above ends the test when there is no
  // message.
  EXPECT_EQ(*e.stopMessage(),
            "Copying " + missing.string() + " failed (status 1): the source does not exist");
}

TEST(FileOperations, ALockedFileIsUnlockedBeforeItIsRemoved) {
  FakeMachine machine;
  Controller c(machine);
  const fs::path locked = machine.dir / "locked.txt";
  pf::test::writeFile(locked, "x");
  // Setting the flag needs the CAP_LINUX_IMMUTABLE capability and a file system that knows it, so
  // an ordinary user's run is skipped, not failed.
  if (!SetImmutable(locked, true)) GTEST_SKIP() << "this file system or user cannot lock files";
  EXPECT_EQ(c.controller->removeFile(locked), 0);
  EXPECT_FALSE(fs::exists(locked));
  const auto log = machine.log();
  // chattr has to come first, since an immutable file cannot be unlinked, not even by root. Both
  // tools log "as user" because their first run already succeeds.
  EXPECT_EQ(
      MissingInOrder(log, {"Remove File: " + locked.string(), "Unlock File: " + locked.string(),
                           "Running as user: /usr/bin/chattr -i " + locked.string() + " Result: 0",
                           "Running as user: /bin/rm -f " + locked.string() + " Result: 0"}),
      "")
      << Joined(log);
}

TEST(FileOperations, AFailedUserRunIsRunAgainWithAdministratorRightsAskedForOnce) {
  FakeMachine machine;
  // No elevation command is given, so the helper has the same rights as the test; what fails as
  // the user below fails again in the helper.
  Controller c(machine);
  ecController& e = *c.controller;
  // The administrator session is this program's helper; its runs answer their real status
  // and output.
  EXPECT_EQ(e.launchRootApp_params("/bin/sh", {"-c", "echo from the helper; exit 3"}), 3);
  // A second run through the session opened by the call above; the count of "Authenticate" lines
  // at the end depends on it.
  EXPECT_EQ(e.launchRootApp_params("/bin/sh", {"-c", "id -u"}), 0);
  // A file operation whose user run fails takes the administrator run, whose failure is
  // the step's.
  const fs::path nowhere = machine.dir / "in the way" / "file";
  // A regular file where the target's parent folder should be makes cp fail for any user, so both
  // the user run and the administrator run are bound to fail.
  pf::test::writeFile(machine.dir / "in the way", "a file where a folder must be");
  pf::test::writeFile(machine.dir / "a.txt", "a");
  EXPECT_EQ(e.copyPath_toPath(machine.dir / "a.txt", nowhere), 1);
  ASSERT_TRUE(e.stopMessage());
  // The tool's own error text has to reach the stop message, not just its status.
  EXPECT_NE(e.stopMessage()->find("cp: cannot stat"), std::string::npos) << *e.stopMessage();
  const auto log = machine.log();
  // The tool's output appears in the log indented by four blanks, and for the copy the user run
  // must come before the administrator run.
  EXPECT_EQ(MissingInOrder(
                log, {"Authenticate", "Authentication status :Succeeded", "    from the helper",
                      "Running as admin: /bin/sh -c echo from the helper; exit 3 Result: 3",
                      "Running as admin: /bin/sh -c id -u Result: 0", "Running as user: /bin/cp ",
                      "Running as admin: /bin/cp "}),
            "")
      << Joined(log);
  // One session: asked for once.
  std::size_t asked = 0;
  // Adds 1 for each line that is exactly "Authenticate"; "Authentication status :Succeeded" does
  // not match, as whole lines are compared.
  for (const std::string& line : log)
    asked += line == "Authenticate";
  EXPECT_EQ(asked, 1u);
}

TEST(FileOperations, ARefusalOfTheRightsIsAFailureAndIsNotAskedAgain) {
  FakeMachine machine;
  // pkexec's answer when the user dismisses the password: 126, before the helper starts.
  const fs::path refuser = machine.dir / "refuse";
  // Each start adds a line to a file, so the file's content counts how often the rights were asked
  // for. It exits without running the command it is given.
  FakeMachine::executable(
      refuser, "#!/bin/sh\necho asked >> \"" + (machine.dir / "asked").string() + "\"\nexit 126\n");
  Controller c(machine, {refuser.string()});
  ecController& e = *c.controller;
  pf::test::writeFile(machine.dir / "a.txt", "a");
  pf::test::writeFile(machine.dir / "in the way", "a file where a folder must be");
  // The user run fails on the file in the way, which leads to the request for rights and its
  // refusal. The copy answers 1, while the direct administrator run below answers the refusal's
  // own 126.
  EXPECT_EQ(e.copyPath_toPath(machine.dir / "a.txt", machine.dir / "in the way" / "file"), 1);
  EXPECT_EQ(e.launchRootApp_params("/bin/true", {}), 126) << "a refusal is no success";
  EXPECT_EQ(pf::test::readFile(machine.dir / "asked"), "asked\n") << "asked once";
  ASSERT_TRUE(e.stopMessage());
  EXPECT_NE(e.stopMessage()->find("administrator rights were not given"), std::string::npos)
      << *e.stopMessage();
  const auto log = machine.log();
  EXPECT_EQ(MissingInOrder(log, {"Authenticate", "Authentication status :Failed",
                                 "Authentication: the administrator's password was not given"}),
            "")
      << Joined(log);
  // Given up, the rights are asked for again.
  e.dethenticate();
  EXPECT_EQ(e.launchRootApp_params("/bin/true", {}), 126);
  EXPECT_EQ(pf::test::readFile(machine.dir / "asked"), "asked\nasked\n");
}

TEST(FileOperations, TheLogSaysEachModeResultAndEveryLineOfAToolsOutput) {
  FakeMachine machine;
  Controller c(machine);
  ecController& e = *c.controller;
  // 2 lies outside the results that have a word of their own here (1 is Yes, -1 is Disable) and is
  // logged as Invalid; mode 7 below is likewise logged as mode_invalid.
  e.logResult_message(2, "two");
  e.logResult_message(-1, "minus");
  e.logResult_message(1, "one");
  e.logInstall_mode("Thing", 7);
  e.logMessage_result("Status ", false);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The four bytes are "a", two line feeds and "b". They fit in the pipe's buffer, so writing
  // before anyone reads does not block.
  ASSERT_EQ(::write(fds[1], "a\n\nb", 4), 4);
  ::close(fds[1]);
  // The write end is closed by now; were it open, reading to the end of the input would wait
  // forever. The empty line in the middle and the last piece without a line feed each become a log
  // line.
  e.dumpFDToLog(fds[0]);
  ::close(fds[0]);
  // Compares the whole log, so an extra line would fail the test as well.
  EXPECT_EQ(machine.log(), (std::vector<std::string>{
                               "two Result= Invalid", "minus Result= Disable", "one Result= Yes",
                               "State: Thing Mode: mode_invalid", "Status :Failed", "a", "", "b"}));
  // Each line is the date, a blank and the message; the file is the user's alone.
  const std::string first = pf::test::readFile(machine.logFile()).substr(0, 27);
  // The prefix is 26 characters long: 10 for the date, 8 for the time, 5 for the zone offset and 3
  // blanks. Character 27 is the first of the message.
  EXPECT_EQ(first.size(), 27u);
  EXPECT_EQ(first[4], '-');
  EXPECT_EQ(first[19], ' ');
  EXPECT_EQ(first[20] == '+' || first[20] == '-', true) << first;
  EXPECT_EQ(fs::status(machine.logFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(FileOperations, VersionsAreReadFromTheWordProcessorsAndFromLibreOffice) {
  FakeMachine machine;
  const fs::path office = machine.root / "usr/lib/libreoffice";
  // The program prints nothing, so the version has to come from versionrc beside it: 7 from
  // UpdateID, not 40 from buildid.
  FakeMachine::executable(office / "program/soffice", "#!/bin/sh\n");
  pf::test::writeFile(office / "program/versionrc",
                      "[Version]\nbuildid=40\nUpdateID=LibreOffice_7_en-US\n");
  fs::create_directories(machine.dir / "nothing");
  Controller c(machine);
  ecController& e = *c.controller;
  EXPECT_EQ(e.getMajorVersion(machine.wordhost.parent_path()), 16);
  EXPECT_EQ(e.getMajorVersion(machine.wordhost), 16) << "a program stands for its folder";
  EXPECT_EQ(e.getMajorVersion(office), 7);
  // 255 is the answer when no version can be found, for a folder without a word processor as for
  // an empty path.
  EXPECT_EQ(e.getMajorVersion(machine.dir / "nothing"), 255);
  EXPECT_EQ(e.getMajorVersion(""), 255);
  // Both are word processors; LibreOffice has no add-in bundle of its version.
  const auto& words = e.wordPaths();
  EXPECT_EQ(words, (std::vector<fs::path>{machine.wordhost.parent_path(), office}));
  e.constructWordAndStartupPaths();
  // Two word processors were found, but only the one with an add-in bundle for its version gets a
  // pair of paths.
  EXPECT_EQ(e.wordAndStartupPaths().size(), 1u);
}

TEST(FileOperations, TheDesktopsEntriesNameTheProgramsThatOpenALibrary) {
  FakeMachine machine;
  const fs::path apps = machine.dir / "applications";
  FakeMachine::executable(machine.dir / "bin/refloom", "#!/bin/sh\n");
  // Exec holds a quoted path and the field code %F, both of which must be resolved to the bare
  // path; the type is the second in a list split at semicolons.
  pf::test::writeFile(apps / "quoted.desktop",
                      "[Desktop Entry]\nExec=\"" + (machine.dir / "bin/refloom").string() +
                          "\" %F\nMimeType=text/plain;application/x-refloom-library;\n");
  pf::test::writeFile(apps / "other.desktop",
                      "[Desktop Entry]\nExec=/usr/bin/other %F\nMimeType=text/plain;\n");
  // Here the type stands in an action's group and not under [Desktop Entry], so /bin/sh must not
  // be reported.
  pf::test::writeFile(apps / "action.desktop",
                      "[Desktop Entry]\nExec=/bin/sh\n[Desktop Action x]\n"
                      "MimeType=application/x-refloom-library;\n");
  // The folder is passed in, so entries installed on the real system cannot change the result.
  EXPECT_EQ(ProgramsOpeningIn({apps}, "application/x-refloom-library"),
            (std::vector<fs::path>{machine.dir / "bin/refloom"}));
}

}  // namespace
