/*
 * Calls the ZIP helper functions directly, with small files in a temporary folder where a real
 * file is needed. Much of it is tables of inputs and expected answers, so a further edge case is
 * one more row. Variables to be filled start with telling values, such as crc = 7, which show
 * whether a function wrote to them. The date test fixes the time zone first, because the helpers
 * convert between local time and file time.
 */
#include "app/library/zip/ZipUtilities.h"

#include <gtest/gtest.h>

#include <string>

#include "app/library/zip/CZipError.h"
#include "app/library/zip/testsupport/ZipTestSupport.h"

using namespace zip_test;
using Ovalith::CP::v20::CPath;

TEST(ZipUtilities, Crc32OfFiles) {
  pf::test::TempDir dir;
  // crc starts at 1 and then carries the previous sum into the next call, so each sum must begin
  // afresh and not continue from the argument.
  std::uint32_t crc = 1;
  EXPECT_TRUE(CalculateCRC32Sum(pathOf(dir.write("check.txt", "123456789")), crc));
  EXPECT_EQ(crc, 0xCBF43926u);  // the standard check value of CRC-32
  EXPECT_TRUE(CalculateCRC32Sum(pathOf(dir.write("empty.txt", "")), crc));
  EXPECT_EQ(crc, 0u);

  // Several chunks agree with python's zlib.
  std::string big;
  // The bytes run through 0 to 250 in a cycle of 251, which does not line up with chunks of a
  // power of two, so a chunk lost or read out of place would change the data.
  for (int i = 0; i < 100000; ++i)
    big += static_cast<char>(i * 31 % 251);
  const fs::path bigFile = dir.write("big.bin", big);
  ASSERT_TRUE(CalculateCRC32Sum(pathOf(bigFile), crc));
  RunResult py = python(dir, "import sys, zlib\nprint(zlib.crc32(open(sys.argv[1],'rb').read()))\n",
                        {bigFile.string()});
  EXPECT_EQ(py.output, std::to_string(crc) + "\n");

  // A folder and a missing file both give false and leave the caller's value as it was.
  crc = 7;
  EXPECT_FALSE(CalculateCRC32Sum(pathOf(dir.path()), crc));
  EXPECT_FALSE(CalculateCRC32Sum(pathOf(dir / "missing"), crc));
  EXPECT_EQ(crc, 7u);
}

TEST(ZipUtilities, ProgressPercentNeverDividesByZero) {
  struct Case {
    std::int64_t done, total;
    int percent;
  };
  // Percentages are cut, not rounded: 3/7 is 42.8 and gives 42, and one byte short of 2^32 gives
  // 99. A total of 0 or less gives 0, and more done than the total stops at 100.
  for (const Case c : {Case{5, 10, 50}, Case{1, 99, 1}, Case{99, 99, 100}, Case{3, 7, 42},
                       Case{0, 0, 0}, Case{5, 0, 0}, Case{5, -1, 0}, Case{12, 10, 100},
                       Case{(std::int64_t{1} << 32) - 1, std::int64_t{1} << 32, 99}}) {
    EXPECT_EQ(ZipProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
  }
}

TEST(ZipUtilities, SafeEntryNames) {
  // Two dots are refused only as a whole path part, so "..hidden" and "a..b/c" pass. A colon is
  // refused after a single leading letter, as in "c:x", but not in "note 12:30.txt".
  for (const char* good : {"a.txt", "a/b/c.txt", "folder/", "a/b/", "..hidden", "a..b/c",
                           "Müller.pdf", "note 12:30.txt"}) {
    EXPECT_TRUE(IsSafeZipEntryName(good)) << good;
  }
  for (const char* bad : {"", "/abs", "../up", "a/../../up", "a/..", "..", ".", "./a", "a/./b",
                          "a\\b", "C:/x", "c:x", "a//b", "\xff\xfe.txt"}) {
    EXPECT_FALSE(IsSafeZipEntryName(bad)) << bad;
  }
  // The length is given because a plain C string would end at the zero byte and be tested as "a",
  // which is a good name.
  EXPECT_FALSE(IsSafeZipEntryName(std::string_view("a\0b", 3)));
}

TEST(ZipUtilities, EntryNamesAndPlatformPaths) {
  EXPECT_EQ(MakeZipPath(CPath(L"/data/Lib.Data/PDF/x.pdf"), CPath(L"/data/Lib.Data")), "PDF/x.pdf");
  // A backslash becomes "/", since IsSafeZipEntryName refuses names with a backslash.
  EXPECT_EQ(MakeZipPath(CPath(L"/d/a\\b.txt"), CPath(L"/d")), "a/b.txt");
  // The last "e" is a literal of its own because a hex escape takes in all hex digits that follow,
  // and \x9fe would not fit a char.
  EXPECT_EQ(MakeZipPath(CPath(L"/d/Grüße"), CPath(L"/d")),
            "Gr\xc3\xbc\xc3\x9f"
            "e");
  EXPECT_EQ(MakePlatformPath("a/b.txt", CPath(L"/dest")), L"/dest/a/b.txt");
}

TEST(ZipUtilities, ErrorMessages) {
  struct Case {
    int code;
    const char* text;
  };
  for (const Case c : {Case{-104, "The archive could not be processed (internal error)."},
                       Case{-103, "The file is not a ZIP archive, or it is damaged."},
                       Case{-102, "The archive could not be processed (wrong parameter)."},
                       Case{-1,
                            "The archive could not be read or written: an entry is damaged "
                            "or a file operation failed."},
                       Case{-105,
                            "The archive could not be read or written: an entry is "
                            "damaged or a file operation failed."}}) {
    try {
      FailZipError_(c.code, L"/x/Lib.ozkx");
      // ADD_FAILURE lets the loop go on to the remaining codes, where FAIL would leave the test.
      ADD_FAILURE() << c.code;
    } catch (const std::ios_base::failure& e) {
      EXPECT_EQ(std::string(e.what()), std::string(c.text) + "\r(/x/Lib.ozkx)");
      EXPECT_EQ(e.code().value(), 1);
    }
    try {
      // Without a path the message ends after the text, with no line break and no parentheses.
      FailZipError_(c.code, nullptr);
      ADD_FAILURE() << c.code;
    } catch (const CZipError& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
  }
  // Zero and positive codes are not errors and must return normally.
  EXPECT_NO_THROW(FailZipError_(0, L"/x"));
  EXPECT_NO_THROW(FailZipError_(3, L"/x"));
}

TEST(ZipUtilities, FolderSizesAndFolderCreation) {
  pf::test::TempDir dir;
  dir.write("t/a.txt", "12345");
  dir.write("t/sub/b.txt", "123");
  fs::create_directory_symlink(dir / "t", dir / "t" / "sub" / "loop");
  // 5 + 3 = 8: the link back to "t" adds nothing and is not followed.
  EXPECT_EQ(GetFileOrFolderSize(pathOf(dir / "t")), 8);
  EXPECT_EQ(GetFileOrFolderSize(pathOf(dir / "t" / "a.txt")), 5);
  EXPECT_EQ(GetFileOrFolderSize(pathOf(dir / "none")), 0);

  // What follows the last "/" is taken as a file name and not created. With a "/" at the end, as
  // in the second call, the whole path is made.
  CreateDirectoryTreeFromFilePath((dir / "n1" / "n2" / "file.txt").wstring());
  EXPECT_TRUE(fs::is_directory(dir / "n1" / "n2"));
  EXPECT_FALSE(fs::exists(dir / "n1" / "n2" / "file.txt"));
  CreateDirectoryTreeFromFilePath((dir / "m1" / "m2").wstring() + L"/");
  EXPECT_TRUE(fs::is_directory(dir / "m1" / "m2"));

  dir.write("plain", "a file where a folder is wanted");
  try {
    CreateDirectoryTreeFromFolderPath((dir / "plain" / "sub").wstring());
    FAIL() << "no error";
  } catch (const CZipError& e) {
    // Only the path of the blocking item is looked for, so the rest of the wording stays free.
    EXPECT_NE(std::string(e.what()).find((dir / "plain").string()), std::string::npos);
  }
}

TEST(ZipUtilities, DatesAreLocalAndClampedToTheDosRange) {
  ScopedTimeZone zone("Asia/Tokyo");
  pf::test::TempDir dir;
  const fs::path f = dir.write("f.txt", "x");
  setTime(f, 1623760496);  // 2021-06-15 12:34:56 UTC, 21:34:56 in Tokyo
  tm_zip date{};
  // The 77 must come back unchanged: filetime fills the date fields and leaves this argument
  // alone.
  uLong dos = 77;
  filetime(f.wstring(), date, dos);
  EXPECT_EQ(dos, 77u);
  EXPECT_EQ(date.tm_year, 2021u);
  // Months count from 0, so 5 is June, while the year is the full number.
  EXPECT_EQ(date.tm_mon, 5u);
  EXPECT_EQ(date.tm_mday, 15u);
  EXPECT_EQ(date.tm_hour, 21u);
  EXPECT_EQ(date.tm_min, 34u);
  EXPECT_EQ(date.tm_sec, 56u);

  // The folder form with a trailing "/" is dated too.
  setTime(dir.path(), 1623760496);
  tm_zip folderDate{};
  filetime(dir.path().wstring() + L"/", folderDate, dos);
  EXPECT_EQ(folderDate.tm_hour, 21u);

  // What has no date, or one before 1980, gets the first DOS date.
  for (const std::wstring& path : {std::wstring(L"-"), (dir / "missing").wstring()}) {
    tm_zip none{};
    filetime(path, none, dos);
    EXPECT_EQ(none.tm_year, 1980u);
    EXPECT_EQ(none.tm_mon, 0u);
    EXPECT_EQ(none.tm_mday, 1u);
  }

  tm_unz back{};
  back.tm_year = 2021;
  back.tm_mon = 5;
  back.tm_mday = 15;
  back.tm_hour = 21;
  back.tm_min = 34;
  back.tm_sec = 56;
  change_file_date(f.wstring(), 0, back);
  EXPECT_EQ(mtimeOf(f), 1623760496);
}
