/*
 * Starts the Refloom program as a child process against a sandboxed home folder and judges it by
 * its exit code, its output and the files it leaves. Most tests first have the program make a
 * sample library of four references, then hand that library to further runs, so state passes from
 * run to run through files and stored preferences. Jobs that finish are expected to exit with 0,
 * jobs that fail with 1, and command lines that are refused with 2. Tests about two copies keep
 * one running, wait for a line of its output to know how far it is, and stop it with SIGTERM. Two
 * tests at the end call program functions directly, without a child.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Services/EngineServices.h"
#include "app/program/ReferenceTypeTableBackup.h"
#include "app/program/RefloomProgram.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/AppPreferences.h"
#include "pf/Value.h"
#include "pf/test/Command.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

namespace fs = std::filesystem;

using programtest::kProgram;

using programtest::Contains;

// Fixture for the tests that start the program. GoogleTest builds a new one for each test, so
// preferences and libraries written under home by one test are not there for the next.
class Program : public ::testing::Test {
 protected:
  // The launch rule 1 with "DefaultLibraries" naming the given libraries, in the
  // sandbox's preference store, as another program would leave them.
  void WriteLaunchPreferences(const std::vector<fs::path>& libraries) {
    // This is the folder the started program reads its own preferences from, so the values have to
    // be written before that program is launched.
    pf::AppPreferences prefs(home.path() / ".config/Refloom");
    pf::Value::Array paths;
    for (const auto& p : libraries)
      paths.emplace_back(p.string());
    // A failed ASSERT in a helper leaves the helper alone and the calling test goes on, so a write
    // that failed here also shows up later as a launch that opened nothing.
    ASSERT_TRUE(prefs.writeAppValue("prefLibraryActionSelected", pf::Value(1),
                                    Refloom::kApplicationDomain));
    ASSERT_TRUE(prefs.writeAppValue("DefaultLibraries", pf::Value(std::move(paths)),
                                    Refloom::kApplicationDomain));
  }

  apptest::ScopedHome home;
};

// Goes through the whole life of a library: made by one run, protected from a second, then opened
// by a third that is told of it through the preferences alone.
TEST_F(Program, MakesASampleLibraryAndOpensItByTheLaunchRule) {
  const fs::path library = home.path() / "Sample.ozk";
  auto made = programtest::RunProgram({kProgram, "--make-sample-library", library.string()});
  // Fatal, unlike most checks below: without the library nothing after this has a meaning.
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  EXPECT_TRUE(Contains(made.out, "with 4 references")) << made.out;
  EXPECT_TRUE(fs::exists(library));

  // A second time the path is taken: nothing is overwritten.
  auto again = programtest::RunProgram({kProgram, "--make-sample-library", library.string()});
  EXPECT_EQ(again.status, 1);
  EXPECT_TRUE(Contains(again.out, "exists already")) << again.out;
  // A path that is not UTF-8 is refused, not made under another name.
  const fs::path odd = home.path() / "Odd\xFF.ozk";
  // The byte 0xFF occurs in no valid UTF-8 text. A program that took the name for Latin-1 would
  // read it as U+00FF and write that as the bytes C3 BF, which is the file name looked for below.
  auto refused = programtest::RunProgram({kProgram, "--make-sample-library", odd.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Contains(refused.out, "is not valid UTF-8")) << refused.out;
  EXPECT_FALSE(fs::exists(home.path() / "Odd\xC3\xBF.ozk"));

  WriteLaunchPreferences({library});
  // No library is named on this command line, so the one that opens can come only from the stored
  // launch rule.
  auto run = programtest::RunProgram({kProgram, "--quit-after-launch", "--dump-windows"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const std::string& out = run.out;
  // The library's window as its views lay it out: the side bar 300 wide beside the tabs,
  // the list in the list column under its header bar counting the references, the detail
  // 512 wide.
  for (const std::string& line :
       {std::string("\nwindow "), std::string("  pf::View \"groupsPane\" 0 0 300 "),
        std::string("OZLibraryView \"\" 0 0 "), std::string("pf::View \"referenceEditorPane\" "),
        std::string(" 512 "), std::string("pf::TextField \"Subheader\" "),
        std::string(" value \"4 References\"")})
    EXPECT_TRUE(Contains(out, line)) << "missing \"" << line << "\" in\n" << out;
  for (const std::string& line :
       {std::string("engine: loaded"), "library: opened " + library.string(),
        std::string("launch rule 1: 1 library opened"),
        "open: " + library.string() + " (4 references)",
        std::string("window: Refloom 20 - Sample.ozk (4 references shown)"),
        std::string("shutdown:"), std::string("Refloom quit")})
    EXPECT_TRUE(Contains(out, line)) << "missing \"" << line << "\" in\n" << out;
  // find gives npos, the largest value, for missing text. A missing left side therefore fails
  // these comparisons, while a missing right side would pass them; the loop above has already made
  // sure that the texts are present.
  EXPECT_LT(out.find("engine: loaded"), out.find("library: opened"));
  EXPECT_LT(out.find("open: "), out.find("shutdown:"));
  // The window's line comes before the summary of open libraries, so by the time "open: " is
  // printed the window is already showing its references.
  EXPECT_LT(out.find("window: "), out.find("open: "));
  // The default content files reach the user's folder once it exists. The preview of the
  // first reference reads the reference types, which keeps the user's table there: the
  // folder is made during the launch and the files follow it.
  EXPECT_TRUE(fs::exists(home.appSupport() / "Refloom" / "RefTypeTable.xml"));
  EXPECT_TRUE(fs::exists(home.appSupport() / "Refloom" / "OZDefaultStyle.ozs"));
}

// Lines of text, without the empty last one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    // For a last line without a newline, end is npos and the length end - at is far too large;
    // substr cuts it at the end of the text. So "a\nb" and "a\nb\n" both give a and b, while an
    // empty line in the middle is kept as an empty string.
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// Checks the text job from its default style through a named style, an output file and failures to
// the stored choice of style. The texts are compared whole, so a change in a style or in the
// sample references has to be matched here.
TEST_F(Program, WritesALibrarysBibliographyWithoutADisplay) {
  const fs::path library = home.path() / "Sample.ozk";
  ASSERT_EQ(programtest::RunProgram({kProgram, "--make-sample-library", library.string()}).status,
            0);

  // The current style as the user defaults keep it: Author-Date, sorted by author.
  auto run = programtest::RunProgram({kProgram, "--bibliography", library.string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // The entries stand by author, from Haddad to Okafor. The numbered Vancouver list further down
  // starts with Okafor instead, so the order belongs to the style and is not simply that of the
  // library.
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{
                "Haddad, R., Sato, E., and Brennan, A. 2021. Seasonal variation of nitrate in "
                "groundwater. Hydrology Letters 7:45\u201358.",
                "Marchetti, G. 2016. A field guide to river morphology. Leeds: Northbank Press.",
                "Nguyen, T. L. 2023. Measuring Z\u00FCrich's urban heat island with "
                "\u03BB-sensors. Urban Climate Review 12:1\u201319.",
                "Okafor, C. and Lindqvist, M. 2019. Tide-driven sediment transport in shallow "
                "estuaries. Journal of Coastal Studies 41:112\u2013129."}));

  // Another style into a file, as RTF that another program reads back.
  const fs::path rtf = home.path() / "out" / "Vancouver.rtf";
  fs::create_directories(rtf.parent_path());
  // With --out the bibliography goes to the file and standard output stays empty, which is checked
  // below.
  run = programtest::RunProgram({kProgram, "--bibliography", library.string(), "--style",
                                 "Vancouver", "--format", "rtf", "--out", rtf.string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "");
  // The program's RTF stream wrote it: a page with inch margins.
  EXPECT_TRUE(Contains(pf::test::readFile(rtf), "\\margl1440\\margr1440"));
  // The option --wrap=none keeps pandoc from breaking long entries into lines, so each entry can
  // be compared as one string. The test needs pandoc on the machine.
  const pf::test::CommandResult read = pf::test::runCommand("pandoc -f rtf -t plain --wrap=none " +
                                                            pf::test::shellQuoted(rtf.string()));
  ASSERT_EQ(read.status, 0);
  // Vancouver shortens the closing page to the digits that differ: pages 112 to 129 become 112–29
  // here, where the Author-Date list above has 112–129.
  EXPECT_EQ(read.output,
            "1. Okafor C, Lindqvist M. Tide-driven sediment transport in shallow estuaries. "
            "Journal of Coastal Studies. 2019;41:112\u201329.\n\n"
            "2. Haddad R, Sato E, Brennan A. Seasonal variation of nitrate in groundwater. "
            "Hydrology Letters. 2021;7:45\u201358.\n\n"
            "3. Marchetti G. A field guide to river morphology. Leeds: Northbank Press; 2016.\n\n"
            "4. Nguyen TL. Measuring Z\u00FCrich's urban heat island with \u03BB-sensors. Urban "
            "Climate Review. 2023;12:1\u201319.\n");

  // A failure writes nothing and leaves an earlier file as it was.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--style", "No Such Style"}, {"--group", "No Such Group"}}) {
    // The output path is the RTF file written above, so a run that opened its output before
    // checking the style or the group would destroy a good file.
    std::vector<std::string> command{kProgram, "--bibliography", library.string(), "--out",
                                     rtf.string()};
    command.insert(command.end(), args.begin(), args.end());
    run = programtest::RunProgram(command);
    EXPECT_EQ(run.status, 1) << args.back();
    // The last argument is the name that does not exist, and the message has to repeat it in
    // quotation marks so that the user sees which one was wrong.
    EXPECT_TRUE(Contains(run.err, "\"" + args.back() + "\"")) << run.err;
    EXPECT_EQ(pf::test::runCommand("pandoc -f rtf -t plain --wrap=none " +
                                   pf::test::shellQuoted(rtf.string()))
                  .output,
              read.output);
  }
  run =
      programtest::RunProgram({kProgram, "--bibliography", (home.path() / "Nothing.ozk").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "there is no library")) << run.err;

  // The current style is the one the user chose last; one that is gone gives way to
  // Annotated, as at launch.
  pf::AppPreferences prefs(home.path() / ".config/Refloom");
  // The preference holds the style's file name with its ending, while --style above was given the
  // bare name "Vancouver".
  ASSERT_TRUE(prefs.writeAppValue("DefaultStyleName", pf::Value("Vancouver.ozs"),
                                  Refloom::kApplicationDomain));
  run = programtest::RunProgram({kProgram, "--bibliography", library.string()});
  // Twenty-one characters are enough to tell the styles apart: a leading "1." can come from the
  // numbered style only, not from the author-date text.
  EXPECT_EQ(run.out.substr(0, 21), "1. Okafor C, Lindqvis") << run.out;
  ASSERT_TRUE(
      prefs.writeAppValue("DefaultStyleName", pf::Value("Gone.ozs"), Refloom::kApplicationDomain));
  run = programtest::RunProgram({kProgram, "--bibliography", library.string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.substr(0, 21), "Haddad, R., Sato, E.,") << run.out;
  // The notice goes to standard error, so a script that collects the bibliography from standard
  // output does not get it mixed into the text. The run still counts as a success.
  EXPECT_TRUE(Contains(run.err, "\"Gone\" is gone; Annotated is used")) << run.err;
}

// A style file that cannot be read is named and said to be damaged, not answered with an
// engine code; nothing is written.
TEST_F(Program, ADamagedStyleFileIsNamedAndSaidToBeDamaged) {
  const fs::path library = home.path() / "Sample.ozk";
  ASSERT_EQ(programtest::RunProgram({kProgram, "--make-sample-library", library.string()}).status,
            0);
  // The tests need this variable set in their own environment; the real Vancouver file found
  // through it is the source of the truncated case.
  const char* resources = std::getenv("REFLOOM_RESOURCE_DIR");
  ASSERT_TRUE(resources);
  const std::string style = pf::test::readFile(fs::path(resources) / "Styles" / "Vancouver.ozs");
  // Makes sure there is a real style to cut, since half of an empty or tiny file would repeat the
  // "Empty.ozs" case.
  ASSERT_GT(style.size(), 64u);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Three kinds of damage: content that was never a style, a real style that stops halfway, and no
  // content. The second begins like a good file, so looking at its start alone would not reveal
  // the damage.
  const Case cases[] = {
      {"Garbled.ozs", "this is no style file at all\n"},
      {"Cut Short.ozs", style.substr(0, style.size() / 2)},
      {"Empty.ozs", ""},
  };
  // The three cases share this path. It has to stay absent throughout, so a file written by one
  // case would fail that case and the ones after it.
  const fs::path out = home.path() / "out.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = home.write(fs::path("Styles") / c.name, c.bytes);
    // Here --style is given the path of a file instead of the name of an installed style.
    const auto run = programtest::RunProgram({kProgram, "--bibliography", library.string(),
                                              "--style", file.string(), "--out", out.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "the output style file \"" + file.string() + "\" is damaged"))
        << run.err;
    EXPECT_FALSE(Contains(run.err, "engine code")) << run.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// RIS and BibTeX from the command line, imported again with it into new libraries: their
// bibliography reads as the original's.
TEST_F(Program, ExportsRisAndBibTexThatImportBackAsTheSameReferences) {
  const fs::path library = home.path() / "Sample.ozk";
  ASSERT_EQ(programtest::RunProgram({kProgram, "--make-sample-library", library.string()}).status,
            0);
  const auto original =
      programtest::RunProgram({kProgram, "--bibliography", library.string(), "--style", "APA 7th"});
  ASSERT_EQ(original.status, 0) << original.err;
  ASSERT_FALSE(original.out.empty());
  // Each format is paired with the text its export must begin with: a RIS record opens with its
  // type tag, a BibTeX entry with an at sign.
  for (const auto& [format, start] : {std::pair<std::string, std::string>{"ris", "TY  - "},
                                      std::pair<std::string, std::string>{"bibtex", "@"}}) {
    SCOPED_TRACE(format);
    const fs::path file = home.path() / ("export." + format);
    auto run = programtest::RunProgram(
        {kProgram, "--bibliography", library.string(), "--format", format, "--out", file.string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string text = pf::test::readFile(file.string());
    // rfind with position 0 can match at the very start only, so this is a test for a prefix; it
    // gives npos when the file begins in any other way.
    EXPECT_EQ(text.rfind(start, 0), 0u) << text;
    // Each format gets a new library. Importing both into one would mix the second set of
    // references with the first and change the bibliography.
    const fs::path copy = home.path() / ("From " + format + ".ozk");
    run = programtest::RunProgram({kProgram, "--import", file.string(), copy.string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    run =
        programtest::RunProgram({kProgram, "--bibliography", copy.string(), "--style", "APA 7th"});
    // The comparison covers what APA 7th prints. A field that this style leaves out could be lost
    // on the way without being noticed here.
    EXPECT_EQ(run.out, original.out);
  }
}

TEST_F(Program, WritesTheBibliographyOfOneGroup) {
  const fs::path library = home.path() / "Sample.ozk";
  ASSERT_EQ(programtest::RunProgram({kProgram, "--make-sample-library", library.string()}).status,
            0);
  {
    // The group is made through the engine in the test's own process. The block ends, with the
    // library closed, before the program is started on the same file.
    pf::test::TestRuntime runtime;
    ASSERT_TRUE(apptest::LoadEngineBundle());
    Ovalith::CBasePtr<HVServices::IDatabase> db;
    ASSERT_EQ(GetDatabaseService()->OpenDatabase(library.string().c_str(), 0, db.Out()), 0);
    Ovalith::CBasePtr<HVServices::IRecordList> all, firstTwo;
    ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
    // Takes two of the four references, starting at position 0. Going by the entries expected
    // below they are Okafor and Haddad, so the bibliography of the group must leave out Marchetti
    // and Nguyen.
    ASSERT_EQ(all->CopyRange(0, 2, firstTwo.Out()), 0);
    Ovalith::CBasePtr<HVServices::IGroups> groups;
    ASSERT_EQ(db->GetGroups(groups.Out()), 0);
    Ovalith::CBasePtr<HVServices::IGroup> group;
    // The name holds a letter outside ASCII on purpose: it is stored through the engine here and
    // has to match the same name given on the command line below.
    ASSERT_EQ(groups->CreateGroup("Water \u00E6", 3, firstTwo.get(), group.Out()), 0);
    group.reset();
    groups.reset();
    ASSERT_EQ(db->Close(), 0);
  }
  auto run = programtest::RunProgram({kProgram, "--bibliography", library.string(), "--group",
                                      "Water \u00E6", "--style", "APA 7th", "--format", "html"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, 15), "<!DOCTYPE html>");
  const std::vector<std::string> lines = Lines(run.out);
  std::vector<std::string> entries;
  // The opening tag is 19 characters long, so the ten characters after it are the start of the
  // entry, as in "Haddad, R.". Comparing the whole list also catches an entry that does not belong
  // to the group.
  for (const std::string& line : lines)
    if (line.rfind("<p class=\"hanging\">", 0) == 0) entries.push_back(line.substr(19, 10));
  EXPECT_EQ(entries, (std::vector<std::string>{"Haddad, R.", "Okafor, C."})) << run.out;
}

// The job only reads: it writes the same bibliography of a library that another program
// holds open for writing, and of one whose file and folders it may not write.
TEST_F(Program, WritesTheBibliographyOfALibraryItMayNotWrite) {
  // The library has a folder of its own, so that taking away write permission below does not touch
  // the rest of the sandbox, where the program may still need to write.
  const fs::path folder = home.path() / "Shelf";
  fs::create_directories(folder);
  const fs::path library = folder / "Sample.ozk";
  ASSERT_EQ(programtest::RunProgram({kProgram, "--make-sample-library", library.string()}).status,
            0);
  const auto first = programtest::RunProgram({kProgram, "--bibliography", library.string()});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(Lines(first.out).size(), 4u) << first.out;
  {
    pf::test::TestRuntime runtime;
    ASSERT_TRUE(apptest::LoadEngineBundle());
    Ovalith::CBasePtr<HVServices::IDatabase> db;
    // The library stays open in this process for the whole of the next run, until Close below.
    ASSERT_EQ(GetDatabaseService()->OpenDatabase(library.string().c_str(), 0, db.Out()), 0);
    const auto beside = programtest::RunProgram({kProgram, "--bibliography", library.string()});
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_EQ(beside.out, first.out);
    ASSERT_EQ(db->Close(), 0);
  }
  // The folder is locked as well as the library, because creating or deleting a file needs write
  // permission on the folder that holds it, not on the file.
  const std::vector<fs::path> locked{library, folder / "Sample.Data", folder};
  for (const fs::path& p : locked)
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  // Read before the run and compared after it, so that even a change which leaves the bibliography
  // the same would show.
  const std::string bytes = pf::test::readFile(library);
  const auto readOnly = programtest::RunProgram({kProgram, "--bibliography", library.string()});
  // Write permission comes back before the results are checked, so a failed check cannot leave the
  // folder locked against being deleted.
  for (const fs::path& p : locked)
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(readOnly.status, 0) << readOnly.err;
  EXPECT_EQ(readOnly.out, first.out);
  EXPECT_EQ(pf::test::readFile(library), bytes);
}

// The exit code of a child that could not get mounts of its own.
constexpr int kProgramNoPrivateMounts = 77;

// Mounts seen by this process and its children alone (a user namespace of its own when it
// may not have them otherwise).
bool ProgramEntersPrivateMounts() {
  // Both ids are read before unshare. Inside a new user namespace that has no map yet, the system
  // would report its overflow id in place of the real one.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  // The plain call needs administrator rights. The second attempt also makes a user namespace, in
  // which the process has the rights it needs for mounting.
  if (::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // The stream buffers the text, so the kernel's refusal of a map appears only when it is
    // flushed; the result of the flush is therefore what put returns.
    const auto put = [](const char* file, const std::string& text) {
      std::ofstream out(file);
      out << text;
      return static_cast<bool>(out.flush());
    };
    (void)put("/proc/self/setgroups", "deny");
    // An unprivileged process may write its group map only after setgroups has been denied, so the
    // line above must come first. Each map sends one id to itself, for example "1000 1000 1", and
    // files keep the owner they had.
    if (!put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      return false;
  }
  // A new mount namespace takes over how mounts are shared. Where the root is shared, as on many
  // Linux systems, a tmpfs mounted after the plain unshare would otherwise appear outside this
  // process too.
  return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Reading needs no room: the bibliography of a library on a volume with no byte free is the
// same as with room, and the volume is as full as before.
TEST_F(Program, WritesTheBibliographyOfALibraryOnAFullVolume) {
  // The full volume is a small tmpfs that exists only in a forked child. The child reports through
  // its exit code: 77 for no mounts, 2 for a failed copy, 3 for a volume that is not full, 4 for
  // an unexpected file, and 1 for a bibliography that failed or differs.
  const fs::path library = home.path() / "Sample.ozk";
  ASSERT_EQ(programtest::RunProgram({kProgram, "--make-sample-library", library.string()}).status,
            0);
  const auto roomy = programtest::RunProgram({kProgram, "--bibliography", library.string()});
  ASSERT_EQ(roomy.status, 0) << roomy.err;
  const fs::path volume = home.path() / "Full";
  // Lies outside the full volume, where there is still room for the child's messages.
  const fs::path said = home.path() / "said.txt";
  fs::create_directories(volume);
  // The child inherits a copy of whatever stdio still has in its buffers, so they are emptied
  // first; otherwise the same text could come out twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child must leave through _exit and use no GoogleTest checks. A failure recorded here would
  // stay in the child's memory, and a return would let it run the remaining tests a second time.
  if (pid == 0) {
    if (!ProgramEntersPrivateMounts() ||
        ::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=8m") != 0)
      ::_exit(kProgramNoPrivateMounts);
    std::error_code ec;
    fs::copy(library, volume / "Sample.ozk", ec);
    // Without the recursive option, copy would take the files directly in the data folder and
    // leave out its subfolders.
    fs::copy(home.path() / "Sample.Data", volume / "Sample.Data", fs::copy_options::recursive, ec);
    if (ec) ::_exit(2);
    {
      std::ofstream filler(volume / "filler", std::ios::binary);
      const std::string block(4096, 'f');
      // Flushing after each block brings the failure out as soon as the room is gone, and the
      // failed stream then ends the loop. Eight megabytes hold 2048 blocks of 4096 bytes, so the
      // loop ends after at most about that many rounds.
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
        filler.flush();
    }
    struct statvfs before {};
    // Confirms that no block is left before the program is started; otherwise the run would prove
    // nothing about a full volume.
    if (::statvfs(volume.c_str(), &before) != 0 || before.f_bavail != 0) ::_exit(3);
    const auto run =
        programtest::RunProgram({kProgram, "--bibliography", (volume / "Sample.ozk").string()});
    // The unnamed stream is closed at the end of this statement, which puts the text into the
    // file. _exit runs no destructors, so a stream still open by then would lose it.
    std::ofstream(said) << run.err;
    if (run.status != 0 || run.out != roomy.out) ::_exit(1);
    // Looks for anything the run left beside the library, such as a lock or a temporary file. Only
    // the top level of the volume is listed.
    for (const auto& entry : fs::directory_iterator(volume)) {
      const fs::path name = entry.path().filename();
      if (name != "Sample.ozk" && name != "Sample.Data" && name != "filler") ::_exit(4);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // False when a signal ended the child; the exit code read below has a meaning only after a
  // normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  // A system that allows neither kind of namespace is no fault of the program, so the test is
  // skipped there instead of failing.
  if (WEXITSTATUS(status) == kProgramNoPrivateMounts)
    GTEST_SKIP() << "no mounts of a process's own here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << pf::test::readFile(said);
}

TEST_F(Program, QuitsCleanlyOnSigterm) {
  programtest::RunningProgram program({kProgram, "--run-for", "600"});
  // The signal is sent only after this line has appeared, so it meets a program that has finished
  // launching rather than one still starting up.
  ASSERT_TRUE(program.waitForLine("libraries open after launch")) << program.out();
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(), 0);
  EXPECT_TRUE(Contains(program.out(), "shutdown:")) << program.out();
  EXPECT_TRUE(Contains(program.out(), "Refloom quit")) << program.out();
}

// One program writes a user's libraries: a second one started by the same user
// hands its files to the running one and quits; and the running one, at its
// launch, cleared the working files that killed runs left.
TEST_F(Program, ASecondCopyHandsItsFilesToTheRunningOneAndQuits) {
  const fs::path library = home.path() / "Sample.ozk";
  ASSERT_EQ(programtest::RunProgram({kProgram, "--make-sample-library", library.string()}).status,
            0);
  pf::test::TempDir temp{"program-tmp"};
  // Set before the first program starts, because a child takes its environment over at its start.
  // It is declared after temp, so the variable is restored before the folder object is destroyed.
  pf::test::ScopedEnv tmpdir("TMPDIR", temp.path().c_str());
  const fs::path working = temp.path() / ("Refloom-TemporaryItems-" + std::to_string(::getuid()));
  fs::create_directories(working);
  // Replaces the permission bits instead of adding to them, so the folder ends as 0700 whatever
  // the umask gave it.
  fs::permissions(working, fs::perms::owner_all);
  // The leftovers are of two shapes, a hidden partial file and a file inside nested folders, so
  // clearing has to reach hidden names and go down into folders for is_empty to hold below.
  temp.write(fs::relative(working / ".Packed.ozkx.0123456789ab.part", temp.path()), "partial");
  temp.write(fs::relative(working / "Packed.Data/PDF/a.pdf", temp.path()), "copy");

  programtest::RunningProgram first({kProgram, "--run-for", "600"});
  ASSERT_TRUE(first.waitForLine("libraries open after launch")) << first.out();
  EXPECT_TRUE(fs::is_empty(working));

  const auto second = programtest::RunProgram({kProgram, library.string()});
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_TRUE(Contains(second.out, "Refloom is running already: 1 file(s) handed to it"))
      << second.out;
  // The second copy must hand over its files and leave before it loads the engine.
  EXPECT_FALSE(Contains(second.out, "engine: loaded")) << second.out;
  // The hand-over worked: nothing reads as a fault.
  EXPECT_FALSE(Contains(second.out + second.err, "events:")) << second.out << second.err;

  // The first copy was started without a file, so this line shows that the library handed over was
  // really opened, not merely received.
  ASSERT_TRUE(first.waitForLine("open: " + library.string() + " (4 references)")) << first.out();
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait(), 0);
}

// Without a usable runtime folder a second copy cannot find the running one: it opens the
// library itself, which the running copy holds, and says so once, though both the launch
// rule and its command line name the library.
TEST_F(Program, ASecondCopyWithoutARuntimeFolderSaysItsRefusalOnce) {
  const fs::path library = home.path() / "Sample.ozk";
  ASSERT_EQ(programtest::RunProgram({kProgram, "--make-sample-library", library.string()}).status,
            0);
  WriteLaunchPreferences({library});
  const fs::path runtime = home.path() / "run";
  fs::remove_all(runtime / "refloom");
  // With a plain file at this path the program cannot create or use a folder of that name.
  home.write(fs::relative(runtime / "refloom", home.path()), "a file where a folder should be");
  pf::test::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.c_str());

  programtest::RunningProgram first({kProgram, "--run-for", "600"}, true);
  ASSERT_TRUE(first.waitForLine("libraries open after launch: 1")) << first.out();
  // The library reaches this copy twice, from the stored launch rule and from the command line,
  // which makes two chances to report the same refusal.
  const auto second = programtest::RunProgram({kProgram, "--quit-after-launch", library.string()});
  // The second copy has finished by now, so the first held the library during its whole run.
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  // The alerts as the program answers them, on its standard error.
  const std::string refusal = "The library is open in another copy of Refloom";
  std::size_t said = 0;
  // Counts how often the sentence occurs, each search starting one character past the last match.
  // Simply finding the text would not tell one alert from two.
  for (std::size_t at = second.err.find(refusal); at != std::string::npos;
       at = second.err.find(refusal, at + 1))
    ++said;
  EXPECT_EQ(said, 1u) << second.err;
  EXPECT_TRUE(Contains(second.out, "libraries open after launch: 0")) << second.out;
}

// A file handed to the running program is imported into its library; handed again, its
// references are found to be there already: none is added twice, and the user hears how
// many were duplicates.
TEST_F(Program, TheSameFileHandedTwiceAddsItsReferencesOnceAndSaysHowManyWereDuplicates) {
  const fs::path library = home.path() / "Sample.ozk";
  ASSERT_EQ(programtest::RunProgram({kProgram, "--make-sample-library", library.string()}).status,
            0);
  // Neither reference is among the four of the sample library, so the first hand-over has to add
  // both.
  const fs::path ris = home.write("dunes.ris",
                                  "TY  - JOUR\nAU  - Vasquez, Ines\nTI  - Dune migration on "
                                  "barrier islands\nPY  - 2020\nER  - \n"
                                  "TY  - JOUR\nAU  - Okonjo, Tunde\nTI  - Salt marsh "
                                  "accretion\nPY  - 2019\nER  - \n");
  programtest::RunningProgram first({kProgram, "--run-for", "600", library.string()}, true);
  ASSERT_TRUE(first.waitForLine("open: " + library.string() + " (4 references)")) << first.out();

  for (int handed = 0; handed < 2; ++handed) {
    const auto copy = programtest::RunProgram({kProgram, ris.string()});
    EXPECT_EQ(copy.status, 0) << copy.out << copy.err;
    EXPECT_TRUE(Contains(copy.out, "1 file(s) handed to it")) << copy.out;
  }
  // The exit of a copy tells only that its file was handed over; the import runs in the first
  // program. Waiting for this sentence makes sure the second import has finished before its counts
  // are read.
  ASSERT_TRUE(first.waitForLine("duplicates of references already in the library were left out"))
      << first.out();
  // The counts of the second round: the file holds two references, both are there already, so two
  // are duplicates and none is imported.
  EXPECT_TRUE(Contains(first.out(), "0 references were imported into \"Sample.ozk\". 2 duplicates"))
      << first.out();
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait(), 0);
  // The library holds each reference once.
  const auto listed = programtest::RunProgram({kProgram, "--bibliography", library.string()});
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::size_t dunes = 0;
  // The title stands once in an entry, so the number of matches is the number of copies of that
  // reference in the library.
  for (std::size_t at = listed.out.find("Dune migration"); at != std::string::npos;
       at = listed.out.find("Dune migration", at + 1))
    ++dunes;
  EXPECT_EQ(dunes, 1u) << listed.out;
}

// The bad name does not stop the launch: the program still exits with 0 and reports the file on
// standard error.
TEST_F(Program, AFileNameThatIsNotUtf8IsReportedNotPassedOver) {
  const auto run = programtest::RunProgram({kProgram, "--quit-after-launch", "Lib\xff\xfe.ozk"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, "is not valid UTF-8; the file is not opened")) << run.err;
}

TEST_F(Program, AMissingEngineEndsInUnableToLoad) {
  pf::test::TempDir resources;
  // The function called on the spot limits the changed variable to this one run; it is restored
  // before the checks. The folder it names is empty, so there is no engine bundle to find.
  const auto run = [&] {
    pf::test::ScopedEnv env("REFLOOM_RESOURCE_DIR", resources.path().c_str());
    return programtest::RunProgram({kProgram, "--quit-after-launch"});
  }();
  EXPECT_EQ(run.status, 1);
  const std::string bundle = (resources.path() / "OZCore.bundle").string();
  EXPECT_TRUE(Contains(run.out, "engine: unable to load " + bundle)) << run.out;
  // The headless agent took the alert's default button.
  EXPECT_TRUE(Contains(run.err, "Unable to load: " + bundle)) << run.err;
  EXPECT_TRUE(Contains(run.out, "Refloom quit")) << run.out;
  // The program ends before it applies a launch rule, yet still in the ordinary way, with its
  // closing line and exit code 1.
  EXPECT_FALSE(Contains(run.out, "launch rule")) << run.out;
}

TEST_F(Program, RefusesABadCommandLine) {
  // The cases are a missing value, a value that is no number, an unknown option, an unsupported
  // format, a second library, a style without a bibliography, and a word the option does not
  // accept. The libraries named do not exist: a code of 2 instead of the 1 given for a missing
  // library shows that the command line is refused first.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kProgram, "--run-for"},
        {kProgram, "--run-for", "soon"},
        {kProgram, "--frobnicate"},
        {kProgram, "--make-sample-library"},
        {kProgram, "--bibliography"},
        {kProgram, "--bibliography", "a.ozk", "--format", "pdf"},
        {kProgram, "--bibliography", "a.ozk", "b.ozk"},
        {kProgram, "--style", "Vancouver"},
        {kProgram, "--desktop-search", "sometimes"}}) {
    auto run = programtest::RunProgram(args);
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_TRUE(Contains(run.out, "usage:")) << run.out;
  }
  EXPECT_EQ(programtest::RunProgram({kProgram, "--help"}).status, 0);
}

TEST(CommandLine, ReadsOptionsAndFiles) {
  // Files and options are mixed on purpose. The 2.5 belongs to --run-for and must not be taken for
  // a file, and neither must the program's own name in the first place.
  const char* argv[] = {"refloom", "--run-for",     "2.5", "a.ozk", "--quit-after-launch",
                        "b.ozk",   "--dump-windows"};
  Refloom::CommandLine cl = Refloom::ParseCommandLine(7, argv);
  EXPECT_TRUE(cl.error.empty());
  EXPECT_TRUE(cl.dumpWindows);
  EXPECT_EQ(cl.runFor, 2.5);
  EXPECT_TRUE(cl.quitAfterLaunch);
  EXPECT_EQ(cl.files, (std::vector<std::string>{"a.ozk", "b.ozk"}));
}

TEST(ReferenceTypeTable, ABackupIsMadeOnceAndNeverReplaced) {
  pf::test::TempDir support;
  EXPECT_FALSE(Refloom::BackUpReferenceTypeTable(support.path()));  // no table yet
  support.write("Refloom/RefTypeTable.xml", "<table version=1/>");
  EXPECT_TRUE(Refloom::BackUpReferenceTypeTable(support.path()));
  EXPECT_EQ(pf::test::readFile(support / "Refloom/RefTypeTable.OLD.xml"), "<table version=1/>");
  // Stands for a table that changed after the backup. The second attempt has to return false and
  // leave version 1 in the backup, since replacing it would lose the oldest copy.
  support.write("Refloom/RefTypeTable.xml", "<table version=2/>");
  EXPECT_FALSE(Refloom::BackUpReferenceTypeTable(support.path()));
  EXPECT_EQ(pf::test::readFile(support / "Refloom/RefTypeTable.OLD.xml"), "<table version=1/>");
}

}  // namespace
