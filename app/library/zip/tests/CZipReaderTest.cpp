/*
 * Runs CZipReader against real archives in temporary folders. The archives come from CZipWriter,
 * from the zip command and from Python's zipfile, which can also write names and links that a
 * normal tool would not. Most tests build an archive, extract it through expand or a reader of
 * their own, and then compare the folder on disk, so that leftovers are noticed as well as wrong
 * contents. The damage tests patch bytes of a finished archive. Tests that expect an exception
 * call the reader directly to examine the error.
 */
#include "app/library/zip/CZipReader.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <string>

#include "app/library/zip/CZipError.h"
#include "app/library/zip/CZipWriter.h"
#include "app/library/zip/testsupport/ZipTestSupport.h"

using namespace zip_test;
using Ovalith::CP::v20::CPath;

namespace {

// Extracts an archive; true when not cancelled.
bool expand(const std::string& archive, const fs::path& destination,
            HVServices::IProgress* progress = nullptr) {
  // Exceptions from Open or Unzip pass through to the test. The returned false therefore stands
  // for a cancelled run, not for an error.
  CZipReader reader(progress);
  EXPECT_TRUE(reader.Open(CPath(archive)));
  const bool done = reader.Unzip(pathOf(destination));
  reader.Close();
  return done;
}

// Makes an archive with python's zipfile from (name, data) pairs; a name
// beginning with "link:" becomes a symbolic-link entry whose data is the target.
std::string craft(const pf::test::TempDir& dir, const std::string& file,
                  const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string script =
      "import sys, zipfile, stat\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
  // Writes a string as a list of byte values, "a/" as bytes([97,47,]), so quotes, backslashes and
  // non-ASCII bytes need no escaping in the script.
  auto pyBytes = [](const std::string& s) {
    std::string out = "bytes([";
    for (unsigned char c : s)
      out += std::to_string(c) + ",";
    return out + "])";
  };
  for (const auto& [name, data] : entries) {
    if (name.rfind("link:", 0) == 0) {
      // The five characters of "link:" are cut off before the name is stored. The Unix file mode
      // sits in the upper 16 bits of the external attributes, and S_IFLNK there is what makes the
      // entry a link.
      script += "i = zipfile.ZipInfo(" + pyBytes(name.substr(5)) +
                ".decode('utf-8', 'surrogateescape'))\n"
                "i.create_system = 3\n"
                "i.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
                "z.writestr(i, " +
                pyBytes(data) + ")\n";
    } else {
      script += "z.writestr(zipfile.ZipInfo(" + pyBytes(name) +
                ".decode('utf-8', 'surrogateescape')), " + pyBytes(data) + ")\n";
    }
  }
  script += "z.close()\n";
  const std::string archive = (dir / file).string();
  RunResult r = python(dir, script, {archive});
  EXPECT_EQ(r.status, 0) << r.output;
  return archive;
}

}  // namespace

TEST(CZipReader, RoundTripRestoresTreeFoldersAndDates) {
  // ZIP dates are local times without a zone, so writing and reading must happen in the same one.
  // Fixing it keeps the result independent of the machine.
  ScopedTimeZone zone("Asia/Tokyo");
  pf::test::TempDir dir;
  dir.write("src/notes.txt", "some notes\n");
  dir.write("src/empty.txt", "");
  dir.write("src/a/b/c.txt", "deep");
  dir.write("src/Ünïcødé ✓/файл.txt", "text");
  // 200,000 bytes is more than six chunks of 32,768, so the data passes through the copy loops
  // several times. The altered bytes make a lost or swapped chunk visible in the comparison.
  std::string big(200000, 'q');
  for (std::size_t i = 0; i < big.size(); i += 7)
    big[i] = static_cast<char>('a' + i % 26);
  dir.write("src/big.bin", big);
  // An empty folder has no file to bring it back, so it survives only if it has an entry of its
  // own.
  fs::create_directories(dir / "src" / "Empty Folder");
  setTime(dir / "src" / "notes.txt", 1600000001);  // odd second: ZIP keeps even seconds
  setTime(dir / "src" / "a" / "b" / "c.txt", 1000000000);

  const std::string archive = (dir / "round.ozkx").string();
  {
    // The writer is closed and destroyed before the archive is read.
    CZipWriter writer(nullptr);
    ASSERT_TRUE(writer.Open(CPath(archive), APPEND_STATUS_CREATE));
    ASSERT_TRUE(writer.AddFileOrFolder(pathOf(dir / "src")));
    ASSERT_TRUE(writer.Save());
    writer.Close();
  }
  fs::create_directories(dir / "dest");
  // With this mask a file created with mode 0666 ends as 0644, the permissions expected below. The
  // old mask is put back because it belongs to the whole process.
  const mode_t previous = ::umask(022);
  ASSERT_TRUE(expand(archive, dir / "dest"));
  ::umask(previous);
  // The trees match without a "src" level, so entry names start below the folder that was added.
  EXPECT_EQ(treeOf(dir / "dest"), treeOf(dir / "src"));
  // Extracted files get the usual permissions, not those of a private temporary file.
  EXPECT_EQ(fs::status(dir / "dest" / "notes.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  // The odd second 1600000001 comes back as 1600000000, since DOS times count in steps of two
  // seconds.
  EXPECT_EQ(mtimeOf(dir / "dest" / "notes.txt"), 1600000000);
  EXPECT_EQ(mtimeOf(dir / "dest" / "a" / "b" / "c.txt"), 1000000000);
}

TEST(CZipReader, ArchiveMadeByZipExpands) {
  pf::test::TempDir dir;
  dir.write("made/docs/readme.txt", "read me");
  dir.write("made/docs/Grüße.txt", "hallo");
  dir.write("made/empty.dat", "");
  fs::create_directories(dir / "made" / "hollow");
  setTime(dir / "made" / "docs" / "readme.txt", 1500000000);
  // Changing into the folder first makes the stored names start at "docs", so the extracted tree
  // can be compared with "made" directly.
  RunResult zip = run("cd " + quoted((dir / "made").string()) +
                      " && zip -qr ../made.zip docs empty.dat hollow");
  ASSERT_EQ(zip.status, 0) << zip.output;
  fs::create_directories(dir / "dest");
  ASSERT_TRUE(expand((dir / "made.zip").string(), dir / "dest"));
  EXPECT_EQ(treeOf(dir / "dest"), treeOf(dir / "made"));
  EXPECT_EQ(mtimeOf(dir / "dest" / "docs" / "readme.txt"), 1500000000);
}

TEST(CZipReader, EntryCreatesItsMissingFolders) {
  pf::test::TempDir dir;
  // The archive has no entries for "a" or "a/b", and "dest" does not exist either, so the reader
  // has to create all three folders.
  const std::string archive = craft(dir, "deep.zip", {{"a/b/c.txt", "c"}});
  ASSERT_TRUE(expand(archive, dir / "dest"));
  EXPECT_EQ(pf::test::readFile(dir / "dest" / "a" / "b" / "c.txt"), "c");
}

TEST(CZipReader, EntriesThatWouldLeaveTheDestinationRefuseTheWholeArchive) {
  // Not all of these would really escape: "./evil.txt" and "a//evil.txt" stay inside but are
  // refused for their form. "c:evil.txt" covers a drive name without a slash, and the last entry
  // has a harmless name but is a link.
  const std::vector<std::string> unsafe = {
      "../evil.txt", "a/../../evil.txt", "/tmp/evil.txt", "a\\..\\..\\evil.txt", "C:/evil.txt",
      "c:evil.txt",  "./evil.txt",       "a//evil.txt",   "link:innocent"};
  for (const std::string& name : unsafe) {
    SCOPED_TRACE(name);
    pf::test::TempDir dir;
    // A harmless entry first: nothing at all is extracted from such an archive.
    const std::string archive = craft(
        dir, "bad.zip", {{"good.txt", "good"}, {name, name.rfind("link:", 0) == 0 ? "/etc" : "x"}});
    // The destination sits one level down in "box", so a file from "../evil.txt" would land in
    // "box" and show up in the listing below.
    fs::create_directories(dir / "box" / "dest");
    CZipReader reader(nullptr);
    ASSERT_TRUE(reader.Open(CPath(archive)));
    try {
      (void)reader.Unzip(pathOf(dir / "box" / "dest"));
      FAIL() << "extracted";
    } catch (const CZipError& e) {
      // The phrase comes from the IDS_ZIP_UNSAFE_ENTRY text, which shows that the refusal was for
      // the entry and not for some other failure.
      EXPECT_NE(std::string(e.what()).find("may not be extracted"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_empty(dir / "box" / "dest"));
    EXPECT_EQ(namesIn(dir / "box"), std::set<std::string>{"dest"});
    // A file of that name may already be there for other reasons, so only one with this test's
    // contents counts as a failure.
    EXPECT_FALSE(fs::exists("/tmp/evil.txt") && pf::test::readFile("/tmp/evil.txt") == "x");
  }
}

TEST(CZipReader, LinkInsideTheDestinationIsNotFollowed) {
  pf::test::TempDir dir;
  fs::create_directories(dir / "dest");
  fs::create_directories(dir / "outside");
  // "a/evil.txt" passes the name check. Only a look at the folders already on disk can show that
  // "a" leads outside.
  fs::create_directory_symlink(dir / "outside", dir / "dest" / "a");
  const std::string archive = craft(dir, "through.zip", {{"a/evil.txt", "x"}});
  CZipReader reader(nullptr);
  ASSERT_TRUE(reader.Open(CPath(archive)));
  EXPECT_THROW((void)reader.Unzip(pathOf(dir / "dest")), CZipError);
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
}

TEST(CZipReader, ExistingLinkAtAFilesPlaceIsReplacedNotWrittenThrough) {
  pf::test::TempDir dir;
  fs::create_directories(dir / "dest");
  const fs::path target = dir.write("outside.txt", "keep me");
  fs::create_symlink(target, dir / "dest" / "f.txt");
  const std::string archive = craft(dir, "over.zip", {{"f.txt", "new"}});
  ASSERT_TRUE(expand(archive, dir / "dest"));
  // Three checks are needed: the link's target keeps its text, the link is gone, and a regular
  // file with the new text stands in its place.
  EXPECT_EQ(pf::test::readFile(target), "keep me");
  EXPECT_FALSE(fs::is_symlink(dir / "dest" / "f.txt"));
  EXPECT_EQ(pf::test::readFile(dir / "dest" / "f.txt"), "new");
}

namespace {

std::string bytesOf(const std::string& path) {
  return pf::test::readFile(path);
}

void writeBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before a reader opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

TEST(CZipReader, DamagedEntryHeaderRaisesBadArchiveWithThePath) {
  pf::test::TempDir dir;
  const std::string archive = craft(dir, "damaged.zip", {{"a.txt", "aaaa"}});
  std::string bytes = bytesOf(archive);
  ASSERT_EQ(bytes.substr(0, 4), std::string("PK\3\4"));
  // Only the header in front of the entry is damaged. The central directory at the end of the
  // archive stays intact, so Open succeeds and the error appears in Unzip.
  bytes[2] = 'X';  // the local header's signature
  writeBytes(archive, bytes);
  CZipReader reader(nullptr);
  ASSERT_TRUE(reader.Open(CPath(archive)));
  try {
    (void)reader.Unzip(pathOf(dir / "dest"));
    FAIL() << "no error";
  } catch (const CZipError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The file is not a ZIP archive, or it is damaged.\r(" + archive + ")");
  }
}

TEST(CZipReader, CrcMismatchRaisesAndLeavesNoFile) {
  pf::test::TempDir dir;
  const std::string archive = (dir / "crc.zip").string();
  // Stored without compression, the text stands unchanged in the archive and can be found and
  // altered in place.
  RunResult r = python(dir,
                       "import sys, zipfile\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
                       "    z.writestr('first.txt', 'first')\n"
                       "    z.writestr('data.txt', 'ABCDEFGHIJ')\n",
                       {archive});
  ASSERT_EQ(r.status, 0) << r.output;
  std::string bytes = bytesOf(archive);
  const auto at = bytes.find("ABCDEFGHIJ");
  ASSERT_NE(at, std::string::npos);
  // Turns "D" into "x". The length stays the same, so the checksum is what gives the change away.
  bytes[at + 3] = 'x';
  writeBytes(archive, bytes);
  CZipReader reader(nullptr);
  ASSERT_TRUE(reader.Open(CPath(archive)));
  try {
    (void)reader.Unzip(pathOf(dir / "dest"));
    FAIL() << "no error";
  } catch (const CZipError& e) {
    // A CRC error has no message of its own and gets the general one. Finding the text at position
    // 0 checks how the message begins.
    EXPECT_EQ(std::string(e.what()).rfind("The archive could not be read or written", 0), 0u)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("\r(" + archive + ")"), std::string::npos);
  }
  // The entry before the damaged one stays extracted, and neither the bad file nor a temporary one
  // is left beside it.
  EXPECT_EQ(namesIn(dir / "dest"), std::set<std::string>{"first.txt"});
}

TEST(CZipReader, NotAnArchiveAndMissingFile) {
  pf::test::TempDir dir;
  const fs::path text = dir.write("plain.txt", "this is not a zip archive at all");
  CZipReader reader(nullptr);
  // A readable file that is not an archive gives false, while a missing file raises an error with
  // its path. The same reader object is used for both, so a failed Open must not block the next.
  EXPECT_FALSE(reader.Open(pathOf(text)));
  const std::string missing = (dir / "missing.zip").string();
  try {
    (void)reader.Open(CPath(missing));
    FAIL() << "no error";
  } catch (const CZipError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not open the archive (" + missing + ")");
  }
}

TEST(CZipReader, CancelStopsWithoutAHalfWrittenFile) {
  pf::test::TempDir dir;
  // 100,000 bytes take four chunks of 32,768, which leaves room for the cancel to fall inside this
  // entry rather than between entries.
  std::string big(100000, 'z');
  const std::string archive = craft(dir, "big.zip", {{"small.txt", "s"}, {"big.bin", big}});
  Ovalith::CBasePtr<Progress> progress(new Progress(3));
  EXPECT_FALSE(expand(archive, dir / "dest", progress.get()));
  EXPECT_EQ(progress->begins, 1);
  // The run is ended once even though it was cancelled, matching the single begin.
  EXPECT_EQ(progress->ends, 1);
  EXPECT_EQ(progress->prompt, L"Extracting big.zip...");
  // The first file was complete; the one cut short is not there at all.
  EXPECT_EQ(namesIn(dir / "dest"), std::set<std::string>{"small.txt"});
}

TEST(CZipReader, ProgressReachesHundred) {
  pf::test::TempDir dir;
  const std::string archive = craft(dir, "two.zip", {{"a.txt", "12345"}, {"b.txt", "67890"}});
  Ovalith::CBasePtr<Progress> progress(new Progress());
  ASSERT_TRUE(expand(archive, dir / "dest", progress.get()));
  // Two entries of 5 bytes each: after the first, 5 of 10 gives 50, and after the second 100.
  // Comparing the whole list also rules out repeated or extra updates.
  EXPECT_EQ(progress->updates, (std::vector<std::int32_t>{50, 100}));
}
