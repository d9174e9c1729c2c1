// Libraries on volumes that are read-only or full, libraries held by another
// process, and snapshots in a data folder that is a link. The volumes are real:
// a child process with mounts of its own binds a folder read-only or mounts a
// small memory file system.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>

#include "engine/tests/storage_fixture.h"

namespace fs = std::filesystem;

namespace OZ::Store::test {
namespace {

// The exit code of a child that could not get mounts of its own.
constexpr int kNoPrivateMounts = 77;

bool writeFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return done;
}

// Mounts of this process's own, so that what it mounts is seen by it alone;
// without the right to that, a user namespace of its own (as the same user) gives it.
bool enterPrivateMounts() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    (void)writeFile("/proc/self/setgroups", "deny");
    if (!writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      return false;
  }
  return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Makes `folder` read-only for this process, keeping the flags its mount
// already has (a user namespace may not drop them).
bool mountReadOnly(const fs::path& folder) {
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return false;
  unsigned long flags = MS_BIND | MS_REMOUNT | MS_RDONLY;
  if (info.f_flag & ST_NOSUID) flags |= MS_NOSUID;
  if (info.f_flag & ST_NODEV) flags |= MS_NODEV;
  if (info.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
  return ::mount(folder.c_str(), folder.c_str(), nullptr, flags, nullptr) == 0;
}

// Runs `body` in a child with mounts of its own; answers its exit code.
int inPrivateMounts(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!enterPrivateMounts()) ::_exit(kNoPrivateMounts);
    const int code = body();
    std::fflush(nullptr);
    ::_exit(code);
  }
  if (pid < 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What a step in a child found, said on its error output for the test's log.
int failed(int code, const Status& status) {
  std::fprintf(stderr, "step %d: %d %s\n", code, status.code(), status.message().c_str());
  return code;
}

// Fills the volume that holds `folder` to the last byte.
void fillVolume(const fs::path& folder) {
  const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string block(64 * 1024, 'f');
  for (std::size_t size = block.size(); size > 0; size /= 2)
    while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
    }
  ::close(fd);
}

std::int64_t recordCount(Library& lib) {
  std::int64_t count = -1;
  return lib.records().count(RecordScope::Library, count).isOk() ? count : -1;
}

class VolumeTest : public ::testing::Test {
 protected:
  fs::path makeLibrary(const fs::path& path, int records) {
    std::unique_ptr<Library> lib;
    EXPECT_TRUE(Library::create(path, {}, lib).isOk());
    for (int i = 0; i < records; ++i) {
      RecordData r = sampleRecord(L"Shelved " + std::to_wstring(i));
      EXPECT_TRUE(lib->records().create(r).isOk());
    }
    return path;
  }
  pf::test::TempDir dir{"storage-volume"};
};

// A library on a volume mounted read-only opens for reading, whatever the mode
// of its file, and nothing is made beside it.
TEST_F(VolumeTest, ALibraryOnAReadOnlyVolumeOpensForReading) {
  fs::create_directories(dir / "mounted");
  const fs::path path = makeLibrary(dir / "mounted" / "Shelf.ozk", 3);
  const int code = inPrivateMounts([&] {
    if (!mountReadOnly(dir / "mounted")) return int{kNoPrivateMounts};
    std::unique_ptr<Library> lib;
    Status status = Library::open(path, {}, lib);
    if (!status) return failed(10, status);
    if (!lib->isReadOnly()) return 11;
    if (recordCount(*lib) != 3) return 12;
    RecordData more = sampleRecord(L"Refused");
    status = lib->records().create(more);
    if (status.code() != HVServices::kErrDatabaseReadOnly) return failed(13, status);
    lib.reset();
    for (const auto& entry : fs::directory_iterator(dir / "mounted"))
      if (entry.path().filename() != "Shelf.ozk" && entry.path().filename() != "Shelf.Data")
        return 14;
    return 0;
  });
  if (code == kNoPrivateMounts) GTEST_SKIP() << "no mounts of a process's own here";
  EXPECT_EQ(code, 0);
}

// A full disk is said to be one, when a change cannot be written and when the
// library cannot even be opened; what was committed stays, and once there is
// room again the library opens and takes changes.
TEST_F(VolumeTest, AFullDiskIsSaidToBeFullAndLosesNothing) {
  const fs::path volume = dir / "small";
  fs::create_directories(volume);
  const int code = inPrivateMounts([&] {
    if (::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=2m") != 0) return int{kNoPrivateMounts};
    const fs::path path = makeLibrary(volume / "Crowded.ozk", 2);
    {
      std::unique_ptr<Library> lib;
      Status status = Library::open(path, {}, lib);
      if (!status) return failed(10, status);
      fillVolume(volume);
      std::vector<RecordData> batch;
      for (int i = 0; i < 200; ++i)
        batch.push_back(sampleRecord(std::wstring(2000, L'w')));
      status = lib->records().importRecords(batch, nullptr);
      if (status.code() != HVServices::kErrDiskFull) return failed(11, status);
      if (status.message().find("disk") == std::string::npos) return failed(12, status);
    }
    // Closed with room: nothing of it is left beside it, and opening it on a
    // full disk needs room for the files SQLite keeps beside an open library.
    fs::remove(volume / "filler");
    std::unique_ptr<Library> lib;
    Status status = Library::open(path, {}, lib);
    if (!status) return failed(13, status);
    lib.reset();
    fillVolume(volume);
    status = Library::open(path, {}, lib);
    if (status.code() != HVServices::kErrDiskFull) return failed(14, status);
    fs::remove(volume / "filler");
    status = Library::open(path, {}, lib);
    if (!status) return failed(15, status);
    if (recordCount(*lib) != 2) return 16;
    RecordData more = sampleRecord(L"Room again");
    status = lib->records().create(more);
    if (!status) return failed(17, status);
    std::string integrity;
    if (!lib->integrityCheck(integrity).isOk() || integrity != "ok") return 18;
    return 0;
  });
  if (code == kNoPrivateMounts) GTEST_SKIP() << "no mounts of a process's own here";
  EXPECT_EQ(code, 0);
}

// A library open for writing in one process is refused to another, which is
// told so; reading it there is still possible, and once the first process has
// closed it (or is gone) the other opens it. A forked child counts as another.
TEST_F(VolumeTest, ALibraryOpenInAnotherProcessIsRefusedThere) {
  const fs::path path = makeLibrary(dir / "Shared.ozk", 1);
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    std::unique_ptr<Library> lib;
    if (!Library::open(path, {}, lib).isOk()) ::_exit(2);
    (void)!::write(ready[1], "x", 1);
    char c = 0;
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);

  std::unique_ptr<Library> lib;
  Status status = Library::open(path, {}, lib);
  EXPECT_EQ(status.code(), HVServices::kErrSharingViolation) << status.message();
  EXPECT_NE(status.message().find("open in another copy of Refloom"), std::string::npos)
      << status.message();
  EXPECT_FALSE(lib);
  LibraryOptions reading;
  reading.readOnly = true;
  status = Library::open(path, reading, lib);
  ASSERT_TRUE(status.isOk()) << status.message();
  EXPECT_EQ(recordCount(*lib), 1);
  lib.reset();

  ASSERT_EQ(::write(release[1], "x", 1), 1);
  int wstatus = 0;
  ASSERT_EQ(::waitpid(holder, &wstatus, 0), holder);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  status = Library::open(path, {}, lib);
  ASSERT_TRUE(status.isOk()) << status.message();

  // Held here: a second opening in this process shares the hold, a child does not.
  std::unique_ptr<Library> again;
  EXPECT_TRUE(Library::open(path, {}, again).isOk());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<Library> theirs;
    ::_exit(Library::open(path, {}, theirs).code() == HVServices::kErrSharingViolation ? 0 : 1);
  }
  ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]})
    ::close(fd);
}

// A data folder that is a link to a folder beside the library is the library's
// data folder, but what its target held before stays: the snapshot goes into a
// folder of its own there and takes nothing else with it when it goes.
TEST_F(VolumeTest, ASnapshotInALinkedDataFolderLeavesWhatItsTargetHeld) {
  const fs::path path = makeLibrary(dir / "Linked.ozk", 2);
  fs::rename(Library::dataFolderFor(path), dir / "Shared Files");
  dir.write("Shared Files/Snapshot/precious.txt", "keep me");
  dir.write("Shared Files/Snapshot/Nested/notes.txt", "keep me too");
  fs::create_directory_symlink("Shared Files", Library::dataFolderFor(path));

  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<Library> lib;
    Status status = Library::open(path, {}, lib);
    ASSERT_TRUE(status.isOk()) << status.message();
    ASSERT_TRUE(lib->writeSnapshot().isOk());
    EXPECT_TRUE(fs::is_regular_file(dir / "Shared Files" / "Snapshot" / "Library.ozk"));
  }
  std::unique_ptr<Library> lib;
  ASSERT_TRUE(Library::open(path, {}, lib).isOk());
  lib.reset();
  EXPECT_FALSE(fs::exists(dir / "Shared Files" / "Snapshot" / "Library.ozk"));
  EXPECT_EQ(pf::test::readFile(dir / "Shared Files" / "Snapshot" / "precious.txt"), "keep me");
  EXPECT_EQ(pf::test::readFile(dir / "Shared Files" / "Snapshot" / "Nested" / "notes.txt"),
            "keep me too");

  // A snapshot folder that is itself a link is never written through.
  pf::test::TempDir elsewhere{"storage-volume-elsewhere"};
  fs::remove_all(dir / "Shared Files" / "Snapshot");
  fs::create_directory_symlink(elsewhere.path(), dir / "Shared Files" / "Snapshot");
  ASSERT_TRUE(Library::open(path, {}, lib).isOk());
  EXPECT_FALSE(lib->writeSnapshot().isOk());
  lib.reset();
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_TRUE(fs::is_symlink(dir / "Shared Files" / "Snapshot"));
}

}  // namespace
}  // namespace OZ::Store::test
