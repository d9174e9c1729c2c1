/*
 * Unpacks a ZIP archive through minizip in two passes over its entries. Open attaches the handle
 * that the other methods share; Unzip then lets CheckEntries go through the whole list, refusing
 * bad names and links and summing the declared sizes, before ExtractCurrentFile writes the entries
 * one after another. Both passes move minizip's single current-entry position, so neither may run
 * inside the other. Cancelling comes back as false while failures are thrown, and small guard
 * classes close the open entry and remove the temporary file on either way out.
 */
#include "app/library/zip/CZipReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "app/library/zip/CZipError.h"
#include "app/library/zip/MaxPathError.h"
#include "app/library/zip/ZipFileSupport.h"
#include "app/library/zip/ZipProgressRun.h"
#include "app/library/zip/ZipText.h"
#include "app/library/zip/ZipUtilities.h"
#include "foundation/Common/CaughtFailure.h"

using Ovalith::CP::v20::CPath;

namespace {

// The current entry's information and its whole name (zero bytes included,
// so that they can be refused rather than cut the name short).
void readCurrentEntry(unzFile zip, const wchar_t* archive, unz_file_info64& info,
                      std::string& name) {
  // The first call asks only for the length of the name, the second fetches the name itself. A
  // name of 300 bytes gets a buffer of 303, of which minizip is told 301, so the terminating zero
  // fits; a name of 10 gets 258.
  FailZipError_(unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0), archive);
  const std::size_t length = info.size_filename;
  std::vector<char> buffer(std::max<std::size_t>(length + 1, 256) + 2, '\0');
  FailZipError_(
      unzGetCurrentFileInfo64(zip, &info, buffer.data(), static_cast<uLong>(buffer.size() - 2),
                              nullptr, 0, nullptr, 0),
      archive);
  name.assign(buffer.data(), length);
}

// Unix hosts keep the file mode in the high half of the external attributes.
bool isLink(const unz_file_info64& info) {
  return ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

// Closes the open entry unless the normal path closed it and looked at the result.
class OpenEntry {
 public:
  explicit OpenEntry(unzFile zip) : m_zip(zip) {}
  ~OpenEntry() {
    if (m_zip) (void)unzCloseCurrentFile(m_zip);
  }
  // The handle is cleared before the result is known, so the destructor cannot close the entry a
  // second time when the caller throws on that result.
  int Close() { return unzCloseCurrentFile(std::exchange(m_zip, nullptr)); }
  OpenEntry(const OpenEntry&) = delete;
  OpenEntry& operator=(const OpenEntry&) = delete;

 private:
  unzFile m_zip;
};

// Removes a temporary output file unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(std::string path) : m_path(std::move(path)) {}
  ~TempFile() {
    if (!m_path.empty()) ::unlink(m_path.c_str());
  }
  const std::string& path() const { return m_path; }
  void Keep() { m_path.clear(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

 private:
  std::string m_path;
};

}  // namespace

CZipReader::CZipReader(HVServices::IProgress* progress) : m_progress(progress) {}

CZipReader::~CZipReader() {
  try {
    Close();
  } catch (...) {
    Common::LogCaught();
  }
}

bool CZipReader::Open(const CPath& archive) {
  Close();
  const std::string utf8 = ZipUtf8Path(archive.str());
  m_context = ZipFileContext{};
  m_context.displayPath = utf8;
  zlib_filefunc64_def functions{};
  FillZipFileFunctions(functions, m_context);
  m_zip = unzOpen2_64(utf8.c_str(), &functions);
  if (!m_zip) {
    if (!m_context.openError.empty()) throw CZipError(m_context.openError);
    return false;
  }
  m_path = archive;
  return true;
}

void CZipReader::Close() {
  if (!m_zip) return;
  // The member is null before the check can throw, so a handle whose closing failed is not closed
  // again by the destructor or the next Open.
  FailZipError_(unzClose(std::exchange(m_zip, nullptr)), m_path.c_str());
}

bool CZipReader::Unzip(const CPath& destination) {
  if (!m_zip) FailZipError_(UNZ_PARAMERROR, m_path.c_str());
  CheckEntries();

  CPath name;
  m_path.get_item(CPath::item_name, name);
  ZipProgressRun run(m_progress.get(), ZipWideOf(ZipText("IDS_BEGIN_PROGRESS_EXTRACTING")) + L" " +
                                           name.str() + L"...");
  unz_global_info64 global{};
  FailZipError_(unzGetGlobalInfo64(m_zip, &global), m_path.c_str());
  int refused = 0;
  int result = unzGoToFirstFile(m_zip);
  while (result == UNZ_OK) {
    try {
      if (!ExtractCurrentFile(destination)) return false;
    } catch (const MaxPathError&) {
      // A path that is too long costs only its own entry. The loop goes on, and the count is
      // thrown at the end, after the other entries were written.
      ++refused;
    }
    result = unzGoToNextFile(m_zip);
  }
  if (result != UNZ_END_OF_LIST_OF_FILE) FailZipError_(result, m_path.c_str());
  if (refused > 0) throw MaxPathError(std::to_string(refused) + ZipText("IDS_MAX_PATH_ERROR"));
  return true;
}

void CZipReader::CheckEntries() {
  m_totalSize = 0;
  m_bytesExtracted = 0;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  int result = unzGoToFirstFile(m_zip);
  while (result == UNZ_OK) {
    unz_file_info64 info{};
    std::string name;
    readCurrentEntry(m_zip, m_path.c_str(), info, name);
    if (!name.empty() && (!IsSafeZipEntryName(name) || isLink(info))) FailUnsafe(name);
    const auto size = info.uncompressed_size;
    // The sum stops at the largest signed 64-bit value instead of overflowing. With 10 left below
    // it, an entry of 10 or more sets the total to the maximum; from then on 0 is left, so every
    // later size keeps it there.
    m_totalSize = size >= static_cast<ZPOS64_T>(kMax - m_totalSize)
                      ? kMax
                      : m_totalSize + static_cast<std::int64_t>(size);
    result = unzGoToNextFile(m_zip);
  }
  if (result != UNZ_END_OF_LIST_OF_FILE) FailZipError_(result, m_path.c_str());
}

bool CZipReader::ExtractCurrentFile(const CPath& destination) {
  if (!m_zip) FailZipError_(UNZ_PARAMERROR, m_path.c_str());
  unz_file_info64 info{};
  std::string name;
  readCurrentEntry(m_zip, m_path.c_str(), info, name);
  if (name.empty()) return true;
  // Checked again here because this method is public and can be called without Unzip's first pass.
  if (!IsSafeZipEntryName(name) || isLink(info)) FailUnsafe(name);
  CheckWayDown(destination, name);

  const std::wstring output = MakePlatformPath(name, destination);
  CreateDirectoryTreeFromFilePath(output);
  if (name.back() == '/') return true;
  const std::string outputUtf8 = ZipUtf8Path(output);
  struct stat existing {};
  // A folder that already has the file's name stays, and the entry counts as done; rename could
  // not put a file in its place.
  if (::stat(outputUtf8.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return true;

  FailZipError_(unzOpenCurrentFile(m_zip), m_path.c_str());
  OpenEntry entry(m_zip);
  CheckZipMaxPathError(output);

  TempFile temp(CreateSiblingTempFile(outputUtf8));
  ZipFilePtr file(temp.path().empty() ? nullptr : std::fopen(temp.path().c_str(), "wb"));
  if (!file) throw CZipError(ZipText("IDS_UNABLE_OPEN_FILE") + " \"" + outputUtf8 + "\".");

  std::unique_ptr<char[]> buffer(new char[kZipChunkBytes]);
  ZPOS64_T written = 0;
  while (true) {
    const int n = unzReadCurrentFile(m_zip, buffer.get(), static_cast<unsigned>(kZipChunkBytes));
    if (n < 0) FailZipError_(n, m_path.c_str());
    if (n == 0) break;
    // The room was checked against the declared sizes: an entry that writes
    // more than it declared is refused before it can fill the disk.
    written += static_cast<ZPOS64_T>(n);
    if (written > info.uncompressed_size)
      throw CZipError(ZipText("IDS_ZIP_ENTRY_OVERRUN") + " \"" + name + "\".");
    if (std::fwrite(buffer.get(), 1, static_cast<std::size_t>(n), file.get()) !=
        static_cast<std::size_t>(n))
      FailWrite(outputUtf8);
    if (m_progress) {
      m_bytesExtracted += n;
      if (!m_progress->UpdateProgress(ZipProgressPercent(m_bytesExtracted, m_totalSize)))
        return false;
    }
  }
  // Buffered data may reach the disk only in fclose, so a full disk can show first here. The
  // pointer is released beforehand, since the file must not be closed twice.
  if (std::fclose(file.release()) != 0) FailWrite(outputUtf8);
  // A CRC mismatch shows only now; the damaged data never takes the file's name.
  FailZipError_(entry.Close(), m_path.c_str());
  if (std::rename(temp.path().c_str(), outputUtf8.c_str()) != 0)
    throw CZipError(ZipText("IDS_UNABLE_OPEN_FILE") + " \"" + outputUtf8 + "\".");
  temp.Keep();
  // The date goes to the final name, so this must follow the rename.
  change_file_date(output, info.dosDate, info.tmu_date);
  return true;
}

void CZipReader::CheckWayDown(const CPath& destination, const std::string& name) const {
  std::string current = ZipUtf8Path(destination.str());
  std::string_view rest = name;
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // Every folder on the way down must be a real folder under the destination:
  // a link there (left by an earlier extraction or put by someone else) could
  // lead anywhere.
  for (auto slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
    current += '/';
    current += rest.substr(0, slash);
    rest.remove_prefix(slash + 1);
    struct stat info {};
    // For "a/b/c.txt" the loop looks at a and then a/b under the destination. lstat is used
    // because stat would follow a link and report the folder behind it.
    if (::lstat(current.c_str(), &info) != 0) return;  // what is missing gets created
    if (S_ISLNK(info.st_mode)) FailUnsafe(name);
  }
}

void CZipReader::FailWrite(const std::string& output) {
  // errno is saved first, because the calls that build the message may change it.
  const int error = errno;
  if (error == ENOSPC || error == EDQUOT) throw CZipError(ZipText("IDS_ZIP_DISK_FULL"));
  throw CZipError(ZipText("IDS_ERROR_WRITING_FILE") + " \"" + output + "\".");
}

std::optional<std::uint64_t> CZipReader::DeclaredSize(const CPath& archive) {
  try {
    CZipReader reader(nullptr);
    if (!reader.Open(archive)) return std::nullopt;
    reader.CheckEntries();
    return static_cast<std::uint64_t>(reader.m_totalSize);
  } catch (const CZipError&) {
    // An archive that does not read declares nothing; its expansion says why.
    return std::nullopt;
  }
}

void CZipReader::FailUnsafe(const std::string& name) const {
  std::string shown = name;
  // An empty wide form is taken as a sign that the name is not UTF-8; then every byte from 0x80 up
  // becomes a question mark, so the bytes a, 0xFF, b show as a?b. In a valid name only zero bytes
  // are replaced.
  const bool utf8 = !ZipWideOf(name).empty();
  for (char& c : shown)
    if (c == '\0' || (!utf8 && static_cast<unsigned char>(c) >= 0x80)) c = '?';
  throw CZipError(ZipText("IDS_ZIP_UNSAFE_ENTRY") + " \"" + shown + "\".");
}
