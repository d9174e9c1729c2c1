#include "foundation/Common/WorkingItems.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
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
      R"(^\..+\.([0-9]+)-[0-9a-f]{12}\.(expanding|converting|creating|copying)([.-].*)?$)");
  return pattern;
}

bool ProcessRuns(long pid) {
  if (pid <= 0 || pid > 0x7fffffff) return false;
  if (pid == static_cast<long>(::getpid())) return true;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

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
    // remove_all removes a link itself, never what it leads to.
    if (fs::remove_all(item, ec) > 0 && !ec) ++removed;
  }
  return removed;
}

}  // namespace Common
