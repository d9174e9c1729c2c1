/*
 * Runs the file operations, file information and known folder lookups against real files in
 * temporary directories, and checks the state on disk as well as the returned codes. Operations
 * report 0 or an errno value. They are virtual and reached through a current instance, so a test
 * can install a subclass for one scope, either to fail on purpose or to watch a step inside a
 * larger operation. Code that should see the replacement has to ask for the current instance
 * again; a reference taken earlier still means the old one.
 */
#include "pf/FileOps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "pf/FileInfo.h"
#include "pf/KnownFolder.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/ScopedService.h"
#include "pf/test/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Counts direct entries only, but includes hidden ones, so a leftover temporary with a leading dot
// would show.
int entriesIn(const fs::path& p) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(p))
    ++n;
  return n;
}

// Fails every write of a whole file, as a full disk would.
struct FullDisk : pf::FileOps {
  // Touches nothing on disk; operations not overridden here keep their real behaviour.
  int writeAtomically(const std::string&, std::string_view, mode_t) override { return ENOSPC; }
};

}  // namespace

TEST(FileOps, WriteAtomicallyReplacesWholeFilesOnly) {
  pf::test::TempDir dir;
  pf::FileOps& ops = pf::FileOps::current();
  const std::string file = (dir / "settings.plist").string();
  ASSERT_EQ(ops.writeAtomically(file, "first", 0600), 0);
  ASSERT_EQ(ops.writeAtomically(file, "second", 0600), 0);
  EXPECT_EQ(pf::test::readFile(file), "second");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
  EXPECT_EQ(entriesIn(dir.path()), 1);  // no temporary left behind
  // The parent directory is not created on the way; its absence is an error.
  EXPECT_NE(ops.writeAtomically((dir / "missing/x").string(), "x"), 0);

  FullDisk full;
  {
    pf::test::ScopedService<pf::FileOps> use(full);
    // Asks for the current instance anew, since ops still refers to the real one.
    EXPECT_EQ(pf::FileOps::current().writeAtomically(file, "third"), ENOSPC);
  }
  // The real operations are back once the scope has ended.
  EXPECT_EQ(pf::FileOps::current().writeAtomically(file, "third"), 0);
}

TEST(FileOps, MoveNeverReplaces) {
  pf::test::TempDir dir;
  const auto a = dir.write("a", "a");
  const auto b = dir.write("b", "b");
  pf::FileOps& ops = pf::FileOps::current();
  // Refused with both files left as they were; the next move, to a free name, succeeds with the
  // same source.
  EXPECT_EQ(ops.moveNoReplace(a.string(), b.string()), EEXIST);
  EXPECT_EQ(pf::test::readFile(b), "b");
  EXPECT_EQ(ops.moveNoReplace(a.string(), (dir / "c").string()), 0);
  EXPECT_FALSE(fs::exists(a));
}

TEST(FileOps, ListingIsSortedAndTreeCopiesRollBack) {
  pf::test::TempDir dir;
  for (const char* n : {"b", "a", ".c", "B"})
    dir.write(std::string("src/") + n, n);
  pf::FileOps& ops = pf::FileOps::current();
  // Byte order, not dictionary order: '.' is 0x2E, 'B' 0x42, 'a' 0x61. Hidden files are listed
  // too.
  EXPECT_EQ(ops.list((dir / "src").string(), nullptr),
            (std::vector<std::string>{".c", "B", "a", "b"}));
  int error = 0;
  // A missing directory gives no list at all, which differs from an empty list; the reason comes
  // through the pointer, which may be null as above.
  EXPECT_FALSE(ops.list((dir / "missing").string(), &error));
  EXPECT_EQ(error, ENOENT);

  ASSERT_EQ(ops.copyTree((dir / "src").string(), (dir / "copy").string()), 0);
  EXPECT_EQ(entriesIn(dir / "copy"), 4);
  // An existing destination is refused, not merged into.
  EXPECT_EQ(ops.copyTree((dir / "src").string(), (dir / "copy").string()), EEXIST);

  // A pipe cannot be copied as a file. Its name sorts after the others, so in listing order the
  // failure comes when the rest has already been copied and there is something to roll back.
  ASSERT_EQ(::mkfifo((dir / "src/zz-pipe").c_str(), 0600), 0);
  EXPECT_NE(ops.copyTree((dir / "src").string(), (dir / "copy2").string()), 0);
  EXPECT_FALSE(fs::exists(dir / "copy2"));
  EXPECT_EQ(ops.removeTree((dir / "src").string()), 0);
  EXPECT_FALSE(fs::exists(dir / "src"));
}

TEST(FileOps, CopiesCarryTheImmutableAttribute) {
  pf::test::TempDir dir;
  const auto f = dir.write("f", "x");
  pf::FileOps& ops = pf::FileOps::current();
  const int rc = ops.setImmutable(f.string(), true);
  // Setting the attribute takes support from the file system and usually a privilege, so failure
  // here skips the test.
  if (rc != 0) GTEST_SKIP() << "no immutable attribute here: " << rc;
  EXPECT_TRUE(pf::FileInfo::of(f.string())->isImmutable());
  EXPECT_EQ(ops.copyFile(f.string(), (dir / "g").string()), 0);
  EXPECT_TRUE(pf::FileInfo::of((dir / "g").string())->isImmutable());
  // An immutable file cannot be unlinked, which shows that the copy carries the real attribute and
  // not just a report of it.
  EXPECT_EQ(ops.removeFile((dir / "g").string()), EPERM);
  // Both flags must be cleared, or the temporary directory could not be removed.
  EXPECT_EQ(ops.setImmutable((dir / "g").string(), false), 0);
  EXPECT_EQ(ops.setImmutable(f.string(), false), 0);
  EXPECT_FALSE(pf::FileInfo::of(f.string())->isImmutable());
}

TEST(FileInfo, TypeCodesAndVolumes) {
  pf::test::TempDir dir;
  const auto f = dir.write("f", "x");
  auto info = pf::FileInfo::of(f.string());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->typeCode(), 0u);
  ASSERT_TRUE(pf::FileInfo::setTypeCode(f.string(), 0x4F5A4442));
  // The same info object sees the new code, so the code is read from the file on each call and not
  // kept from when the object was made.
  EXPECT_EQ(info->typeCode(), 0x4F5A4442u);
  // Setting 0 brings back the state of a file without a code.
  ASSERT_TRUE(pf::FileInfo::setTypeCode(f.string(), 0));
  EXPECT_EQ(info->typeCode(), 0u);
  EXPECT_EQ(pf::FileInfo::of("/")->volumeName(), pf::FileInfo::startupVolumeName());
  EXPECT_EQ(pf::FileInfo::mountPointOfVolume(pf::FileInfo::startupVolumeName()), "/");
  EXPECT_FALSE(pf::FileInfo::mountPointOfVolume("no such volume"));
  int error = 0;
  EXPECT_FALSE(pf::FileInfo::of((dir / "missing").string(), &error));
  EXPECT_EQ(error, ENOENT);
  fs::create_symlink(dir / "missing", dir / "dangling");
  // of() follows the link and fails on its missing target; ofLink() looks at the link itself.
  EXPECT_FALSE(pf::FileInfo::of((dir / "dangling").string()));
  EXPECT_TRUE(pf::FileInfo::ofLink((dir / "dangling").string())->isLink());
}

TEST(KnownFolder, CreatesUserFoldersOnRequest) {
  pf::test::TempDir dir;
  // Neither cache nor deep exists yet, so creation has to make the parent as well.
  pf::test::ScopedEnv env("XDG_CACHE_HOME", (dir / "cache/deep").c_str());
  // Without the request to create, a folder that is not there gives no path.
  EXPECT_FALSE(pf::KnownFolder::path(pf::KnownFolder::Kind::Caches, false));
  EXPECT_EQ(pf::KnownFolder::path(pf::KnownFolder::Kind::Caches, true),
            (dir / "cache/deep").string());
  EXPECT_TRUE(fs::is_directory(dir / "cache/deep"));
  // Only the owner may enter the created folder.
  EXPECT_EQ(fs::status(dir / "cache/deep").permissions(), fs::perms(0700));
}

// A file being written beside its destination carries its writer's process in
// its name, so that one a kill left can be told from one still being written.
TEST(FileOps, TemporaryFilesNameTheirWriter) {
  struct Case {
    std::string name;
    std::optional<long> writer;
  };
  // A valid name is the dotted prefix, a decimal process number, a dash and exactly six characters
  // without a slash. The refused ones break one part each: no number, five characters, an empty
  // number, a letter in the number, no leading dot, a slash.
  for (const Case& k :
       {Case{".refloom-tmp-4242-aB3xYz", 4242L}, Case{".refloom-tmp-1-000000", 1L},
        Case{".refloom-tmp-aB3xYz", std::nullopt}, Case{".refloom-tmp-4242-aB3xY", std::nullopt},
        Case{".refloom-tmp--aB3xYz", std::nullopt}, Case{".refloom-tmp-42x-aB3xYz", std::nullopt},
        Case{"refloom-tmp-4242-aB3xYz", std::nullopt},
        Case{".refloom-tmp-4242-aB3x/z", std::nullopt}}) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(pf::FileOps::temporaryFileWriter(k.name), k.writer);
  }

  // The name a copy is written under while it runs is one of those, this process's own.
  struct Watching : pf::FileOps {
    // Notes the name the finished copy is moved from, then does the real move. copyFile reaches
    // this override because it ends in a move through the same object.
    int moveNoReplace(const std::string& from, const std::string& to) override {
      seen = fs::path(from).filename().string();
      return pf::FileOps::moveNoReplace(from, to);
    }
    std::string seen;
  } watching;
  pf::test::TempDir dir;
  const auto source = dir.write("source", "data");
  {
    pf::test::ScopedService<pf::FileOps> use(watching);
    ASSERT_EQ(pf::FileOps::current().copyFile(source.string(), (dir / "copy").string()), 0);
  }
  EXPECT_EQ(pf::FileOps::temporaryFileWriter(watching.seen), static_cast<long>(::getpid()))
      << watching.seen;
}
