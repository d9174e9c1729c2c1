/*
 * Translates between what minizip works with and what is on disk. Names go into an archive through
 * MakeZipPath and come out through IsSafeZipEntryName and then MakePlatformPath, in that order.
 * Wide paths become UTF-8 just before a system call: the folder functions use ZipUtf8Path, which
 * raises on a bad name, while dates, sizes and checksums use ZipUtf8Of and take an empty result as
 * failure. Apart from a random generator for each thread, nothing is kept between calls.
 */
#include "app/library/zip/ZipUtilities.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "app/library/zip/CZipError.h"
#include "app/library/zip/ZipFileSupport.h"
#include "app/library/zip/ZipText.h"
#include "foundation/CPHelpers2.0/CStringZadedozod.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/FileOps.h"
#include "pf/TextConversion.h"

namespace fs = std::filesystem;
using Ovalith::CP::conversion_status;
using Ovalith::CP::CStringZadedozod;
using Ovalith::CP::v20::CPath;

namespace {

// The path without trailing separators, keeping a lone "/".
std::wstring withoutTrailingSlashes(std::wstring path) {
  while (path.size() > 1 && path.back() == L'/')
    path.pop_back();
  return path;
}

// "/a/b/" gives "/a", "/a" gives "/", and a bare "a" gives an empty string. "/" is its own parent,
// which a caller walking upwards has to check for.
std::wstring parentOf(const std::wstring& path) {
  const std::wstring trimmed = withoutTrailingSlashes(path);
  const auto slash = trimmed.rfind(L'/');
  if (slash == std::wstring::npos) return {};
  if (slash == 0) return L"/";
  return trimmed.substr(0, slash);
}

// Adds the size of p to sum and returns the new total, so the running sum passes through the whole
// recursion and the limit applies to the tree, not to one folder. Whatever cannot be examined adds
// nothing.
std::int64_t sizeOf(const fs::path& p, std::int64_t limit, std::int64_t sum) {
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(p, ec);
  if (ec) return sum;
  // A link to a folder is not walked (a link may lead back up the tree); a
  // link to a file counts as the file, which is what the writer packs.
  const fs::file_status target = fs::is_symlink(link) ? fs::status(p, ec) : link;
  if (ec) return sum;
  if (fs::is_regular_file(target)) {
    const auto size = fs::file_size(p, ec);
    return ec ? sum : sum + static_cast<std::int64_t>(size);
  }
  if (!fs::is_directory(target) || fs::is_symlink(link)) return sum;
  for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
    sum = sizeOf(it->path(), limit, sum);
    // Each level of the recursion makes this test after its child returns, so passing the limit
    // ends the walk at all levels. The result then says only that the limit was passed, not the
    // full size.
    if (sum > limit) break;
  }
  return sum;
}

}  // namespace

// minizip's unzip codes for a bad archive, a wrong parameter and an internal error have the same
// values as the ZIP_ ones, so this serves reading too. Other negative codes, such as a CRC
// mismatch, get the general text.
void FailZipError_(int code, const wchar_t* archivePath) {
  if (code >= 0) return;
  const char* key = "IDS_ZIP_ERROR_NO";
  switch (code) {
    case ZIP_INTERNALERROR:
      key = "IDS_ZIP_INTERNAL_ERROR";
      break;
    case ZIP_BADZIPFILE:
      key = "IDS_ZIP_BAD_ZIPFILE";
      break;
    case ZIP_PARAMERROR:
      key = "IDS_ZIP_PARAM_ERROR";
      break;
    default:
      break;
  }
  std::string message = ZipText(key);
  if (archivePath && *archivePath) message += "\r(" + ZipUtf8Of(archivePath) + ")";
  throw CZipError(message);
}

std::string MakeZipPath(const CPath& file, const CPath& base) {
  const std::wstring& path = file.str();
  // The extra 1 skips the separator after the base. With base "/a/src" the skip is 7, and
  // "/a/src/b/c.txt" becomes "b/c.txt". Only lengths are compared, so the file has to lie under
  // the base and the base must not end in "/".
  const std::size_t skip = base.empty() ? 0 : base.str().size() + 1;
  if (path.size() <= skip) FailZipError_(ZIP_PARAMERROR, nullptr);
  std::string name = ZipUtf8Path(path.substr(skip));
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

std::wstring MakePlatformPath(const std::string& entryName, const CPath& destination) {
  std::wstring name;
  if (CStringZadedozod::checked_to_wide(entryName, Ovalith::CP::enc_utf8, 1252, name) !=
      conversion_status::ok)
    throw CZipError(ZipText("IDS_ZIP_UNSAFE_ENTRY") + " \"" + entryName + "\".");
  return destination.str() + L"/" + name;
}

bool IsSafeZipEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos)
    return false;
  // "C:..." names a drive on the system that wrote it.
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return false;
  std::string_view rest = name;
  // Only one trailing "/" is dropped. "a/b/" is checked as "a" and "b", while "a//" leaves "a/",
  // whose empty last part is refused.
  if (rest.back() == '/') rest.remove_suffix(1);
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // The converted text is thrown away; only the status matters. Passing here means that the same
  // conversion in MakePlatformPath succeeds.
  std::wstring wide;
  return CStringZadedozod::checked_to_wide(name, Ovalith::CP::enc_utf8, 1252, wide) ==
         conversion_status::ok;
}

void filetime(const std::wstring& path, tm_zip& date, uLong& /*dosDate*/) {
  std::wstring examined = path;
  if (!examined.empty() && examined.back() == L'/') examined.pop_back();
  // The zero stays when the path is "-" or cannot be examined. It is a moment around the start of
  // 1970, which the clamp below turns into 1 January 1980.
  std::time_t when = 0;
  if (examined != L"-") {
    struct stat info {};
    const std::string utf8 = ZipUtf8Of(examined);
    if (!utf8.empty() && ::stat(utf8.c_str(), &info) == 0) when = info.st_mtime;
  }
  std::tm local{};
  // A cleared record means the year 1900, so a failed conversion also ends at the earliest date.
  if (!localtime_r(&when, &local)) local = std::tm{};
  int year = local.tm_year + 1900;
  // minizip turns the record into a DOS date, which covers 1980 to 2107 only.
  if (year < 1980) {
    local = std::tm{};
    local.tm_mday = 1;
    year = 1980;
  } else if (year > 2107) {
    local = std::tm{};
    local.tm_mday = 31;
    local.tm_mon = 11;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 58;
    year = 2107;
  }
  // A leap second can make tm_sec 60, which is outside the range of a tm_zip.
  date.tm_sec = static_cast<uInt>(local.tm_sec > 59 ? 59 : local.tm_sec);
  date.tm_min = static_cast<uInt>(local.tm_min);
  date.tm_hour = static_cast<uInt>(local.tm_hour);
  date.tm_mday = static_cast<uInt>(local.tm_mday);
  date.tm_mon = static_cast<uInt>(local.tm_mon);
  // The record takes the full year, such as 2024, not the offset from 1900 that std::tm uses.
  date.tm_year = static_cast<uInt>(year);
}

void change_file_date(const std::wstring& path, uLong /*dosDate*/, const tm_unz& date) {
  std::tm local{};
  local.tm_sec = static_cast<int>(date.tm_sec);
  local.tm_min = static_cast<int>(date.tm_min);
  local.tm_hour = static_cast<int>(date.tm_hour);
  local.tm_mday = static_cast<int>(date.tm_mday);
  local.tm_mon = static_cast<int>(date.tm_mon);
  // Takes a full year as well as an offset: 2020 and 120 both give 120.
  local.tm_year = static_cast<int>(date.tm_year > 1900 ? date.tm_year - 1900 : date.tm_year);
  // A ZIP date does not say whether daylight saving applied, so mktime works it out from the local
  // zone.
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  // A date that cannot be converted leaves the file's times as they are. Setting them is a best
  // effort, and failures are not reported.
  if (when == static_cast<std::time_t>(-1)) return;
  const std::string utf8 = ZipUtf8Of(path);
  if (utf8.empty()) return;
  struct timespec times[2];
  times[0].tv_sec = when;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  (void)::utimensat(AT_FDCWD, utf8.c_str(), times, 0);
}

void CreateDirectoryTreeFromFolderPath(const std::wstring& folder) {
  const std::wstring trimmed = withoutTrailingSlashes(folder);
  if (trimmed.empty()) return;
  const std::string utf8 = ZipUtf8Path(trimmed);
  struct stat info {};
  // stat follows links, so a link to a folder counts as an existing folder. Anything else in the
  // way is an error.
  if (::stat(utf8.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return;
    throw CZipError(ZipText("IDS_ZIP_CREATE_DIR_ERR") + utf8 + "\".");
  }
  const std::wstring parent = parentOf(trimmed);
  // Parents come first, since makeFolder is called once for each level. The recursion climbs to
  // the first existing ancestor and creates folders on the way back; the comparison stops it at
  // "/".
  if (!parent.empty() && parent != trimmed) CreateDirectoryTreeFromFolderPath(parent);
  const int error = pf::FileOps::current().makeFolder(utf8);
  // EEXIST is accepted because another thread or process may have made the folder since the stat
  // above.
  if (error != 0 && error != EEXIST)
    throw CZipError(ZipText("IDS_ZIP_CREATE_DIR_ERR") + utf8 + "\".");
}

void CreateDirectoryTreeFromFilePath(const std::wstring& path) {
  struct stat info {};
  const std::string utf8 = ZipUtf8Path(path);
  if (::stat(utf8.c_str(), &info) == 0) return;
  // A trailing "/" means the path is itself a folder: "d/x/" creates d and x, but "d/x" creates
  // only d.
  if (!path.empty() && path.back() == L'/')
    CreateDirectoryTreeFromFolderPath(path);
  else
    CreateDirectoryTreeFromFolderPath(parentOf(path));
}

void CheckZipMaxPathError(const std::wstring& /*path*/) {}

std::int64_t GetFileOrFolderSize(const CPath& path) {
  const std::string utf8 = ZipUtf8Of(path.str());
  if (utf8.empty()) return 0;
  // The limit is 4,294,967,295, so a result above it tells the caller that the items are too
  // large.
  return sizeOf(fs::path(utf8), kZipMaxArchiveBytes - 1, 0);
}

bool CalculateCRC32Sum(const CPath& path, std::uint32_t& crc) {
  try {
    const std::string utf8 = ZipUtf8Of(path.str());
    if (utf8.empty()) return false;
    struct stat info {};
    if (::stat(utf8.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    ZipFilePtr file(std::fopen(utf8.c_str(), "rb"));
    if (!file) return false;
    // With a null buffer zlib returns the starting value of the checksum.
    uLong sum = ::crc32(0L, Z_NULL, 0);
    std::vector<unsigned char> buffer(kZipChunkBytes);
    while (true) {
      const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
      if (n > 0) sum = ::crc32(sum, buffer.data(), static_cast<uInt>(n));
      // A short read means the end or an error; ferror tells them apart after the loop. An empty
      // file leaves with the starting value and succeeds.
      if (n < buffer.size()) break;
    }
    if (std::ferror(file.get())) return false;
    // Written only on success, so after false the caller's value is unchanged.
    crc = static_cast<std::uint32_t>(sum);
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

int ZipProgressPercent(std::int64_t done, std::int64_t total) {
  if (total <= 0 || done <= 0) return 0;
  if (done >= total) return 100;
  // The product is formed in 128 bits because done * 100 can exceed 64 bits. Division rounds down,
  // so 199 of 200 gives 99, and 100 appears only when the work is complete.
  return static_cast<int>((static_cast<unsigned __int128>(done) * 100) /
                          static_cast<unsigned __int128>(total));
}

std::string ZipUtf8Path(const std::wstring& path) {
  std::string out;
  // The strict conversion has just failed for this path, so the message uses the replacing one to
  // show a readable form.
  if (CStringZadedozod::checked_to_narrow(path, Ovalith::CP::enc_utf8, 1252, out) !=
      conversion_status::ok)
    throw CZipError(ZipText("IDS_ZIP_BAD_NAME") + " \"" + pf::wideToUtf8Replacing(path) + "\".");
  return out;
}

std::string CreateSiblingTempFile(const std::string& target) {
  const fs::path t(target);
  const std::string folder = t.parent_path().string();
  // Room for the suffix within the 255 bytes a name may have.
  const std::string name = t.filename().string().substr(0, 200);
  // The target "/d/a.txt" gives names like "/d/.a.txt.0123456789ab.part". At most 200 bytes of the
  // name plus 2 dots and 17 bytes of suffix make 219.
  const std::string prefix = (folder.empty() ? std::string() : folder + "/") + "." + name + ".";
  // One generator per thread needs no lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%012llx.part",
                  static_cast<unsigned long long>(random() & 0xffffffffffffULL));
    const std::string candidate = prefix + suffix;
    // O_EXCL makes the test for an existing name and the creation one step, so two callers cannot
    // get the same file. Mode 0666 lets the umask decide the permissions, as for an ordinary new
    // file.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // Only a name collision is worth another attempt; other errors would repeat, and errno is left
    // for the caller.
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}
