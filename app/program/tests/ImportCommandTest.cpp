// "refloom --import": the samples that come with the project imported into a new
// library, duplicates left out, filters by name, and what is refused.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/program/RefloomProgram.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/Command.h"
#include "pf/test/PeakMemory.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"

namespace {

namespace fs = std::filesystem;

using programtest::kProgram;
const fs::path kSamples = fs::path(REFLOOM_SOURCE_DIR) / "resources" / "samples";

using programtest::Contains;

class ImportCommand : public ::testing::Test {
 protected:
  programtest::ProgramRun import(const std::vector<std::string>& options) {
    std::vector<std::string> args{kProgram, "--import"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(library.string());
    return programtest::RunProgram(args);
  }

  apptest::ScopedHome home;
  fs::path library = home.path() / "Imported.ozk";
};

TEST_F(ImportCommand, ImportsTheSamplesAndLeavesOutDuplicates) {
  const std::string ris = (kSamples / "Coastal studies.ris").string();
  const std::string bib = (kSamples / "Groundwater.bib").string();
  auto first = import({ris});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_TRUE(Contains(first.out, "import: made the library " + library.string())) << first.out;
  EXPECT_TRUE(Contains(first.out,
                       "3 references imported from Coastal studies.ris into "
                       "Imported.ozk (3 references now); 0 duplicates found"))
      << first.out;

  auto second = import({bib, "--duplicates", "1"});
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_TRUE(Contains(second.out, "3 references imported from Groundwater.bib")) << second.out;

  // Everything again, by the filter's name: all of it is there already.
  auto again = import({ris, "--filter", "RIS", "--duplicates", "1"});
  EXPECT_EQ(again.status, 1) << again.out;
  EXPECT_TRUE(Contains(again.out, "0 references imported")) << again.out;
  EXPECT_TRUE(Contains(again.out, "(6 references now); 3 duplicates found")) << again.out;
  EXPECT_TRUE(
      Contains(again.out, "3 duplicates of references already in the library were left out"))
      << again.out;

  // Into a second library when asked.
  auto aside = import({bib, "--duplicates", "2"});
  EXPECT_EQ(aside.status, 1) << aside.out;
  EXPECT_TRUE(Contains(aside.out, "were put into \"Imported Duplicates.ozk\"")) << aside.out;
  EXPECT_TRUE(fs::exists(home.path() / "Imported Duplicates.ozk"));
}

// --verbose says where the import's time went; the job starts without the display's
// toolkit, which only a run with windows loads.
// What a biblatex file says reaches each style and comes back from the BibTeX export: a
// volume's part in each manual's words, a work without authors and editors under its
// translators in Chicago, "et al." in lower case inside a title, APA's patent label and office,
// Citing Medicine's patent, and fields no field of a record holds (bookauthor, origlanguage,
// eprintclass) kept and written back as themselves.
TEST_F(ImportCommand, ABiblatexFileReachesEachStyleAndTheExportWhole) {
  const fs::path bib =
      fs::path(REFLOOM_SOURCE_DIR) / "engine/tests/data/import/bibtex/kept-fields.bib";
  ASSERT_EQ(import({bib.string()}).status, 0);
  struct Case {
    const char* style;
    const char* bibliography;
  };
  const Case cases[] = {
      {"APA 7th",
       "Haddad, R. (2001). On the currents of Vale et al. and their critics. Coastal Notes, 9, "
       "1\u20139.\n"
       "The rites of tides (M. Lindqvist & C. Okafor, Trans.). (1960). Northbank Press.\n"
       "Sato, E. (1997). Floating tide gauge (U.S. Patent No. 1,234,567). U.S. Patent and "
       "Trademark Office.\n"
       "Vale, R. (1983). Collected tides (Vol. 7, Pt. 2). Northbank Press.\n"},
      {"Chicago 17th Author-Date",
       "Haddad, Rami. 2001. \u201COn the Currents of Vale et al. and Their Critics.\u201D "
       "Coastal Notes 9: 1\u20139.\n"
       "Lindqvist, Maja, and Chidi Okafor, trans. 1960. The Rites of Tides. Leeds: Northbank "
       "Press.\n"
       "Sato, Emi. 1997. Floating tide gauge. 1,234,567. U.S. patent, issued September 16, 1997.\n"
       "Vale, Rosa. 1983. Collected Tides. Vol. 7, pt. 2. Leeds: Northbank Press.\n"},
      {"Vancouver",
       "1. Vale R. Collected tides. Vol. 7, Pt. 2. Leeds: Northbank Press; 1983.\n"
       "2. The rites of tides. Lindqvist M, Okafor C, translators. Leeds: Northbank Press; "
       "1960.\n"
       "3. Haddad R. On the currents of Vale et al. and their critics. Coastal Notes. "
       "2001;9:1\u20139.\n"
       "4. Sato E, inventor; Quillon Instruments, assignee. Floating tide gauge. United States "
       "patent US 1,234,567. 1997 Sep 16.\n"},
  };
  const auto written = [](const fs::path& from, const char* style) {
    const auto run =
        programtest::RunProgram({kProgram, "--bibliography", from.string(), "--style", style});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  };
  for (const Case& c : cases)
    EXPECT_EQ(written(library, c.style), c.bibliography) << c.style;

  const fs::path exported = home.path() / "export.bib";
  auto run = programtest::RunProgram({kProgram, "--bibliography", library.string(), "--format",
                                      "bibtex", "--out", exported.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = pf::test::readFile(exported);
  for (const char* field :
       {"  volume = {7},\n  part = {2},\n", "  bookauthor = {Moss, Tomas},\n",
        "  origlanguage = {german},\n",
        "  note = {The second book of the seventh volume\\par Bound with the first\\par "
        "afterword: Moss, Ada\\par Read in the copy of the Leeds library.\\par Pages "
        "uncut},\n",
        "  eprintclass = {physics.ao-ph},\n"})
    EXPECT_TRUE(Contains(text, field)) << field << " in\n" << text;
  const fs::path again = home.path() / "Again.ozk";
  run = programtest::RunProgram({kProgram, "--import", exported.string(), again.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const Case& c : cases)
    EXPECT_EQ(written(again, c.style), c.bibliography) << c.style << " after the export";
}

TEST_F(ImportCommand, SaysWhereItsTimeWentAndLoadsNoToolkit) {
  pf::test::ScopedEnv loads("LD_DEBUG", "libs");
  auto run = import({(kSamples / "Coastal studies.ris").string(), "--verbose"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  for (const char* part : {"read ", "parse ", "store ", "index ", "library opened in "})
    EXPECT_TRUE(Contains(run.out, part)) << part << "\n" << run.out;
  EXPECT_TRUE(Contains(run.err, "libc.so")) << "the loader says what it loads";
  EXPECT_FALSE(Contains(run.err, "libQt")) << "Qt was loaded for a command-line job";
}

TEST_F(ImportCommand, SaysWhyNothingCouldBeImported) {
  auto noFilter = import({(kSamples / "Groundwater.bib").string(), "--filter", "No Such Filter"});
  EXPECT_EQ(noFilter.status, 1);
  EXPECT_TRUE(Contains(noFilter.out, "there is no filter named \"No Such Filter\""))
      << noFilter.out;

  auto missing = import({(home.path() / "missing.ris").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Contains(missing.out, "cannot be found")) << missing.out;

  auto wrongKind = import({(kSamples / "Groundwater.bib").string(), "--filter", "RIS"});
  EXPECT_EQ(wrongKind.status, 1);
  EXPECT_TRUE(Contains(wrongKind.out, "No references could be read")) << wrongKind.out;
}

// Odd and hostile input: a clear word and exit status 1, never an abort.
TEST_F(ImportCommand, SaysWhatIsWrongWithOddInput) {
  const fs::path ris = home.path() / "one.ris";
  std::ofstream(ris) << "TY  - JOUR\nTI  - A title\nER  - \n";
  // Names that are not UTF-8 name no file the application can reach by name.
  const fs::path oddFile = home.path() / "odd\xFF.ris";
  fs::copy_file(ris, oddFile);
  auto file = import({oddFile.string()});
  EXPECT_EQ(file.status, 1) << file.out << file.err;
  EXPECT_TRUE(Contains(file.out, "import: the file name \"" + home.path().string() +
                                     "/odd\xEF\xBF\xBD.ris\" is not valid UTF-8"))
      << file.out;
  const fs::path oddLibrary = home.path() / "odd\xFF.ozk";
  auto lib = programtest::RunProgram({kProgram, "--import", ris.string(), oddLibrary.string()});
  EXPECT_EQ(lib.status, 1) << lib.out << lib.err;
  EXPECT_TRUE(Contains(lib.out, "import: the library name")) << lib.out;
  EXPECT_FALSE(fs::exists(oddLibrary));
  EXPECT_FALSE(fs::exists(home.path() / "odd\xC3\xBF.ozk")) << "nor one of another name";

  // A folder: its PDFs and those of its subfolders are imported; one without any is said.
  const fs::path papers = home.path() / "Papers";
  pf::pdf::test::PdfContent content;
  content.pages = {"A study of quokkas"};
  fs::create_directories(papers / "sub");
  ASSERT_TRUE(pf::pdf::test::writePdf(papers / "first.pdf", content));
  ASSERT_TRUE(pf::pdf::test::writePdf(papers / "sub" / "second.pdf", content));
  auto folder = import({papers.string()});
  EXPECT_EQ(folder.status, 0) << folder.out << folder.err;
  EXPECT_TRUE(Contains(folder.out, "2 references imported from Papers")) << folder.out;
  fs::create_directories(home.path() / "Empty");
  auto empty = import({(home.path() / "Empty").string()});
  EXPECT_EQ(empty.status, 1);
  EXPECT_TRUE(Contains(
      empty.out, "the folder " + (home.path() / "Empty").string() + " holds no PDF file to import"))
      << empty.out;

  // A PDF locked by a password is said to be.
  ASSERT_TRUE(pf::pdf::test::encryptPdf(papers / "first.pdf", home.path() / "locked.pdf", "secret",
                                        "owner"));
  auto locked = import({(home.path() / "locked.pdf").string()});
  EXPECT_EQ(locked.status, 1);
  EXPECT_TRUE(Contains(locked.out, "protected by a password")) << locked.out;

  // Zeros after a header are no text; empty records are counted, not listed.
  std::ofstream(home.path() / "zeros.ris") << "TY  - JOUR\n" << std::string(1 << 20, '\0');
  auto zeros = import({(home.path() / "zeros.ris").string()});
  EXPECT_EQ(zeros.status, 1);
  EXPECT_TRUE(Contains(zeros.out, "It is not a text file")) << zeros.out;
  std::ofstream records(home.path() / "empty.ris");
  for (int i = 0; i < 20000; ++i)
    records << "TY  - JOUR\nER  - \n";
  records.close();
  auto none = import({(home.path() / "empty.ris").string()});
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(Contains(none.out, "19995 more records hold nothing the filter imports")) << none.out;
  EXPECT_LT(none.out.size(), 2000u);
}

// A large BibTeX file is read a part at a time whatever its layout: entries indented by a
// space (no "@" begins a line), and a field never closed that runs on for a gigabyte, which
// is refused once it is longer than a field may be, and reading goes on after it. The files
// are made here; each import runs in a process of its own, whose peak memory is the measure.
TEST_F(ImportCommand, ALargeBibTexFileIsReadInPartsWhateverItsLayout) {
  struct Case {
    const char* name;
    std::function<void(std::ostream&)> write;
    const char* said;
    double mostMB;
  };
  const std::vector<Case> cases = {
      // One in a thousand has a key and a title, and makes a record; the others hold
      // nothing and make none: storing two million would take the test's time, and
      // reading them is what is measured.
      {"two million entries indented by a space",
       [](std::ostream& out) {
         for (int i = 0; i < 2000000; ++i) {
           if (i % 1000 == 0)
             out << " @misc{k" << i << ", title = {Tidal note " << i << "}}\n";
           else
             out << " @misc{, title = {}, year = {}}\n";
         }
       },
       "2000 references imported from big.bib", 400},
      {"a field never closed in a gigabyte",
       [](std::ostream& out) {
         out << "@article{open, title = {";
         const std::string words(std::size_t{1} << 20, 'w');
         for (int i = 0; i < 1024; ++i)
           out << words;
         out << "}}\n@article{after, title = {After the long one}}\n";
       },
       "The article entry from line 1 holds more text than a record may", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path bib = home.path() / "big.bib";
    {
      std::ofstream out(bib, std::ios::binary);
      c.write(out);
      ASSERT_TRUE(out.good());
    }
    fs::remove(library);
    const auto start = std::chrono::steady_clock::now();
    const auto run = import({bib.string()});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    fs::remove(bib);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, c.said)) << run.out;
    EXPECT_LT(run.peakMB, c.mostMB * pf::test::PeakMemory::kSmallBlockFactor) << run.out;
    std::printf("%s: %.1f s, peak %.0f MB\n", c.name, took.count(), run.peakMB);
  }
}

// Whether the library keeps text of a record's file that holds words, as another process
// sees it while the program may be writing the library.
bool KeepsFileText(const fs::path& library, const std::string& words) {
  const auto r = pf::test::runCommand(
      "sqlite3 -readonly " + pf::test::shellQuoted(library.string()) +
      " \"SELECT count(*) FROM file_text WHERE text LIKE '%" + words + "%'\" 2>/dev/null");
  return r.status == 0 && !r.output.empty() && r.output[0] != '0';
}

// The text of an imported PDF is read in the idle turns of the next session and
// kept in the library, which must open again after that.
TEST_F(ImportCommand, ALibraryWithAnImportedPdfOpensAgainAfterASession) {
  const fs::path paper = home.path() / "paper.pdf";
  pf::pdf::test::PdfContent content;
  content.pages = {"A study of quokkas\ndoi:10.1000/xyz.1"};
  ASSERT_TRUE(pf::pdf::test::writePdf(paper, content));
  auto imported = import({paper.string()});
  ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
  {
    // The session lasts until its idle turns have kept the file's text, however long the
    // launch and the turns take on a loaded machine.
    programtest::RunningProgram session(
        {kProgram, "--headless", "--run-for", "600", library.string()});
    ASSERT_TRUE(session.waitForLine("open: " + library.string() + " (1 references)"))
        << session.out();
    // Only a stop for a program that hangs.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    bool kept = false;
    while (!(kept = KeepsFileText(library, "quokkas")) && std::chrono::steady_clock::now() < guard)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(kept);
    session.signal(SIGTERM);
    EXPECT_EQ(session.wait(), 0);
    EXPECT_TRUE(Contains(session.out(), "Refloom quit")) << session.out();
    EXPECT_FALSE(Contains(session.out(), "Damaged")) << session.out();
  }
  auto again =
      programtest::RunProgram({kProgram, "--headless", "--quit-after-launch", library.string()});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_TRUE(Contains(again.out, "open: " + library.string() + " (1 references)"))
      << again.out << again.err;
  EXPECT_FALSE(Contains(again.out + again.err, "Damaged")) << again.out << again.err;
}

TEST(ImportCommandLine, NeedsAFileALibraryAndSensibleOptions) {
  const char* good[] = {"refloom", "--import",     "a.ris", "--filter",
                        "RIS",     "--duplicates", "2",     "Lib.ozk"};
  Refloom::CommandLine cl = Refloom::ParseCommandLine(8, good);
  EXPECT_EQ(cl.error, "");
  EXPECT_EQ(cl.importFile, "a.ris");
  EXPECT_EQ(cl.importFilter, "RIS");
  EXPECT_EQ(cl.importDuplicates, 2);
  EXPECT_EQ(cl.files, std::vector<std::string>{"Lib.ozk"});
  for (const std::vector<const char*>& bad :
       {std::vector<const char*>{"refloom", "--import", "a.ris"},
        {"refloom", "--import", "a.ris", "--duplicates", "3", "Lib.ozk"},
        {"refloom", "--filter", "RIS", "Lib.ozk"},
        {"refloom", "--import"},
        {"refloom", "--verbose", "Lib.ozk"},
        {"refloom", "--import", "a.ris", "One.ozk", "Two.ozk"}}) {
    EXPECT_NE(Refloom::ParseCommandLine(static_cast<int>(bad.size()), bad.data()).error, "")
        << bad.size();
  }
}

}  // namespace
