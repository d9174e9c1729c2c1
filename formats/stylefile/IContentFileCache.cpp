/*
 * Stores what is known about content files in a cache file, so that a derived class need not open
 * each one again. ReadCacheFile first rebuilds the cache from a shipped template if that is newer,
 * then hands the records one by one to the derived CheckRec; WriteCacheFile collects them from
 * GetInfoAboutContentFiles. Both files start with a folder name and go on with path, time and
 * info, but the template holds relative paths and integer ticks where the cache holds full paths
 * and doubles. Folder times kept in memory tell whether a new scan is due.
 */
#include "formats/stylefile/IContentFileCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>

#include "formats/stylefile/StylePaths.h"
#include "foundation/CPHelpers2.0/CSystemPath.h"
#include "pf/Bundle.h"
#include "pf/FileOps.h"

namespace Ovalith {

namespace {

// Longer texts than this in a cache file are damage, not data.
constexpr std::uint32_t kMaxText = 64 * 1024;

// Lowest byte first on every machine: 0x0102 is written as 02 01 00 00.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, const std::string& text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

void PutDouble(std::string& out, double d) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  for (int i = 0; i < 8; ++i)
    out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// A length is signed on disk: a negative one, or one past the end, is damage.
bool ReadCacheLength(std::istream& in, std::uint32_t& v) {
  unsigned char b[4];
  if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
  v = b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
  return v <= 0x7FFFFFFFu;
}

bool GetText(std::istream& in, std::string& text) {
  std::uint32_t n = 0;
  // The limit is tested before the resize, so a damaged length cannot ask for a huge buffer.
  if (!ReadCacheLength(in, n) || n > kMaxText) return false;
  text.resize(n);
  return n == 0 || static_cast<bool>(in.read(text.data(), n));
}

bool GetU64(std::istream& in, std::uint64_t& v) {
  unsigned char b[8];
  if (!in.read(reinterpret_cast<char*>(b), 8)) return false;
  v = 0;
  for (int i = 0; i < 8; ++i)
    v |= std::uint64_t{b[i]} << (8 * i);
  return true;
}

void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i)
    out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool GetDouble(std::istream& in, double& d) {
  unsigned char b[8];
  if (!in.read(reinterpret_cast<char*>(b), 8)) return false;
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i)
    bits |= std::uint64_t{b[i]} << (8 * i);
  std::memcpy(&d, &bits, sizeof d);
  // An infinite time or one that is no number fails the record, and doReadCacheFile stops there as
  // it does at a truncated one.
  return std::isfinite(d);
}

std::optional<double> FolderTime(const std::wstring& folder) {
  return StylePaths::ModificationTime(StylePaths::FromWide(folder));
}

}  // namespace

bool IContentFileCache::GetFileTime(const std::wstring& path, double& time) {
  std::optional<double> t = StylePaths::ModificationTime(StylePaths::FromWide(path));
  if (!t) return false;
  time = *t;
  return true;
}

long IContentFileCache::CompareFileTime(double a, double b) {
  const double seconds = std::trunc(a - b);
  // A time read from a damaged cache may be anything: one that is no number reads as later,
  // so its entry is made again, and one past any file's lifetime is held to a bound a long
  // can take.
  if (std::isnan(seconds)) return 1;
  constexpr double kBound = 1e15;
  return static_cast<long>(std::clamp(seconds, -kBound, kBound));
}

namespace {
constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kSecondsFrom1601To1904 = 9'561'628'800;
constexpr std::int64_t kSecondsFrom1904To2001 = 3'061'152'000;
}  // namespace

// Turns 100-nanosecond ticks since 1601 into seconds since 2001, by way of a 32-bit count of
// seconds since 1904. That count reaches into the year 2040. For 126,227,808,000,000,000 ticks it
// is 3,061,152,000, and the result is 0.
double IContentFileCache::TimeFromTemplate(std::uint64_t fileTime) {
  const std::uint32_t since1904 =
      static_cast<std::uint32_t>(fileTime / kTicksPerSecond - kSecondsFrom1601To1904);
  // Signed before the subtraction, so that a time before 2001 comes out negative instead of
  // wrapping.
  return static_cast<double>(static_cast<std::int64_t>(since1904) - kSecondsFrom1904To2001);
}

std::uint64_t IContentFileCache::TemplateTimeOf(double time) {
  // The floor drops the fraction, so 5.7 comes back from TimeFromTemplate as 5, which
  // CompareFileTime still takes as equal to 5.7.
  const std::uint32_t since1904 = static_cast<std::uint32_t>(
      static_cast<std::int64_t>(std::floor(time)) + kSecondsFrom1904To2001);
  return (std::uint64_t{since1904} + kSecondsFrom1601To1904) * kTicksPerSecond;
}

bool IContentFileCache::WriteTemplate(const std::filesystem::path& file, const std::string& folder,
                                      const std::vector<CContentFileInfo>& records) {
  std::string bytes;
  PutText(bytes, folder);
  // The field order must match the reading loop in writeCacheFromTemplate, as the records carry no
  // markers.
  for (const CContentFileInfo& r : records) {
    PutText(bytes, r.path);
    PutU64(bytes, TemplateTimeOf(r.modified));
    PutText(bytes, r.info);
  }
  return pf::FileOps::current().writeAtomically(file.string(), bytes) == 0;
}

bool CContentDirInfo::FolderHasChanged(const std::wstring& folder) const {
  if (folder != path) return true;
  // A folder's time changes when files are added, removed or renamed in it, but usually not when
  // one is edited in place. A folder without a time counts as 0 here and in
  // rememberLastCachedDirState, so one that stays missing is unchanged.
  return IContentFileCache::CompareFileTime(FolderTime(folder).value_or(0), time) != 0;
}

bool IContentFileCache::CachedFoldersHaveChanged(const std::wstring& first,
                                                 const std::wstring& second) const {
  return m_first.FolderHasChanged(first) || m_second.FolderHasChanged(second);
}

void IContentFileCache::rememberLastCachedDirState(const std::wstring& first,
                                                   const std::wstring& second) {
  m_first = {first, FolderTime(first).value_or(0)};
  m_second = {second, FolderTime(second).value_or(0)};
}

// An empty path leaves the default location in force for that folder.
void IContentFileCache::SetFolders(std::filesystem::path cacheFolder,
                                   std::filesystem::path templateFolder) {
  m_cacheFolder = std::move(cacheFolder);
  m_templateFolder = std::move(templateFolder);
}

// Creates the folder as a side effect and ignores a failure, which then shows when the file is
// opened or written. An empty result means that there is no place for a cache, and callers give up
// quietly.
std::filesystem::path IContentFileCache::MakeCacheFilePath(const std::wstring& name) const {
  std::filesystem::path folder = m_cacheFolder;
  if (folder.empty()) {
    CP::CSystemPath support(CP::CSystemPath::sys_user_app_support);
    if (support.empty()) return {};
    folder = StylePaths::FromWide(support.str()) / "Refloom";
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder / StylePaths::FromWide(name);
}

// A folder given to SetFolders wins without a look at the disk. Otherwise the application folder
// is tried before the bundle's resources, and if neither has the file, the first path is returned
// although nothing is there.
std::filesystem::path IContentFileCache::MakeCacheTemplatePath(const std::wstring& name) const {
  if (!m_templateFolder.empty()) return m_templateFolder / StylePaths::FromWide(name);
  std::error_code ec;
  CP::CSystemPath app(CP::CSystemPath::sys_app_folder);
  std::filesystem::path file = app.empty() ? std::filesystem::path()
                                           : StylePaths::FromWide(app.str()) / "Product-Support" /
                                                 StylePaths::FromWide(name);
  if (!file.empty() && std::filesystem::is_regular_file(file, ec)) return file;
  // A program run from its build folder has the template among its resources.
  if (pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle()) {
    std::filesystem::path shipped =
        bundle->resourcePath() / "Product-Support" / StylePaths::FromWide(name);
    if (std::filesystem::is_regular_file(shipped, ec)) return shipped;
  }
  return file;
}

bool IContentFileCache::checkTemplate(const std::wstring& name) const {
  const std::optional<double> templateTime =
      StylePaths::ModificationTime(MakeCacheTemplatePath(name));
  if (!templateTime) return false;
  const std::optional<double> cacheTime = StylePaths::ModificationTime(MakeCacheFilePath(name));
  // A missing cache counts as out of date; an existing one is replaced only if the template is
  // later by at least a full second.
  return !cacheTime || CompareFileTime(*templateTime, *cacheTime) > 0;
}

void IContentFileCache::ReadCacheFile() {
  const std::wstring name = GetCacheFileName();
  if (checkTemplate(name)) writeCacheFromTemplate(name);
  doReadCacheFile(name);
}

// Feeds records to CheckRec until the data ends. It does not clear the derived cache first, so
// records add to what is already held.
void IContentFileCache::doReadCacheFile(const std::wstring& name) {
  const std::filesystem::path file = MakeCacheFilePath(name);
  if (file.empty()) return;
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  std::string folder;
  // A cache of another folder, or one without a header (a zero-byte file), is not used.
  if (!GetText(in, folder) || folder != StylePaths::FromWide(GetCacheFilePath()).string()) {
    InvalidateCache();
    return;
  }
  int rejected = 0;
  for (;;) {
    CContentFileInfo record;
    if (!GetText(in, record.path) || !GetDouble(in, record.modified) || !GetText(in, record.info))
      return;  // the end, or a truncated record: what was taken stays
    // A record with an empty path is passed over and does not count as rejected.
    if (record.path.empty() || CheckRec(record)) continue;
    // Too many refused records mark the whole cache as stale, and even the accepted ones are
    // thrown away.
    if (++rejected >= errorThresholdForDir()) {
      InvalidateCache();
      return;
    }
  }
}

void IContentFileCache::WriteCacheFile(const std::wstring& folder) {
  const std::filesystem::path file = MakeCacheFilePath(GetCacheFileName());
  if (file.empty()) return;
  std::vector<CContentFileInfo> records;
  GetInfoAboutContentFiles(records);
  std::string bytes;
  // Without records the file is written with zero bytes, which doReadCacheFile takes as having no
  // header.
  if (!records.empty()) {
    PutText(bytes, StylePaths::FromWide(folder).string());
    for (const CContentFileInfo& r : records) {
      PutText(bytes, r.path);
      PutDouble(bytes, r.modified);
      PutText(bytes, r.info);
    }
  }
  (void)pf::FileOps::current().writeAtomically(file.string(), bytes);
}

void IContentFileCache::writeCacheFromTemplate(const std::wstring& name) {
  const std::filesystem::path file = MakeCacheFilePath(name);
  if (file.empty()) return;
  // The cache is replaced whatever the template holds: an unreadable one leaves it empty.
  std::string bytes;
  std::ifstream in(MakeCacheTemplatePath(name), std::ios::binary);
  std::string header;
  // The template's own folder name is read only to get past it; the header written below names the
  // present cached folder, or doReadCacheFile would turn the file down.
  if (in && GetText(in, header)) {
    const std::filesystem::path folder = StylePaths::FromWide(GetCacheFilePath());
    PutText(bytes, folder.string());
    for (;;) {
      CContentFileInfo r;
      std::uint64_t fileTime = 0;
      if (!GetText(in, r.path) || !GetU64(in, fileTime) || !GetText(in, r.info)) break;
      const std::filesystem::path relative(r.path);
      // Only files inside the cached folder are taken.
      if (r.path.empty() || relative.is_absolute() || r.path.find("..") != std::string::npos)
        continue;
      const std::filesystem::path local = folder / relative;
      std::error_code ec;
      // A file that is not installed is left out here, since CheckRec would refuse it and bring
      // the rejection limit nearer.
      if (!std::filesystem::exists(local, ec)) continue;
      PutText(bytes, local.string());
      // This is the time the template recorded, not that of the local file, so CheckRec can later
      // detect a file that differs from the shipped one.
      PutDouble(bytes, TimeFromTemplate(fileTime));
      PutText(bytes, r.info);
    }
  }
  (void)pf::FileOps::current().writeAtomically(file.string(), bytes);
}

}  // namespace Ovalith
