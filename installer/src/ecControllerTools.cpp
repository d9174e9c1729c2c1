// The installer's file operations, tool runs and application lookup.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

#include "installer/src/ecController.h"
#include "pf/Bundle.h"

namespace fs = std::filesystem;

namespace {

// The system's tools, as the file operations run them.
constexpr const char* kRemoveTool = "/bin/rm";
// The tools are named by absolute path, so the PATH of the user's environment does not decide
// which program runs.
constexpr const char* kCopyTool = "/bin/cp";
constexpr const char* kMakeFolderTool = "/bin/mkdir";
constexpr const char* kModeTool = "/bin/chmod";
constexpr const char* kAttributeTool = "/usr/bin/chattr";

// Whether a file carries the immutable flag, which not even its owner's rm gets past.
bool toolsIsImmutable(const fs::path& path) {
  // O_NONBLOCK keeps the open from waiting on a named pipe, O_NOFOLLOW makes it fail on a link
  // instead of testing the link's target, and O_CLOEXEC keeps the descriptor out of tools started
  // meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  const bool got = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  // The flags mean something only when the call succeeded. On a file system without such flags it
  // fails, and the file counts as not locked.
  return got && (flags & FS_IMMUTABLE_FL) != 0;
}

// One locked entry is enough, so the walk stops at the first. Links are passed over, and an error
// ends the walk with the answer no.
bool toolsHoldsImmutable(const fs::path& folder) {
  if (toolsIsImmutable(folder)) return true;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (!it->is_symlink(ec) && toolsIsImmutable(it->path())) return true;
  return false;
}

// Asks about the path itself and not a link's target, so a link that points nowhere still exists
// and removeFile can delete it.
bool toolsExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A link to a folder is not a folder here. removeFile therefore deletes such a link with plain
// "-f" and does not work recursively.
bool toolsIsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

// For the log only: parameters with spaces are not quoted, while the tools themselves receive the
// separate strings.
std::string toolsJoined(const std::vector<std::string>& params) {
  std::string joined;
  for (const std::string& p : params) {
    if (!joined.empty()) joined += ' ';
    joined += p;
  }
  return joined;
}

// The output as lines without its last line break.
std::string toolsTrimmed(std::string output) {
  // Removes the whole run of line breaks at the end, so "ok\r\n\n" becomes "ok"; breaks inside the
  // text stay.
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
    output.pop_back();
  return output;
}

// The leading decimal number of a text; none without one.
std::optional<int> toolsLeadingNumber(const std::string& text) {
  // Blanks in front are skipped, and reading stops at the first character that is no digit:
  // "16.78" gives 16, "7_3" gives 7, and "v7" gives none.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  int value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Keeps a long run of digits from overflowing the int: "1234567" stops at 123456, the first
    // value above the bound.
    if (value > 100000) break;
  }
  return value;
}

}  // namespace

// --- tool runs

std::int32_t ecController::launchApp_params(const fs::path& tool,
                                            const std::vector<std::string>& params) {
  // Error output is collected along with standard output, because m_lastOutput is what a failure
  // message quotes later.
  PlatformOps::Command run{tool, params, PlatformOps::Command::Output::kBoth};
  const PlatformOps::Outcome outcome = m_ops.runAsUser(run);
  logMessage("Running as user: " + tool.string() + " " + toolsJoined(params) +
             " Result: " + std::to_string(outcome.status));
  if (!outcome.started()) logMessage("    " + outcome.failure);
  m_lastOutput = toolsTrimmed(outcome.output);
  return outcome.status;
}

// Counterpart of launchApp_params with administrator rights, which are asked for through
// authenticate before the tool is started. It too leaves the tool's output in m_lastOutput and
// returns the status.
std::int32_t ecController::launchRootApp_params(const fs::path& tool,
                                                const std::vector<std::string>& params) {
  // A refusal of the rights is a failure of the step, not a success.
  if (!authenticate()) {
    // Replaces the output of the run before, so a failure message built from m_lastOutput names
    // the refusal as the reason.
    m_lastOutput = "administrator rights were not given";
    return 126;
  }
  PlatformOps::Command run{tool, params, PlatformOps::Command::Output::kBoth};
  const PlatformOps::Outcome outcome = m_ops.runAsAdministrator(run);
  if (!outcome.started())
    logMessage("Failed to authenticate: " + tool.string() + " " + outcome.failure);
  std::istringstream lines(outcome.output);
  for (std::string line; std::getline(lines, line);)
    logMessage("    " + line);
  logMessage("Running as admin: " + tool.string() + " " + toolsJoined(params) +
             " Result: " + std::to_string(outcome.status));
  m_lastOutput = toolsTrimmed(outcome.output);
  return outcome.status;
}

// Runs a script from the customizer's resources as the user and, unless justUser is set, again as
// administrator when that fails. The script may therefore run twice. Unlike runUserThenAdmin it
// records no failure message; the caller gets just 0 or 1.
std::uint8_t ecController::runResourceScript_withParams_justUser(
    const std::string& name, const std::vector<std::string>& params, bool justUser) {
  std::string described = "(";
  // The length test tells whether a parameter stands there already, since the text begins with the
  // bracket: "a" and "b" give "(a, b)".
  for (const std::string& p : params)
    described += (described.size() > 1 ? ", " : "") + p;
  logMessage("Run: " + name + " -> Params: " + described + ")");
  if (name.empty()) return 1;
  const fs::path script = m_custResourceDir / name;
  std::int32_t status = launchApp_params(script, params);
  if (status != 0 && !justUser) status = launchRootApp_params(script, params);
  return status == 0 ? 0 : 1;
}

// For tools whose answer is wanted as text. Only standard output is collected, so warnings do not
// mix into the answer, and callers recognise a failed run by the text "ERROR".
std::string ecController::execCmdLineApp_withParams(const fs::path& tool,
                                                    const std::vector<std::string>& params) {
  logMessage("Executing " + tool.string());
  PlatformOps::Command run{tool, params, PlatformOps::Command::Output::kStandard};
  const PlatformOps::Outcome outcome = m_ops.runAsUser(run);
  std::string text;
  // ASCII is what the tools print; other bytes are kept as they came.
  text = outcome.output;
  // Takes off one character, the line break that ends a tool's output. Breaks between lines stay,
  // as the patcher splits the text by them.
  if (!text.empty()) text.pop_back();
  // Set after the last character is cut, or the word the callers compare with would lose its R.
  if (outcome.status != 0) text = "ERROR";
  logMessage("execCmdLineApp " + tool.string() + " " + toolsJoined(params) + " result: " + text);
  return text;
}

// Tries without administrator rights first, so the user is asked for them just when the plain run
// fails. The message recorded on failure quotes the second run, since that run has overwritten
// m_lastOutput.
std::int32_t ecController::runUserThenAdmin(const fs::path& tool,
                                            const std::vector<std::string>& params,
                                            const std::string& what) {
  std::int32_t status = launchApp_params(tool, params);
  if (status == 0) return 0;
  status = launchRootApp_params(tool, params);
  if (status != 0) noteFailure(what, status, m_lastOutput);
  return status;
}

// Keeps the first failure and ignores later ones, which may be mere consequences of it. Status 1
// with output "no space" reads "Copying A to B failed (status 1): no space".
void ecController::noteFailure(const std::string& what, std::int32_t status,
                               const std::string& output) {
  if (m_stopMessage) return;
  std::string message = what + " failed (status " + std::to_string(status) + ")";
  if (!output.empty()) message += ": " + output;
  m_stopMessage = message;
}

// --- file operations

std::uint8_t ecController::removeFile(const fs::path& path) {
  logMessage("Remove File: " + path.string());
  if (path.empty()) return 1;
  // A path that is already gone is a success, so removing twice does no harm. An empty path was
  // refused just before, as it names nothing.
  if (!toolsExists(path)) return 0;
  const bool folder = toolsIsFolder(path);
  const std::vector<std::string> params = folder ? std::vector<std::string>{"-rf", path.string()}
                                                 : std::vector<std::string>{"-f", path.string()};
  // The immutable flag has to go before rm runs. The result of unlocking is not looked at: whether
  // rm succeeds decides.
  if (folder)
    unlockDir(path);
  else
    unlockFile(path);
  if (launchApp_params(kRemoveTool, params) == 0) return 0;
  if (folder)
    unlockDir(path);
  else
    unlockFile(path);
  const std::int32_t status = launchRootApp_params(kRemoveTool, params);
  if (status != 0) noteFailure("Removing " + path.string(), status, m_lastOutput);
  return status == 0 ? 0 : 1;
}

// Copies a file or a folder's contents and returns 0 on success. An absent source is recorded as a
// failure without starting a tool, so no administrator rights are asked for in vain.
std::uint8_t ecController::copyPath_toPath(const fs::path& from, const fs::path& to) {
  logMessage("Copy: " + from.string() + " -> " + to.string());
  if (from.empty() || to.empty()) return 1;
  if (!toolsExists(from)) {
    logMessage("Copy: source path does not exist: " + from.string());
    noteFailure("Copying " + from.string(), 1, "the source does not exist");
    return 1;
  }
  // As the folder copy of other systems: the destination's folders are made, and a
  // folder's contents merge into a destination folder that is there already.
  if (!toolsExists(to.parent_path()) && makeDir(to.parent_path()) != 0) return 1;
  // Modes and times are carried over but not the owner, so the copies belong to whoever ran cp.
  std::vector<std::string> params{"-R", "--preserve=mode,timestamps"};
  // The "/." makes cp take the folder's contents. Copying "/a/Content" to an existing "/b/Content"
  // would otherwise make "/b/Content/Content".
  params.push_back(toolsIsFolder(from) ? (from / ".").string() : from.string());
  params.push_back(to.string());
  return runUserThenAdmin(kCopyTool, params, "Copying " + from.string() + " to " + to.string()) == 0
             ? 0
             : 1;
}

// Returns 0 when nothing was locked and records no failure message, as unlocking is just a
// preparation for other steps.
std::uint8_t ecController::unlockFile(const fs::path& path) {
  logMessage("Unlock File: " + path.string());
  if (path.empty()) return 1;
  // Only a file that is locked is unlocked: the flag's tool fails on file systems without
  // flags, and that must not ask for administrator rights.
  if (!toolsIsImmutable(path)) return 0;
  std::int32_t status = launchApp_params(kAttributeTool, {"-i", path.string()});
  if (status != 0) status = launchRootApp_params(kAttributeTool, {"-i", path.string()});
  return status == 0 ? 0 : 1;
}

std::uint8_t ecController::unlockDir(const fs::path& path) {
  logMessage("Unlock Dir: " + path.string());
  if (path.empty()) return 1;
  // The tree is searched before the tool is started, so a folder without locked entries needs no
  // chattr run and no rights. One locked entry sends the tool over the whole tree.
  if (!toolsHoldsImmutable(path)) return 0;
  std::int32_t status = launchApp_params(kAttributeTool, {"-R", "-i", path.string()});
  if (status != 0) status = launchRootApp_params(kAttributeTool, {"-R", "-i", path.string()});
  return status == 0 ? 0 : 1;
}

std::uint8_t ecController::chmod_mode(const fs::path& path, const std::string& mode) {
  logMessage("chmod: " + path.string() + " mode:" + mode);
  if (path.empty() || mode.empty()) return 1;
  return runUserThenAdmin(kModeTool, {mode, path.string()},
                          "Changing the mode of " + path.string()) == 0
             ? 0
             : 1;
}

// Returns 0 for a path that exists and leaves its mode as it is; the mode 755 goes to a folder
// made here. "-p" makes absent parents too, but the mode is set just on the last folder.
std::uint8_t ecController::makeDir(const fs::path& path) {
  logMessage("Make Dir: " + path.string());
  if (path.empty()) return 1;
  if (toolsExists(path)) return 0;
  if (runUserThenAdmin(kMakeFolderTool, {"-p", path.string()},
                       "Making the folder " + path.string()) != 0)
    return 1;
  // Readable by everyone, writable by its owner only.
  (void)chmod_mode(path, "755");
  return 0;
}

// --- versions and applications

std::optional<std::string> ecController::getBundleStringForPath_Key(const fs::path& path,
                                                                    const std::string& key) {
  // The sources are tried in a fixed order, and for the version the first file found settles the
  // matter: a host that gives no version yields none, without a look at the bundle. Other keys go
  // straight to the bundle.
  std::error_code ec;
  // The word processor stand-in says its version itself.
  if (key == "CFBundleShortVersionString" && fs::is_regular_file(path / "wordhost", ec)) {
    const std::string version = execCmdLineApp_withParams(path / "wordhost", {"--version"});
    if (version == "ERROR" || version.empty()) return std::nullopt;
    return version;
  }
  // LibreOffice names its major version in its update identity: "LibreOffice_7_...".
  if (key == "CFBundleShortVersionString" && fs::is_regular_file(path / "program/versionrc", ec)) {
    std::ifstream in(path / "program/versionrc");
    for (std::string line; std::getline(in, line);) {
      const std::string marker = "UpdateID=LibreOffice_";
      // The test at position 0 accepts the marker only at the start of a line.
      // "UpdateID=LibreOffice_7_3" returns "7_3", from which getMajorVersion reads 7.
      if (line.rfind(marker, 0) == 0) return line.substr(marker.size());
    }
    return std::nullopt;
  }
  // A Refloom install: its resource folder's information.
  if (auto bundle = pf::Bundle::withPath(path)) {
    const pf::Value value = bundle->infoValue(key);
    if (const std::string* s = value.ifString()) return *s;
  }
  return std::nullopt;
}

// Gives the major version in one byte, with 255 for an unknown one. Callers compare it with a
// range, so an unknown version drops out as long as the upper bound is below 255.
std::uint8_t ecController::getMajorVersion(const fs::path& path) {
  if (path.empty()) return 255;
  std::error_code ec;
  fs::path folder = path;
  // A program file stands for the folder that holds it.
  if (fs::is_regular_file(path, ec)) folder = path.parent_path();
  // A copy's version does not change while the installer runs: it is asked once.
  if (auto known = m_versions.find(folder); known != m_versions.end()) return known->second;
  const std::optional<std::string> version =
      getBundleStringForPath_Key(folder, "CFBundleShortVersionString");
  const std::optional<int> major = version ? toolsLeadingNumber(*version) : std::nullopt;
  const std::uint8_t result = major ? static_cast<std::uint8_t>(*major & 0xFF) : 255;
  // An unknown version is kept as well, so a copy that gives none is not asked again. The key is
  // the folder, which a program file and its folder share.
  m_versions[folder] = result;
  return result;
}

// Looks for entries with exactly this name. A folder of that name is taken whatever its version,
// while a regular file must have a major version from low to high, both included.
std::vector<fs::path> ecController::findApplication_fromVer_toVer(const std::string& name, int low,
                                                                  int high) {
  logMessage("findApplication: " + name);
  std::vector<fs::path> found;
  // Where programs of their own folder live; two levels suffice, and the walk never goes
  // into a program's folder.
  for (const char* place : {"/opt", "/usr/lib"}) {
    const fs::path top = m_ops.systemPath(place);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(
             top, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::end(it); it.increment(ec)) {
      const fs::path& p = it->path();
      // Has an error code of its own: a failed look at one entry must not set ec, which would end
      // the walk.
      std::error_code typeError;
      // is_directory follows links, so the second test is needed to keep a link to a folder from
      // counting as one.
      const bool folder = it->is_directory(typeError) && !it->is_symlink(typeError);
      if (p.filename() == name) {
        if (folder) {
          found.push_back(p);
        } else if (it->is_regular_file(typeError)) {
          const int major = getMajorVersion(p);
          if (major >= low && major <= high) found.push_back(p);
        }
      }
      // Entries directly under the place have depth 0. So "/opt/a" and "/opt/a/b" are looked at,
      // but "/opt/a/b/c" is not.
      if (!folder || it.depth() >= 1 || p.extension() == ".app" || p.extension() == ".bundle" ||
          p.filename() == name)
        it.disable_recursion_pending();
    }
  }
  return found;
}

// Keeps the copies that still exist and whose major version lies from low to high. When none is
// left the result is nullopt and not an empty list, so a returned list has at least one entry.
std::optional<std::vector<fs::path>>
ecController::findApplicationsWithBundleIdentifier_fromVer_toVer(const std::string& identifier,
                                                                 int low, int high) {
  logMessage("findApplicationsWithBundleIdentifier: " + identifier);
  std::vector<fs::path> kept;
  for (const fs::path& copy : m_ops.applicationCopies(identifier)) {
    std::error_code ec;
    if (!fs::exists(copy, ec)) continue;
    const int major = getMajorVersion(copy);
    if (major >= low && major <= high) kept.push_back(copy);
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

// An empty identifier counts as not running, and the platform is not asked.
bool ecController::isAppWithBundleIDRunning(const std::string& identifier) {
  return !identifier.empty() && m_ops.isAppWithBundleIDRunning(identifier);
}
