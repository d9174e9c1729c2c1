#include "app/library/CLibraryInPlaceConversion.h"

#include <cstring>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/Common/WorkingItems.h"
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

// The backups of a finished swap go, the data folder first renamed to a hidden working
// item and deleted last: its files take longest to delete, and a kill meanwhile leaves
// only that item, which the next start removes, never a backup beside the converted
// library.
void removeBackups(pf::FileOps& ops, const fs::path& backup, const fs::path& backupData) {
  fs::path data;
  if (present(backupData)) {
    data = Common::WorkingItemBeside(backupData, "converting");
    if (ops.moveNoReplace(backupData.string(), data.string()) != 0) data = backupData;
  }
  if (present(backup)) (void)ops.removeFile(backup.string());
  if (!data.empty()) (void)ops.removeTree(data.string());
}

// The library a conversion's file belongs to: "B-converted.ozk" and "B-backup.ozk" to "B.ozk".
fs::path convertingLibraryOf(const fs::path& file) {
  std::string stem = file.stem().string();
  for (const std::string suffix : {"-converted", "-backup"})
    if (stem.size() > suffix.size() && stem.ends_with(suffix)) {
      stem.resize(stem.size() - suffix.size());
      break;
    }
  return file.parent_path() / (stem + file.extension().string());
}

bool isLibraryFileName(const fs::path& name) {
  std::string extension = name.extension().string();
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::string stem = name.stem().string();
  return extension == ".ozk" && !stem.empty() && stem[0] != '.';
}

}  // namespace

CLibraryInPlaceConversion::CLibraryInPlaceConversion(const fs::path& library)
    : m_library(library),
      m_data(dataFolderOf(library)),
      m_converted(withSuffix(library, "-converted")),
      m_convertedData(dataFolderOf(m_converted)),
      m_backup(withSuffix(library, "-backup")),
      m_backupData(dataFolderOf(m_backup)),
      m_swapping(library.parent_path() / ("." + library.stem().string() + ".swapping")) {}

bool CLibraryInPlaceConversion::swapIn(std::string* error) {
  pf::FileOps& ops = pf::FileOps::current();
  // A library without a data folder of its own has nothing to keep there.
  const bool hasData = present(m_data);
  const bool convertedHasData = present(m_convertedData);
  std::vector<std::pair<fs::path, fs::path>> moves = {{m_library, m_backup},
                                                      {m_converted, m_library}};
  if (hasData) moves.emplace_back(m_data, m_backupData);
  if (convertedHasData) moves.emplace_back(m_convertedData, m_data);

  // The mark says the backups are this swap's own until they are gone: once every move
  // is made, nothing else tells them from a user's files of the same names.
  if (const int rc = ops.writeAtomically(m_swapping.string(), "")) {
    discardConverted();
    if (error)
      *error = "\"" + m_swapping.filename().string() +
               "\" could not be written: " + std::strerror(rc) + ".";
    return false;
  }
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
    (void)ops.removeFile(m_swapping.string());
    if (error) *error = why;
    return false;
  }
  // Only now is the converted library the one in place: the backups can go.
  removeBackups(ops, m_backup, hasData ? m_backupData : fs::path());
  (void)ops.removeFile(m_swapping.string());
  return true;
}

void CLibraryInPlaceConversion::discardConverted() {
  pf::FileOps& ops = pf::FileOps::current();
  if (present(m_converted)) (void)ops.removeFile(m_converted.string());
  if (present(m_convertedData)) (void)ops.removeTree(m_convertedData.string());
}

bool CLibraryInPlaceConversion::finishInterrupted() {
  pf::FileOps& ops = pf::FileOps::current();
  const bool marked = present(m_swapping);
  const bool convertedLeft = present(m_converted) || present(m_convertedData);
  if (!convertedLeft) {
    // Every move was made and only the backups were left to go.
    if (!marked) return true;
    if (!present(m_library)) return false;
    removeBackups(ops, m_backup, m_backupData);
    (void)ops.removeFile(m_swapping.string());
    return true;
  }
  // The swap began with the old library going to its backup and the converted
  // one taking its name; unmarked, a backup beside the old library and the
  // converted one is someone's own file, never ours to finish with.
  const bool began = present(m_backup) && (!present(m_library) || !present(m_converted));
  if (!began) {
    // The swap never began: the old library is whole where it was. What the
    // engine wrote (a library with its data folder, or the folder it names
    // first) goes; a file of that name alone is someone's own.
    if (present(m_convertedData)) discardConverted();
    if (marked) (void)ops.removeFile(m_swapping.string());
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
  removeBackups(ops, m_backup, m_backupData);
  if (marked) (void)ops.removeFile(m_swapping.string());
  return true;
}

bool CLibraryInPlaceConversion::finishInterruptedIn(const fs::path& folder) {
  (void)Common::RemoveStaleWorkingItems(folder);
  std::set<fs::path> libraries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (isLibraryFileName(it->path().filename())) libraries.insert(convertingLibraryOf(it->path()));
  bool finished = true;
  for (const fs::path& library : libraries)
    if (!CLibraryInPlaceConversion(library).finishInterrupted()) finished = false;
  return finished;
}

}  // namespace Refloom
