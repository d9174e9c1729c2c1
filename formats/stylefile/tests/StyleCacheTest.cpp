#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "formats/stylefile/CStyleCache.h"
#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StylePaths.h"
#include "formats/stylefile/StyleUtils.h"
#include "foundation/Common/Preferences.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

using namespace Ovalith;
namespace fs = std::filesystem;

namespace {

class StyleCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(builtIn());
    fs::create_directories(user());
    fs::create_directories(dir / "support");
    fs::create_directories(dir / "product");
    StylePaths::SetBuiltInFolder(Wide(builtIn()));
    Common::Preferences::strStylesFolder.Synch();
    previousUserFolder = static_cast<const wchar_t*>(Common::Preferences::strStylesFolder);
    Common::Preferences::strStylesFolder = Wide(user());
    cache().SetFolders(dir / "support", dir / "product");
  }
  void TearDown() override { Common::Preferences::strStylesFolder = previousUserFolder; }

  static std::wstring Wide(const fs::path& p) { return StylePaths::ToWide(p); }
  fs::path builtIn() const { return dir / "Styles"; }
  fs::path user() const { return dir / "My Styles"; }
  CStyleCache& cache() { return CStyleCache::GetInstance(); }

  // A style file whose category tells where it is.
  fs::path WriteStyle(const fs::path& folder, const std::string& name,
                      const std::wstring& category) {
    BibStyleRec style;
    style.info.category = category;
    const fs::path path = folder / (name + ".ozs");
    EXPECT_TRUE(StyleFile::SaveStyle(path, style));
    return path;
  }
  // Times a fixed number of whole seconds before the test began.
  void SetTime(const fs::path& p, int secondsAgo) {
    fs::last_write_time(p, start - std::chrono::seconds(secondsAgo));
  }
  std::wstring CategoryOf(const std::wstring& name) {
    auto it = cache().GetStyleInfoMap().find(name);
    return it == cache().GetStyleInfoMap().end() ? L"(none)" : it->second.info.category;
  }

  const fs::file_time_type start =
      std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now());
  pf::test::TempDir dir{"style-cache"};
  // The styles-folder preference is written, so each test keeps its own preference
  // files: tests run in parallel processes.
  pf::test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
  pf::test::TestRuntime runtime;  // one cache per test
  std::wstring previousUserFolder;
};

TEST_F(StyleCacheTest, BothFoldersListedAndUserStylesHideBuiltInOnes) {
  WriteStyle(builtIn(), "APA 7th", L"built-in");
  WriteStyle(builtIn(), "Vancouver", L"medicine");
  const fs::path mine = WriteStyle(user(), "APA 7th", L"mine");
  dir.write("My Styles/notes.txt", "not a style");
  ASSERT_TRUE(StyleUtils::LoadStyles(Wide(user())));
  EXPECT_EQ(cache().GetStyleInfoMap().size(), 2u);
  EXPECT_EQ(CategoryOf(L"APA 7th"), L"mine");
  EXPECT_EQ(cache().GetStyleInfoMap().at(L"APA 7th").path, Wide(mine));
  EXPECT_EQ(CategoryOf(L"Vancouver"), L"medicine");

  // Asked without reading, a style not yet cached is unknown although its file exists.
  const fs::path late = WriteStyle(user(), "Late", L"new");
  BibStyleInfoRec info;
  EXPECT_FALSE(StyleUtils::GetStyleInfoWithPath(Wide(late), info, false));
  EXPECT_TRUE(StyleUtils::GetStyleInfoWithPath(Wide(late), info, true));
  EXPECT_EQ(info.category, L"new");
  EXPECT_TRUE(StyleUtils::GetStyleInfoWithPath(Wide(late), info, false));
}

TEST_F(StyleCacheTest, TheCacheFileSparesReadingUnchangedStyles) {
  const fs::path apa = WriteStyle(builtIn(), "APA 7th", L"psychology");
  const fs::path nature = WriteStyle(user(), "Tidewater", L"science");
  SetTime(apa, 100);
  SetTime(nature, 100);
  ASSERT_TRUE(StyleUtils::LoadStyles(Wide(user())));
  ASSERT_TRUE(fs::exists(dir / "support" / "style cache.20"));

  // A later start: the cache file answers for files whose time is unchanged, even when
  // their content could not be read any more; a changed file is read again.
  const auto apaTime = fs::last_write_time(apa);
  std::ofstream(apa, std::ios::binary | std::ios::trunc) << "damaged";
  fs::last_write_time(apa, apaTime);
  WriteStyle(user(), "Tidewater", L"changed");
  {
    pf::test::TestRuntime later;
    CStyleCache::GetInstance().SetFolders(dir / "support", dir / "product");
    StylePaths::SetBuiltInFolder(Wide(builtIn()));
    ASSERT_TRUE(StyleUtils::LoadStyles(Wide(user())));
    const CStyleCache::StyleMap& styles = StyleUtils::GetStyleInfoMap();
    ASSERT_EQ(styles.count(L"APA 7th"), 1u);
    EXPECT_EQ(styles.at(L"APA 7th").info.category, L"psychology");
    EXPECT_EQ(styles.at(L"Tidewater").info.category, L"changed");
  }
}

TEST_F(StyleCacheTest, RefreshesOnlyWhenAFolderChanged) {
  const fs::path apa = WriteStyle(builtIn(), "APA 7th", L"first");
  SetTime(builtIn(), 50);
  SetTime(user(), 50);
  ASSERT_TRUE(StyleUtils::LoadStyles(Wide(user())));
  EXPECT_EQ(CategoryOf(L"APA 7th"), L"first");
  // Replaced in place: the folder's time is kept, so the cache keeps the old information.
  WriteStyle(builtIn(), "APA 7th", L"second");
  SetTime(apa, 10);
  SetTime(builtIn(), 50);
  ASSERT_TRUE(StyleUtils::LoadStyles(Wide(user())));
  EXPECT_EQ(CategoryOf(L"APA 7th"), L"first");
  // A new file in the user folder changes that folder: everything is looked at again.
  WriteStyle(user(), "Other", L"x");
  ASSERT_TRUE(StyleUtils::LoadStyles(Wide(user())));
  EXPECT_EQ(CategoryOf(L"APA 7th"), L"second");
  EXPECT_EQ(CategoryOf(L"Other"), L"x");
}

TEST_F(StyleCacheTest, ResolvingStylesByNameAndPath) {
  const fs::path own = WriteStyle(builtIn(), "Numbered", L"");
  const fs::path mine = WriteStyle(user(), "Numbered", L"");
  fs::create_directories(dir / "Folder Style");
  std::wstring path;
  EXPECT_TRUE(StyleUtils::ResolveStylePath(L"Numbered", path));
  EXPECT_EQ(path, Wide(mine));
  fs::remove(mine);
  EXPECT_TRUE(StyleUtils::ResolveStylePath(L"Numbered", path));
  EXPECT_EQ(path, Wide(own));
  EXPECT_TRUE(StyleUtils::ResolveStylePath(Wide(own), path));
  EXPECT_EQ(path, Wide(own));
  // A folder is never taken for a style.
  EXPECT_FALSE(StyleUtils::ResolveStylePath(Wide(dir / "Folder Style"), path));
  EXPECT_FALSE(StyleUtils::ResolveStylePath(L"Nothing", path));
  EXPECT_EQ(path, Wide(builtIn() / "Nothing.ozs"));
  EXPECT_FALSE(StyleUtils::ResolveStylePath(L"", path));
  EXPECT_EQ(StyleUtils::GetStyleNameFromPath(L"/a/b/APA 7th.ozs"), L"APA 7th");
  EXPECT_TRUE(StyleUtils::HasValidStyles());

  // A whole style by name; other header codes are refused here but not by the
  // information reader.
  BibStyleRec style;
  EXPECT_TRUE(StyleUtils::GetStyleWithName(L"Numbered", style));
  std::string bytes = pf::test::readFile(own);
  bytes.replace(8, 8, "RFLMOZSS");
  const fs::path search = dir.write("Styles/Search.ozs", bytes);
  EXPECT_FALSE(StyleUtils::GetStyleWithName(L"Search", style));
  BibStyleInfoRec info;
  EXPECT_TRUE(StyleUtils::GetStyleInfoWithPath(Wide(search), info, true));
}

TEST_F(StyleCacheTest, DamagedCacheFilesAreDropped) {
  WriteStyle(builtIn(), "APA 7th", L"psychology");
  ASSERT_TRUE(StyleUtils::LoadStyles(Wide(user())));
  const fs::path file = dir / "support" / "style cache.20";
  const std::string good = pf::test::readFile(file);
  for (const std::string& bad :
       {good.substr(0, good.size() - 3), std::string("\xFF\xFF\xFF\xFF", 4) + good,
        std::string(12, '\0')}) {
    pf::test::TestRuntime later;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bad;
    CStyleCache::GetInstance().SetFolders(dir / "support", dir / "product");
    StylePaths::SetBuiltInFolder(Wide(builtIn()));
    ASSERT_TRUE(StyleUtils::LoadStyles(Wide(user())));
    EXPECT_EQ(StyleUtils::GetStyleInfoMap().at(L"APA 7th").info.category, L"psychology");
  }
}

// The cache file's reading and the template, through a cache whose records are plain
// names: what it takes in and whether it was invalidated.
class RecordingCache : public IContentFileCache {
 public:
  std::wstring GetCacheFileName() const override { return L"test cache"; }
  std::wstring GetCacheFilePath() const override { return folder; }
  bool CheckRec(const CContentFileInfo& record) override {
    if (record.info == "bad") return false;
    taken.push_back(record.path + "|" + record.info + "|" +
                    std::to_string(static_cast<long long>(record.modified)));
    return true;
  }
  void GetInfoAboutContentFiles(std::vector<CContentFileInfo>&) override {}
  void InvalidateCache() override {
    taken.clear();
    ++invalidated;
  }
  std::wstring folder;
  std::vector<std::string> taken;
  int invalidated = 0;
};

std::string CacheLength(std::int32_t n) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i)
    out[std::size_t(i)] = char((std::uint32_t(n) >> (8 * i)) & 0xFF);
  return out;
}
std::string CacheText(const std::string& text) {
  return CacheLength(std::int32_t(text.size())) + text;
}
std::string CacheTime(double d) {
  std::string out(8, '\0');
  std::memcpy(out.data(), &d, 8);
  return out;
}
std::string CacheRecord(const std::string& name, double time, const std::string& info) {
  return CacheText(name) + CacheTime(time) + CacheText(info);
}

TEST(ContentFileCache, EdgeCasesOfTheCacheFileAndItsTemplate) {
  pf::test::TempDir dir{"content-cache"};
  const fs::path folder = dir / "Cached";
  fs::create_directories(folder);
  dir.write("Cached/A.ozs", "a");
  const std::string header = CacheText(folder.string());
  const std::string a = (folder / "A.ozs").string();
  std::string tenBad;
  for (int i = 0; i < 10; ++i)
    tenBad += CacheRecord("bad" + std::to_string(i), 1, "bad");
  const std::string nineBad = tenBad.substr(0, tenBad.size() / 10 * 9);
  // A template of A (kept) and a file that is gone (dropped), stamped 1970-01-01 00:00:00
  // UTC as a Windows file time.
  auto templ = [&](const std::string& info) {
    std::string t = CacheText("C:\\Styles");
    for (const char* name : {"A.ozs", "Gone.ozs"}) {
      t += CacheText(name);
      const std::uint64_t ft = 116444736000000000ull;
      for (int i = 0; i < 8; ++i)
        t += char((ft >> (8 * i)) & 0xFF);
      t += CacheText(info);
    }
    return t;
  };

  struct Case {
    const char* what;
    std::string cache;          // none: no cache file
    std::string templateBytes;  // none: no template
    double templateNewerBy;     // seconds, against the cache file
    std::vector<std::string> taken;
    int invalidated;
  };
  const std::string kNone = "<none>";
  const std::vector<Case> cases = {
      {"a zero-byte file invalidates", "", kNone, 0, {}, 1},
      {"a header naming another folder is ignored whole",
       CacheText("/elsewhere") + CacheRecord(a, 5, "x"),
       kNone,
       0,
       {},
       1},
      {"a truncated record keeps what came before",
       header + CacheRecord(a, 5, "x") + CacheRecord(a, 6, "y").substr(0, 9),
       kNone,
       0,
       {a + "|x|5"},
       0},
      {"a negative length ends the reading there",
       header + CacheRecord(a, 5, "x") + CacheLength(-1) + CacheRecord(a, 6, "y"),
       kNone,
       0,
       {a + "|x|5"},
       0},
      {"a length past the end ends the reading there",
       header + CacheRecord(a, 5, "x") + CacheLength(1000) + "short",
       kNone,
       0,
       {a + "|x|5"},
       0},
      {"a record without a name is skipped",
       header + CacheRecord("", 5, "x") + CacheRecord(a, 5, "x"),
       kNone,
       0,
       {a + "|x|5"},
       0},
      {"nine rejected records are dropped one by one",
       header + nineBad + CacheRecord(a, 5, "x"),
       kNone,
       0,
       {a + "|x|5"},
       0},
      {"the tenth rejected record invalidates everything",
       header + CacheRecord(a, 5, "x") + tenBad + CacheRecord(a, 6, "y"),
       kNone,
       0,
       {},
       1},
      {"no cache file: built from the template, existing files only, times converted",
       kNone,
       templ("t"),
       0,
       {a + "|t|-978307200"},
       0},
      {"a template newer by a second rebuilds",
       header + CacheRecord(a, 5, "cache"),
       templ("template"),
       1,
       {a + "|template|-978307200"},
       0},
      {"a template newer by less than a second does not",
       header + CacheRecord(a, 5, "cache"),
       templ("template"),
       0.5,
       {a + "|cache|5"},
       0},
      {"an older template does not",
       header + CacheRecord(a, 5, "cache"),
       templ("template"),
       -30,
       {a + "|cache|5"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path support = dir / "support", product = dir / "product";
    fs::remove_all(support);
    fs::remove_all(product);
    fs::create_directories(support);
    fs::create_directories(product);
    RecordingCache cache;
    cache.folder = StylePaths::ToWide(folder);
    cache.SetFolders(support, product);
    const auto now = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now());
    if (c.cache != kNone) {
      std::ofstream(support / "test cache", std::ios::binary) << c.cache;
      fs::last_write_time(support / "test cache", now - std::chrono::seconds(60));
    }
    if (c.templateBytes != kNone) {
      std::ofstream(product / "test cache", std::ios::binary) << c.templateBytes;
      fs::last_write_time(product / "test cache",
                          now - std::chrono::seconds(60) +
                              std::chrono::duration_cast<fs::file_time_type::duration>(
                                  std::chrono::duration<double>(c.templateNewerBy)));
    }
    cache.ReadCacheFile();
    EXPECT_EQ(cache.taken, c.taken);
    EXPECT_EQ(cache.invalidated, c.invalidated);
  }
  // Cache times compare to the second, cut toward zero.
  EXPECT_EQ(IContentFileCache::CompareFileTime(11.0, 10.9), 0);
  EXPECT_EQ(IContentFileCache::CompareFileTime(12.0, 10.9), 1);
  EXPECT_EQ(IContentFileCache::CompareFileTime(10.9, 12.0), -1);
  // Times from a damaged cache file.
  EXPECT_EQ(IContentFileCache::CompareFileTime(std::nan(""), 10.0), 1);
  EXPECT_GT(IContentFileCache::CompareFileTime(1e300, 0.0), 0);
  EXPECT_LT(IContentFileCache::CompareFileTime(-6.7e246, 0.0), 0);
  EXPECT_EQ(IContentFileCache::TimeFromTemplate(IContentFileCache::TemplateTimeOf(812345678.25)),
            812345678.0);
}

// The template that ships: one record per shipped style, whose file time is the one the
// style has where it was installed, so that a first start reads no style file.
TEST_F(StyleCacheTest, TheShippedTemplateAnswersForEveryShippedStyle) {
  const fs::path apa = WriteStyle(builtIn(), "APA 7th", L"psychology");
  WriteStyle(builtIn(), "Vancouver", L"medicine");
  SetTime(apa, 100);
  ASSERT_TRUE(CStyleCache::WriteTemplateFor(builtIn(), dir / "product" / "style cache.20"));
  // Damaged after the template was made, with its time kept: only the template can name
  // its category.
  const auto apaTime = fs::last_write_time(apa);
  std::ofstream(apa, std::ios::binary | std::ios::trunc) << "damaged";
  fs::last_write_time(apa, apaTime);
  ASSERT_TRUE(StyleUtils::LoadStyles(Wide(user())));
  EXPECT_EQ(CategoryOf(L"APA 7th"), L"psychology");
  EXPECT_EQ(CategoryOf(L"Vancouver"), L"medicine");
}

}  // namespace
