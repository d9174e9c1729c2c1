/*
 * Exercises CDir against real folders: iteration, creation, removal, copying and locking. Each
 * test makes a fresh TempDir, builds a tree in it, calls CDir through P() and then checks the
 * outcome, largely with std::filesystem and raw system calls. Tests that lock items declare an
 * UnlockOnExit after the TempDir; destructors run in reverse order, so the tree is unlocked before
 * its folder is deleted. The last test swaps in a pf::FileOps that refuses one name, to make an
 * operation fail halfway.
 */
#include "foundation/CPHelpers2.0/CDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "foundation/CPHelpers2.0/CException.h"
#include "foundation/CPHelpers2.0/CFileUtils.h"
#include "foundation/tests/CPathTestSupport.h"
#include "pf/FileInfo.h"
#include "pf/FileOps.h"
#include "pf/test/ScopedService.h"
#include "pf/test/TempDir.h"

using Ovalith::CP::CDir;
using Ovalith::CP::CException;
using Ovalith::CP::CFileUtils;
using Ovalith::CP::v20::CPath;
namespace fs = std::filesystem;

namespace {

using foundation_test::P;

// Clears the immutable attribute and restores owner write access below a
// folder, without the code under test, so the temporary folder can go.
class UnlockOnExit {
 public:
  explicit UnlockOnExit(fs::path root) : root_(std::move(root)) {}
  // The root goes first, since its entries cannot be listed or deleted while it is closed to the
  // owner or immutable. Each entry is then unlocked before the iterator steps on, so a folder is
  // opened up before the walk descends into it. The error_code overloads report trouble without a
  // filesystem_error, which must not leave a destructor.
  ~UnlockOnExit() {
    std::error_code ec;
    unlock(root_);
    // Symbolic links are skipped because the open in unlock() would follow them and clear the
    // attribute of a target that may lie outside the root.
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (!it->is_symlink(ec)) unlock(it->path());
  }

 private:
  static void unlock(const fs::path& p) {
    // O_NONBLOCK keeps the open from waiting for a writer when the item is a FIFO.
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) {
      int flags = 0;
      // The flags are read first because FS_IOC_SETFLAGS writes the whole set; only the immutable
      // bit may change.
      if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
        flags &= ~FS_IMMUTABLE_FL;
        (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      ::close(fd);
    }
    // This comes after the attribute is cleared, since the kernel refuses chmod on an immutable
    // item. chmod follows links, hence the lstat test. Adding 0700 takes no bit away: 0540 becomes
    // 0740.
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) ::chmod(p.c_str(), st.st_mode | 0700);
  }
  fs::path root_;
};

// Collects the entry names as UTF-8. Folder order is not fixed, so a set lets tests compare
// without relying on it.
std::set<std::string> names(CDir& dir) {
  std::set<std::string> out;
  for (auto it = dir.begin(); it != dir.end(); ++it) {
    // The string is new for each entry, so a conversion that leaves its output alone cannot repeat
    // the previous name.
    std::string s;
    (void)it->copy_ansi_item_checked(CPath::item_name, s, Ovalith::CP::enc_utf8);
    out.insert(s);
  }
  return out;
}

// Fails to change the immutable attribute of items named "zlast".
struct RefusingLastLock : pf::FileOps {
  // EIO stands for a failure that comes neither from permissions nor from a missing file. Other
  // names go to the real implementation, so they are truly locked.
  int setImmutable(const std::string& path, bool on) override {
    if (fs::path(path).filename() == "zlast") return EIO;
    return pf::FileOps::setImmutable(path, on);
  }
};

}  // namespace

TEST(CDir, IteratesEntriesIncludingHiddenOnes) {
  pf::test::TempDir dir;
  dir.write("a.txt", "1");
  dir.write(".hidden", "2");
  dir.write("sub/inner", "3");
  dir.write("caf\xC3\xA9", "4");
  CDir folder(P(dir.path()));
  // "sub" is listed but "sub/inner" is not: iteration stays on one level, and "." and ".." do not
  // appear either.
  EXPECT_EQ(names(folder), (std::set<std::string>{"a.txt", ".hidden", "sub", "caf\xC3\xA9"}));

  // Paths are the folder's with the name appended.
  auto it = folder.begin();
  CPath parent;
  it->get_item(CPath::item_parent, parent);
  EXPECT_EQ(parent, P(dir.path()));

  // Two begin calls are independent.
  auto first = folder.begin();
  auto second = folder.begin();
  // _get_next(n) steps n entries on. With four entries, one step puts each iterator on the second;
  // 0 steps move nothing; 10 is more than the three steps left, so it stops at the end, where a
  // further step has no effect.
  first._get_next(1);
  EXPECT_NE(first, second);
  second._get_next(1);
  EXPECT_EQ(first, second);
  second._get_next(0);
  EXPECT_EQ(first, second);
  second._get_next(10);
  EXPECT_EQ(second, folder.end());
  second._get_next(1);
  EXPECT_EQ(second, folder.end());
}

// An empty folder, a missing one, a plain file and the empty path all give begin() equal to end(),
// not an exception, so a loop needs no check beforehand.
TEST(CDir, NothingToIterate) {
  pf::test::TempDir dir;
  fs::create_directory(dir / "empty");
  const auto file = dir.write("file", "x");
  for (const fs::path& p : {dir / "empty", dir / "missing", file}) {
    CDir folder(P(p));
    EXPECT_EQ(folder.begin(), folder.end()) << p;
  }
  CDir none{CPath()};
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_EQ(CDir::iterator(), none.end());
}

// The recursive form answers whether something is there afterwards, the other whether this call
// made the folder. A caller of the recursive form that needs a folder must still check for one, as
// a file also gives true.
TEST(CDir, CreateRecursivelyAndNot) {
  pf::test::TempDir dir;
  EXPECT_TRUE(CDir::create(P(dir / "a/b/c/d"), true));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c/d"));
  const auto file = dir.write("file", "x");
  EXPECT_TRUE(CDir::create(P(file), true));  // an existing item of any kind will do
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_FALSE(CDir::create(CPath(), true));
  EXPECT_FALSE(CDir::create(CPath(), false));

  EXPECT_TRUE(CDir::create(P(dir / "one"), false));
  EXPECT_FALSE(CDir::create(P(dir / "one"), false));  // already there
  EXPECT_FALSE(CDir::create(P(file), false));
  // Without the recursive flag a missing parent throws, while an existing item only returns false,
  // so callers have to expect both.
  try {
    CDir::create(P(dir / "missing/child"), false);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.code(), 0);
  }
}

TEST(CDir, RemoveTakesTheWholeTreeButNotThroughLinks) {
  pf::test::TempDir dir;
  dir.write("tree/a", "1");
  dir.write("tree/sub/b", "2");
  dir.write("tree/sub/deeper/.c", "3");
  const auto outside = dir.write("outside/keep", "4");
  // The link sits inside the tree, so a removal that followed it would delete outside/keep.
  fs::create_directory_symlink(dir / "outside", dir / "tree/link");
  EXPECT_TRUE(CDir::remove(P(dir / "tree")));
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_TRUE(fs::exists(outside));  // the link went, not what it pointed to

  fs::create_directory_symlink(dir / "outside", dir / "alias");
  // A link to a folder is also refused as the top-level argument, as are a missing path and a
  // plain file ("outside" holds the path of the file keep).
  EXPECT_FALSE(CDir::remove(P(dir / "alias")));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_FALSE(CDir::remove(P(dir / "missing")));
  EXPECT_FALSE(CDir::remove(P(outside)));
}

TEST(CDir, RemoveStopsAtALockedChildAndKeepsWhatItDid) {
  pf::test::TempDir dir;
  UnlockOnExit unlock(dir.path());
  dir.write("tree/a", "1");
  dir.write("tree/b", "2");
  dir.write("tree/c", "3");
  ASSERT_TRUE(CFileUtils::lock(P(dir / "tree/b"), true));
  // The test needs a child that even root cannot delete, which takes the immutable attribute.
  if (!pf::FileInfo::of((dir / "tree/b").string())->isImmutable())
    GTEST_SKIP() << "the locked flag is only the write permission here, which root ignores";
  // Children are expected in name order: "a" is gone, "b" stops the removal and "c" is not
  // reached. A false result therefore does not mean an untouched tree.
  EXPECT_FALSE(CDir::remove(P(dir / "tree")));
  EXPECT_FALSE(fs::exists(dir / "tree/a"));
  EXPECT_TRUE(fs::exists(dir / "tree/b"));
  EXPECT_TRUE(fs::exists(dir / "tree/c"));
}

TEST(CDir, CopyTakesTheTreeWithItsMetadata) {
  pf::test::TempDir dir;
  // The length is given because the text starts with a null byte, where a plain C string would
  // end: 3 control bytes and 8 characters make 11.
  const auto file = dir.write("src/sub/data.bin", std::string("\0\1\2 payload", 11));
  ::chmod(file.c_str(), 0640);
  ASSERT_EQ(::setxattr(file.c_str(), "user.refloom.test", "v", 1, 0), 0);
  fs::create_symlink("sub/data.bin", dir / "src/link");
  // A day in the past, so a copy that merely got the current time cannot match by being quick.
  const auto mtime = fs::last_write_time(file) - std::chrono::hours(24);
  fs::last_write_time(file, mtime);

  ASSERT_TRUE(CDir::copy(P(dir / "src"), P(dir / "dst"), false));
  const auto copied = dir / "dst/sub/data.bin";
  EXPECT_EQ(pf::test::readFile(copied), pf::test::readFile(file));
  EXPECT_EQ(fs::status(copied).permissions(), fs::perms(0640));
  EXPECT_EQ(fs::last_write_time(copied), mtime);
  char value[4] = {};
  EXPECT_EQ(::getxattr(copied.c_str(), "user.refloom.test", value, sizeof value), 1);
  EXPECT_TRUE(fs::is_symlink(dir / "dst/link"));
  // The link text is copied as it stands, so this relative link leads into the copy, not back to
  // the source.
  EXPECT_EQ(fs::read_symlink(dir / "dst/link"), "sub/data.bin");

  // An existing destination stays unless the copy may overwrite it.
  dir.write("other/old", "old");
  EXPECT_FALSE(CDir::copy(P(dir / "src"), P(dir / "other"), false));
  EXPECT_TRUE(fs::exists(dir / "other/old"));
  EXPECT_TRUE(CDir::copy(P(dir / "src"), P(dir / "other"), true));
  // Overwriting replaces the folder as a whole and does not merge into it.
  EXPECT_FALSE(fs::exists(dir / "other/old"));
  EXPECT_TRUE(fs::exists(dir / "other/sub/data.bin"));

  EXPECT_FALSE(CDir::copy(P(dir / "src"), P(dir / "src"), true));
  EXPECT_FALSE(CDir::copy(P(dir / "missing"), P(dir / "new"), false));
  EXPECT_FALSE(fs::exists(dir / "new"));
  // A single file copies too.
  EXPECT_TRUE(CDir::copy(P(file), P(dir / "single.bin"), false));
}

TEST(CDir, CopyRefusesToNestOrToReplaceItsOwnSource) {
  pf::test::TempDir dir;
  dir.write("src/sub/f", "x");
  // A copy placed inside its own source would become part of the tree still being copied.
  EXPECT_FALSE(CDir::copy(P(dir / "src"), P(dir / "src/sub/copy"), false));
  EXPECT_FALSE(fs::exists(dir / "src/sub/copy"));
  // Overwriting a folder that holds the source would remove the source first.
  EXPECT_FALSE(CDir::copy(P(dir / "src/sub"), P(dir / "src"), true));
  EXPECT_TRUE(fs::exists(dir / "src/sub/f"));
  // Another spelling of the same folder is the same folder.
  EXPECT_FALSE(CDir::copy(P(dir / "src"), P(dir / "src/sub/.."), true));
  EXPECT_TRUE(fs::exists(dir / "src/sub/f"));
}

TEST(CDir, AFailedCopyLeavesNothing) {
  pf::test::TempDir dir;
  dir.write("src/a", "1");
  ASSERT_EQ(::mkfifo((dir / "src/pipe").c_str(), 0600), 0);  // not copyable
  // "a" can be copied and the pipe cannot, so whatever was made before the failure has to be gone
  // again.
  EXPECT_FALSE(CDir::copy(P(dir / "src"), P(dir / "dst"), false));
  EXPECT_FALSE(fs::exists(dir / "dst"));
}

TEST(CDir, RecursiveLockAndUnlock) {
  pf::test::TempDir dir;
  UnlockOnExit unlock(dir.path());
  dir.write("tree/a", "1");
  dir.write("tree/sub/b", "2");
  // The link dangles until the next statement writes its target, so by the time of the lock it
  // leads to a real file.
  fs::create_symlink(dir / "outside", dir / "tree/link");
  const auto outside = dir.write("outside", "o");

  ASSERT_TRUE(CDir::lock(P(dir / "tree"), true, true));
  for (const char* p : {"tree", "tree/a", "tree/sub", "tree/sub/b"})
    EXPECT_TRUE(CFileUtils::is_locked(P(dir / p))) << p;
  EXPECT_FALSE(CFileUtils::is_locked(P(outside)));  // links are not followed
  // With the immutable attribute even root gets EPERM here. Where the lock is only a write
  // permission, root could still open the file, so the check is left out.
  if (pf::FileInfo::of((dir / "tree/a").string())->isImmutable()) {
    EXPECT_LT(::open((dir / "tree/a").c_str(), O_WRONLY), 0);
    EXPECT_EQ(errno, EPERM);
  }
  ASSERT_TRUE(CDir::lock(P(dir / "tree"), false, true));
  for (const char* p : {"tree", "tree/a", "tree/sub", "tree/sub/b"})
    EXPECT_FALSE(CFileUtils::is_locked(P(dir / p))) << p;

  // Without the recursive flag only the folder itself changes.
  ASSERT_TRUE(CDir::lock(P(dir / "tree"), true, false));
  EXPECT_TRUE(CFileUtils::is_locked(P(dir / "tree")));
  EXPECT_FALSE(CFileUtils::is_locked(P(dir / "tree/a")));
  ASSERT_TRUE(CDir::lock(P(dir / "tree"), false, false));
  EXPECT_FALSE(CDir::lock(P(dir / "missing"), true, true));
}

TEST(CDir, ALockThatFailsOnTheLastChildLeavesTheFolderUnlocked) {
  pf::test::TempDir dir;
  UnlockOnExit unlock(dir.path());
  dir.write("tree/a", "1");
  dir.write("tree/zlast", "2");
  RefusingLastLock ops;
  // "ops" is declared before "use" and so outlives it. UnlockOnExit makes its own system calls, so
  // the refusal does not hinder the clean-up.
  pf::test::ScopedService<pf::FileOps> use(ops);
  // The folder must not end up locked when a child has failed. A caller that gets false has to
  // reckon with a partly locked tree.
  EXPECT_FALSE(CDir::lock(P(dir / "tree"), true, true));
  EXPECT_TRUE(CFileUtils::is_locked(P(dir / "tree/a")));  // what was done stays done
  EXPECT_FALSE(CFileUtils::is_locked(P(dir / "tree/zlast")));
  EXPECT_FALSE(CFileUtils::is_locked(P(dir / "tree")));
}
