// Making compressed libraries: what goes into the archive for each choice of
// records, without attachments, and how failures reach the user.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "HVServices/FieldIds.h"
#include "HVServices/ResultCodes.h"
#include "app/library/tests/CompressedLibraryTestSupport.h"

namespace {

using F = HVServices::Fields;

using namespace compressed_test;
using zip_test::quoted;
using zip_test::run;

// Fixture for tests that need a filled library. makeSample() sets lib, data, outside and the
// record ids, so it has to run before anything else here is used; packAndExpand() then makes a
// real archive and opens what comes out of it.
class CompressedMaking : public CompressedLibraryFixture {
 protected:
  // Four references; A and B keep files in the data folder, B a figure too,
  // D links a file that lies outside the library.
  void makeSample() {
    // Separate folders for the library, the finished archive and the expansion keep an expanded
    // copy from landing beside the original or the archive under test.
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "restored");
    outside = dir.write("elsewhere/linked.pdf", "linked where it lies");
    lib = create(dir / "src" / "Papers.ozk");
    data = dataFolder(lib.get());
    // The two fields write their paths differently: ozdata:1/a.pdf stands for PDF/1/a.pdf in the
    // data folder, while a figure carries its whole path from that folder, as in Figures/3/b.png.
    a = add(lib.get(), {{F::kTitle, L"Alpha"}, {F::kFileAttachments, L"ozdata:1/a.pdf"}});
    b = add(lib.get(), {{F::kTitle, L"Beta"},
                        {F::kFileAttachments, L"ozdata:2/b.pdf"},
                        {F::kFigure, L"Figures/3/b.png"}});
    c = add(lib.get(), {{F::kTitle, L"Gamma"}});
    d = add(lib.get(), {{F::kTitle, L"Delta"},
                        {F::kFileAttachments, L"file://" + CPath(outside.string()).str()}});
    // dir.write takes a path below the temporary folder, so the absolute data path is made
    // relative first.
    dir.write(fs::relative(data / "PDF/1/a.pdf", dir.path()), "file of A");
    dir.write(fs::relative(data / "PDF/2/b.pdf", dir.path()), "file of B");
    dir.write(fs::relative(data / "Figures/3/b.png", dir.path()), "figure of B");
  }

  // Makes the archive and expands it again; the expanded library.
  CBasePtr<HVServices::IDatabase> packAndExpand(int saveOpt, bool removeAttachments,
                                                HVServices::IRecordList* selection = nullptr,
                                                const std::string& group = "", bool isSet = false) {
    // As used in these tests, saveOpt 0 packs the whole library, 1 the records in selection, and 2
    // the group whose id is passed, or the set when isSet is true.
    const fs::path destination = dir / "out" / (name + ".ozkx");
    // The answer has to be queued before the call, because the save panel of the test takes it
    // from here; with none queued the save counts as cancelled.
    ui.saveAnswers.push_back(destination);
    CPath chosen;
    EXPECT_EQ(SaveAsCompressedLibrary(lib.get(), selection, chosen, saveOpt, removeAttachments,
                                      group, isSet),
              0);
    // The streamed message is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(ui.alerts.empty()) << ui.alerts.front().message;
    // unzip -t reads each entry and checks its checksum, which catches a damaged archive before
    // our own code expands it.
    EXPECT_EQ(run("unzip -tq " + quoted(destination.string())).status, 0);
    const fs::path archive = dir / "restored" / (name + ".ozkx");
    // Overwriting lets a test pack twice under the same name.
    fs::copy_file(destination, archive, fs::copy_options::overwrite_existing);
    CPath expanded;
    EXPECT_TRUE(ExpandCompressedLibrary(cpath(archive), true, expanded));
    return open(fspath(expanded));
  }

  // Titles come back as a set, so order does not matter and two records with the same title count
  // once; tests that need a count use textOf().size(). A record without a title makes at() throw.
  std::set<std::string> titlesOf(HVServices::IDatabase* db) {
    std::set<std::string> titles;
    for (const auto& [number, fields] : textOf(db))
      titles.insert(fields.at(3));
    return titles;
  }

  // Writes group sets straight into a closed library's file.
  void writeSets(const fs::path& library,
                 const std::vector<std::pair<std::string, std::vector<std::string>>>& sets) {
    // Names and ids are spliced into Python and SQL text as they stand, so callers pass set names
    // without quotes or backslashes, and group ids that read as SQL numbers.
    std::string script =
        "import sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n";
    int position = 0;
    for (const auto& [setName, groups] : sets) {
      // The id follows the place in the list: the first set becomes set-0 with guid set-0-guid and
      // position 0, the second set-1. Tests rely on this to name a set.
      const std::string id = "set-" + std::to_string(position);
      script += "db.execute(\"INSERT INTO group_set(set_id, guid, name, position) VALUES('" + id +
                "', '" + id + "-guid', '" + setName + "', " + std::to_string(position) + ")\")\n";
      // Member positions start again at 0 in each set, so a set of two groups gets rows 0 and 1.
      int member = 0;
      for (const auto& group : groups)
        script += "db.execute(\"INSERT INTO group_set_member VALUES('" + id + "', " +
                  std::to_string(member++) + ", " + group + ")\")\n";
      ++position;
    }
    // Python's sqlite3 opens a transaction for the inserts by itself and drops it on exit unless
    // it is committed.
    script += "db.commit()\n";
    const auto result = zip_test::python(dir, script, {library.string()});
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(result.status, 0) << result.output;
  }

  CBasePtr<HVServices::IDatabase> lib;
  fs::path data, outside;
  // Record ids as add() returned them, ready for listOf(), makeGroup() and moveToTrash().
  std::string a, b, c, d;
  // File name without extension for packAndExpand(). Tests that pack several times change it, so
  // that each round has its own archive and expanded library.
  std::string name = "Made";
};

TEST_F(CompressedMaking, TheSelectedReferencesAloneGoIntoTheArchiveWithTheirFiles) {
  makeSample();
  // Gamma goes to the trash so that the test can show the copy's trash is empty; it also drops out
  // of the titles expected from the open library below.
  moveToTrash(lib.get(), {c});
  // A reference left out whose fields name files outside the data folder.
  const fs::path victim = dir.write("elsewhere/victim.png", "not the library's");
  // The attachment field holds two entries parted by a carriage return, one an absolute link and
  // one climbing out with "..". Leaving this record out of the copy must not delete what its
  // fields name.
  add(lib.get(), {{F::kTitle, L"Left out"},
                  {F::kFileAttachments,
                   L"file://" + CPath(outside.string()).str() + L"\rozdata:../../elsewhere/x"},
                  {F::kFigure, L"../../elsewhere/victim.png"}});
  // The temporary list lives until the end of the full expression, so the raw pointer stays valid
  // for the whole call.
  CBasePtr<HVServices::IDatabase> copy = packAndExpand(1, false, listOf({a, d}).get());
  EXPECT_EQ(titlesOf(copy.get()), (std::set<std::string>{"Alpha", "Delta"}));
  EXPECT_TRUE(trashTextOf(copy.get()).empty());
  // B's files went with B; A's stayed; the file linked from elsewhere is untouched.
  const fs::path copyData = dataFolder(copy.get());
  EXPECT_EQ(pf::test::readFile(copyData / "PDF/1/a.pdf"), "file of A");
  EXPECT_FALSE(fs::exists(copyData / "PDF/2/b.pdf"));
  EXPECT_FALSE(fs::exists(copyData / "Figures/3/b.png"));
  // Delta was packed although its file lies elsewhere, and that file must come through unharmed
  // too.
  EXPECT_EQ(pf::test::readFile(outside), "linked where it lies");
  EXPECT_EQ(pf::test::readFile(victim), "not the library's");
  // The open library is as it was.
  EXPECT_EQ(titlesOf(lib.get()), (std::set<std::string>{"Alpha", "Beta", "Delta", "Left out"}));
  // B's files are dropped from the copy alone; the library being packed keeps them.
  EXPECT_EQ(pf::test::readFile(data / "PDF/2/b.pdf"), "file of B");
}

// Links in the data folder that lead out of it put nothing of what they lead to
// into the archive the user sends; the library's own files still go.
TEST_F(CompressedMaking, LinksOutOfTheDataFolderAreNotFollowedIntoTheArchive) {
  makeSample();
  dir.write("private/secret.txt", "not for mailing");
  dir.write("private/folder/inner.txt", "nor this");
  // One link to a file and one to a folder, since walking a directory tree meets them differently:
  // the first could be read as a file, the second entered.
  fs::create_symlink(dir / "private" / "secret.txt", data / "PDF" / "1" / "secret.txt");
  fs::create_directory_symlink(dir / "private" / "folder", data / "PDF" / "leak");
  const fs::path destination = dir / "out" / "Made.ozkx";
  ui.saveAnswers.push_back(destination);
  CPath chosen;
  ASSERT_EQ(SaveAsCompressedLibrary(lib.get(), nullptr, chosen, 0, false, "", false), 0);
  // -Z1 prints bare entry names, one to a line, which makes a plain substring search enough.
  const auto listing = run("unzip -Z1 " + quoted(destination.string()));
  ASSERT_EQ(listing.status, 0) << listing.output;
  // Without this check an archive that held nothing would pass the two searches that follow.
  EXPECT_NE(listing.output.find("PDF/1/a.pdf"), std::string::npos) << listing.output;
  EXPECT_EQ(listing.output.find("secret"), std::string::npos) << listing.output;
  EXPECT_EQ(listing.output.find("leak"), std::string::npos) << listing.output;
  // -p writes the contents of the entries to the output, so the text would be found even if it had
  // been stored under another name.
  const auto contents = run("unzip -p " + quoted(destination.string()));
  EXPECT_EQ(contents.output.find("not for mailing"), std::string::npos);
  EXPECT_EQ(contents.output.find("nor this"), std::string::npos);
  EXPECT_EQ(pf::test::readFile(dir / "private" / "secret.txt"), "not for mailing");
}

TEST_F(CompressedMaking, ASelectionThatTheCopyCannotMatchFailsInsteadOfPackingEverything) {
  makeSample();
  CBasePtr<HVServices::IDatabase> other = create(dir / "src" / "Other.ozk");
  // An id from another library. Together with the valid id of A it makes a selection that matches
  // in part, and even that must fail as a whole.
  const std::string stranger = add(other.get(), {{F::kTitle, L"Stranger"}});
  ui.saveAnswers.push_back(dir / "out" / "Made.ozkx");
  CPath chosen;
  EXPECT_EQ(
      SaveAsCompressedLibrary(lib.get(), listOf({a, stranger}).get(), chosen, 1, false, "", false),
      HVServices::kErrNoProperty);
  // Asserted, not just expected, because the next line indexes the list.
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].message,
            "The compression of library Papers.ozk failed.  Operation discontinued.");
  EXPECT_FALSE(fs::exists(dir / "out" / "Made.ozkx"));
  // A failure also has to clear the working copy out of the temporary folder.
  EXPECT_TRUE(fs::is_empty(tempItems()));
}

TEST_F(CompressedMaking, OneGroupOrOneSetKeepsItsRecordsAndItselfOnly) {
  makeSample();
  const std::string reading = makeGroup(lib.get(), "Reading", {a, b});
  const std::string later = makeGroup(lib.get(), "Later", {c});
  const std::string loose = makeGroup(lib.get(), "Loose", {d});
  // Spare shares Alpha with Reading and Delta with Loose. Its records may therefore reach a copy
  // through the other groups, but the group itself must not come along.
  const std::string spare = makeGroup(lib.get(), "Spare", {a, d});
  const fs::path path = dir / "src" / "Papers.ozk";
  // The script opens the file on its own, so the library is closed first and opened again
  // afterwards to read the new sets.
  close(lib);
  writeSets(path, {{"Topics", {reading, later}}, {"Other", {spare}}});
  lib = open(path);

  struct Case {
    std::string id;
    bool isSet;
    std::set<std::string> titles;
    std::set<std::string> groups;
  };
  // set-0 is Topics, made of Reading (A, B) and Later (C), hence three titles and two groups.
  // Other and its group Spare must be missing from that copy.
  for (const Case& k : {Case{reading, false, {"Alpha", "Beta"}, {"Reading"}},
                        Case{loose, false, {"Delta"}, {"Loose"}},
                        Case{"set-0", true, {"Alpha", "Beta", "Gamma"}, {"Reading", "Later"}}}) {
    SCOPED_TRACE(k.id);
    // The id in the name keeps the three archives and their expanded libraries apart.
    name = "Made-" + k.id;
    CBasePtr<HVServices::IDatabase> copy = packAndExpand(2, false, nullptr, k.id, k.isSet);
    EXPECT_EQ(titlesOf(copy.get()), k.titles);
    // Put into a set because the order of the groups is not part of what is tested.
    const auto names = groupNames(copy.get());
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), k.groups);
  }
  // The library's own groups are all still there.
  EXPECT_EQ(groupNames(lib.get()).size(), 4u);
}

TEST_F(CompressedMaking, AnEmptyGroupStopsWithItsMessageAndNoArchive) {
  makeSample();
  const std::string empty = makeGroup(lib.get(), "Nothing", {});
  CPath chosen;
  EXPECT_EQ(SaveAsCompressedLibrary(lib.get(), nullptr, chosen, 2, false, empty, false),
            HVServices::kErrGeneric);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].message, "There are no references in the selected group.");
  // The empty group is noticed before the save panel opens, so the user is not asked for a name in
  // vain; this is also why no answer is queued.
  EXPECT_TRUE(ui.savePrompts.empty());
}

TEST_F(CompressedMaking, WithoutAttachmentsTheFilesAreGoneAndTheFieldsEmpty) {
  makeSample();
  CBasePtr<HVServices::IDatabase> copy = packAndExpand(0, true);
  EXPECT_EQ(titlesOf(copy.get()), (std::set<std::string>{"Alpha", "Beta", "Gamma", "Delta"}));
  // A field that was emptied is absent from the map, so a count of 0 means there is no value left.
  for (const auto& [number, fields] : textOf(copy.get())) {
    EXPECT_EQ(fields.count(34), 0u) << number;
    EXPECT_EQ(fields.count(55), 0u) << number;
  }
  const fs::path copyData = dataFolder(copy.get());
  // The whole PDF folder has to go, not just the files in it.
  EXPECT_FALSE(fs::exists(copyData / "PDF"));
  EXPECT_FALSE(fs::exists(copyData / "Figures/3/b.png"));
  // Only the copy lost them.
  EXPECT_EQ(pf::test::readFile(outside), "linked where it lies");
  EXPECT_EQ(pf::test::readFile(data / "PDF/1/a.pdf"), "file of A");
  EXPECT_EQ(pf::test::readFile(data / "Figures/3/b.png"), "figure of B");
  EXPECT_EQ(textOf(lib.get()).size(), 4u);
  // Gamma never had an attachment, so it is skipped; the other three must still have theirs in the
  // open library.
  for (const auto& [number, fields] : textOf(lib.get()))
    if (fields.at(3) != "Gamma") {
      EXPECT_EQ(fields.count(34), 1u) << number;
    }
}

TEST_F(CompressedMaking, AFigureFieldNeverLeadsToADeletionOutsideTheDataFolder) {
  makeSample();
  // Four files that must survive, each reached by a different route: a step up with "..", an
  // absolute path, a linked folder and a link as the last part of the path.
  const fs::path beside = dir.write("src/victim.png", "beside the data folder");
  const fs::path absolute = dir.write("elsewhere/absolute.png", "far away");
  const fs::path throughLink = dir.write("elsewhere/linked/victim.png", "behind a link");
  const fs::path finalLink = dir.write("elsewhere/final.png", "a link's target");
  fs::create_directories(data / "Figures");
  fs::create_directory_symlink(dir / "elsewhere" / "linked", data / "Figures" / "link");
  fs::create_symlink(finalLink, data / "Figures" / "final.png");
  const fs::path own = dir.write(fs::relative(data / "Figures/8/own.png", dir.path()), "own");
  // The fourth entry is the linked folder again, spelled with "." and "..", so that comparing the
  // text of paths is not enough to pass. Only the last entry names a file that really lies in the
  // data folder and may be deleted.
  const std::vector<std::wstring> fields = {
      L"../victim.png",           CPath(absolute.string()).str(),
      L"Figures/link/victim.png", L"Figures/./link/../link/victim.png",
      L"Figures/final.png",       L"Figures/8/own.png"};
  for (const auto& field : fields)
    add(lib.get(), {{F::kTitle, L"Figure"}, {F::kFigure, field}});

  // Called directly on the open library and its own data folder, without packing, so the deletions
  // would hit the files prepared above.
  ASSERT_TRUE(DeleteDbAttachments(lib.get(), cpath(data)));
  EXPECT_EQ(pf::test::readFile(beside), "beside the data folder");
  EXPECT_EQ(pf::test::readFile(absolute), "far away");
  EXPECT_EQ(pf::test::readFile(throughLink), "behind a link");
  EXPECT_EQ(pf::test::readFile(finalLink), "a link's target");
  EXPECT_FALSE(fs::exists(own));
  EXPECT_FALSE(fs::exists(own.parent_path()));  // its own folder, left empty
  // The fields are emptied in all records, including those whose figure was left where it lies.
  for (const auto& [number, record] : textOf(lib.get())) {
    EXPECT_EQ(record.count(55), 0u) << number;
    EXPECT_EQ(record.count(34), 0u) << number;
  }
}

// A data folder of 4 GiB without writing 4 GiB: a sparse file appears in the
// working copy's data folder when the packing asks for its progress callback.
fs::path g_inflate;
// Acts once per armed path: it does nothing while g_inflate is empty, while the folder does not
// exist yet, or when big.bin is already there. The error_code overloads keep a missing folder from
// throwing.
HVServices::IProgress* InflatingProgress() {
  std::error_code ec;
  if (!g_inflate.empty() && fs::is_directory(g_inflate, ec) &&
      !fs::exists(g_inflate / "big.bin", ec)) {
    const int fd = ::open((g_inflate / "big.bin").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      // 1 << 32 is 4294967296, one more than an unsigned 32-bit size can hold. The shift is done
      // in off_t because a 32-bit int could not be shifted that far.
      EXPECT_EQ(::ftruncate(fd, off_t{1} << 32), 0);
      ::close(fd);
    }
  }
  // No progress object is handed over; the call serves only as a moment in the middle of the
  // packing.
  return nullptr;
}

TEST_F(CompressedMaking, AnArchiveOfFourGibibytesIsRefusedOnceAndNothingIsMailed) {
  makeSample();
  name = "Big";
  // The working copy takes its name from the chosen destination, Big.ozkx, so its data folder is
  // Big.Data. If the two names drift apart, the callback finds no folder and nothing grows.
  g_inflate = tempItems() / "Big.Data";
  ScopedProgressFactory factory(&InflatingProgress);
  const fs::path destination = dir / "out" / "Big.ozkx";
  // An older archive at the destination shows that a refused one does not touch what was there.
  dir.write("out/Big.ozkx", "an older archive");
  ui.saveAnswers.push_back(destination);
  CPath chosen;
  std::vector<CPath> mailed;
  const HVServices::HVResult rc =
      MailCompressedLibrary(lib.get(), nullptr, chosen, 0, false, "", false, true,
                            [&](const CPath& path) { mailed.push_back(path); });
  // Cleared before the assertions, since a failing ASSERT returns at once and would leave the path
  // set for later tests.
  g_inflate.clear();
  // The caller gets the code of a cancelled save although an alert was shown, and the single alert
  // below confirms that the failure is reported once.
  EXPECT_EQ(rc, HVServices::kErrCancelled);
  EXPECT_TRUE(mailed.empty());
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].message,
            "Refloom cannot save or create this file. Make sure the disk you want to save the "
            "file on is not full, write-protected, or damaged.");
  // The path shown is that of the archive in the temporary folder, not the destination the user
  // chose.
  EXPECT_EQ(ui.alerts[0].informative, "(" + (tempItems() / "Big.ozkx").string() + ")");
  EXPECT_EQ(pf::test::readFile(destination), "an older archive");
  EXPECT_TRUE(fs::is_empty(tempItems()));
}

TEST_F(CompressedMaking, MailingHandsOverTheArchiveOnlyWhenItWasMade) {
  makeSample();
  std::vector<fs::path> mailed;
  auto mail = [&](const CPath& path) { mailed.push_back(fspath(path)); };
  // One answer for the first call only. The second call finds the queue empty, which is how the
  // test cancels the panel.
  ui.saveAnswers.push_back(dir / "out" / "Mail.ozkx");
  CPath chosen;
  EXPECT_EQ(MailCompressedLibrary(lib.get(), nullptr, chosen, 0, false, "", false, true, mail), 0);
  EXPECT_EQ(mailed, std::vector<fs::path>{dir / "out" / "Mail.ozkx"});
  EXPECT_TRUE(ui.alerts.empty());

  // Cancelled at the save panel: nothing, and no message.
  CPath cancelled;
  EXPECT_EQ(MailCompressedLibrary(lib.get(), nullptr, cancelled, 0, false, "", false, true, mail),
            HVServices::kErrCancelled);
  EXPECT_EQ(mailed.size(), 1u);
  EXPECT_TRUE(ui.alerts.empty());

  // A destination that cannot be written: the compression failure, once.
  ui.saveAnswers.push_back(dir / "missing folder" / "Mail.ozkx");
  CPath failing;
  EXPECT_EQ(MailCompressedLibrary(lib.get(), nullptr, failing, 0, false, "", false, true, mail),
            HVServices::kErrGeneric);
  // Still the one path from the first call: neither the cancelled nor the failed attempt reached
  // the mail callback.
  EXPECT_EQ(mailed.size(), 1u);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].message,
            "The compression of library Papers.ozk failed.  Operation discontinued.");
  // Checked after a success, a cancellation and a failure, so none of the three may leave working
  // files.
  EXPECT_TRUE(fs::is_empty(tempItems()));
}

TEST_F(CompressedMaking, MakingTheSameArchiveTwiceWorksAndReplacesTheFirst) {
  makeSample();
  for (int round = 0; round < 2; ++round) {
    ui.saveAnswers.push_back(dir / "out" / "Twice.ozkx");
    CPath chosen;
    ASSERT_EQ(SaveAsCompressedLibrary(lib.get(), nullptr, chosen, 0, false, "", false), 0) << round;
    // The fifth record tells the archives apart: four records in the expanded copy would mean that
    // the first archive was still in place.
    if (round == 0) add(lib.get(), {{F::kTitle, L"Epsilon"}});
  }
  CPath expanded;
  fs::copy_file(dir / "out" / "Twice.ozkx", dir / "restored" / "Twice.ozkx");
  ASSERT_TRUE(ExpandCompressedLibrary(cpath(dir / "restored" / "Twice.ozkx"), true, expanded));
  CBasePtr<HVServices::IDatabase> copy = open(fspath(expanded));
  EXPECT_EQ(textOf(copy.get()).size(), 5u);
}

TEST(CompressedLibraryFiles, TheArchiveIsCopiedOnlyOverAFileAndNeverOntoItself) {
  pf::test::TempDir dir("compressed-move");
  const fs::path source = dir.write("work/Lib.ozkx", "archive");
  fs::create_directories(dir / "folder.ozkx");
  dir.write("old.ozkx", "older");
  struct Case {
    fs::path from, to;
    bool copied;
  };
  // Refused are a missing source, a folder as source, a file onto itself and a folder as
  // destination; a new name and an existing file are accepted.
  for (const Case& k :
       {Case{dir / "work/missing.ozkx", dir / "a.ozkx", false},
        Case{dir / "work", dir / "b.ozkx", false}, Case{source, source, false},
        Case{source, dir / "folder.ozkx", false}, Case{source, dir / "new.ozkx", true},
        Case{source, dir / "old.ozkx", true}}) {
    SCOPED_TRACE(k.from.string() + " -> " + k.to.string());
    EXPECT_EQ(MoveCompressedLibary(nullptr, cpath(k.from), cpath(k.to)), k.copied);
    if (k.copied) {
      EXPECT_EQ(pf::test::readFile(k.to), "archive");
    }
  }
  // The source is still whole after all six cases: despite the function's name it is copied, and
  // the attempt onto itself did not truncate it.
  EXPECT_EQ(pf::test::readFile(source), "archive");
  EXPECT_TRUE(fs::is_directory(dir / "folder.ozkx"));
}

// The final copy of a compression killed at random points: the destination is
// the old archive or the whole new one, never a part, and the partial copy a
// kill left beside it goes with the next copy into that folder.
TEST(CompressedLibraryFiles, AFinalCopyKilledPartWayLeavesTheDestinationWholeAndGoesNextTime) {
  pf::test::TempDir dir("compressed-killed-copy");
  // 4 << 20 is 4194304 bytes, enough for the copy to take some time. Random contents matter
  // because unwritten stretches of a file read as zeros and would go unnoticed in a file of zeros.
  std::string fresh(4 << 20, '\0');
  std::mt19937 random(std::random_device{}());
  for (char& c : fresh)
    c = static_cast<char>(random());
  const fs::path source = dir.write("work/Lib.ozkx", fresh);
  const fs::path destination = dir.write("out/Lib.ozkx", "the archive made before");
  const auto copyInChild = [&] {
    const pid_t pid = ::fork();
    // _exit ends the child without running the parent's exit handlers or the rest of the test, and
    // carries the result of the copy back as 0 or 1.
    if (pid == 0) ::_exit(MoveCompressedLibary(nullptr, cpath(source), cpath(destination)) ? 0 : 1);
    return pid;
  };
  // One undisturbed copy is timed, fork included, to learn the span within which the kills should
  // fall.
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  const pid_t timed = copyInChild();
  ASSERT_EQ(::waitpid(timed, &status, 0), timed);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  int leftBehind = 0;
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    // The round before ended with the new archive in place, so the old one is put back to make the
    // two outcomes distinguishable.
    dir.write("out/Lib.ozkx", "the archive made before");
    const pid_t pid = copyInChild();
    ASSERT_GT(pid, 0);
    // The delay is from 0 to span - 1 microseconds; a span of 3000 gives 0 to 2999. The lower
    // bound of 1 avoids a remainder by zero.
    std::this_thread::sleep_for(
        std::chrono::microseconds(random() % static_cast<unsigned>(std::max<long>(span, 1))));
    ::kill(pid, SIGKILL);
    // The child is reaped before the folder is looked at, so it can no longer write. Its status is
    // not checked, since it may have finished before the kill.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string now = pf::test::readFile(destination);
    // On failure only the size is printed, not megabytes of random bytes.
    EXPECT_TRUE(now == "the archive made before" || now == fresh) << now.size() << " bytes";
    std::set<std::string> names = zip_test::namesIn(dir / "out");
    // The destination itself is one name; anything above that is a partial copy. Two names in the
    // folder add 1.
    leftBehind += static_cast<int>(names.size()) - 1;

    // The next compression into that folder.
    ASSERT_TRUE(MoveCompressedLibary(nullptr, cpath(source), cpath(destination)));
    EXPECT_EQ(pf::test::readFile(destination), fresh);
    // The finished copy must have removed the leftovers of the killed one as well as its own
    // partial file.
    EXPECT_EQ(zip_test::namesIn(dir / "out"), std::set<std::string>{"Lib.ozkx"});
  }
  // Reported but not asserted, because where the kills land is a matter of chance.
  RecordProperty("partial copies left by kills", leftBehind);
}

TEST(CompressedLibraryFiles, TheKindIsToldByExtensionInAnyCaseOrByTypeCode) {
  pf::test::TempDir dir("compressed-kind");
  struct Case {
    std::string name;
    bool compressed;
  };
  // Only the last extension counts, so Lib.ozkx.txt is not one, and a bare "ozkx" has no extension
  // at all.
  for (const Case& k : {Case{"Lib.ozkx", true}, Case{"Lib.OZKX", true}, Case{"Lib.ozk", false},
                        Case{"Lib.ozkx.txt", false}, Case{"ozkx", false}}) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(IsCompressedLibrary(cpath(dir / k.name)), k.compressed);
  }
  EXPECT_FALSE(IsCompressedLibrary(CPath()));
}

TEST(CompressedLibraryFiles, TheWorkingFolderIsTheUsersOwnAndWorkingFilesGo) {
  pf::test::TempDir dir("compressed-temp");
  // Set before the first call, as the working folder is made inside TMPDIR.
  pf::test::ScopedEnv env("TMPDIR", dir.path().c_str());
  const fs::path folder = fspath(GetTemporaryItemsFolder());
  EXPECT_EQ(folder.parent_path(), dir.path());
  struct stat info {};
  // lstat does not follow links, so the mode checked belongs to the entry itself and not to
  // something it points to.
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  dir.write(fs::relative(folder / "Lib.ozk", dir.path()), "copy");
  dir.write(fs::relative(folder / "Lib.ozkx", dir.path()), "archive");
  dir.write(fs::relative(folder / "Lib.Data/PDF/1/a.pdf", dir.path()), "file");
  dir.write(fs::relative(folder / "Other.ozk", dir.path()), "someone else's");
  // Only the file name of the argument matters; the folder "anywhere" is never made. Lib.ozkx
  // clears Lib.ozk, Lib.ozkx and Lib.Data from the working folder and leaves Other.ozk.
  RemoveTempLibraries(cpath(dir / "anywhere" / "Lib.ozkx"));
  EXPECT_EQ(zip_test::namesIn(folder), std::set<std::string>{"Other.ozk"});

  // The launch-time clean-up leaves a running compression's files alone.
  dir.write(fs::relative(folder / ".Lib.ozkx.0123456789ab.part", dir.path()), "partial");
  {
    // The object's lifetime marks the working files as in use; until the block ends the clean-up
    // returns false and removes nothing.
    const TemporaryItemsInUse working;
    EXPECT_FALSE(RemoveLeftTemporaryItems());
    EXPECT_TRUE(fs::exists(folder / ".Lib.ozkx.0123456789ab.part"));
  }
  // With no work going on, the clean-up takes everything checked here, including Other.ozk, which
  // the removal by name had spared.
  EXPECT_TRUE(RemoveLeftTemporaryItems());
  EXPECT_FALSE(fs::exists(folder / ".Lib.ozkx.0123456789ab.part"));
  EXPECT_FALSE(fs::exists(folder / "Other.ozk"));

  // A link in its place is never used.
  fs::remove_all(folder);
  fs::create_directories(dir / "trap");
  // The real folder had to be removed first so that the link can take its name. The caller then
  // gets an empty path instead of a folder someone else may control.
  fs::create_directory_symlink(dir / "trap", folder);
  EXPECT_TRUE(GetTemporaryItemsFolder().empty());
}

}  // namespace
