#include "pf/PreferenceStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pf/PlistCodec.h"
#include "pf/test/TempDir.h"

namespace {

namespace fs = std::filesystem;
using pf::PreferenceStore;
using pf::Value;
using testing::HasSubstr;

const char* const kDomain = "com.example.Prefs";

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Value fileContent(const fs::path& file) {
  auto v = pf::PlistCodec::decode(pf::test::readFile(file));
  return v ? *v : Value();
}

TEST(PreferenceStore, SavesToItsDomainFileAtomically) {
  pf::test::TempDir dir;
  auto folder = dir / "Refloom";  // made on the first save
  PreferenceStore store(kDomain, folder);
  EXPECT_TRUE(store.status());
  EXPECT_FALSE(store.copyValue("a"));

  ASSERT_TRUE(store.setValue("a", "text"));
  ASSERT_TRUE(store.setValue("n", 42));
  // Unsaved changes are seen at once, but nothing is on disk yet.
  EXPECT_EQ(store.copyValue("a"), Value("text"));
  EXPECT_FALSE(fs::exists(store.filePath()));

  ASSERT_TRUE(store.synchronize());
  EXPECT_EQ(store.filePath(), folder / "com.example.Prefs.plist");
  EXPECT_EQ(fileContent(store.filePath()), Value::dictionary({{"a", "text"}, {"n", 42}}));
  EXPECT_EQ(fs::status(store.filePath()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Only the file and its lock remain: no temporary files left behind.
  EXPECT_THAT(filesIn(folder),
              testing::ElementsAre(".com.example.Prefs.plist.lock", "com.example.Prefs.plist"));

  store.removeValue("a");
  ASSERT_TRUE(store.synchronize());
  EXPECT_EQ(fileContent(store.filePath()), Value::dictionary({{"n", 42}}));

  // A second store of the domain (as another process would) sees the saved state.
  PreferenceStore other(kDomain, folder);
  EXPECT_FALSE(other.copyValue("a"));
  EXPECT_EQ(other.copyValue("n"), Value(42));
}

TEST(PreferenceStore, ReadsNoticeAnotherWritersSave) {
  pf::test::TempDir dir;
  PreferenceStore a(kDomain, dir.path()), b(kDomain, dir.path());
  ASSERT_TRUE(a.write("k", Value("one")));
  EXPECT_EQ(b.copyValue("k"), Value("one"));
  ASSERT_TRUE(a.write("k", Value("two")));
  EXPECT_EQ(b.copyValue("k"), Value("two"));
  ASSERT_TRUE(a.write("k", std::nullopt));
  EXPECT_FALSE(b.copyValue("k"));
}

TEST(PreferenceStore, SavingKeepsKeysOthersSavedMeanwhile) {
  pf::test::TempDir dir;
  PreferenceStore a(kDomain, dir.path()), b(kDomain, dir.path());
  ASSERT_TRUE(a.write("shared", Value("from a")));
  EXPECT_EQ(b.copyValue("shared"), Value("from a"));  // b has read the file
  ASSERT_TRUE(a.write("onlyA", Value(1)));
  // b saves from its older view: a's later key must survive.
  ASSERT_TRUE(b.write("onlyB", Value(2)));
  EXPECT_EQ(fileContent(a.filePath()),
            Value::dictionary({{"shared", "from a"}, {"onlyA", 1}, {"onlyB", 2}}));
}

// Two processes write different keys of one domain as fast as they can; with
// the lock and the merge no write is lost.
TEST(PreferenceStore, SurvivesAConcurrentWriterProcess) {
  pf::test::TempDir dir;
  constexpr int kWrites = 150;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(go[1]);
    char c;
    if (::read(go[0], &c, 1) != 1) ::_exit(3);
    PreferenceStore store(kDomain, dir.path());
    for (int i = 0; i < kWrites; ++i)
      if (!store.write("child." + std::to_string(i), Value(i))) ::_exit(1);
    ::_exit(0);
  }
  ::close(go[0]);
  PreferenceStore store(kDomain, dir.path());
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[1]);
  for (int i = 0; i < kWrites; ++i) {
    auto s = store.write("parent." + std::to_string(i), Value(i));
    ASSERT_TRUE(s) << s.message;
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  Value content = fileContent(store.filePath());
  ASSERT_TRUE(content.isDictionary());
  EXPECT_EQ(content.size(), 2u * kWrites);
  for (int i = 0; i < kWrites; ++i) {
    EXPECT_EQ(store.copyValue("child." + std::to_string(i)), Value(i)) << i;
    EXPECT_EQ(store.copyValue("parent." + std::to_string(i)), Value(i)) << i;
  }
}

// Another process's save, as the one a child makes here and waits for.
void writeFromAnotherProcess(const fs::path& folder, const std::string& key, int value) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PreferenceStore store(kDomain, folder);
    ::_exit(store.write(key, Value(value)) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Within a Steady (a window's drawing) a store looks at its file once: another process's
// save waits for the next read after it, while the store's own changes and saves show at
// once and a save merges into the file as it is then. Outside one, and on another thread
// meanwhile, every read sees the latest save.
TEST(PreferenceStore, ASteadyDrawingLooksAtTheFileOnceAndStillSeesEveryWrite) {
  pf::test::TempDir dir;
  PreferenceStore store(kDomain, dir.path());
  writeFromAnotherProcess(dir.path(), "k", 1);
  EXPECT_EQ(store.copyValue("k"), Value(1));
  writeFromAnotherProcess(dir.path(), "k", 2);
  EXPECT_EQ(store.copyValue("k"), Value(2));
  {
    const PreferenceStore::Steady drawing;
    EXPECT_EQ(store.integerValue("k"), 2);
    writeFromAnotherProcess(dir.path(), "k", 3);
    writeFromAnotherProcess(dir.path(), "other", 7);
    {
      const PreferenceStore::Steady nested;
      EXPECT_EQ(store.integerValue("k"), 2);
    }
    EXPECT_EQ(store.integerValue("k"), 2);
    // Another thread is not in this drawing.
    std::optional<Value> seen;
    std::thread([&] { seen = store.copyValue("k"); }).join();
    EXPECT_EQ(seen, Value(3));
    ASSERT_TRUE(store.setValue("mine", Value("unsaved")));
    EXPECT_EQ(store.copyValue("mine"), Value("unsaved"));
    // The save is made over the file as the other process left it.
    ASSERT_TRUE(store.write("saved", Value(5)));
    EXPECT_EQ(store.integerValue("saved"), 5);
    EXPECT_EQ(fileContent(store.filePath()),
              Value::dictionary({{"k", 3}, {"other", 7}, {"mine", "unsaved"}, {"saved", 5}}));
    writeFromAnotherProcess(dir.path(), "k", 4);
    // synchronize() asks for what others wrote.
    ASSERT_TRUE(store.synchronize());
    EXPECT_EQ(store.integerValue("k"), 4);
    writeFromAnotherProcess(dir.path(), "k", 5);
    EXPECT_EQ(store.integerValue("k"), 4);
  }
  EXPECT_EQ(store.integerValue("k"), 5);
  {
    // A new drawing looks again.
    const PreferenceStore::Steady drawing;
    writeFromAnotherProcess(dir.path(), "k", 6);
    EXPECT_EQ(store.integerValue("k"), 6);
  }
}

TEST(PreferenceStore, NeverOverwritesAFileItCannotParse) {
  pf::test::TempDir dir;
  const std::string broken = "<plist><dict><key>userSetting</key><string>keep me</dict>";
  auto file = dir.write("com.example.Prefs.plist", broken);
  PreferenceStore store(kDomain, dir.path());

  auto st = store.status();
  EXPECT_FALSE(st);
  EXPECT_THAT(st.message, HasSubstr("is not a valid property list"));
  EXPECT_FALSE(store.copyValue("userSetting"));

  ASSERT_TRUE(store.setValue("mine", 1));
  auto saved = store.synchronize();
  EXPECT_FALSE(saved);
  EXPECT_THAT(saved.message, HasSubstr("not saved"));
  EXPECT_EQ(pf::test::readFile(file), broken);
  EXPECT_FALSE(store.write("other", Value(2)));
  EXPECT_EQ(pf::test::readFile(file), broken);
  EXPECT_FALSE(store.copyValue("other"));        // a failed write leaves nothing behind
  EXPECT_EQ(store.copyValue("mine"), Value(1));  // still waiting to be saved

  // Once the user mends the file, the waiting change merges into it.
  dir.write("com.example.Prefs.plist",
            *pf::PlistCodec::encode(Value::dictionary({{"userSetting", "keep me"}})));
  ASSERT_TRUE(store.synchronize());
  EXPECT_EQ(fileContent(file), Value::dictionary({{"userSetting", "keep me"}, {"mine", 1}}));
}

TEST(PreferenceStore, ReportsFilesThatAreNotDictionariesOrNotFiles) {
  pf::test::TempDir dir;
  dir.write("list.plist", *pf::PlistCodec::encode(Value::array({1})));
  fs::create_directories(dir / "folder.plist" / "inside");
  dir.write("huge.plist", std::string(17 * 1024 * 1024, ' '));
  ASSERT_EQ(::mkfifo((dir / "pipe.plist").c_str(), 0600), 0);  // must not block a read
  struct Case {
    const char* domain;
    const char* reason;
  } cases[] = {{"list", "does not hold a dictionary"},
               {"folder", "is not a regular file"},
               {"huge", "too large"},
               {"pipe", "is not a regular file"}};
  for (const auto& c : cases) {
    PreferenceStore store(c.domain, dir.path());
    EXPECT_THAT(store.status().message, HasSubstr(c.reason)) << c.domain;
    EXPECT_FALSE(store.write("k", Value(1))) << c.domain;
  }
  EXPECT_TRUE(fs::exists(dir / "folder.plist" / "inside"));
  EXPECT_EQ(fileContent(dir / "list.plist"), Value::array({1}));
}

TEST(PreferenceStore, AFolderThatCannotBeWrittenFailsTheSaveAndKeepsTheOldValue) {
  pf::test::TempDir dir;
  // A file where the folder should be stops even a privileged user.
  dir.write("Refloom", "not a folder");
  PreferenceStore blocked(kDomain, dir / "Refloom");
  auto s = blocked.write("k", Value(1));
  EXPECT_FALSE(s);
  EXPECT_THAT(s.message, HasSubstr("Refloom"));
  EXPECT_FALSE(blocked.copyValue("k"));

  if (::geteuid() != 0) {
    auto folder = dir / "readonly";
    PreferenceStore store(kDomain, folder);
    ASSERT_TRUE(store.write("k", Value("old")));
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(store.write("k", Value("new")));
    EXPECT_EQ(store.copyValue("k"), Value("old"));
    EXPECT_EQ(fileContent(store.filePath()), Value::dictionary({{"k", "old"}}));
    fs::permissions(folder, fs::perms::owner_all);
  }
}

TEST(PreferenceStore, DomainNamesCannotLeaveTheFolder) {
  pf::test::TempDir dir;
  auto folder = dir / "prefs";
  for (const char* bad : {"", "../escape", "a/b", ".hidden", "..", "new\nline"}) {
    PreferenceStore store(bad, folder);
    EXPECT_FALSE(store.status()) << bad;
    EXPECT_FALSE(store.write("k", Value(1))) << bad;
  }
  EXPECT_THAT(filesIn(dir.path()), testing::IsEmpty());
}

TEST(PreferenceStore, RefusesValuesWithoutAPropertyListForm) {
  pf::test::TempDir dir;
  PreferenceStore store(kDomain, dir.path());
  EXPECT_FALSE(store.setValue("k", Value("\xFF")));
  EXPECT_FALSE(store.setValue("bad\x01key", Value(1)));
  EXPECT_FALSE(store.copyValue("k"));
  // Null removes.
  ASSERT_TRUE(store.write("k", Value(1)));
  ASSERT_TRUE(store.setValue("k", Value()));
  ASSERT_TRUE(store.synchronize());
  EXPECT_FALSE(store.copyValue("k"));
  // An unsaved change can be dropped.
  ASSERT_TRUE(store.setValue("k", Value(2)));
  store.discardChange("k");
  EXPECT_FALSE(store.copyValue("k"));
}

TEST(PreferenceStore, TypedReadsSayWhetherTheValueFits) {
  pf::test::TempDir dir;
  PreferenceStore store(kDomain, dir.path());
  struct Case {
    const char* key;
    Value stored;
    bool boolValid, boolValue;
    bool intValid;
    std::int64_t intValue;
  };
  const Case cases[] = {
      {"bool true", true, true, true, false, 0},
      {"bool false", false, true, false, false, 0},
      {"int 0", 0, true, false, true, 0},
      {"int -3", -3, true, true, true, -3},
      {"real 2.9", 2.9, true, true, true, 2},
      {"real -2.9", -2.9, true, true, true, -2},
      {"real huge", 1e30, true, true, false, 0},
      {"text YES", "YES", true, true, false, 0},
      {"text false", "false", true, false, false, 0},
      {"text 1", "1", true, true, true, 1},
      {"text  17 ", " 17 ", true, true, true, 17},
      {"text 0", "0", true, false, true, 0},
      {"text word", "word", false, false, false, 0},
      {"text empty", "", false, false, false, 0},
      {"data", Value::Data{1}, false, false, false, 0},
      {"array", Value::array({1}), false, false, false, 0},
  };
  for (const auto& c : cases)
    ASSERT_TRUE(store.setValue(c.key, c.stored));
  ASSERT_TRUE(store.synchronize());
  PreferenceStore reader(kDomain, dir.path());
  for (const auto& c : cases) {
    bool valid = !c.boolValid;
    EXPECT_EQ(reader.booleanValue(c.key, &valid), c.boolValue) << c.key;
    EXPECT_EQ(valid, c.boolValid) << c.key;
    valid = !c.intValid;
    EXPECT_EQ(reader.integerValue(c.key, &valid), c.intValue) << c.key;
    EXPECT_EQ(valid, c.intValid) << c.key;
  }
  bool valid = true;
  EXPECT_FALSE(reader.booleanValue("missing", &valid));
  EXPECT_FALSE(valid);
}

}  // namespace
