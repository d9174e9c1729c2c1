#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Ovalith {

// One record of a content-file cache: a file, its modification time and one text about it.
struct CContentFileInfo {
  std::string path;     // UTF-8
  std::string info;     // UTF-8
  double modified = 0;  // seconds since 2001-01-01
};

// The remembered state of a cached folder: its path and its modification time (0 when it
// could not be read).
struct CContentDirInfo {
  std::wstring path;
  double time = 0;

  // Another path, or the folder's time now a second or more from the remembered one.
  bool FolderHasChanged(const std::wstring& folder) const;
};

// A cache of information about the content files of one or two folders, kept in one
// cache file in the folder "Refloom" of the user's Application Support folder:
//   i32 length, the cached folder's path (UTF-8)          the header
//   { i32 length, path; f64 time; i32 length, info }      one per record, to the end
// all numbers little-endian, times in seconds since 2001-01-01 UTC. A shipped template of
// the same name in "Product-Support" seeds it; its records name files relative to the
// cached folder and carry Windows file times (u64, 100 ns since 1601) instead:
//   i32 length, a folder (ignored)
//   { i32 length, relative path; u64 file time; i32 length, info }
// A negative length, or one past the end of the file, ends the reading there. Subclasses
// supply the hooks.
class IContentFileCache {
 public:
  virtual ~IContentFileCache() = default;

  virtual std::wstring GetCacheFileName() const = 0;
  // The folder the cache is for.
  virtual std::wstring GetCacheFilePath() const = 0;
  // Accepts or rejects one record read from the cache file.
  virtual bool CheckRec(const CContentFileInfo& record) = 0;
  virtual void GetInfoAboutContentFiles(std::vector<CContentFileInfo>& records) = 0;
  virtual void InvalidateCache() = 0;
  // Rejected records that end the reading and invalidate the cache.
  virtual int errorThresholdForDir() const { return 10; }

  // Either path differs from the remembered one, or a folder's time by a second or more.
  bool CachedFoldersHaveChanged(const std::wstring& first, const std::wstring& second) const;
  void rememberLastCachedDirState(const std::wstring& first, const std::wstring& second);
  // Seeds the cache file from the template when that is newer by a second or more (or
  // there is no cache file yet), then reads it.
  void ReadCacheFile();
  bool checkTemplate(const std::wstring& name) const;
  void doReadCacheFile(const std::wstring& name);
  // Replaces the cache file (atomically) with the header and the subclass's records.
  void WriteCacheFile(const std::wstring& folder);
  void writeCacheFromTemplate(const std::wstring& name);

  static bool GetFileTime(const std::wstring& path, double& time);
  // a - b in whole seconds, cut toward zero: 0 when they differ by less than a second.
  static long CompareFileTime(double a, double b);
  // A template's Windows file time as a cache time: whole seconds, through the 32-bit
  // count of seconds since 1904 that the template's times were made for.
  static double TimeFromTemplate(std::uint64_t fileTime);
  static std::uint64_t TemplateTimeOf(double time);
  // Writes a template from records whose names are relative to the cached folder.
  static bool WriteTemplate(const std::filesystem::path& file, const std::string& folder,
                            const std::vector<CContentFileInfo>& records);

  // Where the cache files and the template caches are; the user's Application Support
  // folder and the application's folder unless chosen here (tests do).
  void SetFolders(std::filesystem::path cacheFolder, std::filesystem::path templateFolder);
  std::filesystem::path MakeCacheFilePath(const std::wstring& name) const;
  // The template: "Product-Support" beside the program, else among its resources.
  std::filesystem::path MakeCacheTemplatePath(const std::wstring& name) const;

 private:
  CContentDirInfo m_first;
  CContentDirInfo m_second;
  std::filesystem::path m_cacheFolder;
  std::filesystem::path m_templateFolder;
};

}  // namespace Ovalith
