/*
 * Keeps the information records of style files in one map by style name, filled from a cache file
 * first and from the style files where the map has no answer. LoadStyles drives it: it sets the
 * cached folder, lets the base class replay the cache file through CheckRec, then walks the
 * built-in and the user folder through GetStyleInfoWithPath. What was learnt goes back to disk
 * through GetInfoAboutContentFiles.
 */
#include "formats/stylefile/CStyleCache.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StylePaths.h"
#include "formats/stylefile/StyleUtils.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/FileOps.h"
#include "pf/Runtime.h"

namespace Ovalith {

namespace {

std::string Utf8(const std::wstring& wide) {
  return StylePaths::FromWide(wide).string();
}

std::wstring Wide(const std::string& utf8) {
  return StylePaths::ToWide(std::filesystem::path(utf8));
}

}  // namespace

CStyleCache& CStyleCache::GetInstance() {
  return pf::Runtime::current().obtain<CStyleCache>([] { return std::make_shared<CStyleCache>(); });
}

bool CStyleCache::LoadStyles(const std::wstring& userFolder) {
  const std::wstring builtIn = StylePaths::BuiltInFolder();
  // The first call, or a change of built-in folder, takes the else branch and starts from the
  // cache file. Later calls compare folder names and times, and a difference rebuilds the map from
  // the template and the folders.
  if (!m_cachedFolder.empty() && m_cachedFolder == builtIn) {
    if (!CachedFoldersHaveChanged(builtIn, userFolder)) return true;
    m_styles.clear();
    LoadStyleFiles(builtIn, userFolder);
    WriteCacheFile(builtIn);
  } else {
    // Must be set before ReadCacheFile, which compares the folder named in the cache file with
    // GetCacheFilePath, that is, with this member.
    m_cachedFolder = builtIn;
    m_styles.clear();
    ReadCacheFile();
    if (!LoadStyleFiles(builtIn, userFolder)) WriteCacheFile(builtIn);
  }
  rememberLastCachedDirState(builtIn, userFolder);
  return true;
}

bool CStyleCache::LoadStyleFiles(const std::wstring& builtIn, const std::wstring& userFolder) {
  try {
    std::size_t before = m_styles.size();
    if (m_styles.empty()) {
      writeCacheFromTemplate(GetCacheFileName());
      doReadCacheFile(GetCacheFileName());
      // Counted again so that entries taken from the template do not pass for entries added by the
      // folders.
      before = m_styles.size();
    }
    // The user folder comes second, so that its entry replaces the built-in one under the same
    // key.
    LoadStylesAtPath(builtIn);
    if (!userFolder.empty()) LoadStylesAtPath(userFolder);
    return m_styles.size() == before;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

void CStyleCache::LoadStylesAtPath(const std::wstring& folder) {
  int error = 0;
  std::optional<std::vector<std::string>> names =
      pf::FileOps::current().list(StylePaths::FromWide(folder).string(), &error);
  if (!names) return;
  for (const std::string& name : *names) {
    const std::wstring path = StylePaths::ToWide(StylePaths::FromWide(folder) / name);
    if (path.empty()) continue;
    BibStyleInfoRec info;
    (void)GetStyleInfoWithPath(path, info, true);
  }
}

bool CStyleCache::GetStyleInfoWithPath(const std::wstring& path, BibStyleInfoRec& info,
                                       bool allowRead) {
  const std::wstring key = StyleUtils::GetStyleNameFromPath(path);
  // The path is compared too, because styles of the same name in two folders share one key: an
  // entry made from the other folder's file is a miss here and gets replaced.
  if (auto it = m_styles.find(key); it != m_styles.end() && it->second.path == path) {
    info = it->second.info;
    return true;
  }
  if (!allowRead) return false;
  const std::filesystem::path file = StylePaths::FromWide(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  BibStyleInfoRec read;
  if (!StyleFile::ReadStyleInfo(file, read)) return false;
  StyleUtils::BibStyleInfoRecEx entry;
  entry.info = read;
  entry.fileTime = StylePaths::ModificationTime(file).value_or(0);
  entry.path = path;
  m_styles[key] = std::move(entry);
  info = read;
  return true;
}

bool CStyleCache::CheckRec(const CContentFileInfo& record) {
  const std::wstring path = Wide(record.path);
  if (path.empty()) return false;
  double now = 0;
  // Times less than a second apart count as equal. A file that is gone or has another time is
  // refused, and the later folder walk reads it anew if it is still there.
  if (!GetFileTime(path, now) || CompareFileTime(now, record.modified) != 0) return false;
  StyleUtils::BibStyleInfoRecEx entry;
  entry.info.category = Wide(record.info);
  entry.fileTime = record.modified;
  entry.path = path;
  m_styles[StyleUtils::GetStyleNameFromPath(path)] = std::move(entry);
  return true;
}

bool CStyleCache::WriteTemplateFor(const std::filesystem::path& stylesFolder,
                                   const std::filesystem::path& templateFile) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(stylesFolder, ec))
    if (entry.path().extension() == ".ozs") files.push_back(entry.path());
  if (ec) return false;
  // Directory order is unspecified; sorting makes the same folder give the same template.
  std::sort(files.begin(), files.end());
  std::vector<CContentFileInfo> records;
  for (const std::filesystem::path& file : files) {
    BibStyleInfoRec info;
    const std::optional<double> time = StylePaths::ModificationTime(file);
    if (!time || !StyleFile::ReadStyleInfo(file, info)) continue;
    records.push_back({file.filename().string(), Utf8(info.category), *time});
  }
  return WriteTemplate(templateFile, stylesFolder.string(), records);
}

void CStyleCache::GetInfoAboutContentFiles(std::vector<CContentFileInfo>& records) {
  records.clear();
  for (const auto& [name, entry] : m_styles) {
    double now = 0;
    if (!GetFileTime(entry.path, now)) continue;
    records.push_back({Utf8(entry.path), Utf8(entry.info.category), now});
  }
}

}  // namespace Ovalith
