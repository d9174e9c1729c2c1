#pragma once

#include <filesystem>
#include <string>

namespace Refloom {

// The files of converting a library where it is: the engine writes the converted library
// beside the old one, which then takes the old one's place through backups. For a library
// B.ozk: B-converted.ozk and B-converted.Data (written by the engine), B-backup.ozk and
// B-backup.Data (the old library while the converted one moves in), and .B.swapping, the
// mark that those backups are the swap's own until they are gone.
class CLibraryInPlaceConversion {
 public:
  explicit CLibraryInPlaceConversion(const std::filesystem::path& library);

  const std::filesystem::path& library() const { return m_library; }
  const std::filesystem::path& dataFolder() const { return m_data; }
  const std::filesystem::path& converted() const { return m_converted; }
  const std::filesystem::path& convertedDataFolder() const { return m_convertedData; }
  const std::filesystem::path& backup() const { return m_backup; }
  const std::filesystem::path& backupDataFolder() const { return m_backupData; }

  // The converted library takes the old one's place: library to backup, converted to
  // library, data folder to backup, converted data folder to data folder. Every move is
  // checked and none replaces anything; when one fails the moves before it are undone and
  // the converted library is removed, so the old library is as it was. The backups are
  // removed only once every move succeeded. False, with the reason, on failure.
  [[nodiscard]] bool swapIn(std::string* error);

  // Removes what the engine wrote for a conversion that is not used.
  void discardConverted();

  // What a crash or kill in the middle of a conversion left: a swap that had
  // begun (the old library is in its backup, converted files are still there)
  // is finished, the converted library with its own data folder in place; a
  // converted library (with its data folder) that had not begun to move in is
  // removed. Nothing else is touched. False when a move fails (and then the backups stay).
  [[nodiscard]] bool finishInterrupted();

  // The same for every library in `folder` (a package: its libraries are converted where
  // they are), found by their own names or by the converted and backup names a kill left;
  // the engine's working files of a conversion whose process has ended go too. False
  // when one of them could not be finished.
  [[nodiscard]] static bool finishInterruptedIn(const std::filesystem::path& folder);

 private:
  std::filesystem::path m_library, m_data, m_converted, m_convertedData, m_backup, m_backupData,
      m_swapping;
};

}  // namespace Refloom
