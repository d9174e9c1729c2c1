/*
 * Checks where the event sockets live on disk, who may own that place, and how processes announce
 * themselves in it. SocketFolder::locate follows XDG_RUNTIME_DIR as it stands at the call, so a
 * test that touches the disk sets up its ScopedRuntimeDir first. The registry tests then register
 * through Manager, which puts files named after the process id and the signature into the folder,
 * and read them back through ProcessRegistry. Manager::shared() is one object for the whole test
 * program, so a test that registers also unregisters.
 */
#include "pf/ae/SocketFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pf/ae/Manager.h"
#include "pf/ae/ProcessRegistry.h"
#include "pf/test/TestRuntime.h"
#include "platform/ae/tests/AeTestSupport.h"

namespace pf::ae {
namespace {

// Uses lstat, so a symlink reports itself and not its target. The mask keeps the setuid, setgid
// and sticky bits, so comparing with 0700 also rules those out; a missing file gives 0, which
// matches no expected mode.
mode_t modeOf(const std::filesystem::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(SocketFolderTest, PrivateFolderUnderTheRuntimeDir) {
  test::ScopedRuntimeDir dir;
  auto folder = SocketFolder::locate();
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, dir.aeFolder());
  EXPECT_EQ(modeOf(dir.path() / "refloom"), 0700u);
  EXPECT_EQ(modeOf(*folder), 0700u);

  // A folder of ours that others could enter is closed again.
  ASSERT_EQ(::chmod(folder->c_str(), 0755), 0);
  EXPECT_TRUE(SocketFolder::locate());
  EXPECT_EQ(modeOf(*folder), 0700u);
}

TEST(SocketFolderTest, RefusesWhatIsNotOurOwnFolder) {
  test::ScopedRuntimeDir dir;
  std::filesystem::create_directory(dir.path() / "elsewhere");
  std::filesystem::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "refloom");
  std::string why;
  // The link leads to a real folder of this user, so only a check of the link itself can refuse
  // it.
  EXPECT_FALSE(SocketFolder::locate(&why));
  EXPECT_NE(why.find("not a folder"), std::string::npos) << why;
  std::filesystem::remove(dir.path() / "refloom");

  if (::geteuid() == 0) {
    ASSERT_TRUE(SocketFolder::locate());
    // Giving a folder away takes root, hence the condition around this part. Any owner other than
    // the caller would do.
    ASSERT_EQ(::chown(dir.aeFolder().c_str(), 65534, 65534), 0);
    EXPECT_FALSE(SocketFolder::locate(&why));
    EXPECT_NE(why.find("another user"), std::string::npos) << why;
    // Nothing can register or send through it.
    pf::test::TestRuntime rt;
    EXPECT_EQ(Manager::shared().registerApplication("org.refloom.test", 0), kErrConnectionInvalid);
    EXPECT_EQ(
        Manager::shared().send(Event(fourcc("PNWS"), fourcc("PING"), Descriptor::fromProcessID(1)),
                               nullptr, SendMode::NoReply),
        kErrProcessNotFound);
    EXPECT_TRUE(ProcessRegistry::runningApplications().empty());
  }
}

TEST(SocketFolderTest, FallsBackToTmpOnlyWithoutAnAbsoluteRuntimeDir) {
  test::ScopedRuntimeDir dir;
  const auto expected = std::filesystem::path("/tmp/refloom-" + std::to_string(::geteuid())) / "ae";
  // Null stands for an unset variable. The cast gives the braced list a single element type, const
  // char*, which a bare nullptr beside literals would not.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    SCOPED_TRACE(value ? value : "unset");
    if (value)
      ::setenv("XDG_RUNTIME_DIR", value, 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    auto folder = SocketFolder::locate();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, expected);
    EXPECT_EQ(modeOf(expected.parent_path()), 0700u);
    EXPECT_EQ(modeOf(expected), 0700u);
  }
}

TEST(SocketFolderTest, FileNames) {
  const std::filesystem::path f = "/run/user/1000/refloom/ae";
  EXPECT_EQ(SocketFolder::pidSocket(f, 4242), f / "pid-4242.sock");
  EXPECT_EQ(SocketFolder::infoFile(f, 4242), f / "pid-4242.info");
  EXPECT_EQ(SocketFolder::signatureSocket(f, fourcc("RFLM")), f / "RFLM.sock");
  // Codes with characters unfit for a file name are spelled in hex.
  EXPECT_EQ(SocketFolder::signatureSocket(f, fourcc("RTF ")), f / "sig-52544620.sock");
  // Taken literally this code would climb out of the folder; as the hex of its bytes, 2E 2E 2F 78,
  // it stays one plain file name.
  EXPECT_EQ(SocketFolder::signatureSocket(f, fourcc("../x")), f / "sig-2E2E2F78.sock");
}

TEST(ProcessRegistryTest, InfoFileText) {
  RunningApplication app{321, "com.PellhamOvalith.Refloom", fourcc("RFLM"), "/opt/Refloom 20"};
  auto text = ProcessRegistry::formatInfo(app);
  EXPECT_EQ(text,
            "pid=321\nbundle=com.PellhamOvalith.Refloom\nsignature=52464C4D\n"
            "executable=/opt/Refloom 20\n");
  EXPECT_EQ(ProcessRegistry::parseInfo(text), app);
  EXPECT_EQ(app.executableName(), "Refloom 20");
  // A process id must be present, positive, all digits and within pid_t, which 99999999999
  // exceeds. The signature is read as hex, as formatInfo writes it (52464C4D for RFLM), so the
  // letters themselves are refused.
  for (const char* bad : {"", "bundle=x\n", "pid=0\n", "pid=-4\n", "pid=12x\n",
                          "pid=1\nsignature=RFLM\n", "pid=99999999999\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ProcessRegistry::parseInfo(bad));
  }
}

TEST(ProcessRegistryTest, RegistrationOfThisProcess) {
  test::ScopedRuntimeDir dir;
  pf::test::TestRuntime rt;
  auto& m = Manager::shared();
  ASSERT_EQ(m.registerApplication("org.refloom.first", fourcc("TST1")), kNoErr);
  EXPECT_TRUE(m.holdsSignature());
  auto me = ProcessRegistry::applicationWithPid(::getpid());
  ASSERT_TRUE(me);
  EXPECT_EQ(me->bundleIdentifier, "org.refloom.first");
  EXPECT_EQ(me->signature, fourcc("TST1"));
  EXPECT_EQ(me->executableName(), "pf_ae_tests");
  EXPECT_EQ(modeOf(SocketFolder::infoFile(dir.aeFolder(), ::getpid())), 0600u);

  // Registering again replaces the registration.
  ASSERT_EQ(m.registerApplication("org.refloom.again", 0), kNoErr);
  EXPECT_EQ(ProcessRegistry::applicationWithPid(::getpid())->bundleIdentifier, "org.refloom.again");
  EXPECT_FALSE(
      std::filesystem::exists(SocketFolder::signatureSocket(dir.aeFolder(), fourcc("TST1"))));
  // The info file has one key to a line, so a line break inside the identifier would spill into a
  // line of its own.
  EXPECT_EQ(m.registerApplication("bad\nname", 0), kErrConnectionInvalid);
  m.unregisterApplication();
  EXPECT_TRUE(std::filesystem::is_empty(dir.aeFolder()));
}

TEST(ProcessRegistryTest, HeldSignatureStaysWithItsProcess) {
  test::ScopedRuntimeDir dir;
  pf::test::TestRuntime rt;
  test::PeerProcess holder({"serve", "--signature", "TST1"});
  ASSERT_TRUE(holder.ready());
  // The log sink holds a reference to this vector, which is destroyed before rt, so the sink has
  // to be taken off again before the test ends.
  std::vector<std::string> logged;
  (void)rt.runtime().setLogSink([&](std::string_view line) { logged.emplace_back(line); });
  auto& m = Manager::shared();
  ASSERT_EQ(m.registerApplication("org.refloom.late", fourcc("TST1")), kNoErr);
  EXPECT_FALSE(m.holdsSignature());  // reachable by process id only
  // The running copy holding it is the usual case, not a fault to report.
  EXPECT_TRUE(logged.empty()) << ::testing::PrintToString(logged);
  (void)rt.runtime().setLogSink(nullptr);
  EXPECT_EQ(ProcessRegistry::applicationWithSignature(fourcc("TST1"))->pid, holder.pid());
  m.unregisterApplication();
  EXPECT_TRUE(std::filesystem::exists(
      SocketFolder::signatureSocket(dir.aeFolder(), fourcc("TST1"))));  // not ours to remove
}

}  // namespace
}  // namespace pf::ae
