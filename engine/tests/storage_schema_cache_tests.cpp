#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/src/storage/Library.h"
#include "engine/src/storage/SqliteConnection.h"
#include "pf/test/TempDir.h"

namespace OZ::Store {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChildLibrary = "REFLOOM_SCHEMA_CACHE_CHILD";

// The second process's side: opens the library named in the environment, with the cache
// folder the first process gave it. Passed over in an ordinary run.
TEST(StorageSchemaCache, ChildOpensTheLibrary) {
  const char* library = std::getenv(kChildLibrary);
  if (!library) GTEST_SKIP() << "run by TheSchemaIsKeptBetweenRuns in a process of its own";
  std::unique_ptr<Library> lib;
  const Status status = Library::open(library, {}, lib);
  EXPECT_TRUE(status.isOk()) << status.message();
}

// This test program opening the library in a new process (the expected schema is made
// once per process) with that cache folder; true when it opened.
bool opensInNewProcess(const fs::path& library, const fs::path& cache) {
  const std::string program = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {program,
                                   "--gtest_filter=StorageSchemaCache.ChildOpensTheLibrary"};
  std::vector<std::string> environment = {"XDG_CACHE_HOME=" + cache.string(),
                                          std::string(kChildLibrary) + "=" + library.string()};
  for (const char* kept : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "REFLOOM_RESOURCE_DIR",
                           "LSAN_OPTIONS", "UBSAN_OPTIONS", "ASAN_OPTIONS"})
    if (const char* value = std::getenv(kept))
      environment.push_back(std::string(kept) + "=" + value);
  std::vector<char*> argv, envp;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The schema a library is checked against is kept in the cache folder by the first run and
// read by the next; a library holding more than the schema is still refused with the kept
// one, and a kept file cut short is made again.
TEST(StorageSchemaCache, TheSchemaIsKeptBetweenRunsAndMadeAgainWhenCutShort) {
  pf::test::TempDir dir;
  const fs::path library = dir / "Kept.ozk";
  const fs::path stray = dir / "Stray.ozk";
  const fs::path cache = dir / "cache";
  for (const fs::path& path : {library, stray}) {
    std::unique_ptr<Library> lib;
    ASSERT_TRUE(Library::create(path, {}, lib).isOk());
  }
  {
    SqliteConnection db;
    ASSERT_TRUE(db.open(stray, false, false).isOk());
    ASSERT_TRUE(
        db.exec("CREATE TRIGGER stray_t AFTER INSERT ON record BEGIN SELECT 1; END").isOk());
  }

  ASSERT_TRUE(opensInNewProcess(library, cache));
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(cache / "Refloom"))
    kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].filename().string().rfind("schema-", 0), 0u) << kept[0];
  const std::string whole = contentsOf(kept[0]);
  EXPECT_EQ(whole.rfind("refloom schema 1 ", 0), 0u);

  EXPECT_TRUE(opensInNewProcess(library, cache));
  EXPECT_FALSE(opensInNewProcess(stray, cache));

  std::ofstream(kept[0], std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
  EXPECT_TRUE(opensInNewProcess(library, cache));
  EXPECT_EQ(contentsOf(kept[0]), whole);
  EXPECT_FALSE(opensInNewProcess(stray, cache));
}

}  // namespace
}  // namespace OZ::Store
