#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/stylefile/BibStyleRec.h"
#include "formats/stylefile/IContentFileCache.h"

namespace Ovalith {

namespace StyleUtils {
// The cached value of one style.
struct BibStyleInfoRecEx {
  BibStyleInfoRec info;  // from the cache file only `category` is filled
  double fileTime = 0;   // seconds since 2001-01-01 when it was read
  std::wstring path;
};
}  // namespace StyleUtils

// The information record of every style file of the built-in and the user's style
// folders, by style name (the file name without ".ozs"); a user style hides a built-in
// style of the same name. Each style's category is kept in the cache file
// "style cache.20", so that a start does not read every style file.
class CStyleCache : public IContentFileCache {
 public:
  using StyleMap = std::map<std::wstring, StyleUtils::BibStyleInfoRecEx>;

  // The one cache of the current runtime, made on first use.
  static CStyleCache& GetInstance();

  // Brings the cache up to date for the built-in folder and this user folder.
  bool LoadStyles(const std::wstring& userFolder);
  // The information of the style file at the path, from the cache or, when allowed, read
  // from the file (which then enters the cache).
  bool GetStyleInfoWithPath(const std::wstring& path, BibStyleInfoRec& info, bool allowRead);
  // True when the folders added no entry.
  bool LoadStyleFiles(const std::wstring& builtIn, const std::wstring& userFolder);
  void LoadStylesAtPath(const std::wstring& folder);
  const StyleMap& GetStyleInfoMap() const { return m_styles; }
  // The template that ships beside the styles of a folder: each style's category and
  // file time, by file name.
  static bool WriteTemplateFor(const std::filesystem::path& stylesFolder,
                               const std::filesystem::path& templateFile);

  std::wstring GetCacheFileName() const override { return L"style cache.20"; }
  std::wstring GetCacheFilePath() const override { return m_cachedFolder; }
  bool CheckRec(const CContentFileInfo& record) override;
  void GetInfoAboutContentFiles(std::vector<CContentFileInfo>& records) override;
  void InvalidateCache() override { m_styles.clear(); }

 private:
  std::wstring m_cachedFolder;
  StyleMap m_styles;
};

}  // namespace Ovalith
