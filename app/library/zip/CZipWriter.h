#pragma once

#include <sys/types.h>
#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/IProgress.h"
#include "Ovalith/CBasePtr.h"
#include "app/library/zip/ZipFileFunctions.h"
#include "foundation/CPHelpers2.0/CPath.h"

// Packs files and folders into a new ZIP archive: entry names in UTF-8 with
// "/" separators, folders as entries ending in "/" ahead of their contents,
// deflate at zlib's default level, each entry dated with its file's local
// modification time.
//
// The archive is written beside its destination under a temporary name and
// takes the destination's name only when Close succeeds, so a cancelled or
// failed run leaves no partial archive there (and an older file of that name
// as it was). Failures raise CZipError.
class CZipWriter {
 public:
  explicit CZipWriter(HVServices::IProgress* progress);
  virtual ~CZipWriter();
  CZipWriter(const CZipWriter&) = delete;
  CZipWriter& operator=(const CZipWriter&) = delete;

  // Opens the archive with a minizip append mode (0 creates it). False when
  // minizip cannot make an archive of the file; raises when the file itself
  // cannot be created or opened.
  [[nodiscard]] bool Open(const Ovalith::CP::v20::CPath& archive, int appendMode);
  // Adds an item to write. False when everything added comes to 4 GiB or
  // more: the archive is then abandoned and Save raises.
  [[nodiscard]] bool AddFileOrFolder(const Ovalith::CP::v20::CPath& path);
  // Writes every added item in order. False when the user cancelled: the
  // archive is abandoned.
  [[nodiscard]] bool Save();
  // Finishes the archive and gives it its name; raises minizip's errors.
  void Close();

  std::int64_t GetTotalSize() const { return m_totalSize; }

 protected:
  // The size an item adds to the total; tests replace it to reach the 4 GiB
  // limit without writing that much.
  virtual std::int64_t GetItemSize(const Ovalith::CP::v20::CPath& path);

 private:
  [[nodiscard]] bool DoFolder(const Ovalith::CP::v20::CPath& folder,
                              const Ovalith::CP::v20::CPath& base);
  [[nodiscard]] bool DoFile(const Ovalith::CP::v20::CPath& file,
                            const Ovalith::CP::v20::CPath& base);
  void OpenEntry(const std::string& name, const std::wstring& datedBy, bool folder);
  // Closes the handle and removes the temporary file; never raises.
  void Abandon() noexcept;

  zipFile m_zip = nullptr;
  Ovalith::CP::v20::CPath m_path;
  std::string m_tempPath;  // UTF-8, where the archive is written until Close
  ZipFileContext m_context;
  int m_method;
  int m_level;
  std::vector<Ovalith::CP::v20::CPath> m_paths;
  std::int64_t m_totalSize = 0;
  bool m_tooLarge = false;
  bool m_saved = false;    // Save wrote everything since the archive was opened
  dev_t m_tempDevice = 0;  // the temporary file, kept out of what is packed
  ino_t m_tempInode = 0;
  Ovalith::CBasePtr<HVServices::IProgress> m_progress;
  std::int64_t m_bytesWritten = 0;
};
