/*
 * Packs files and folders into a ZIP archive through minizip. AddFileOrFolder collects paths and
 * their measured sizes, Save writes them through DoFolder and DoFile, and Close finishes the
 * archive and renames the temporary file over the destination. Open has to come before Save, while
 * items may be added before or after Open. A cancelled, failed or oversized run ends in Abandon,
 * which drops the handle and the temporary file and does nothing when called again.
 */
#include "app/library/zip/CZipWriter.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "app/library/zip/CZipError.h"
#include "app/library/zip/ZipFileSupport.h"
#include "app/library/zip/ZipProgressRun.h"
#include "app/library/zip/ZipText.h"
#include "app/library/zip/ZipUtilities.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/FileOps.h"
#include "pf/TextConversion.h"

using Ovalith::CP::v20::CPath;

namespace {

// Bit 11 of the entry flags: the name is UTF-8, so other tools read it as such.
constexpr uLong kUtf8NameFlag = 0x800;
// The DOS attribute of a folder, which listings show.
constexpr uLong kDosFolderAttribute = 0x10;

// Whether a link, followed to its end, stays inside `folder`.
bool ZipLinkStaysWithin(const std::string& link, const std::string& folder) {
  char* target = ::realpath(link.c_str(), nullptr);
  char* root = ::realpath(folder.c_str(), nullptr);
  bool inside = false;
  if (target && root) {
    const std::string t(target), r(root);
    // The slash after the prefix matters: for the folder /a/b the target /a/b/x is inside, while
    // /a/bc/x shares the first four characters but has a c where the slash must be. The folder
    // itself does not count as inside.
    inside = t.size() > r.size() && t.compare(0, r.size(), r) == 0 && t[r.size()] == '/';
  }
  std::free(target);
  std::free(root);
  return inside;
}

}  // namespace

CZipWriter::CZipWriter(HVServices::IProgress* progress)
    : m_method(Z_DEFLATED), m_level(Z_DEFAULT_COMPRESSION), m_progress(progress) {}

CZipWriter::~CZipWriter() {
  // An archive that was never completely saved must not take the
  // destination's name on the way out.
  if (m_saved) {
    try {
      Close();
    } catch (...) {
      Common::LogCaught();
    }
  }
  Abandon();
}

bool CZipWriter::Open(const CPath& archive, int appendMode) {
  if (m_zip) FailZipError_(ZIP_PARAMERROR, archive.c_str());
  const std::string destination = ZipUtf8Path(archive.str());
  m_context = ZipFileContext{};
  m_context.displayPath = destination;
  m_context.syncOnClose = true;

  std::string temp = CreateSiblingTempFile(destination);
  if (temp.empty()) throw CZipError(ZipText("IDS_ZIP_MODE_CREATE_ERR") + destination + ")");
  struct stat info {};
  // Any mode but creating works on a copy of the present archive, so the older file stays as it
  // was until Close renames the result over it.
  if (appendMode != APPEND_STATUS_CREATE && ::stat(destination.c_str(), &info) == 0 &&
      pf::FileOps::current().copyFileReplacing(destination, temp) != 0) {
    ::unlink(temp.c_str());
    throw CZipError(ZipText("IDS_ZIP_MODE_OPEN_ERR") + destination + ")");
  }
  // DoFolder compares these numbers to pass over the temporary file, which lies among the packed
  // files when an archive is saved into the folder being packed.
  if (::stat(temp.c_str(), &info) == 0) {
    m_tempDevice = info.st_dev;
    m_tempInode = info.st_ino;
  }

  zlib_filefunc64_def functions{};
  FillZipFileFunctions(functions, m_context);
  m_zip = zipOpen2_64(temp.c_str(), appendMode, nullptr, &functions);
  if (!m_zip) {
    ::unlink(temp.c_str());
    if (!m_context.openError.empty()) throw CZipError(m_context.openError);
    return false;
  }
  m_path = archive;
  m_tempPath = std::move(temp);
  m_saved = false;
  return true;
}

bool CZipWriter::AddFileOrFolder(const CPath& path) {
  m_paths.push_back(path);
  m_totalSize += GetItemSize(path);
  if (m_totalSize >= kZipMaxArchiveBytes) {
    m_tooLarge = true;
    Abandon();
    return false;
  }
  return true;
}

std::int64_t CZipWriter::GetItemSize(const CPath& path) {
  return GetFileOrFolderSize(path);
}

bool CZipWriter::Save() {
  // This test comes before the handle's, since a run that grew too large was abandoned and has no
  // handle; the other order would report a parameter error instead.
  if (m_tooLarge) throw CZipError(ZipText("IDS_ZIP_TOO_LARGE"));
  if (!m_zip) FailZipError_(ZIP_PARAMERROR, m_path.c_str());
  m_saved = false;
  m_bytesWritten = 0;
  try {
    CPath name;
    m_path.get_item(CPath::item_name, name);
    ZipProgressRun run(m_progress.get(), ZipWideOf(ZipText("IDS_BEGIN_PROGRESS_SAVING")) + L" " +
                                             name.str() + L"...");
    for (const CPath& path : m_paths) {
      bool goOn;
      if (path.is_directory()) {
        // A folder is its own base and gets no entry itself, only its contents do; a single file
        // has its parent as base.
        goOn = DoFolder(path, path);
      } else {
        CPath parent;
        path.get_item(CPath::item_parent, parent);
        goOn = DoFile(path, parent);
      }
      if (!goOn) {
        Abandon();
        return false;
      }
    }
  } catch (...) {
    Abandon();
    throw;
  }
  m_saved = true;
  return true;
}

void CZipWriter::Close() {
  if (!m_zip) return;
  // zipClose ends the handle even when it fails, so the member is cleared first; otherwise Abandon
  // would close it again.
  zipFile zip = std::exchange(m_zip, nullptr);
  const int result = zipClose(zip, nullptr);
  if (result != ZIP_OK) {
    Abandon();
    FailZipError_(result < 0 ? result : ZIP_ERRNO, m_path.c_str());
  }
  const std::string destination = ZipUtf8Path(m_path.str());
  if (std::rename(m_tempPath.c_str(), destination.c_str()) != 0) {
    Abandon();
    throw CZipError(ZipText("IDS_ZIP_MODE_CREATE_ERR") + destination + ")");
  }
  m_tempPath.clear();
  m_saved = false;
}

bool CZipWriter::DoFolder(const CPath& folder, const CPath& base) {
  const std::string folderUtf8 = ZipUtf8Path(folder.str());
  int error = 0;
  auto reader = pf::FileOps::current().openFolder(folderUtf8, &error);
  if (!reader) throw CZipError(ZipText("IDS_ERROR_OPENING_FILE") + " \"" + folderUtf8 + "\".");
  std::string childName;
  while (reader->next(childName)) {
    const std::wstring wideName = ZipWideOf(childName);
    if (wideName.empty()) {
      throw CZipError(ZipText("IDS_ZIP_BAD_NAME") + " \"" + folderUtf8 + "/" +
                      pf::utf8Replacing(childName) + "\".");
    }
    const CPath child(folder.str() + L"/" + wideName);
    const std::string childUtf8 = folderUtf8 + "/" + childName;
    struct stat info {};
    if (::lstat(childUtf8.c_str(), &info) != 0) continue;                     // gone meanwhile
    if (info.st_dev == m_tempDevice && info.st_ino == m_tempInode) continue;  // this archive
    if (S_ISLNK(info.st_mode)) {
      // A link to a file in the folder being packed is packed as that file; one
      // that leads out of it is not packed (what it leads to is not the
      // library's to send), and a link to a folder is not walked, since it may
      // lead back up the tree.
      if (::stat(childUtf8.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      // The limit is the base, not the folder at hand, so a link in base/a to a file in base/b is
      // still packed.
      if (!ZipLinkStaysWithin(childUtf8, ZipUtf8Path(base.str()))) continue;
      if (!DoFile(child, base)) return false;
    } else if (S_ISDIR(info.st_mode)) {
      OpenEntry(MakeZipPath(child, base) + "/", child.str(), true);
      // minizip has one entry open at a time, so the folder's entry is closed, without data,
      // before its contents are opened.
      FailZipError_(zipCloseFileInZip(m_zip), m_path.c_str());
      if (!DoFolder(child, base)) return false;
    } else if (S_ISREG(info.st_mode)) {
      if (!DoFile(child, base)) return false;
    }
    // Pipes, sockets and devices hold no data to pack; reading a pipe would block.
  }
  // The loop ends both after the last name and on a read error; without this check a folder read
  // in part would pass for complete.
  if (reader->error() != 0)
    throw CZipError(ZipText("IDS_ERROR_READING_FILE") + " \"" + folderUtf8 + "\".");
  return true;
}

bool CZipWriter::DoFile(const CPath& file, const CPath& base) {
  const std::string name = MakeZipPath(file, base);
  const std::string fileUtf8 = ZipUtf8Path(file.str());
  ZipFilePtr input(std::fopen(fileUtf8.c_str(), "rb"));
  if (!input) throw CZipError(ZipText("IDS_ERROR_OPENING_FILE") + " \"" + fileUtf8 + "\".");
  OpenEntry(name, file.str(), false);

  std::unique_ptr<char[]> buffer(new char[kZipChunkBytes]);
  while (true) {
    const std::size_t n = std::fread(buffer.get(), 1, kZipChunkBytes, input.get());
    if (n > 0) {
      FailZipError_(zipWriteInFileInZip(m_zip, buffer.get(), static_cast<unsigned>(n)),
                    m_path.c_str());
      m_bytesWritten += static_cast<std::int64_t>(n);
      // Files may have grown since they were measured; the archive format
      // still ends at 4 GiB.
      if (m_bytesWritten >= kZipMaxArchiveBytes) throw CZipError(ZipText("IDS_ZIP_TOO_LARGE"));
      if (m_progress &&
          !m_progress->UpdateProgress(ZipProgressPercent(m_bytesWritten, m_totalSize))) {
        (void)zipCloseFileInZip(m_zip);
        // Save abandons again when it sees the false; the second call finds nothing left to do.
        Abandon();
        return false;
      }
    }
    // fread returns less than a full chunk only at the end or on an error, and ferror tells which.
    // A file of exactly one chunk takes a second pass, which reads 0 bytes and leaves the loop.
    if (n < kZipChunkBytes) {
      if (std::ferror(input.get()))
        throw CZipError(ZipText("IDS_ERROR_READING_FILE") + " \"" + fileUtf8 + "\".");
      break;
    }
  }
  FailZipError_(zipCloseFileInZip(m_zip), m_path.c_str());
  return true;
}

void CZipWriter::OpenEntry(const std::string& name, const std::wstring& datedBy, bool folder) {
  zip_fileinfo info{};
  filetime(datedBy, info.tmz_date, info.dosDate);
  info.dosDate = 0;  // minizip then takes the date from tmz_date
  info.external_fa = folder ? kDosFolderAttribute : 0;
  // The negative window size makes deflate write raw data without zlib's header, as ZIP expects.
  // The last 0 leaves out the ZIP64 fields, without which an entry of 4 GiB or more cannot be
  // recorded.
  const int result = zipOpenNewFileInZip4_64(
      m_zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, m_method, m_level, 0, -MAX_WBITS,
      DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, kUtf8NameFlag, 0);
  FailZipError_(result, m_path.c_str());
}

void CZipWriter::Abandon() noexcept {
  if (m_zip) {
    // The result of closing does not matter, because the file is removed next; an entry still open
    // is ended by zipClose itself.
    zipFile zip = std::exchange(m_zip, nullptr);
    (void)zipClose(zip, nullptr);
  }
  if (!m_tempPath.empty()) {
    ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
  }
  m_saved = false;
}
