/*
 * Runs the ZIP writer on real files in a temporary folder and has unzip, zipinfo and python's
 * zipfile judge the archives, so the writer is not checked by its own reading code. The calls go
 * in the order Open, AddFileOrFolder, Save, Close: adding measures the items against the size
 * limit, and Save writes them. pack does this for a whole folder and returns false when Save
 * reports a cancel, while most failure tests drive the writer themselves. Several tests list the
 * temporary folder afterwards, because a failed or cancelled write must leave neither an archive
 * nor a temporary file.
 */
#include "app/library/zip/CZipWriter.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <string>

#include "app/library/zip/CZipError.h"
#include "app/library/zip/testsupport/ZipTestSupport.h"

using namespace zip_test;
using Ovalith::CP::v20::CPath;

namespace {

// A library data folder in small: nested and empty folders, an empty file,
// names beyond ASCII, and a file of several chunks.
fs::path makeTree(const pf::test::TempDir& dir) {
  const fs::path root = dir / "Sample.Data";
  dir.write("Sample.Data/notes.txt", "some notes\n");
  dir.write("Sample.Data/empty.txt", "");
  dir.write("Sample.Data/PDF/Müller – Straße 日本.pdf", "%PDF-1.4 not really\n");
  std::string big;
  // The length of the text ends the loop, not i. The numbers run 0, 919, 838 and so on, so the
  // text is the same in every run without being one repeated line.
  for (int i = 0; big.size() < 100000; ++i)
    big += "line " + std::to_string(i * 7919 % 1000) + "\n";
  dir.write("Sample.Data/PDF/sub/big.bin", big);
  // No file lies in these two folders to imply them, so they reach the archive only if folders get
  // entries of their own.
  fs::create_directories(root / "Empty Folder");
  fs::create_directories(root / "PDF" / "empty inside");
  return root;
}

std::string zipPath(const pf::test::TempDir& dir, const char* name = "out.ozkx") {
  return (dir / name).string();
}

// Writes the folder's contents into an archive; true when not cancelled.
bool pack(const fs::path& folder, const std::string& archive,
          HVServices::IProgress* progress = nullptr) {
  CZipWriter writer(progress);
  // These checks are EXPECT and not ASSERT because ASSERT returns without a value, which does not
  // compile in a function returning bool.
  EXPECT_TRUE(writer.Open(CPath(archive), APPEND_STATUS_CREATE));
  EXPECT_TRUE(writer.AddFileOrFolder(pathOf(folder)));
  // On a cancel the writer goes out of scope without Close, so its destructor has to clean up.
  if (!writer.Save()) return false;
  writer.Close();
  return true;
}

}  // namespace

TEST(CZipWriter, ArchivePassesTheStandardToolsWithUtf8NamesDatesAndCrcs) {
  // A zone far from UTC shows that dates are local wall-clock times.
  ScopedTimeZone zone("America/New_York");
  pf::test::TempDir dir;
  const fs::path root = makeTree(dir);
  // 2021-06-15 12:34:56 UTC is 08:34:56 in New York (summer time).
  setTime(root / "notes.txt", 1623760496);
  const std::string archive = zipPath(dir);
  ASSERT_TRUE(pack(root, archive));

  // unzip -t unpacks the entries without storing them and compares their checksums, so damaged
  // data shows in the exit status.
  RunResult test = run("unzip -t " + quoted(archive));
  EXPECT_EQ(test.status, 0) << test.output;
  EXPECT_NE(test.output.find("No errors detected"), std::string::npos) << test.output;
  RunResult info = run("zipinfo " + quoted(archive));
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("Empty Folder/"), std::string::npos) << info.output;

  // A failed assert ends python with a status other than 0, and run joins standard error to the
  // output, so the traceback becomes the failure message.
  const char* script = R"PY(
import sys, zipfile, zlib, os
root, archive = sys.argv[1], sys.argv[2]
z = zipfile.ZipFile(archive)
seen = []
for i in z.infolist():
    seen.append(i.filename)
    if i.filename.endswith('/'):
        assert os.path.isdir(os.path.join(root, i.filename)), i.filename
        # a folder comes before anything inside it
        assert not any(s.startswith(i.filename) for s in seen[:-1]), i.filename
        continue
    data = open(os.path.join(root, i.filename), 'rb').read()
    assert i.CRC == zlib.crc32(data), i.filename
    assert z.read(i) == data, i.filename
    assert i.compress_type == zipfile.ZIP_DEFLATED, i.filename
    assert i.flag_bits & 0x800, i.filename
print('\n'.join(sorted(seen)))
print('DATE', z.getinfo('notes.txt').date_time)
)PY";
  // python() writes script.py into dir, beside the packed folder and after the packing, so the
  // script cannot turn up among the entries.
  RunResult py = python(dir, script, {root.string(), archive});
  ASSERT_EQ(py.status, 0) << py.output;
  // Python sorts by code point, so capitals come before small letters: "PDF/Müller..." stands
  // before "PDF/empty inside/". The packed folder has no entry of its own. A ZIP date counts in
  // steps of two seconds, so an even second such as 56 survives where 57 would not.
  const std::string expected =
      "Empty Folder/\n"
      "PDF/\n"
      "PDF/Müller – Straße 日本.pdf\n"
      "PDF/empty inside/\n"
      "PDF/sub/\n"
      "PDF/sub/big.bin\n"
      "empty.txt\n"
      "notes.txt\n"
      "DATE (2021, 6, 15, 8, 34, 56)\n";
  EXPECT_EQ(py.output, expected);
}

TEST(CZipWriter, FileAddedAloneIsNamedByItsFileName) {
  pf::test::TempDir dir;
  const fs::path file = dir.write("folder/only.txt", "x");
  const std::string archive = zipPath(dir);
  {
    // The inner block destroys the writer before the archive is listed.
    CZipWriter writer(nullptr);
    ASSERT_TRUE(writer.Open(CPath(archive), APPEND_STATUS_CREATE));
    ASSERT_TRUE(writer.AddFileOrFolder(pathOf(file)));
    ASSERT_TRUE(writer.Save());
    writer.Close();
  }
  RunResult list = run("zipinfo -1 " + quoted(archive));
  EXPECT_EQ(list.output, "only.txt\n");
}

TEST(CZipWriter, ProgressRunsFromZeroToHundredEvenForTinyTotals) {
  pf::test::TempDir dir;
  dir.write("tiny/a.txt", "0123456789");  // 10 bytes: under 100, where whole-percent steps fail
  dir.write("tiny/b.txt", "0123456789");
  Ovalith::CBasePtr<Progress> progress(new Progress());
  ASSERT_TRUE(pack(dir / "tiny", zipPath(dir, "tiny.ozkx"), progress.get()));
  EXPECT_EQ(progress->begins, 1);
  EXPECT_EQ(progress->ends, 1);
  EXPECT_EQ(progress->range, std::make_pair(0, 100));
  EXPECT_EQ(progress->prompt, L"Compressing tiny.ozkx...");
  // The total is 20 bytes: after the first file 10/20 gives 50, after the second 20/20 gives 100.
  EXPECT_EQ(progress->updates, (std::vector<std::int32_t>{50, 100}));
}

TEST(CZipWriter, CancelLeavesNoArchiveAndKeepsAnOlderFileOfThatName) {
  pf::test::TempDir dir;
  const fs::path root = makeTree(dir);
  // The round without an older file has to come first, since both rounds share dir and the second
  // one leaves its file there.
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed);
    const std::string archive = zipPath(dir, "cancelled.ozkx");
    if (existed) dir.write("cancelled.ozkx", "an older file");
    // The first update is answered with "go on" and the second with "cancel", so the writer is
    // stopped after its work has begun.
    Ovalith::CBasePtr<Progress> progress(new Progress(2));
    EXPECT_FALSE(pack(root, archive, progress.get()));
    EXPECT_EQ(progress->ends, 1);
    // The old bytes must survive although Open ran with APPEND_STATUS_CREATE, so the target may
    // not be touched before the new archive is complete.
    if (existed)
      EXPECT_EQ(pf::test::readFile(archive), "an older file");
    else
      EXPECT_FALSE(fs::exists(archive));
    // Nothing else is left beside it either: no temporary file.
    std::set<std::string> expected{"Sample.Data"};
    if (existed) expected.insert("cancelled.ozkx");
    EXPECT_EQ(namesIn(dir.path()), expected);
  }
}

TEST(CZipWriter, UnreadableFileRaisesAndLeavesNoArchive) {
  pf::test::TempDir dir;
  const fs::path file = dir.write("f/locked.txt", "secret");
  const std::string archive = zipPath(dir);
  CZipWriter writer(nullptr);
  ASSERT_TRUE(writer.Open(CPath(archive), APPEND_STATUS_CREATE));
  ASSERT_TRUE(writer.AddFileOrFolder(pathOf(file)));
  // A file that is gone cannot be opened by any user, whereas one without read permission could
  // still be opened by root.
  fs::remove(file);  // gone between measuring and writing
  try {
    (void)writer.Save();
    FAIL() << "no error";
  } catch (const std::ios_base::failure& e) {
    EXPECT_EQ(e.code(), std::make_error_code(std::io_errc::stream));
    EXPECT_EQ(std::string(e.what()), "Could not open the file \"" + file.string() + "\".");
  }
  // Close after a failed Save must neither throw nor bring the archive into being.
  writer.Close();
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"f"});
}

TEST(CZipWriter, ArchiveInAMissingFolderCannotBeCreated) {
  pf::test::TempDir dir;
  const std::string archive = (dir / "missing" / "out.ozkx").string();
  CZipWriter writer(nullptr);
  try {
    (void)writer.Open(CPath(archive), APPEND_STATUS_CREATE);
    // Open reports this failure by throwing, not by returning false.
    FAIL() << "no error";
  } catch (const CZipError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not create the archive (" + archive + ")");
  }
}

TEST(CZipWriter, WriterDestroyedBeforeSaveLeavesNoArchive) {
  pf::test::TempDir dir;
  const fs::path file = dir.write("a.txt", "x");
  const std::string archive = zipPath(dir);
  {
    // Neither Save nor Close is called, so the clean-up rests on the destructor at the end of this
    // block.
    CZipWriter writer(nullptr);
    ASSERT_TRUE(writer.Open(CPath(archive), APPEND_STATUS_CREATE));
    ASSERT_TRUE(writer.AddFileOrFolder(pathOf(file)));
  }
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"a.txt"});
}

TEST(CZipWriter, ArchiveInsideThePackedFolderIsNotPackedIntoItself) {
  pf::test::TempDir dir;
  dir.write("data/a.txt", "a");
  const std::string archive = (dir / "data" / "self.ozkx").string();
  // pack opens the archive before it adds the folder, so a file made by Open would already lie in
  // the folder being walked.
  ASSERT_TRUE(pack(dir / "data", archive));
  EXPECT_EQ(run("zipinfo -1 " + quoted(archive)).output, "a.txt\n");
}

TEST(CZipWriter, LinkToAFolderAboveIsNotFollowed) {
  pf::test::TempDir dir;
  dir.write("data/a.txt", "a");
  // This link points at the folder that holds it, so following it would descend without end. The
  // link to a file below is packed under the link's own name.
  fs::create_directory_symlink(dir / "data", dir / "data" / "loop");
  fs::create_symlink(dir / "data" / "a.txt", dir / "data" / "alias.txt");
  const std::string archive = zipPath(dir);
  ASSERT_TRUE(pack(dir / "data", archive));
  // The order in which a folder is read is not fixed, so the names are sorted before the
  // comparison.
  RunResult list = run("zipinfo -1 " + quoted(archive) + " | sort");
  EXPECT_EQ(list.output, "a.txt\nalias.txt\n");
}

namespace {

// A writer whose items weigh what the test says, so the 4 GiB limit can be
// reached without writing 4 GiB.
class SizedWriter : public CZipWriter {
 public:
  SizedWriter(std::int64_t size) : CZipWriter(nullptr), m_size(size) {}

 protected:
  // AddFileOrFolder sums what this returns, so an added file counts as m_size whatever its real
  // length.
  std::int64_t GetItemSize(const CPath&) override { return m_size; }

 private:
  std::int64_t m_size;
};

}  // namespace

TEST(CZipWriter, FourGibibytesOrMoreIsRefusedAsAFailure) {
  // The shift is done in 64 bits, as 1 << 32 does not fit an int. A 32-bit size field ends at
  // kLimit - 1, the largest total accepted here.
  constexpr std::int64_t kLimit = std::int64_t{1} << 32;
  struct Case {
    std::int64_t size;
    bool accepted;
  };
  // kLimit + 5 cut to 32 bits would read as 5 and look harmless, so this case fails if the total
  // is ever held in a narrower type.
  for (const Case c : {Case{kLimit - 1, true}, Case{kLimit, false}, Case{kLimit + 5, false}}) {
    SCOPED_TRACE(c.size);
    pf::test::TempDir dir;
    const fs::path file = dir.write("a.txt", "abc");
    const std::string archive = zipPath(dir);
    SizedWriter writer(c.size);
    ASSERT_TRUE(writer.Open(CPath(archive), APPEND_STATUS_CREATE));
    EXPECT_EQ(writer.AddFileOrFolder(pathOf(file)), c.accepted);
    if (c.accepted) {
      // Save succeeds although the file holds three bytes and not c.size: a difference between the
      // measured and the written size is no error.
      EXPECT_TRUE(writer.Save());
      writer.Close();
      EXPECT_TRUE(fs::exists(archive));
      continue;
    }
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"a.txt"});
    // A caller that goes on anyway gets an error, never a silent success.
    EXPECT_THROW((void)writer.Save(), CZipError);
    writer.Close();
    EXPECT_FALSE(fs::exists(archive));
  }
}

TEST(CZipWriter, TheLimitCountsEverythingAdded) {
  // Two items of 2^31 make exactly 2^32, so the second one reaches the limit though neither does
  // alone.
  constexpr std::int64_t kHalf = std::int64_t{1} << 31;
  pf::test::TempDir dir;
  const fs::path file = dir.write("a.txt", "abc");
  SizedWriter writer(kHalf);
  ASSERT_TRUE(writer.Open(CPath(zipPath(dir)), APPEND_STATUS_CREATE));
  EXPECT_TRUE(writer.AddFileOrFolder(pathOf(file)));
  EXPECT_FALSE(writer.AddFileOrFolder(pathOf(file)));
  // The refused item stays in the total.
  EXPECT_EQ(writer.GetTotalSize(), 2 * kHalf);
}

TEST(CZipWriter, AddingToAnExistingArchiveKeepsItsEntries) {
  pf::test::TempDir dir;
  const fs::path first = dir.write("first.txt", "1");
  const fs::path second = dir.write("second.txt", "22");
  const std::string archive = zipPath(dir, "grow.zip");
  // The creating round must run first, as the second adds to the archive it leaves. Each round has
  // its own writer, closed before the next one opens the same path.
  for (const auto& [file, mode] :
       {std::pair{first, APPEND_STATUS_CREATE}, std::pair{second, APPEND_STATUS_ADDINZIP}}) {
    CZipWriter writer(nullptr);
    ASSERT_TRUE(writer.Open(CPath(archive), mode));
    ASSERT_TRUE(writer.AddFileOrFolder(pathOf(file)));
    ASSERT_TRUE(writer.Save());
    writer.Close();
  }
  EXPECT_EQ(run("unzip -t " + quoted(archive)).status, 0);
  EXPECT_EQ(run("zipinfo -1 " + quoted(archive)).output, "first.txt\nsecond.txt\n");
}
