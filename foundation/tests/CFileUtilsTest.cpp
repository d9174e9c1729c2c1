/*
 * Tests the helpers for single files (copying, renaming, size, permissions, locking and temporary
 * names) and then the functions for process ids and UUIDs. File tests work in a private TempDir
 * and compare results with what stat, getxattr and open report. Refused operations are followed by
 * a look at the files involved, since leaving them unchanged is part of the contract. TempFileTest
 * also points TMPDIR at its folder, so that the default place for temporary names is known. The
 * UUID text is read back by Python as an independent judge.
 */
#include "foundation/CPHelpers2.0/CFileUtils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/CPHelpers2.0/CPProcess.h"
#include "foundation/CPHelpers2.0/CSystemPath.h"
#include "foundation/tests/CPathTestSupport.h"
#include "pf/FileInfo.h"
#include "pf/test/Command.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"

using Ovalith::CP::CFileUtils;
using Ovalith::CP::CSystemPath;
using Ovalith::CP::v20::CPath;
namespace fs = std::filesystem;

namespace {

using foundation_test::P;

// The status is dropped because callers compare the text, and a failed conversion would not give
// the expected one.
std::string utf8Path(const CPath& p) {
  std::string s;
  (void)p.copy_ansi_item_checked(CPath::item_path, s, Ovalith::CP::enc_utf8);
  return s;
}

// Gives the lower-case, zero-padded digits that temp_file puts after the prefix: 500 becomes
// 000001f4. Eight digits and the terminator take 9 of the 16 bytes.
std::string hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

// Makes its own system calls instead of using CFileUtils::lock, so clean-up does not depend on the
// code under test. The attribute goes first because the kernel refuses chmod on an immutable file.
// If the file cannot be opened, nothing is changed.
void clearImmutable(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return;
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
    flags &= ~FS_IMMUTABLE_FL;
    (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  ::close(fd);
  ::chmod(p.c_str(), 0600);
}

}  // namespace

TEST(CFileUtils, CopyNeverOverwritesUnlessAskedAndThenInOneStep) {
  pf::test::TempDir dir;
  const auto src = dir.write("src.txt", "new contents");
  ::chmod(src.c_str(), 0604);
  ASSERT_EQ(::setxattr(src.c_str(), "user.refloom.note", "n", 1, 0), 0);
  const auto dst = dir.write("dst.txt", "old");

  // A refusal must leave the destination's old contents in place, which the next line checks.
  EXPECT_FALSE(CFileUtils::copy(P(src), P(dst), false));
  EXPECT_EQ(pf::test::readFile(dst), "old");
  EXPECT_TRUE(CFileUtils::copy(P(src), P(dst), true));
  EXPECT_EQ(pf::test::readFile(dst), "new contents");
  EXPECT_EQ(fs::status(dst).permissions(), fs::perms(0604));
  char v[2] = {};
  // getxattr returns the length of the value, and the source was given one byte.
  EXPECT_EQ(::getxattr(dst.c_str(), "user.refloom.note", v, sizeof v), 1);

  EXPECT_TRUE(CFileUtils::copy(P(src), P(dir / "fresh.txt"), false));
  EXPECT_EQ(pf::test::readFile(dir / "fresh.txt"), "new contents");
  // No temporary files are left beside the copies.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
    ++entries;
  // These are src.txt, dst.txt and fresh.txt; a forgotten temporary file would make it four.
  EXPECT_EQ(entries, 3);

  EXPECT_FALSE(CFileUtils::copy(P(src), P(src), true));
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(CFileUtils::copy(P(dir / "folder"), P(dir / "folder2"), false));
  // Permission to overwrite covers files only: a folder is never replaced by a file.
  EXPECT_FALSE(CFileUtils::copy(P(src), P(dir / "folder"), true));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_FALSE(CFileUtils::copy(P(dir / "missing"), P(dir / "x"), true));
}

TEST(CFileUtils, CopyKeepsAccessControlLists) {
  pf::test::TempDir dir;
  const auto src = dir.write("acl.txt", "x");
  // An access list granting user 4242 read access, in the kernel's xattr form:
  // version 2, then (tag, permissions, id) entries in tag order.
  auto entry = [](uint16_t tag, uint16_t perm, uint32_t id) {
    // An entry takes 8 bytes, low byte first: two for the tag, two for the permissions and four
    // for the id. User 4242 is 0x1092, so its id is stored as 92 10 00 00.
    std::string e(8, '\0');
    e[0] = char(tag & 0xFF), e[1] = char(tag >> 8), e[2] = char(perm & 0xFF),
    e[3] = char(perm >> 8);
    for (int i = 0; i < 4; ++i)
      e[4 + i] = char((id >> (8 * i)) & 0xFF);
    return e;
  };
  // Only the entry for a named user has an id; the owner, owning group, mask and others carry all
  // ones instead.
  const uint32_t none = 0xFFFFFFFF;
  // The header's length is given because it contains null bytes. With five entries the list takes
  // 4 + 5 * 8 = 44 bytes, which fits the 64-byte buffer below.
  const std::string acl = std::string("\x02\0\0\0", 4) + entry(0x01, 6, none) +
                          entry(0x02, 4, 4242) + entry(0x04, 4, none) + entry(0x10, 4, none) +
                          entry(0x20, 4, none);
  if (::setxattr(src.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no access control lists on this file system";
  ASSERT_TRUE(CFileUtils::copy(P(src), P(dir / "copy.txt"), false));
  std::string copied(64, '\0');
  const ssize_t n = ::getxattr((dir / "copy.txt").c_str(), "system.posix_acl_access", copied.data(),
                               copied.size());
  ASSERT_GT(n, 0);
  // Cut to the length read, as the unused zero bytes would make the strings differ.
  copied.resize(static_cast<size_t>(n));
  EXPECT_EQ(copied, acl);
}

TEST(CFileUtils, CopyOverAnotherNameOfTheSourceKeepsTheSource) {
  pf::test::TempDir dir;
  const auto src = dir.write("f.txt", "precious");
  fs::create_directory(dir / "sub");
  // The same file spelt another way, through a hard link and through a link.
  EXPECT_FALSE(CFileUtils::copy(P(src), P(dir / "sub/../f.txt"), true));
  // A hard link shares the inode, which no comparison of paths can tell. Truncating it as a
  // destination would empty the source too.
  fs::create_hard_link(src, dir / "hard.txt");
  EXPECT_FALSE(CFileUtils::copy(P(src), P(dir / "hard.txt"), true));
  fs::create_symlink(src, dir / "soft.txt");
  EXPECT_FALSE(CFileUtils::copy(P(src), P(dir / "soft.txt"), true));
  EXPECT_EQ(pf::test::readFile(src), "precious");
}

TEST(CFileUtils, RenameInPlaceAndNeverOverAnything) {
  pf::test::TempDir dir;
  const auto x = dir.write("a/x", "x");
  const auto y = dir.write("a/y", "y");
  // A plain rename(2) would replace y without a word. The same call succeeds below, once y is
  // gone.
  EXPECT_FALSE(CFileUtils::rename(P(x), P(y)));
  EXPECT_EQ(pf::test::readFile(y), "y");
  EXPECT_EQ(pf::test::readFile(x), "x");
  fs::remove(y);
  EXPECT_TRUE(CFileUtils::rename(P(x), P(y)));
  EXPECT_FALSE(fs::exists(x));
  EXPECT_EQ(pf::test::readFile(y), "x");
  fs::create_directory(dir / "b");
  EXPECT_TRUE(CFileUtils::rename(P(y), P(dir / "b/z")));
  EXPECT_TRUE(fs::exists(dir / "b/z"));
  // The missing parent of the new name is not created.
  EXPECT_FALSE(CFileUtils::rename(P(dir / "b/z"), P(dir / "missing/z")));
  // Renaming an item to itself counts as a failure, although rename(2) reports success for it.
  EXPECT_FALSE(CFileUtils::rename(P(dir / "b/z"), P(dir / "b/z")));
  EXPECT_FALSE(CFileUtils::rename(P(dir / "none"), P(dir / "b/w")));
  EXPECT_TRUE(CFileUtils::rename(P(dir / "b"), P(dir / "c")));  // folders move too
}

TEST(CFileUtils, SizeRemoveAndPermissions) {
  pf::test::TempDir dir;
  const auto f = dir.write("f", "12345");
  // No file has size -7, so the 0 stored on failure can be told from a value left alone.
  int64_t size = -7;
  EXPECT_TRUE(CFileUtils::size(P(f), size));
  EXPECT_EQ(size, 5);
  EXPECT_FALSE(CFileUtils::size(P(dir.path()), size));
  EXPECT_EQ(size, 0);
  size = -7;
  EXPECT_FALSE(CFileUtils::size(P(dir / "missing"), size));
  EXPECT_EQ(size, 0);

  ::chmod(f.c_str(), 02750);
  // The mode is 02750, but only the nine permission bits are reported.
  int perms = 0;
  EXPECT_TRUE(CFileUtils::get_permissions(P(f), perms));
  EXPECT_EQ(perms, 0750);
  // 0x7000 is octal 070000 and lies outside those nine bits, so it is dropped. The set-group-ID
  // bit survives: 02000 and 0604 make 02604.
  EXPECT_TRUE(CFileUtils::set_permissions(P(f), 0x7000 | 0604));  // only nine bits taken
  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02604u);  // the other mode bits kept
  EXPECT_FALSE(CFileUtils::get_permissions(P(dir / "missing"), perms));
  EXPECT_FALSE(CFileUtils::set_permissions(P(dir / "missing"), 0600));

  // Folders are refused here; CDir::remove takes those.
  EXPECT_FALSE(CFileUtils::remove(P(dir.path())));
  EXPECT_TRUE(CFileUtils::remove(P(f)));
  EXPECT_FALSE(fs::exists(f));
  EXPECT_FALSE(CFileUtils::remove(P(f)));
}

TEST(CFileUtils, LockedFlag) {
  pf::test::TempDir dir;
  const auto f = dir.write("f", "x");
  // Declared after the TempDir and therefore destroyed before it, so the file can be deleted
  // whatever the checks found.
  struct Cleanup {
    fs::path p;
    ~Cleanup() { clearImmutable(p); }
  } cleanup{f};
  EXPECT_FALSE(CFileUtils::is_locked(P(f)));
  EXPECT_TRUE(CFileUtils::lock(P(f), true));
  EXPECT_TRUE(CFileUtils::is_locked(P(f)));
  EXPECT_TRUE(CFileUtils::lock(P(f), true));  // already so: nothing to write
  // Root can open a file that merely lacks write permission, so this holds only with the immutable
  // attribute.
  if (pf::FileInfo::of(f.string())->isImmutable()) {
    EXPECT_LT(::open(f.c_str(), O_WRONLY | O_APPEND), 0);
    EXPECT_FALSE(CFileUtils::remove(P(f)));
  }
  EXPECT_TRUE(CFileUtils::lock(P(f), false));
  EXPECT_FALSE(CFileUtils::is_locked(P(f)));
  const int fd = ::open(f.c_str(), O_WRONLY | O_APPEND);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
  EXPECT_FALSE(CFileUtils::lock(P(dir / "missing"), true));
}

class TempFileTest : public ::testing::Test {
 protected:
  pf::test::TempDir dir_;
  // Declared after dir_, because its initialiser reads dir_.path(). Members are destroyed in
  // reverse, so TMPDIR is restored before the folder goes.
  pf::test::ScopedEnv env_{"TMPDIR", dir_.path().c_str()};
};

TEST_F(TempFileTest, NamesAreThePrefixAndEightHexDigits) {
  // The path is both input and output: it names the folder and receives the full name. An empty
  // one stands for the temporary folder, here the one in TMPDIR.
  CPath path;
  ASSERT_TRUE(CFileUtils::temp_file(path, L"ozk", 0));
  const std::string made = utf8Path(path);
  const std::string start = dir_.path().string() + "/ozk";
  ASSERT_EQ(made.size(), start.size() + 8) << made;
  EXPECT_EQ(made.substr(0, start.size()), start);
  // With seed 0 only the form of the digits is checked, not their value.
  EXPECT_EQ(made.find_first_not_of("0123456789abcdef", start.size()), std::string::npos) << made;
  EXPECT_FALSE(path.exists());  // only a name

  CPath inFolder = P(dir_.path());
  ASSERT_TRUE(CFileUtils::temp_file(inFolder, "\xE9t\xE9", 0x1234ABCD));  // Latin-1 prefix
  // The literal is split after A9 because a hex escape would take in the digits that follow.
  EXPECT_EQ(utf8Path(inFolder), dir_.path().string() +
                                    "/\xC3\xA9t\xC3\xA9"
                                    "1234abcd");

  // The seed counts down, wrapping below zero.
  dir_.write("w00000001", "");
  dir_.write("w00000000", "");
  CPath wrapped = P(dir_.path());
  // Seed 1 tries w00000001 and then w00000000. Both are taken, and 0 - 1 wraps to ffffffff.
  ASSERT_TRUE(CFileUtils::temp_file(wrapped, "w", 1));
  EXPECT_EQ(utf8Path(wrapped), dir_.path().string() + "/wffffffff");

  CPath bad = P(dir_.path());
  // A prefix containing a separator could lead out of the folder. It is refused, and the path
  // keeps its value.
  EXPECT_FALSE(CFileUtils::temp_file(bad, L"../escape", 5));
  EXPECT_EQ(bad, P(dir_.path()));
  CPath missing = P(dir_ / "missing");
  EXPECT_FALSE(CFileUtils::temp_file(missing, L"x", 5));
  EXPECT_EQ(missing, P(dir_ / "missing"));
}

TEST_F(TempFileTest, GivesUpAfterAThousandTakenNames) {
  fs::create_directory(dir_ / "full");
  const uint32_t seed = 500;  // the candidates run from 500 down past zero
  // Takes 999 names: 500 down to 0 are 501 of them, and the other 498 run down from ffffffff.
  for (uint32_t i = 0; i < 999; ++i)
    dir_.write("full/t" + hex8(seed - i), "");
  CPath path = P(dir_ / "full");
  ASSERT_TRUE(CFileUtils::temp_file(path, L"t", seed));
  // The thousandth candidate is still tried: 500 - 999 wraps to fffffe0d.
  EXPECT_EQ(utf8Path(path), (dir_ / "full").string() + "/t" + hex8(seed - 999));

  // Now all thousand candidates are taken, so the call fails and the path still names the folder.
  dir_.write("full/t" + hex8(seed - 999), "");
  CPath exhausted = P(dir_ / "full");
  EXPECT_FALSE(CFileUtils::temp_file(exhausted, L"t", seed));
  EXPECT_EQ(exhausted, P(dir_ / "full"));
}

TEST(CPProcess, UuidsInTheirCanonicalForm) {
  int32_t pid = 0;
  EXPECT_TRUE(cpprocess_id(&pid));
  EXPECT_EQ(pid, ::getpid());
  EXPECT_FALSE(cpprocess_id(nullptr));

  CPUUID a{}, b{};
  ASSERT_TRUE(cpprocess_uuid(&a));
  ASSERT_TRUE(cpprocess_uuid(&b));
  EXPECT_FALSE(cpprocess_uuid_compare(a, b));
  EXPECT_TRUE(cpprocess_uuid_compare(a, a));
  EXPECT_FALSE(cpprocess_uuid(nullptr));

  // 36 characters and the terminator. A buffer of 36 is refused, not filled with a shortened text.
  char text[37];
  EXPECT_FALSE(cpprocess_uuid_to_string(a, text, 36));
  EXPECT_FALSE(cpprocess_uuid_to_string(a, nullptr, 37));
  EXPECT_FALSE(cpprocess_uuid_to_string(a, text, 0));
  // The array has no contents until this call succeeds, and the following lines read it, hence
  // ASSERT.
  ASSERT_TRUE(cpprocess_uuid_to_string(a, text, 37));
  // Python reads it as the same random (version 4) UUID.
  EXPECT_EQ(pf::test::pythonOutput(std::string("import uuid; u = uuid.UUID(\"") + text +
                                   "\"); print(str(u), u.version, u.variant == uuid.RFC_4122)"),
            std::string(text) + " 4 True");

  CPUUID back{};
  ASSERT_TRUE(cpprocess_uuid_from_string(text, &back));
  EXPECT_TRUE(cpprocess_uuid_compare(a, back));
  // Capitals are accepted when reading, but writing always gives small letters.
  ASSERT_TRUE(cpprocess_uuid_from_string("25D67315-AA1A-43AF-807B-67385856BE84", &back));
  ASSERT_TRUE(cpprocess_uuid_to_string(back, text, 37));
  EXPECT_STREQ(text, "25d67315-aa1a-43af-807b-67385856be84");
  // In turn: empty, without dashes, a digit short, a character too many, a letter that is no hex
  // digit, and an underscore in place of a dash.
  for (const char* bad :
       {"", "25d67315aa1a43af807b67385856be84", "25d67315-aa1a-43af-807b-67385856be8",
        "25d67315-aa1a-43af-807b-67385856be84x", "g5d67315-aa1a-43af-807b-67385856be84",
        "25d67315-aa1a-43af-807b_67385856be84"})
    EXPECT_FALSE(cpprocess_uuid_from_string(bad, &back)) << bad;
  EXPECT_FALSE(cpprocess_uuid_from_string(nullptr, &back));
  EXPECT_FALSE(cpprocess_uuid_from_string(text, nullptr));
}
