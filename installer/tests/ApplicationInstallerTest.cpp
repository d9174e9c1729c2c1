// refloom-installer without a mode, headless: the application copied from the archive of
// its resource folder into ~/Applications/Refloom 20 and started once, an installed copy
// replaced only when the user says so, and a missing archive said as a failure.
#include <gtest/gtest.h>

#include "installer/tests/FakeMachine.h"
#include "pf/test/Command.h"

namespace {

namespace fs = std::filesystem;
using installertest::Contains;
using installertest::FakeMachine;
using installertest::Joined;
using installertest::MissingInOrder;

// The installer's resource folder: the wizard's resources and, when asked, an archive whose
// one top folder "Refloom" holds an install whose program leaves a mark when it starts.
fs::path Resources(FakeMachine& machine, bool withArchive) {
  const fs::path resources = machine.dir / "Resources";
  fs::create_directories(resources / "Customizer.bundle");
  // The wizard's resources are linked, not copied, so the bundle's path leads to the real files.
  fs::create_directory_symlink(INSTALLER_RESOURCES, resources / "Customizer.bundle/Resources");
  if (withArchive) {
    const fs::path top = machine.dir / "archive/Refloom";
    // HOME is the fake machine's home folder while the test runs, so the mark lands where the test
    // can look for it.
    FakeMachine::executable(top / "bin/refloom",
                            "#!/bin/sh\necho started > \"$HOME/refloom started\"\n");
    pf::test::writeFile(top / "Resources/Info.strings",
                        "\"CFBundleShortVersionString\" = \"20.4.0.18004\";\n");
    // Changing into the archive folder first makes the names in the zip start at "Refloom/"
    // instead of carrying the temporary path.
    const auto zipped = pf::test::runCommand(
        "cd " + pf::test::shellQuoted((machine.dir / "archive").string()) + " && zip -qr " +
        pf::test::shellQuoted((resources / "Refloom.zip").string()) + " Refloom 2>&1");
    // An EXPECT, because googletest's ASSERT macros return without a value and cannot stand in a
    // function that returns a path.
    EXPECT_EQ(zipped.status, 0) << zipped.output;
  }
  return resources;
}

pf::test::CommandResult RunInstaller(FakeMachine& machine, const fs::path& resources,
                                     const std::vector<std::string>& answers = {}) {
  // Lives until install has returned its result, so the installer process inherits the variable.
  pf::test::ScopedEnv env("REFLOOM_RESOURCE_DIR", resources.string().c_str());
  return machine.install({}, {}, answers);
}

TEST(ApplicationInstaller, CopiesTheProgramIntoTheApplicationsFolderAndStartsItOnce) {
  FakeMachine machine;
  const fs::path resources = Resources(machine, true);
  // No answers are passed, since no copy is installed yet that would have to be replaced.
  const auto run = RunInstaller(machine, resources);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "installer ended: 0 (the program was started)")) << run.output;
  const fs::path dest = machine.home / "Applications/Refloom 20";
  EXPECT_TRUE(fs::is_regular_file(dest / "bin/refloom"));
  // The started program runs on its own and may write its mark after the installer has ended. The
  // loop waits up to 100 times 0.05 seconds, about 5 seconds, and leaves early once the mark is
  // there.
  for (int i = 0; i < 100 && !fs::exists(machine.home / "refloom started"); ++i)
    pf::test::runCommand("sleep 0.05");
  EXPECT_TRUE(fs::exists(machine.home / "refloom started"));
  const auto log = machine.log();
  // Other log lines may stand between these; only their order counts. The removal comes last
  // because the copy still needs the unpacked files.
  EXPECT_EQ(MissingInOrder(
                log, {"Executing /usr/bin/unzip",
                      "execCmdLineApp /usr/bin/unzip -q -o " + (resources / "Refloom.zip").string(),
                      "Copy: ", "Running as user: /bin/cp -R", "Remove File: "}),
            "")
      << Joined(log);
  // Unpacked in a folder of the installer's own, which it removed.
  for (const auto& entry : fs::directory_iterator(machine.run))
    EXPECT_NE(entry.path().filename().string().rfind("refloom-installer-", 0), 0u) << entry.path();
}

TEST(ApplicationInstaller, AnInstalledCopyIsReplacedOnlyWhenTheUserSaysSo) {
  FakeMachine machine;
  const fs::path resources = Resources(machine, true);
  const fs::path dest = machine.home / "Applications/Refloom 20";
  // This version, 20.3, must come back in the question beside 20.4.0.18004, the one in the
  // archive.
  pf::test::writeFile(dest / "Resources/Info.strings",
                      "\"CFBundleShortVersionString\" = \"20.3\";\n");
  // The archive has no such file, so it tells a replaced folder from a merged one: it must survive
  // No and be gone after Yes.
  pf::test::writeFile(dest / "mine.txt", "the old copy");

  auto run = RunInstaller(machine, resources, {"button No"});
  // Declining is a normal end with status 0, unlike the missing archive below, which ends with 1.
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(Contains(run.output,
                       "You are about to install Refloom 20 version 20.4.0.18004, but "
                       "version 20.3 is already installed.  This cannot be undone."))
      << run.output;
  EXPECT_TRUE(fs::exists(dest / "mine.txt")) << "No leaves the installed copy alone";
  // The old copy was made without a program, so one here would mean that files were copied despite
  // the No.
  EXPECT_FALSE(fs::exists(dest / "bin/refloom"));

  // Runs on the same machine and relies on the first run having left the old copy in place, so
  // that the question comes up again.
  run = RunInstaller(machine, resources, {"button Yes"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(fs::exists(dest / "mine.txt"));
  EXPECT_TRUE(fs::is_regular_file(dest / "bin/refloom"));
}

TEST(ApplicationInstaller, AMissingArchiveIsAFailureThatSaysSo) {
  FakeMachine machine;
  // The rest of the resource folder is complete, which leaves the absent zip as the cause of the
  // failure.
  const fs::path resources = Resources(machine, false);
  const auto run = RunInstaller(machine, resources);
  EXPECT_EQ(run.status, 1) << run.output;
  // Two messages are expected: the general one for the user and, below, the one naming the exact
  // path that was looked for.
  EXPECT_TRUE(
      Contains(run.output, "Unable to retreived required files for Refloom 20 installation."))
      << run.output;
  EXPECT_TRUE(Contains(run.output, "refloom-installer: The installer's archive " +
                                       (resources / "Refloom.zip").string() + " is missing."))
      << run.output;
  // The failure must come before the destination is created, so not even an empty folder may be
  // left.
  EXPECT_FALSE(fs::exists(machine.home / "Applications/Refloom 20"));
}

}  // namespace
