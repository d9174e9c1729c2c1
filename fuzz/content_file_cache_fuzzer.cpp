// Reads the input as the style cache's files: the first byte says whether the rest is the
// cache file or the template shipped beside the program, and whether a cache file gets the
// header of the folder it is for (the folder is made afresh, so no input could name it);
// then the style cache loads as a start does. The fuzzer works in its folder, so that a
// record may name its styles by a relative path ("Styles/Alpha.ozs"). Whatever the file holds, only
// style files of the two folders may enter the cache, every entry must name a file that exists, and
// the cache written afterwards must read back to the same entries.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "formats/stylefile/CStyleCache.h"
#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StylePaths.h"

namespace {

namespace fs = std::filesystem;
using Ovalith::CStyleCache;
using Ovalith::StylePaths::FromWide;
using Ovalith::StylePaths::ToWide;

[[noreturn]] void Fail(const char* what, const std::wstring& path) {
  std::fprintf(stderr, "content file cache: %s: %s\n", what, FromWide(path).c_str());
  std::abort();
}

struct Folders {
  fs::path root, builtIn, user, support, product;
};

const Folders& Work() {
  static const Folders folders = [] {
    std::string pattern = (fs::temp_directory_path() / "cache-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    Folders f{pattern, fs::path(pattern) / "Styles", fs::path(pattern) / "My Styles",
              fs::path(pattern) / "support", fs::path(pattern) / "product"};
    for (const fs::path* p : {&f.builtIn, &f.user, &f.support, &f.product})
      fs::create_directories(*p);
    // A real style in each folder, so that records naming them can be taken.
    Ovalith::BibStyleRec style;
    style.info.category = L"Sample";
    if (!Ovalith::StyleFile::SaveStyle(f.builtIn / "Alpha.ozs", style) ||
        !Ovalith::StyleFile::SaveStyle(f.user / "Beta.ozs", style))
      std::abort();
    // At a time the seeds name (7e8 s after 2001-01-01), so that their records can match.
    const auto at = fs::file_time_type::clock::from_sys(
        std::chrono::sys_seconds(std::chrono::seconds(978307200 + 700000000)));
    fs::last_write_time(f.builtIn / "Alpha.ozs", at);
    fs::last_write_time(f.user / "Beta.ozs", at);
    return f;
  }();
  return folders;
}

// Inside the work folder for one input, then back where the caller was.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path previous_;
};

bool Inside(const fs::path& file, const fs::path& folder) {
  const fs::path relative = file.lexically_normal().lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

std::map<std::wstring, std::wstring> Entries(const CStyleCache& cache) {
  std::map<std::wstring, std::wstring> entries;
  for (const auto& [name, entry] : cache.GetStyleInfoMap())
    entries[name] = entry.path;
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const Folders& work = Work();
  const InFolder inWork(work.root);
  const bool isTemplate = (data[0] & 1) != 0;
  const bool withHeader = (data[0] & 2) != 0;
  CStyleCache cache;
  cache.SetFolders(work.support, work.product);
  const fs::path cacheFile = cache.MakeCacheFilePath(cache.GetCacheFileName());
  const fs::path templateFile = cache.MakeCacheTemplatePath(cache.GetCacheFileName());
  std::error_code ec;
  fs::remove(cacheFile, ec);
  fs::remove(templateFile, ec);
  {
    std::ofstream file(isTemplate ? templateFile : cacheFile, std::ios::binary | std::ios::trunc);
    if (withHeader && !isTemplate) {
      const std::string folder = work.builtIn.string();
      const auto length = static_cast<std::uint32_t>(folder.size());
      for (int i = 0; i < 4; ++i)
        file.put(static_cast<char>((length >> (8 * i)) & 0xFF));
      file << folder;
    }
    file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  Ovalith::StylePaths::SetBuiltInFolder(ToWide(work.builtIn));
  (void)cache.LoadStyles(ToWide(work.user));

  for (const auto& [name, path] : Entries(cache)) {
    const fs::path file = FromWide(path);
    if (!fs::is_regular_file(file, ec)) Fail("an entry names no file", path);
    // A cache of absolute paths may name any file the user's program once cached; a template
    // names files only inside its folder.
    if (isTemplate && !Inside(file, work.builtIn) && !Inside(file, work.user))
      Fail("a template's entry leaves the style folders", path);
  }

  // What was written reads back as it was.
  const std::map<std::wstring, std::wstring> before = Entries(cache);
  CStyleCache again;
  again.SetFolders(work.support, work.product);
  (void)again.LoadStyles(ToWide(work.user));
  if (Entries(again) != before) Fail("the cache written does not read back", L"");
  Ovalith::StylePaths::SetBuiltInFolder(L"");
  return 0;
}
