#include "foundation/Common/WorkingItems.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <regex>
#include <system_error>
#include <vector>

#include "pf/FileOps.h"

namespace fs = std::filesystem;

namespace Common {

namespace {

const std::regex& WorkingItemPattern() {
  static const std::regex pattern(
      R"(^\..+\.([0-9]+)-[0-9a-f]{12}\.(expanding|converting|creating|copying|installing)([.-].*)?$)");
  return pattern;
}

bool ProcessRuns(long pid) {
  if (pid <= 0 || pid > 0x7fffffff) return false;
  if (pid == static_cast<long>(::getpid())) return true;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool Present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// The entries of a folder, folders first; each group in name order.
std::vector<fs::path> EntriesFoldersFirst(const fs::path& folder, bool& readable) {
  std::vector<fs::path> folders, files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == kReplacingFolder) continue;
    (fs::is_directory(it->symlink_status(ec)) ? folders : files).push_back(it->path());
  }
  readable = !ec;
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  folders.insert(folders.end(), files.begin(), files.end());
  return folders;
}

// "Name (replaced).ext", with a number from the second on; the same number for
// every name, so that a library and its data folder stay a pair.
std::vector<fs::path> ReplacedNames(const fs::path& folder, const std::vector<fs::path>& items) {
  for (int n = 1; n < 1000; ++n) {
    const std::string mark = n == 1 ? " (replaced)" : " (replaced " + std::to_string(n) + ")";
    std::vector<fs::path> names;
    bool free = true;
    for (const fs::path& item : items) {
      const fs::path name = item.filename();
      names.push_back(folder / (name.stem().string() + mark + name.extension().string()));
      free = free && !Present(names.back());
    }
    if (free) return names;
  }
  return {};
}

}  // namespace

bool InstallWorkingItem(const fs::path& installing) {
  pf::FileOps& ops = pf::FileOps::current();
  const fs::path folder = installing.parent_path();
  const fs::path replacing = installing / kReplacingFolder;
  const bool replace = fs::is_directory(fs::symlink_status(replacing));
  bool readable = false;
  const std::vector<fs::path> entries = EntriesFoldersFirst(installing, readable);
  if (!readable) return false;
  // What stands in the way goes into the replacing folder, when the user agreed.
  for (const fs::path& entry : entries) {
    const fs::path there = folder / entry.filename();
    if (!Present(there)) continue;
    if (!replace || ops.moveNoReplace(there.string(), (replacing / entry.filename()).string()) != 0)
      return false;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (ops.moveNoReplace(entries[i].string(), (folder / entries[i].filename()).string()) == 0)
      continue;
    // Never half a result: what moved goes back, and so does what it replaced.
    for (std::size_t j = i; j-- > 0;)
      (void)ops.moveNoReplace((folder / entries[j].filename()).string(), entries[j].string());
    for (const fs::path& entry : entries)
      if (Present(replacing / entry.filename()))
        (void)ops.moveNoReplace((replacing / entry.filename()).string(),
                                (folder / entry.filename()).string());
    return false;
  }
  if (replace) {
    bool listed = false;
    const std::vector<fs::path> replaced = EntriesFoldersFirst(replacing, listed);
    const std::vector<fs::path> aside = ReplacedNames(folder, replaced);
    for (std::size_t i = 0; i < replaced.size() && i < aside.size(); ++i)
      (void)ops.moveNoReplace(replaced[i].string(), aside[i].string());
    // Whatever could not be moved aside keeps the working item, for the next start.
    if (ops.removeEmptyFolder(replacing.string()) != 0) return true;
  }
  (void)ops.removeEmptyFolder(installing.string());
  return true;
}

fs::path WorkingItemBeside(const fs::path& result, const std::string& kind) {
  static std::mt19937_64 generator{std::random_device{}()};
  static const char digits[] = "0123456789abcdef";
  std::string tag;
  std::uint64_t value = generator();
  for (int i = 0; i < 12; ++i, value >>= 4)
    tag.push_back(digits[value & 15]);
  // Room left in a name of 255 bytes for the process, the kind and a suffix
  // of the engine's: a long name is cut, never in the middle of a character.
  std::string name = result.filename().string();
  constexpr std::size_t kLongest = 160;
  if (name.size() > kLongest) {
    std::size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
      --cut;
    name.resize(cut);
  }
  return result.parent_path() /
         ("." + name + "." + std::to_string(::getpid()) + "-" + tag + "." + kind);
}

std::size_t RemoveStaleTemporaryFiles(const fs::path& folder, bool inSubfolders) {
  std::size_t removed = 0;
  std::vector<fs::path> subfolders;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    const fs::file_status status = it->symlink_status(kind);
    if (kind) continue;
    if (fs::is_directory(status)) {
      if (inSubfolders) subfolders.push_back(it->path());
      continue;
    }
    // Only a plain file under the name the platform gives a file being written,
    // whose writer has ended: a link or anything the user named stays.
    const std::optional<long> writer =
        pf::FileOps::temporaryFileWriter(it->path().filename().string());
    if (!writer || !fs::is_regular_file(status) || ProcessRuns(*writer)) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  for (const fs::path& sub : subfolders)
    removed += RemoveStaleTemporaryFiles(sub, false);
  return removed;
}

std::size_t RemoveStaleWorkingItems(const fs::path& folder) {
  std::vector<fs::path> stale;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A file the platform's file operations were writing beside its destination.
    if (const std::optional<long> writer = pf::FileOps::temporaryFileWriter(name)) {
      if (!ProcessRuns(*writer) && !fs::is_directory(it->symlink_status(ec)))
        stale.push_back(it->path());
      continue;
    }
    std::smatch match;
    if (name.empty() || name[0] != '.' || !std::regex_match(name, match, WorkingItemPattern()))
      continue;
    long pid = 0;
    try {
      pid = std::stol(match[1].str());
    } catch (...) {
      continue;
    }
    if (!ProcessRuns(pid)) stale.push_back(it->path());
  }
  std::size_t removed = 0;
  for (const fs::path& item : stale) {
    if (item.filename().string().ends_with(".installing") &&
        fs::is_directory(fs::symlink_status(item, ec))) {
      // A result whose move into place a kill interrupted: finished, or else
      // removed unless it holds what the user agreed to replace.
      if (InstallWorkingItem(item)) {
        ++removed;
        continue;
      }
      if (Present(item / kReplacingFolder) && !fs::is_empty(item / kReplacingFolder, ec)) continue;
    }
    // remove_all removes a link itself, never what it leads to.
    if (fs::remove_all(item, ec) > 0 && !ec) ++removed;
  }
  return removed;
}

}  // namespace Common
