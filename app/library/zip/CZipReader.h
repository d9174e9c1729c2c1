#pragma once

#include <unzip.h>

#include <cstdint>
#include <optional>
#include <string>

#include "HVServices/IProgress.h"
#include "Ovalith/CBasePtr.h"
#include "app/library/zip/ZipFileFunctions.h"
#include "foundation/CPHelpers2.0/CPath.h"

// Extracts every entry of a ZIP archive into a folder, entry names read as
// UTF-8, file dates restored from the entries.
//
// Entries are extracted only inside the destination: the whole archive is
// refused, before anything is written, when one entry has an absolute name,
// a "." or ".." component, a backslash, a drive name or a link, and an entry
// whose way down passes through a link is refused when it is reached. Each
// file is written under a temporary name and renamed into place once its
// CRC checked, so no half-written file is left. Failures raise CZipError.
class CZipReader {
 public:
  explicit CZipReader(HVServices::IProgress* progress);
  ~CZipReader();
  CZipReader(const CZipReader&) = delete;
  CZipReader& operator=(const CZipReader&) = delete;

  // False when the file is not a ZIP archive; raises when it cannot be opened.
  [[nodiscard]] bool Open(const Ovalith::CP::v20::CPath& archive);
  // Extracts every entry; false when the user cancelled.
  [[nodiscard]] bool Unzip(const Ovalith::CP::v20::CPath& destination);
  // Extracts minizip's current entry; false when the user cancelled.
  [[nodiscard]] bool ExtractCurrentFile(const Ovalith::CP::v20::CPath& destination);
  void Close();

  // The sum of the sizes the archive's entries declare, for checking the room
  // before anything is written; nothing when the archive cannot be read or has
  // an entry that would be refused anyway.
  static std::optional<std::uint64_t> DeclaredSize(const Ovalith::CP::v20::CPath& archive);

 private:
  // Every entry's name is checked and its size added to the total.
  void CheckEntries();
  // Refuses a path that would reach outside the destination through a link.
  void CheckWayDown(const Ovalith::CP::v20::CPath& destination, const std::string& name) const;
  [[noreturn]] void FailUnsafe(const std::string& name) const;
  // A file that could not be written: the disk is full, or another failure.
  [[noreturn]] static void FailWrite(const std::string& output);

  unzFile m_zip = nullptr;
  Ovalith::CP::v20::CPath m_path;
  ZipFileContext m_context;
  Ovalith::CBasePtr<HVServices::IProgress> m_progress;
  std::int64_t m_totalSize = 0;
  std::int64_t m_bytesExtracted = 0;
};
