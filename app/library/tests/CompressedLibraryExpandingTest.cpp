// Expanding compressed libraries: a name that is taken, too little room, and
// archives that are no compressed libraries, damaged or cancelled.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/FieldIds.h"
#include "HVServices/ResultCodes.h"
#include "app/library/tests/CompressedLibraryTestSupport.h"
#include "app/library/zip/CZipReader.h"
#include "engine/testsupport/ConversionSupport.h"

namespace {

using F = HVServices::Fields;

using namespace compressed_test;
using zip_test::quoted;
using zip_test::run;

const std::string kCreateFailure =
    "Refloom cannot save or create this file. Make sure the disk you want to save the file on is "
    "not full, write-protected, or damaged.";

class CompressedExpanding : public CompressedLibraryFixture {
 protected:
  // An archive of a small library with one stored file, at `archive`.
  void makeArchive(const fs::path& archive) {
    fs::create_directories(dir / "src");
    fs::create_directories(archive.parent_path());
    CBasePtr<HVServices::IDatabase> lib = create(dir / "src" / "Source.ozk");
    add(lib.get(), {{F::kTitle, L"Packed"}, {F::kFileAttachments, L"ozdata:1/a.pdf"}});
    dir.write(fs::relative(dataFolder(lib.get()) / "PDF/1/a.pdf", dir.path()), "packed file");
    ui.saveAnswers.push_back(archive);
    CPath chosen;
    ASSERT_EQ(SaveAsCompressedLibrary(lib.get(), nullptr, chosen, 0, false, "", false), 0);
    close(lib);
    ASSERT_TRUE(ui.alerts.empty());
    ui.savePrompts.clear();
  }

  // An existing library with one reference titled `title`.
  void makeLibrary(const fs::path& path, const std::wstring& title) {
    CBasePtr<HVServices::IDatabase> lib = create(path);
    add(lib.get(), {{F::kTitle, title}});
    close(lib);
  }

  std::set<std::string> titlesAt(const fs::path& path) {
    CBasePtr<HVServices::IDatabase> db = open(path);
    std::set<std::string> titles;
    for (const auto& [number, fields] : textOf(db.get()))
      titles.insert(fields.at(3));
    close(db);
    return titles;
  }
};

TEST_F(CompressedExpanding, ALibraryOfThatNameIsReplacedOnlyWhenTheUserAgreesAndNeverWhileOpen) {
  const fs::path archive = dir / "here" / "Lib.ozkx";
  makeArchive(archive);
  makeLibrary(dir / "here" / "Lib.ozk", L"Already here");

  // "No": the picker, starting beside the archive with the same name.
  ui.alertAnswers = {0};
  ui.pickerAnswers.push_back(dir / "here" / "Other.ozk");
  CPath library;
  ASSERT_TRUE(ExpandCompressedLibrary(cpath(archive), true, library));
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].message,
            (dir / "here" / "Lib.ozk").string() + " already exists.\rDo you want to replace it?");
  EXPECT_EQ(ui.alerts[0].informative,
            "A file or folder with the same name already exists in here. Replacing it will "
            "overwrite its current contents.");
  EXPECT_EQ(ui.alerts[0].buttons, (std::vector<std::string>{"No", "Yes"}));
  ASSERT_EQ(ui.pickerPrompts.size(), 1u);
  EXPECT_EQ(ui.pickerPrompts[0].folder, dir / "here");
  EXPECT_EQ(ui.pickerPrompts[0].name, "Lib.ozk");
  EXPECT_EQ(fspath(library), dir / "here" / "Other.ozk");
  EXPECT_EQ(titlesAt(dir / "here" / "Other.ozk"), std::set<std::string>{"Packed"});
  EXPECT_EQ(titlesAt(dir / "here" / "Lib.ozk"), std::set<std::string>{"Already here"});

  // A library at a place the user picked is never replaced: the place cannot
  // be created, and the user picks again (here: cancels).
  ui.alerts.clear();
  ui.alertAnswers = {0};
  ui.pickerAnswers.push_back(dir / "here" / "Other.ozk");
  CPath none;
  EXPECT_FALSE(ExpandCompressedLibrary(cpath(archive), true, none));
  ASSERT_EQ(ui.alerts.size(), 2u);
  EXPECT_EQ(ui.alerts[1].message, kCreateFailure);
  EXPECT_EQ(ui.alerts[1].informative, "(" + (dir / "here" / "Other.ozk").string() + ")");

  // Not while the library is open, in this process or in another one: said, and nothing changes.
  auto& reporter = FailureReporter::shared();
  for (const bool here : {true, false}) {
    SCOPED_TRACE(here ? "open here" : "open in another process");
    int held[2], done[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(done), 0);
    CBasePtr<HVServices::IDatabase> open;
    pid_t holder = -1;
    if (here) {
      open = this->open(dir / "here" / "Lib.ozk");
    } else {
      holder = ::fork();
      if (holder == 0) {
        CBasePtr<HVServices::IDatabase> theirs;
        if (service->OpenDatabase((dir / "here" / "Lib.ozk").c_str(), 0, theirs.Out()) != 0)
          ::_exit(1);
        (void)!::write(held[1], "x", 1);
        char c = 0;
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
      }
      char c = 0;
      ASSERT_EQ(::read(held[0], &c, 1), 1);
    }
    reporter.clearAllErrors();
    ui.alerts.clear();
    ui.alertAnswers = {1};
    EXPECT_FALSE(ExpandCompressedLibrary(cpath(archive), true, none));
    EXPECT_EQ(reporter.reportedErrors(),
              std::vector<std::int32_t>{HVServices::kErrCannotReplaceOpenDatabase});
    reporter.clearAllErrors();
    if (here) {
      close(open);
    } else {
      ASSERT_EQ(::write(done[1], "x", 1), 1);
      int status = 0;
      ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    }
    for (int fd : {held[0], held[1], done[0], done[1]})
      ::close(fd);
    EXPECT_EQ(titlesAt(dir / "here" / "Lib.ozk"), std::set<std::string>{"Already here"});
  }

  // "Yes": the library there is replaced once the new one is whole; it goes
  // aside with its data folder, still a pair, under names that say so.
  ui.alerts.clear();
  ui.alertAnswers = {1};
  CPath replaced;
  ASSERT_TRUE(ExpandCompressedLibrary(cpath(archive), true, replaced));
  EXPECT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(fspath(replaced), dir / "here" / "Lib.ozk");
  EXPECT_EQ(titlesAt(dir / "here" / "Lib.ozk"), std::set<std::string>{"Packed"});
  EXPECT_EQ(pf::test::readFile(dir / "here" / "Lib.Data" / "PDF/1/a.pdf"), "packed file");
  EXPECT_EQ(titlesAt(dir / "here" / "Lib (replaced).ozk"), std::set<std::string>{"Already here"});
  EXPECT_EQ(zip_test::namesIn(dir / "here"),
            (std::set<std::string>{"Lib.ozkx", "Lib.ozk", "Lib.Data", "Lib (replaced).ozk",
                                   "Lib (replaced).Data", "Other.ozk", "Other.Data"}));
}

TEST_F(CompressedExpanding, ADataFolderOfThatNameIsReplacedOnlyWhenTheUserAgrees) {
  const fs::path archive = dir / "here" / "Lib.ozkx";
  makeArchive(archive);
  dir.write("here/Lib.Data/old.txt", "left from before");

  // Cancelled at the picker: nothing changes.
  ui.alertAnswers = {0};
  CPath library;
  EXPECT_FALSE(ExpandCompressedLibrary(cpath(archive), true, library));
  EXPECT_EQ(zip_test::namesIn(dir / "here"), (std::set<std::string>{"Lib.ozkx", "Lib.Data"}));

  // The question names what is there: the data folder, not the library.
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].message,
            (dir / "here" / "Lib.Data").string() + " already exists.\rDo you want to replace it?");

  // "Yes": the folder is replaced by the archive's contents; the old one is
  // moved aside under a name that says so, never deleted.
  ui.alertAnswers = {1};
  ASSERT_TRUE(ExpandCompressedLibrary(cpath(archive), true, library));
  EXPECT_FALSE(fs::exists(dir / "here" / "Lib.Data" / "old.txt"));
  EXPECT_EQ(pf::test::readFile(dir / "here" / "Lib (replaced).Data" / "old.txt"),
            "left from before");
  EXPECT_EQ(pf::test::readFile(dir / "here" / "Lib.Data" / "PDF/1/a.pdf"), "packed file");
  EXPECT_EQ(titlesAt(fspath(library)), std::set<std::string>{"Packed"});
  EXPECT_EQ(zip_test::namesIn(dir / "here"),
            (std::set<std::string>{"Lib.ozkx", "Lib.ozk", "Lib.Data", "Lib (replaced).Data"}));
}

// What a kill in the middle of an expansion leaves (the empty file holding the
// library's name, the hidden folder being filled) is cleared at the next
// expansion, which then goes ahead as if nothing had happened.
TEST_F(CompressedExpanding, WhatAKilledExpansionLeftIsClearedAndTheNextOneSucceeds) {
  const fs::path archive = dir / "here" / "Lib.ozkx";
  makeArchive(archive);
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(gone, &status, 0), gone);
  dir.write("here/Lib.ozk", "");
  dir.write("here/.Lib.Data." + std::to_string(gone) + "-0123456789ab.expanding/PDF/1/a.pdf",
            "half");

  CPath library;
  ASSERT_TRUE(ExpandCompressedLibrary(cpath(archive), true, library));
  EXPECT_TRUE(ui.alerts.empty()) << ui.alerts[0].message;
  EXPECT_EQ(titlesAt(fspath(library)), std::set<std::string>{"Packed"});
  EXPECT_EQ(zip_test::namesIn(dir / "here"),
            (std::set<std::string>{"Lib.ozkx", "Lib.ozk", "Lib.Data"}));
}

TEST_F(CompressedExpanding, WithoutTheClashCheckTheUserIsAlwaysAsked) {
  const fs::path archive = dir / "here" / "Lib.ozkx";
  makeArchive(archive);
  ui.alertAnswers = {1};
  CPath library;
  ASSERT_TRUE(ExpandCompressedLibrary(cpath(archive), false, library));
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].buttons, (std::vector<std::string>{"No", "Yes"}));
  EXPECT_EQ(titlesAt(fspath(library)), std::set<std::string>{"Packed"});
}

TEST_F(CompressedExpanding, TooLittleRoomForTenTimesTheArchiveLetsTheUserChooseAgain) {
  const fs::path archive = dir / "here" / "Lib.ozkx";
  makeArchive(archive);
  fs::create_directories(dir / "roomy");
  const std::uint64_t size = fs::file_size(archive);
  const std::string tight = (dir / "here").string();
  // Room enough elsewhere also for what the entries hold.
  const std::uint64_t roomy =
      std::max(size * 10 + 1, CZipReader::DeclaredSize(cpath(archive)).value_or(0) + 1);
  ScopedFreeSpace space([&](const std::string& folder) -> std::optional<std::uint64_t> {
    return folder == tight ? size * 10 : roomy;
  });
  EXPECT_FALSE(PreFlightExpandedLibrary(cpath(archive), cpath(dir / "here" / "Lib.ozk")));
  EXPECT_TRUE(PreFlightExpandedLibrary(cpath(archive), cpath(dir / "roomy" / "Lib.ozk")));

  ui.pickerAnswers.push_back(dir / "roomy" / "Lib.ozk");
  CPath library;
  ASSERT_TRUE(ExpandCompressedLibrary(cpath(archive), true, library));
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].message, kCreateFailure);
  EXPECT_EQ(ui.alerts[0].informative, "(" + (dir / "here" / "Lib.ozk").string() + ")");
  EXPECT_EQ(fspath(library), dir / "roomy" / "Lib.ozk");
  EXPECT_EQ(titlesAt(fspath(library)), std::set<std::string>{"Packed"});
  // Nothing was left where there was no room.
  EXPECT_EQ(zip_test::namesIn(dir / "here"), std::set<std::string>{"Lib.ozkx"});

  // Unknown free space counts as too little.
  ScopedFreeSpace unknown([](const std::string&) { return std::nullopt; });
  EXPECT_FALSE(PreFlightExpandedLibrary(cpath(archive), cpath(dir / "roomy" / "New.ozk")));
}

// A small archive whose entries say they hold far more than the disk has room
// for is refused before anything is written, however small the archive is.
TEST_F(CompressedExpanding, AnArchiveDeclaringMoreThanTheRoomThereIsIsRefusedUpFront) {
  const fs::path packed = dir / "src" / "Packed.ozkx";
  makeArchive(packed);
  const fs::path archive = dir / "here" / "Lib.ozkx";
  fs::create_directories(archive.parent_path());
  const auto made = zip_test::python(dir, R"(
import shutil, struct, sys, zipfile
src, out = sys.argv[1], sys.argv[2]
shutil.copy(src, out)
with zipfile.ZipFile(out, 'a') as z:
    z.writestr('PDF/bomb.bin', b'\0' * 100000, compress_type=zipfile.ZIP_DEFLATED)
data = bytearray(open(out, 'rb').read())
with zipfile.ZipFile(out) as z:
    local = z.getinfo('PDF/bomb.bin').header_offset
struct.pack_into('<I', data, local + 22, 0xFFFFFF00)
at = data.find(b'PK\x01\x02')
while at >= 0:
    length = struct.unpack_from('<H', data, at + 28)[0]
    if data[at + 46:at + 46 + length] == b'PDF/bomb.bin':
        struct.pack_into('<I', data, at + 24, 0xFFFFFF00)
    at = data.find(b'PK\x01\x02', at + 4)
open(out, 'wb').write(bytes(data))
)",
                                     {packed.string(), archive.string()});
  ASSERT_EQ(made.status, 0) << made.output;
  ScopedFreeSpace space(
      [](const std::string&) -> std::optional<std::uint64_t> { return std::uint64_t{1} << 30; });
  EXPECT_FALSE(PreFlightExpandedLibrary(cpath(archive), cpath(dir / "here" / "Lib.ozk")));
  CPath library;
  EXPECT_FALSE(ExpandCompressedLibrary(cpath(archive), true, library));
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].message, kCreateFailure);
  EXPECT_EQ(zip_test::namesIn(dir / "here"), std::set<std::string>{"Lib.ozkx"});
}

TEST_F(CompressedExpanding, AFileThatIsNoArchiveSaysSoAndLeavesNothing) {
  const fs::path archive = dir.write("here/Notes.ozkx", "plain text, not an archive");
  CPath library;
  EXPECT_FALSE(ExpandCompressedLibrary(cpath(archive), true, library));
  EXPECT_TRUE(library.empty());
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].message,
            "Refloom cannot open this file.  The file is not a valid compressed library.");
  EXPECT_EQ(ui.alerts[0].informative, "(" + archive.string() + ")");
  EXPECT_EQ(zip_test::namesIn(dir / "here"), std::set<std::string>{"Notes.ozkx"});

  // An archive, but one that carries no library: said so, not opened as a new
  // empty library.
  ui.alerts.clear();
  dir.write("loose/notes.txt", "just notes");
  const fs::path empty = dir / "here" / "Loose.ozkx";
  ASSERT_EQ(run("cd " + quoted((dir / "loose").string()) + " && zip -q -r " +
                quoted(empty.string()) + " .")
                .status,
            0);
  EXPECT_FALSE(ExpandCompressedLibrary(cpath(empty), true, library));
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].message,
            "Refloom cannot open this file.  The file is not a valid compressed library.");
  EXPECT_EQ(zip_test::namesIn(dir / "here"), (std::set<std::string>{"Notes.ozkx", "Loose.ozkx"}));
}

TEST_F(CompressedExpanding, ADamagedOrHostileArchiveLeavesWhatWasThereAsItWas) {
  fs::create_directories(dir / "here");
  const fs::path archive = dir / "here" / "Lib.ozkx";
  const auto made = zip_test::python(dir,
                                     "import sys, zipfile\n"
                                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                     "    z.writestr('PDF/1/a.pdf', 'fine')\n"
                                     "    z.writestr('../escaped.txt', 'outside')\n",
                                     {archive.string()});
  ASSERT_EQ(made.status, 0) << made.output;
  dir.write("here/Lib.Data/old.txt", "left from before");
  ui.alertAnswers = {1};  // replace the data folder
  CPath library;
  EXPECT_FALSE(ExpandCompressedLibrary(cpath(archive), true, library));
  ASSERT_EQ(ui.alerts.size(), 2u);
  EXPECT_FALSE(ui.alerts[1].message.empty());
  EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
  EXPECT_FALSE(fs::exists(dir / "here" / "escaped.txt"));
  EXPECT_EQ(pf::test::readFile(dir / "here" / "Lib.Data" / "old.txt"), "left from before");
  EXPECT_EQ(zip_test::namesIn(dir / "here"), (std::set<std::string>{"Lib.ozkx", "Lib.Data"}));
  EXPECT_EQ(zip_test::namesIn(dir / "here" / "Lib.Data"), std::set<std::string>{"old.txt"});
}

HVServices::IProgress* MakeCancellingProgress() {
  return new zip_test::Progress(1);
}

TEST_F(CompressedExpanding, CancellingTheExtractionEndsQuietlyWithNothingLeft) {
  const fs::path archive = dir / "here" / "Lib.ozkx";
  makeArchive(archive);
  ScopedProgressFactory cancelling(&MakeCancellingProgress);
  CPath library;
  EXPECT_FALSE(ExpandCompressedLibrary(cpath(archive), true, library));
  EXPECT_TRUE(ui.alerts.empty());
  EXPECT_EQ(zip_test::namesIn(dir / "here"), std::set<std::string>{"Lib.ozkx"});
}

// Expansions killed at random points, a dozen times here (REFLOOM_KILL_TRIALS
// sets how many for a longer run): the next expansion finishes or clears what
// the kill left, the library is whole, and nothing else is left beside it.
TEST_F(CompressedExpanding, ExpansionsKilledAtRandomPointsLeaveNothingOnceStartedAgain) {
  int trials = 12;
  if (const char* asked = std::getenv("REFLOOM_KILL_TRIALS"))
    trials = std::max(1, std::atoi(asked));
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  fs::create_directories(dir / "src");
  const fs::path archive = dir / "here" / "Lib.ozkx";
  {
    CBasePtr<HVServices::IDatabase> lib = create(dir / "src" / "Source.ozk");
    add(lib.get(), {{F::kTitle, L"Packed"}});
    std::string noise(64 * 1024, '\0');
    for (auto& c : noise)
      c = static_cast<char>(random());
    for (int i = 0; i < 60; ++i)
      dir.write(
          fs::relative(dataFolder(lib.get()) / "PDF" / std::to_string(i) / "f.pdf", dir.path()),
          noise);
    fs::create_directories(archive.parent_path());
    ui.saveAnswers.push_back(archive);
    CPath chosen;
    ASSERT_EQ(SaveAsCompressedLibrary(lib.get(), nullptr, chosen, 0, false, "", false), 0);
    close(lib);
  }
  const auto expandInChild = [&]() -> pid_t {
    const pid_t pid = ::fork();
    if (pid == 0) {
      CPath library;
      ::_exit(ExpandCompressedLibrary(cpath(archive), true, library) ? 0 : 1);
    }
    return pid;
  };
  // How long one expansion takes here, to kill within it.
  const auto start = std::chrono::steady_clock::now();
  const pid_t timed = expandInChild();
  ASSERT_GT(timed, 0);
  int wstatus = 0;
  ASSERT_EQ(::waitpid(timed, &wstatus, 0), timed);
  ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    fs::remove(dir / "here" / "Lib.ozk");
    fs::remove_all(dir / "here" / "Lib.Data");
    const pid_t pid = expandInChild();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(
        std::chrono::microseconds(random() % static_cast<unsigned>(std::max<long>(span, 1))));
    ::kill(pid, SIGKILL);
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);

    // Started again: the library is there and whole, or it is expanded anew.
    ui.alerts.clear();
    ui.alertAnswers = {0};
    CPath library;
    const bool expanded = ExpandCompressedLibrary(cpath(archive), true, library);
    if (!expanded) {
      // The kill came after the library was complete: the question names it.
      ASSERT_EQ(ui.alerts.size(), 1u);
      EXPECT_NE(ui.alerts[0].message.find("Lib.ozk already exists"), std::string::npos)
          << ui.alerts[0].message;
    }
    EXPECT_EQ(titlesAt(dir / "here" / "Lib.ozk"), std::set<std::string>{"Packed"});
    EXPECT_EQ(zip_test::namesIn(dir / "here"),
              (std::set<std::string>{"Lib.ozkx", "Lib.ozk", "Lib.Data"}));
    EXPECT_EQ(zip_test::namesIn(dir / "here" / "Lib.Data" / "PDF").size(), 60u);
  }
}

// An archive an older release made: its data folder carries a library of
// generation 5 with `records` references and a stored file for each tenth.
void MakeOlderArchive(pf::test::TempDir& dir, const fs::path& archive, int records) {
  conversion_test::LegacySpec spec;
  fs::create_directories(dir / "old");
  spec.path = dir / "old" / "Old.ozk";
  spec.generation = 5;
  spec.libraryId = "3c2a1b0d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
  for (int i = 1; i <= records; ++i) {
    conversion_test::LegacyRecord r;
    r.id = i;
    r.fields = {{F::kTitle, "Tidal record " + std::to_string(i)}, {F::kYear, "1998"}};
    if (i % 10 == 0) {
      r.fields[34] = "internal-pdf://" + std::to_string(i) + "/r.pdf";
      spec.files["PDF/" + std::to_string(i) + "/r.pdf"] = std::string(32 * 1024, 'p');
    }
    spec.records.push_back(r);
  }
  ASSERT_TRUE(conversion_test::writeLegacyLibrary(conversion_test::kGenerator, spec));
  const fs::path data = dir / "old" / "Old.Data";
  fs::create_directories(data / "Snapshot");
  fs::rename(spec.path, data / "Snapshot" / "Library.ozk");
  fs::create_directories(archive.parent_path());
  ASSERT_EQ(run("cd " + quoted(data.string()) + " && zip -q -r " + quoted(archive.string()) + " .")
                .status,
            0);
}

// The conversion of an older library an archive carries, killed at random
// points twenty times: started again, the expansion finishes or clears what
// the kill left; the library is whole and converted, and nothing else is left
// beside it. Opening the library after a kill never finds a half-made one.
TEST_F(CompressedExpanding, ConversionsOfAnOlderArchiveKilledAtRandomPointsLeaveAWholeLibrary) {
  const fs::path archive = dir / "here" / "Old.ozkx";
  constexpr int kRecords = 200;
  MakeOlderArchive(dir, archive, kRecords);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const auto expandInChild = [&]() -> pid_t {
    const pid_t pid = ::fork();
    if (pid == 0) {
      CPath library;
      ::_exit(ExpandCompressedLibrary(cpath(archive), true, library) ? 0 : 1);
    }
    return pid;
  };
  const auto start = std::chrono::steady_clock::now();
  const pid_t timed = expandInChild();
  ASSERT_GT(timed, 0);
  int wstatus = 0;
  ASSERT_EQ(::waitpid(timed, &wstatus, 0), timed);
  ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  const fs::path library = dir / "here" / "Old.ozk";
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    fs::remove(library);
    fs::remove_all(dir / "here" / "Old.Data");
    const pid_t pid = expandInChild();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(
        std::chrono::microseconds(random() % static_cast<unsigned>(std::max<long>(span, 1))));
    ::kill(pid, SIGKILL);
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    // Only the library, whole, or nothing of it is at its place.
    const std::set<std::string> left = zip_test::namesIn(dir / "here");
    EXPECT_TRUE(left.count("Old.ozk") == 0 || left.count("Old.Data") == 1);

    ui.alerts.clear();
    ui.alertAnswers = {0};
    CPath expanded;
    if (!ExpandCompressedLibrary(cpath(archive), true, expanded)) {
      // The kill came after the library was in place: the question names it.
      ASSERT_EQ(ui.alerts.size(), 1u);
      EXPECT_NE(ui.alerts[0].message.find("Old.ozk already exists"), std::string::npos)
          << ui.alerts[0].message;
    } else {
      EXPECT_TRUE(ui.alerts.empty()) << ui.alerts[0].message;
    }
    bool classified = false;
    std::int32_t generation = 0;
    ASSERT_EQ(GetDatabaseExtension()->GetLibraryState(library.c_str(), &classified, &generation),
              0);
    EXPECT_TRUE(classified);
    EXPECT_NE(generation, 5);
    EXPECT_EQ(titlesAt(library).size(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(zip_test::namesIn(dir / "here"),
              (std::set<std::string>{"Old.ozkx", "Old.ozk", "Old.Data"}));
    EXPECT_EQ(zip_test::namesIn(dir / "here" / "Old.Data" / "PDF").size(),
              static_cast<std::size_t>(kRecords / 10));
    EXPECT_FALSE(fs::exists(dir / "here" / "Old.Data" / "Snapshot"));
  }
}

}  // namespace
