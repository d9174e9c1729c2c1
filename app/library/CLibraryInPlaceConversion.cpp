#include "app/library/CLibraryInPlaceConversion.h"

#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "pf/FileOps.h"

namespace fs = std::filesystem;

namespace Refloom {

namespace {

// The engine's rule: a library's data folder is its name without the extension, then ".Data".
fs::path dataFolderOf(const fs::path& library) {
  return library.parent_path() / (library.stem().string() + ".Data");
}

fs::path withSuffix(const fs::path& library, const std::string& suffix) {
  return library.parent_path() / (library.stem().string() + suffix + library.extension().string());
}

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

CLibraryInPlaceConversion::CLibraryInPlaceConversion(const fs::path& library)
    : m_library(library),
      m_data(dataFolderOf(library)),
      m_converted(withSuffix(library, "-converted")),
      m_convertedData(dataFolderOf(m_converted)),
      m_backup(withSuffix(library, "-backup")),
      m_backupData(dataFolderOf(m_backup)) {}

bool CLibraryInPlaceConversion::swapIn(std::string* error) {
  pf::FileOps& ops = pf::FileOps::current();
  // A library without a data folder of its own has nothing to keep there.
  const bool hasData = present(m_data);
  const bool convertedHasData = present(m_convertedData);
  std::vector<std::pair<fs::path, fs::path>> moves = {{m_library, m_backup},
                                                      {m_converted, m_library}};
  if (hasData) moves.emplace_back(m_data, m_backupData);
  if (convertedHasData) moves.emplace_back(m_convertedData, m_data);

  for (std::size_t done = 0; done < moves.size(); ++done) {
    const auto& [from, to] = moves[done];
    const int rc = ops.moveNoReplace(from.string(), to.string());
    if (rc == 0) continue;
    std::string why = "\"" + from.filename().string() + "\" could not be renamed \"" +
                      to.filename().string() + "\": " + std::strerror(rc) + ".";
    // Undo in reverse order; the old library must end where it was.
    for (std::size_t i = done; i-- > 0;) {
      if (int back = ops.moveNoReplace(moves[i].second.string(), moves[i].first.string())) {
        why += " Undoing failed too (" + std::string(std::strerror(back)) +
               "); the library is kept as \"" + m_backup.filename().string() + "\".";
        if (error) *error = why;
        return false;
      }
    }
    discardConverted();
    if (error) *error = why;
    return false;
  }
  // Only now is the converted library the one in place: the backups can go.
  if (present(m_backup)) (void)ops.removeFile(m_backup.string());
  if (hasData && present(m_backupData)) (void)ops.removeTree(m_backupData.string());
  return true;
}

void CLibraryInPlaceConversion::discardConverted() {
  pf::FileOps& ops = pf::FileOps::current();
  if (present(m_converted)) (void)ops.removeFile(m_converted.string());
  if (present(m_convertedData)) (void)ops.removeTree(m_convertedData.string());
}

bool CLibraryInPlaceConversion::finishInterrupted() {
  pf::FileOps& ops = pf::FileOps::current();
  const bool convertedLeft = present(m_converted) || present(m_convertedData);
  if (!convertedLeft) return true;
  // The swap began with the old library going to its backup and the converted
  // one taking its name; a backup beside the old library and the converted one
  // is someone's own file, never ours to finish with.
  const bool began = present(m_backup) && (!present(m_library) || !present(m_converted));
  if (!began) {
    // The swap never began: the old library is whole where it was. What the
    // engine wrote (a library with its data folder, or the folder it names
    // first) goes; a file of that name alone is someone's own.
    if (present(m_convertedData)) discardConverted();
    return true;
  }
  // The moves go in swapIn's order, each one only if it had not been made.
  if (!present(m_library) && present(m_converted) &&
      ops.moveNoReplace(m_converted.string(), m_library.string()) != 0)
    return false;
  if (!present(m_library)) return false;
  if (present(m_convertedData)) {
    if (present(m_data) && !present(m_backupData) &&
        ops.moveNoReplace(m_data.string(), m_backupData.string()) != 0)
      return false;
    if (!present(m_data) && ops.moveNoReplace(m_convertedData.string(), m_data.string()) != 0)
      return false;
  }
  if (present(m_backup)) (void)ops.removeFile(m_backup.string());
  if (present(m_backupData)) (void)ops.removeTree(m_backupData.string());
  return true;
}

}  // namespace Refloom
