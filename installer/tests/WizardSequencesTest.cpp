// The wizard's five sequences walked by refloom-installer, headless, on a machine of the
// test's own: each run's log in the order of its steps, with the real exit statuses of the
// tools it ran, the program's own exit status, and what it left on the machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "installer/tests/FakeMachine.h"

// POSIX leaves the declaration of environ to the program. posix_spawn is handed it below, so that
// the word processor starts with this process's environment.
extern char** environ;

namespace {

using installertest::Contains;
using installertest::FakeMachine;
using installertest::Joined;
using installertest::MissingInOrder;
namespace fs = std::filesystem;

// The run is given no steps, so the program presses the buttons itself from the welcome page to
// Done. The log is checked first for the order of the work, then the disk for its result.
TEST(WizardSequences,
     TheInitialInstallPutsTheAddinInTheWordProcessorsStartupFolderAndTheBrowserEntryInTheSystem) {
  FakeMachine machine;
  const auto run = machine.install({"--install"});
  EXPECT_EQ(run.status, 0) << run.output;
  // The number the wizard ends with is not the program's exit status: here it prints 129 and the
  // process still exits with 0, while the customizer below prints 0 and exits with 0. Both are
  // checked for that reason.
  EXPECT_TRUE(Contains(run.output, "wizard ended: 129")) << run.output;
  const auto log = machine.log();
  // The entries are fragments of log lines and their order carries the rules: the checks come
  // before the pages, mode_remove before mode_copy for each component, and the administrator's
  // commands after the authentication. The answer is empty when the whole list is found in order,
  // and otherwise names an entry that is missing, so a failure says which step was lost.
  const std::string missing = MissingInOrder(
      log, {"findApplicationsWithBundleIdentifier: com.microsoft.Word",
            "execCmdLineApp " + machine.wordhost.string() + " --version result: 16.0",
            "Determine Word Paths: (" + machine.wordhost.parent_path().string() + ")",
            "State: Penwise Mode: mode_check",
            " Result= No",
            "State: Pagrion Extension Mode: mode_check",
            "Refloom 20 Installer: pressed Next",  // welcome
            "Refloom 20 Installer: pressed Next",  // read me
            "Refloom 20 Installer: pressed Next",  // components
            "State: Searching for Microsoft Word Mode: mode_check",
            "Check For Word: exists in /Applications",
            "**  Initial install",
            "**    Build number: 18004",
            "State: Penwise Mode: mode_remove",
            "State: Penwise Mode: mode_copy",
            "Processing Startup Folder: " + machine.startupFolder().string(),
            "Running as user: /bin/mkdir -p " + machine.startupFolder().string() + " Result: 0",
            "Running as user: /bin/chmod 755 " + machine.startupFolder().string() + " Result: 0",
            "Running as user: /bin/cp -R",
            " Result= Yes",
            "State: Pagrion Extension Mode: mode_remove",
            "State: Pagrion Extension Mode: mode_copy",
            "Authenticate",
            "Authentication status :Succeeded",
            "Running as admin: /bin/mkdir -p " + machine.manifest().parent_path().string() +
                " Result: 0",
            "Running as admin: /bin/cp ",
            "Running as admin: /bin/chmod 644 " + machine.manifest().string() + " Result: 0",
            "Refloom 20 Installer: pressed Done",
            "Refloom 20 Installer: Exited Normally"});
  EXPECT_EQ(missing, "") << Joined(log);
  EXPECT_TRUE(fs::is_regular_file(machine.startupFolder() / "PenwiseWord.bundle/PenwiseWord.so"));
  // The whole content is compared, so even an added line break at the end would fail.
  EXPECT_EQ(pf::test::readFile(machine.manifest()),
            "{\"external_update_url\":\"https://www.refloom.com/extensions/chrome/"
            "update-manifest.xml\"}");
  // The mask drops the set-id and sticky bits and keeps the nine permission bits. Read and write
  // for the owner with read for group and others is 0600 + 0040 + 0004 = 0644, the mode the chmod
  // in the log set.
  EXPECT_EQ(fs::status(machine.manifest()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  // No folder it made is open to others.
  EXPECT_EQ(fs::status(machine.startupFolder()).permissions() & fs::perms::others_write,
            fs::perms::none);
}

// The list has two presses of Next before the install, where the ordinary install above has three:
// the components page is left out, and with it the check of what is installed.
TEST(WizardSequences, TheAutomaticInstallGoesFromTheReadMeStraightToTheUpdate) {
  FakeMachine machine;
  const auto run = machine.install({"--auto"});
  EXPECT_EQ(run.status, 0) << run.output;
  const auto log = machine.log();
  EXPECT_EQ(MissingInOrder(log, {"Refloom 20 Installer: pressed Next",  // welcome
                                 "Refloom 20 Installer: pressed Next",  // read me
                                 "**  Initial install", "State: Penwise Mode: mode_copy",
                                 " Result= Yes", "Refloom 20 Installer: Exited Normally"}),
            "")
      << Joined(log);
  // No search page and no component outline: nothing was checked before the install.
  EXPECT_EQ(MissingInOrder(log, {"State: Penwise Mode: mode_check", "**  Initial install"}),
            "State: Penwise Mode: mode_check")
      << Joined(log);
  // Leaving out the check must not leave out the copy.
  EXPECT_TRUE(fs::is_directory(machine.startupFolder() / "PenwiseWord.bundle"));
}

// Three runs share one machine, and each depends on what the one before left: the install provides
// the add-in that the customizer then removes, and the customizer provides the styles that the
// uninstall then thins out.
TEST(WizardSequences, TheCustomizerAppliesTheChosenComponentsAndRemovesEverythingWhenAsked) {
  FakeMachine machine;
  // Without this install there would be no add-in for "uncheck" to remove, so a failure here ends
  // the test.
  ASSERT_EQ(machine.install({"--install"}).status, 0);
  // A style of the user's own stays through every change.
  const fs::path styles = machine.home / "Documents/Refloom/Styles";
  // It is written before the customizer first runs, so it lives through both the copying of the
  // styles and their later removal.
  pf::test::writeFile(styles / "My Journal.ozs", "mine");

  // The second list holds the steps taken on the components page, in order. It ends without a
  // Next, and the run is still expected to go on to Done by itself.
  auto run = machine.install(
      {"--customize"}, {"uncheck Refloom Penwise", "check Content Files", "check Desktop Search"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "wizard ended: 0")) << run.output;
  // This is a copy of the log, so it has to be read again after each run before that run's entries
  // are checked.
  auto log = machine.log();
  // What was unchecked is removed before what was checked is copied: the add-in's "Uninstalling"
  // line must come ahead of the first "Copy:".
  EXPECT_EQ(MissingInOrder(
                log, {"**  Custom Install from menu", "State: Penwise Mode: mode_check",
                      "Refloom 20 Installer: step uncheck Refloom Penwise",
                      "Refloom 20 Installer: step check Content Files", "Customize install",
                      "State: Penwise Mode: mode_remove",
                      "Remove File: " + (machine.startupFolder() / "PenwiseWord.bundle").string(),
                      "Uninstalling: The add-in that cites from your Refloom libraries in the word "
                      "processor Result: Succeeded",
                      "Copy: ", "Installing: The output styles, by category Result: Succeeded",
                      "Installing: The import filters, by category Result: Succeeded",
                      "Refloom 20 Installer: pressed Done"}),
            "")
      << Joined(log);
  EXPECT_FALSE(fs::exists(machine.startupFolder() / "PenwiseWord.bundle"));
  // The styles lie directly in the user's Styles folder. The category folders of the source, such
  // as Styles/Numbered for Vancouver.ozs, are not repeated there.
  for (const char* style : {"APA 7th.ozs", "MHRA 3rd.ozs", "Vancouver.ozs", "Show All Fields.ozs"})
    EXPECT_TRUE(fs::is_regular_file(styles / style)) << style;
  EXPECT_TRUE(fs::is_regular_file(machine.home / "Documents/Refloom/Filters/RIS.ozf"));
  // The desktop search, newly chosen, asked where (for this user, the default) and written
  // naming this installation's provider.
  EXPECT_EQ(MissingInOrder(log, {"State: Spotlight Support Mode: mode_copy",
                                 "Installing: Find references with the desktop's search Result: "
                                 "Succeeded"}),
            "")
      << Joined(log);
  // The session bus reads a service file of this kind to learn which program to start when the
  // provider's name is called.
  const std::string bus = pf::test::readFile(
      machine.home / ".local/share/dbus-1/services/org.refloom.Refloom.SearchProvider.service");
  // The line break belongs to the text looked for: it pins the end of the Exec line, so a longer
  // path or an added argument would not match.
  EXPECT_TRUE(Contains(
      bus,
      "Exec=" + (fs::path(REFLOOM_BINARY_DIR) / "app/refloom-search-provider").string() + "\n"))
      << bus;
  // The service file lets the bus start the provider, but GNOME Shell learns that a provider
  // exists from an ini file such as this one, so both are needed.
  EXPECT_TRUE(fs::is_regular_file(
      machine.home / ".local/share/gnome-shell/search-providers/refloom-search-provider.ini"));

  // Uninstall, confirmed: every component goes; of the content files the most popular stay,
  // and what the user put there.
  run = machine.install({"--customize"}, {"Uninstall..."}, {"button Yes"});
  EXPECT_EQ(run.status, 0) << run.output;
  log = machine.log();
  // The manifest was put in place with administrator rights and is removed with them too. This
  // path ends on a button named Exit, where the other customizer run ended on Done.
  EXPECT_EQ(MissingInOrder(
                log, {"Customize un-install", "State: Pagrion Extension Mode: mode_remove",
                      "Running as admin: /bin/rm -f " + machine.manifest().string() + " Result: 0",
                      "Refloom 20 Installer: pressed Exit"}),
            "")
      << Joined(log);
  EXPECT_FALSE(fs::exists(machine.manifest()));
  // This style and the APA one were both put there by the run before, so the two checks together
  // show that the removal chooses between styles and does not take or leave the folder as a whole.
  EXPECT_FALSE(fs::exists(styles / "MHRA 3rd.ozs"));
  EXPECT_TRUE(fs::exists(styles / "APA 7th.ozs")) << "the most popular styles stay";
  // The content is compared as well, so a file replaced under the same name would be noticed.
  EXPECT_EQ(pf::test::readFile(styles / "My Journal.ozs"), "mine");
}

// A patch tool as the patcher calls it: "-n" answers whether the patch fits a copy (one that
// holds a program), the run marks the copy, and "-C" lists what the patch changed.
void WritePatchTool(FakeMachine& machine, const fs::path& resources) {
  // Missing parent folders are made too, and a folder that already exists is no error.
  fs::create_directories(resources);
  // The folder takes the place of the installer's own resources when it is passed as --resources,
  // so it needs those resources beside the patch. Without options, fs::copy takes a file, or a
  // folder with the files directly in it, but not the folders further down.
  for (const auto& entry : fs::directory_iterator(INSTALLER_RESOURCES))
    fs::copy(entry.path(), resources / entry.path().filename());
  // The script below does not read the patch; its answers depend on its arguments and on the copy.
  pf::test::writeFile(resources / "Patchfile.patch", "patch\n");
  // The script takes the copy from its second argument, which follows "-d", and the mode from its
  // fifth. A copy without an executable bin/refloom gets status 3 before the mode is looked at.
  // With "-n" nothing is changed, "-C" prints one line of the form "changed,<path>", and any other
  // call, one without a fifth argument included, writes the file "patched" into the copy.
  FakeMachine::executable(resources / "applyPatch", R"(#!/bin/sh
copy=$2
[ -x "$copy/bin/refloom" ] || exit 3
case "$5" in
  -n) exit 0 ;;
  -C) echo "changed,$copy/Resources/Product-Support/Content.bundle/Styles/Numbered/Vancouver.ozs" ;;
  *) echo patched > "$copy/patched" ;;
esac
)");
}

// The way from desktop entry to patched copy is followed whole: the Exec lines name the copies,
// the tool accepts or refuses each, and an accepted copy is patched, its add-in installed again
// and its changed style passed on to the user.
TEST(WizardSequences, ThePatcherUpdatesEachCopyThePatchFitsAndTheDesktopKnows) {
  FakeMachine machine;
  const fs::path resources = machine.dir / "patch";
  WritePatchTool(machine, resources);
  // Two copies the desktop's entries name (one by a link, as /usr/bin names the packaged
  // one), and a third that is no Refloom.
  const fs::path fits = machine.home / "Applications/Refloom 20";
  // The tool asks whether this file can be executed, and that is what makes the copy fit.
  FakeMachine::executable(fits / "bin/refloom", "#!/bin/sh\n");
  // Making a link does not make the folder it goes into, so Penwise must exist first. The link
  // gives the copy the built add-in, which the patcher installs again after the patch.
  fs::create_directories(fits / "Penwise");
  fs::create_directory_symlink(fs::path(REFLOOM_BINARY_DIR) / "Penwise/PenwiseWord.bundle",
                               fits / "Penwise/PenwiseWord.bundle");
  const fs::path notOne = machine.dir / "Other";
  fs::create_directories(notOne / "bin");
  // The name is right but the file is not executable, so the tool answers with status 3 and the
  // copy is logged as unpatchable.
  pf::test::writeFile(notOne / "bin/refloom", "not a program\n");
  // The path holds a space, in "Refloom 20", so the Exec line has to quote it. The patcher must
  // take off the quotes, the "%F" and "bin/refloom" to arrive at the folder that the log names as
  // the candidate.
  pf::test::writeFile(machine.root / "usr/share/applications/refloom.desktop",
                      "[Desktop Entry]\nExec=\"" + (fits / "bin/refloom").string() +
                          "\" %F\nMimeType=application/x-refloom-library;\n");
  // The MimeType is the same as in the other entry, so it is the tool's answer that separates the
  // two copies.
  pf::test::writeFile(machine.root / "usr/share/applications/other.desktop",
                      "[Desktop Entry]\nExec=" + (notOne / "bin/refloom").string() +
                          " %F\nMimeType=application/x-refloom-library;\n");
  // The patch changes a style of a category the user has installed: it is refreshed.
  const fs::path category = fits / "Resources/Product-Support/Content.bundle/Styles/Numbered";
  pf::test::writeFile(category / "Numbered.ozs", "numbered");
  // This is the path the tool prints for "-C", which is how the patcher learns that the style
  // changed.
  pf::test::writeFile(category / "Vancouver.ozs", "patched style");
  const fs::path numbered = machine.home / "Documents/Refloom/Styles";
  // The user has this style of the category but not Vancouver.ozs, so a Vancouver.ozs found there
  // afterwards must come from the run.
  pf::test::writeFile(numbered / "Numbered.ozs", "numbered");

  const auto run = machine.install({"--patch", "--resources", resources.string()});
  EXPECT_EQ(run.status, 0) << run.output;
  const auto log = machine.log();
  // The tool appears twice. The first call, with "-d", patches the copy; the later one stands
  // after the add-in's mode_copy and just before "Copy:", where the list of changed files is
  // needed to know which styles to refresh.
  EXPECT_EQ(
      MissingInOrder(
          log,
          {"**  Patcher Started", "Found unpatchable instance: " + notOne.string() + ".",
           "Found patchable candidate: " + fits.string() + ".", "Refloom 20 Installer: pressed Yes",
           "Running as user: " + (resources / "applyPatch").string() + " -d " + fits.string(),
           "State: Penwise Mode: mode_copy",
           "execCmdLineApp " + (resources / "applyPatch").string(),
           "Copy: ", "Refloom 20 Installer: pressed Done"}),
      "")
      << Joined(log);
  // Only the branch that applies the patch writes this file, so the question with "-n" alone could
  // not have made it. The line break comes from echo.
  EXPECT_EQ(pf::test::readFile(fits / "patched"), "patched\n");
  EXPECT_FALSE(fs::exists(notOne / "patched"));
  EXPECT_EQ(pf::test::readFile(numbered / "Vancouver.ozs"), "patched style");
  EXPECT_TRUE(fs::is_directory(machine.startupFolder() / "PenwiseWord.bundle"))
      << "the add-in is installed again from the patched copy";
}

// No desktop entry is written for this machine, so there is no copy to offer. That is an ordinary
// end of the wizard, with Done and status 0, and not a failure.
TEST(WizardSequences, ThePatcherSaysWhenNoCopyFits) {
  FakeMachine machine;
  const fs::path resources = machine.dir / "patch";
  WritePatchTool(machine, resources);
  const auto run = machine.install({"--patch", "--resources", resources.string()});
  EXPECT_EQ(run.status, 0) << run.output;
  const auto log = machine.log();
  EXPECT_EQ(MissingInOrder(log, {"**  Patcher Started", "Refloom 20 Installer: pressed Done"}), "")
      << Joined(log);
  // The list has one entry, and getting that same entry back means that the log does not hold it.
  EXPECT_EQ(MissingInOrder(log, {"Found patchable candidate"}), "Found patchable candidate");
}

// The second run works on what the first one installed, so the two share a machine.
TEST(WizardSequences, TheAddinAloneIsInstalledAndRemovedFromItsWelcomePage) {
  FakeMachine machine;
  auto run = machine.install({"--addin"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "wizard ended: 129")) << run.output;
  auto log = machine.log();
  // The add-in's own sequence reaches the install after two presses of Next.
  EXPECT_EQ(
      MissingInOrder(log, {"**  Install Refloom Penwise", "Refloom 20 Installer: pressed Next",
                           "Refloom 20 Installer: pressed Next", "**  Initial install",
                           " Result= Yes", "Refloom 20 Installer: Exited Normally"}),
      "")
      << Joined(log);
  EXPECT_TRUE(fs::is_directory(machine.startupFolder() / "PenwiseWord.bundle"));

  // Uninstall refused keeps the welcome page; confirmed, the add-in goes.
  run = machine.install({"--addin"}, {"Uninstall Refloom Penwise", "Next", "Next"},
                        {"button No", "button Yes"});
  EXPECT_EQ(run.status, 0) << run.output;
  log = machine.log();
  // The two answers belong to the two Next steps: the first Next is answered with No and the page
  // stays, and the second asks again and gets Yes. The removal must therefore come after both
  // steps in the log.
  EXPECT_EQ(
      MissingInOrder(log, {"Refloom 20 Installer: step Uninstall Refloom Penwise",
                           "Refloom 20 Installer: step Next", "Refloom 20 Installer: step Next",
                           "Customize un-install", "State: Penwise Mode: mode_remove",
                           "Refloom 20 Installer: pressed Done"}),
      "")
      << Joined(log);
  // The question put to the user is printed in the program's output, so it can be checked there
  // word for word.
  EXPECT_TRUE(Contains(run.output, "Uninstall will remove Refloom Penwise from your computer."))
      << run.output;
  EXPECT_FALSE(fs::exists(machine.startupFolder() / "PenwiseWord.bundle"));
}

TEST(WizardSequences, AFailingToolRunStopsTheInstallWithItsMessage) {
  FakeMachine machine;
  // Where the startup folder must go, a file is in the way: mkdir fails as the user and with
  // administrator rights alike.
  pf::test::writeFile(machine.home / ".local/share/wordhost", "in the way");
  const auto run = machine.install({"--install"});
  // Status 1 stands for an install stopped by a failed step, apart from the 0 of a finished run
  // and the 3 of one that ends undone, as in the next test.
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_TRUE(Contains(run.output, "refloom-installer: Making the folder " +
                                       machine.startupFolder().string() + " failed (status 1): "))
      << run.output;
  // These are mkdir's own words, so the message has to pass on what the tool printed as well as
  // its status.
  EXPECT_TRUE(Contains(run.output, "mkdir: cannot create directory")) << run.output;
  const auto log = machine.log();
  // The folder is first tried as the user, and with administrator rights after that has failed. In
  // the plain install the first try gives 0 and the chmod follows as the user.
  EXPECT_EQ(
      MissingInOrder(
          log,
          {"State: Penwise Mode: mode_copy",
           "Running as user: /bin/mkdir -p " + machine.startupFolder().string() + " Result: 1",
           "Running as admin: /bin/mkdir -p " + machine.startupFolder().string() + " Result: 1",
           "Install stopped: Making the folder"}),
      "")
      << Joined(log);
  // Nothing after the failed step ran.
  EXPECT_EQ(MissingInOrder(log, {"Install stopped", "State: Pagrion Extension Mode: mode_copy"}),
            "State: Pagrion Extension Mode: mode_copy")
      << Joined(log);
  // The browser entry is made after the add-in, so a stop at the add-in must leave it unwritten.
  EXPECT_FALSE(fs::exists(machine.manifest()));
}

TEST(WizardSequences, WhileTheWordProcessorRunsNextStopsAtItsPageAndAHeadlessInstallEndsUndone) {
  FakeMachine machine;
  // The real word processor stand-in, serving until it is told to end.
  const std::string program = WORDHOST;
  // posix_spawn wants pointers to char that are not const, and a null pointer to end the list.
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--serve"), nullptr};
  pid_t word = 0;
  // posix_spawn returns the error number itself, with 0 for success. The test must stop here on
  // failure: word would still be 0, and kill with 0 signals this process's whole group.
  ASSERT_EQ(::posix_spawn(&word, program.c_str(), nullptr, nullptr, argv, environ), 0);
  const fs::path registry = machine.run / "refloom/ae";
  // The install must not start before the word processor has registered, or it could find none
  // running. The wait is at most 200 turns of 50 ms, about 10 seconds.
  for (int i = 0; i < 200; ++i) {
    // The registry folder may not exist yet. With an error code the iterator then starts at its
    // end and does not throw, so the turn counts as not registered.
    std::error_code ec;
    bool registered = false;
    for (const auto& e : fs::directory_iterator(registry, ec))
      registered = registered || e.path().extension() == ".info";
    if (registered) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto run = machine.install({"--install"});
  ::kill(word, SIGTERM);
  // The word processor is ended and waited for before the run is judged, so a failed check cannot
  // leave it running or unreaped.
  int status = 0;
  ::waitpid(word, &status, 0);
  EXPECT_EQ(run.status, 3) << run.output;
  const auto log = machine.log();
  // Next leads to the page that asks for the word processor to be closed. Retry finds it still
  // running, and with no other button to try the headless run cancels.
  EXPECT_EQ(MissingInOrder(
                log, {"Refloom 20 Installer: pressed Next", "Refloom 20 Installer: pressed Retry",
                      "Refloom 20 Installer: nothing more to do on the page",
                      "Refloom 20 Installer: User Cancelled"}),
            "")
      << Joined(log);
  EXPECT_FALSE(fs::exists(machine.startupFolder() / "PenwiseWord.bundle"));
}

}  // namespace
