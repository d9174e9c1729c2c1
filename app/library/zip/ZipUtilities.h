#pragma once

#include <unzip.h>
#include <zip.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/CPHelpers2.0/CPath.h"

// The free functions of the ZIP archive classes: errors, entry names, dates,
// folders, sizes and checksums.

// The largest archive these classes write is one byte under 4 GiB: they write
// no ZIP64 records.
inline constexpr std::int64_t kZipMaxArchiveBytes = std::int64_t{1} << 32;
// Data moves in chunks of this size in both directions.
inline constexpr std::size_t kZipChunkBytes = 32768;

// Raises the message of a negative minizip code, with the archive's path when
// one is given; does nothing for 0 and above.
void FailZipError_(int code, const wchar_t* archivePath);

// The entry name of a file under a base folder: the path after the base and
// its separator, in UTF-8, with "/" separators.
[[nodiscard]] std::string MakeZipPath(const Ovalith::CP::v20::CPath& file,
                                      const Ovalith::CP::v20::CPath& base);
// Where an entry goes under a destination folder. Only for names that
// IsSafeZipEntryName accepted.
[[nodiscard]] std::wstring MakePlatformPath(const std::string& entryName,
                                            const Ovalith::CP::v20::CPath& destination);
// Whether an entry name stays inside the folder it is extracted to: relative,
// UTF-8, "/" separators only, no "." or ".." or empty component, no drive
// form, no zero byte. A trailing "/" marks a folder.
[[nodiscard]] bool IsSafeZipEntryName(std::string_view name);

// The file's modification time in local time, clamped to the range of DOS
// dates (1980 to 2107); a path that cannot be examined, and "-", get the
// earliest DOS date. The DOS date is left as it is.
void filetime(const std::wstring& path, tm_zip& date, uLong& dosDate);
// Sets the access and modification times of a file to a local date.
void change_file_date(const std::wstring& path, uLong dosDate, const tm_unz& date);

// Create the missing folders of a path; raise when one cannot be created.
void CreateDirectoryTreeFromFolderPath(const std::wstring& folder);
void CreateDirectoryTreeFromFilePath(const std::wstring& path);
// The maximum-path check of the reader: every path fits on this system.
void CheckZipMaxPathError(const std::wstring& path);

// A file's size, or the sum over a folder's contents; the sum stops once it
// passes 4,294,967,295. Links to folders are not followed.
[[nodiscard]] std::int64_t GetFileOrFolderSize(const Ovalith::CP::v20::CPath& path);
// The CRC-32 of a file; false for a missing path, a folder or a file that
// cannot be read.
[[nodiscard]] bool CalculateCRC32Sum(const Ovalith::CP::v20::CPath& path, std::uint32_t& crc);

// Percentage of done out of total, 0 to 100 (0 when total is not positive).
[[nodiscard]] int ZipProgressPercent(std::int64_t done, std::int64_t total);

// The UTF-8 form of a path; raises a readable error when it has none.
[[nodiscard]] std::string ZipUtf8Path(const std::wstring& path);
// Creates a new, empty file beside target, with a name nobody else uses, and
// answers its path; empty (errno set) when it cannot.
[[nodiscard]] std::string CreateSiblingTempFile(const std::string& target);
