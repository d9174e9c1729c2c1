// The component install modes: one operation per kind of component, each checking,
// installing or removing it, and the passes that drive them (the install check, the
// initial install, the change of the user's choices).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

#include "installer/src/ecController.h"
#include "pf/String.h"
#include "pf/ui/Button.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"

namespace fs = std::filesystem;

namespace {

// The two bundle names are also the only names that checking and removing look for, so a bundle
// under any other name would be neither found nor taken away.
constexpr const char* kAddinBundle2016 = "PenwiseWord2016.bundle";
constexpr const char* kAddinBundle = "PenwiseWord.bundle";

// The add-in bundle a word processor's major version takes; none for other versions.
const char* componentsBundleForVersion(int version) {
  if (version == 15) return kAddinBundle2016;
  if (version == 16) return kAddinBundle;
  return nullptr;
}

// Reads the link itself rather than its target, so a dangling symbolic link still counts as
// existing and can be removed or replaced. A path that cannot be examined counts as absent, since
// the error code overload does not throw.
bool componentsExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Unlike componentsExists this follows symbolic links, so a link to a folder counts as a folder.
// An error gives false.
bool componentsIsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool componentsIsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The names of a folder's entries, sorted; empty when it cannot be listed.
std::vector<std::string> componentsEntries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order. Sorting lets componentsSameContents compare two
  // listings with a plain vector comparison.
  std::sort(names.begin(), names.end());
  return names;
}

bool componentsSameFile(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  // A file that cannot be opened is never equal to anything, so a missing or unreadable file leads
  // to "different" and the folder holding it is kept.
  if (!fa || !fb) return false;
  // The form of std::equal with both end iterators also compares lengths: a file that is only the
  // beginning of the other one is not equal.
  return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

// Compares two trees recursively: the same kind at each level, the same entry names, then the same
// bytes. installDirMode_itemNum_source_dest uses it to decide whether a folder may be removed.
bool componentsSameContents(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const bool folder = fs::is_directory(a, ec);
  if (folder != fs::is_directory(b, ec)) return false;
  if (!folder) return componentsSameFile(a, b);
  const auto ea = componentsEntries(a), eb = componentsEntries(b);
  if (ea != eb) return false;
  for (const std::string& name : ea)
    if (!componentsSameContents(a / name, b / name)) return false;
  return true;
}

}  // namespace

// --- places

fs::path ecController::hostBundle() const {
  // The resource folder lies directly inside the installation, so its parent is the root:
  // "/x/Resources" gives "/x". The add-in, the programs and the desktop templates are all looked
  // up from here.
  return m_appResourceDir.parent_path();
}

fs::path ecController::contentBundle() const {
  return m_appResourceDir / "Product-Support" / "Content.bundle";
}

fs::path ecController::contentFolder() const {
  return m_ops.home() / "Documents" / "Refloom";
}

// Chrome reads one JSON file per externally installed extension from this folder, and the file's
// base name must be the extension's ID.
fs::path ecController::pagrionFile() {
  return m_ops.systemPath("/usr/share/google-chrome/extensions") /
         (std::string(kPagrionExtensionID) + ".json");
}

// --- the passes

std::int32_t ecController::runComponent(const std::string& method, std::int32_t mode,
                                        std::uint32_t item, const fs::path* dest) {
  using Operation =
      std::int32_t (ecController::*)(std::int32_t, std::uint32_t, const fs::path*, const fs::path*);
  // The rules name a component's kind by string, and this table turns that into a member function.
  // All the operations share one signature so they can be stored together, even where an operation
  // ignores some of its arguments. A new kind needs a row here, or its items get -1.
  static const std::pair<const char*, Operation> kinds[] = {
      {"inst_Word", &ecController::installWordMode_itemNum_source_dest},
      {"inst_File", &ecController::installFileMode_itemNum_source_dest},
      {"inst_Dir", &ecController::installDirMode_itemNum_source_dest},
      {"inst_Services", &ecController::installServicesMode_itemNum_source_dest},
      {"inst_Spotlight", &ecController::installSpotlightMode_itemNum_source_dest},
      {"inst_Pagrion", &ecController::installPagrionMode_itemNum_source_dest},
      {"inst_Uninst", &ecController::installUninstMode_itemNum_source_dest},
      {"inst_Category", &ecController::installCategoryMode_itemNum_source_dest},
      {"inst_allCategories", &ecController::installAllCategoriesMode_itemNum_source_dest},
  };
  // The source is passed as null, which makes the Word operation take its add-in from
  // hostBundle(). The -1 for an unknown method is also what some operations return for a component
  // that is not available.
  for (const auto& [name, operation] : kinds)
    if (method == name) return (this->*operation)(mode, item, nullptr, dest);
  return -1;
}

// Records what is installed now as the initial state of each item. Items with a method are asked
// first, in check mode; parents without one are filled in afterwards from their children, so the
// two loops must keep this order.
void ecController::installCheck() {
  const fs::path beside = hostBundle();
  for (std::uint32_t i = 0; i < m_rules->count(); ++i) {
    const std::optional<std::string> method = m_rules->getItemMethod(i);
    if (!method || method->empty()) continue;
    const std::int32_t state =
        runComponent(*method, kModeCheck, i, *method == "inst_File" ? &beside : nullptr);
    m_rules->setInitialItemState_state(i, state);
  }
  // A component without a method of its own is what its parts are.
  m_root.reset();
  for (const auto& component : rootItem().children())
    if (!m_rules->getItemMethod(component->itemNum()) && component->numberOfChildren() > 0)
      m_rules->setInitialItemState_state(component->itemNum(), component->determineState());
  if (ecOutlineView) {
    ecOutlineView->reloadItems();
    // The parts are shown: a component's check box says what they are.
    for (long row = 0; row < ecOutlineView->numberOfRows(); ++row) {
      pf::Object* item = ecOutlineView->itemAtRow(row);
      if (ecOutlineView->isExpandable(item) && !ecOutlineView->isItemExpanded(item))
        ecOutlineView->expandItem_expandChildren(item, false);
    }
  }
}

// Reports a recorded stop message in the log, on the pages and in a dialog, and tells the caller
// whether there was one. It leaves the message set, since makeChange still tests it after its
// loop; each pass clears it at its start.
bool ecController::stopIfFailed() {
  if (!m_stopMessage) return false;
  logMessage("Install stopped: " + *m_stopMessage);
  const std::string summary = "The installation stopped: " + *m_stopMessage;
  for (auto& [page, field] : m_pageTexts)
    if (field) field->setString(pf::String::fromUtf8(summary).value_or(pf::String()));
  (void)askUserTitle_msg_defBtn_altBtn_othBtn("Refloom 20 Installer", summary, std::string("OK"),
                                              std::nullopt, std::nullopt);
  return true;
}

// Installs the add-in and then the browser extension without consulting the rules, which is why
// item 0 can be passed: both operations ignore the item number. The state advances even after a
// failure, once the failure has been shown.
pf::Ref<pf::Object> ecController::initialInstall() {
  m_stopMessage.reset();
  logBanner("Initial install");
  // One step removes the old copy and then installs the new one. The results are discarded,
  // because "nothing to remove" is no reason to stop; only a stop message ends the step or keeps
  // the next one from running.
  auto step = [this](std::int32_t (ecController::*op)(std::int32_t, std::uint32_t, const fs::path*,
                                                      const fs::path*)) {
    (void)(this->*op)(kModeRemove, 0, nullptr, nullptr);
    if (!m_stopMessage) (void)(this->*op)(kModeCopy, 0, nullptr, nullptr);
    return !m_stopMessage;
  };
  if (step(&ecController::installWordMode_itemNum_source_dest))
    (void)step(&ecController::installPagrionMode_itemNum_source_dest);
  (void)stopIfFailed();
  nextState();
  return nullptr;
}

// Walks the items in rule order and applies the user's choices. When uninstalling, each item with
// a method is removed whatever its state. Otherwise state 1 installs, 0 removes and other values
// are left alone.
pf::Ref<pf::Object> ecController::makeChange() {
  m_stopMessage.reset();
  logMessage("");
  logMessage("");
  logMessage(m_bUninstall ? "Customize un-install" : "Customize install");
  logMessage("");
  for (std::uint32_t i = 0; i < m_rules->count(); ++i) {
    const std::optional<std::string> method = m_rules->getItemMethod(i);
    if (!method || method->empty()) continue;
    const std::string description = m_rules->getItemDesc(i).value_or("");
    const std::int32_t state = m_rules->getItemState(i);
    std::int32_t mode = kModeRemove;
    if (!m_bUninstall) {
      // States outside 0 and 1 express no clear choice, such as the -2 that a check gives for a
      // partly installed kind or the -1 for an unavailable component, so nothing is changed for
      // them.
      if (state != 0 && state != 1) continue;
      // Added paths override the user's choice: the add-in is copied even when its state is 0,
      // because the new startup folders have not received it yet.
      if (*method == "inst_Word" && m_bPNWS_path_added) {
        logMessage(
            "PNWS & Templates has been forced to install because the paths have been updated");
        mode = kModeCopy;
      } else {
        mode = state == 1 ? kModeCopy : kModeRemove;
      }
    }
    const std::string message =
        (mode == kModeCopy ? "Installing: " : "Uninstalling: ") + description;
    const fs::path beside = hostBundle();
    const fs::path* dest = *method == "inst_File" ? &beside : nullptr;
    std::int32_t result = 0;
    // An add-in is replaced by removing it first, which also clears a bundle of the other name.
    // The removal's result is ignored, but a stop message set by it skips the copy and leaves the
    // result at 0.
    if (*method == "inst_Word" && mode == kModeCopy) {
      (void)runComponent(*method, kModeRemove, i, dest);
      if (!m_stopMessage) result = runComponent(*method, kModeCopy, i, dest);
    } else {
      result = runComponent(*method, mode, i, dest);
    }
    // Only 1 is success here, so both 0 and the -1 of an unavailable component are logged as
    // failed. Logging comes before the stop test so that the failing item still gets its line.
    logMessage(message + (result == 1 ? " Result: Succeeded" : " Result: Failed"));
    if (stopIfFailed()) break;
  }
  // An install moves on by one state and an uninstall that was not stopped by two. A stopped
  // uninstall takes only the first step.
  skipToNextState();
  if (m_bUninstall && !m_stopMessage) skipToNextState();
  return nullptr;
}

// --- the kinds

std::int32_t ecController::installWordMode_itemNum_source_dest(std::int32_t mode, std::uint32_t,
                                                               const fs::path* source,
                                                               const fs::path*) {
  logInstall_mode("Penwise", mode);
  // The result turns to 1 as soon as one startup folder succeeds, and later folders do not set it
  // back. It stays 0 when nothing was found, removed or copied, and is -1 when there is no word
  // processor at all.
  std::int32_t result = 0;
  if (!checkWordExists()) {
    // In mode 32 and in the add-in-only mode a check answers 1 without looking at the disk, so the
    // add-in counts as present there whatever the startup folders hold.
    result = -1;
  } else if (mode == kModeCheck && (m_mode == 32 || m_mode == kModeAddinOnly)) {
    result = 1;
  } else {
    for (const fs::path& word : wordPaths()) {
      fs::path sourceBundle;
      const char* name = nullptr;
      int version = 0;
      // The version is read only for a copy, and only when the word processor exists. Otherwise
      // sourceBundle stays empty, and the copy branch below passes over its startup folders.
      if (mode == kModeCopy && componentsExists(word)) {
        version = getMajorVersion(word);
        name = componentsBundleForVersion(version);
        // A given source replaces the installation only when it is an existing folder. Either way
        // the bundle is expected in its "Penwise" subfolder.
        const fs::path folder = source && componentsIsFolder(*source) ? *source : hostBundle();
        // Version 15 selects PenwiseWord2016.bundle and 16 selects PenwiseWord.bundle. For 14 the
        // name is null, so sourceBundle stays empty and this word processor is skipped without a
        // failure.
        if (name) sourceBundle = folder / "Penwise" / name;
        if (name && !componentsIsFolder(sourceBundle)) {
          // A word processor that takes the add-in, and no add-in to give it.
          noteFailure("Installing the add-in", 1,
                      "this installation has no " + std::string(name) + " in " +
                          (folder / "Penwise").string());
          break;
        }
      }
      for (const fs::path& startup : getWordStartupFolders(word)) {
        logMessage("Processing Startup Folder: " + startup.string());
        if (mode == kModeCheck) {
          if (componentsExists(startup / kAddinBundle2016) ||
              componentsExists(startup / kAddinBundle)) {
            result = 1;
            break;
          }
        } else if (mode == kModeRemove) {
          // Both names are tried whatever the version, so a bundle left from before a change of
          // version goes as well.
          for (const char* bundle : {kAddinBundle2016, kAddinBundle})
            if (componentsExists(startup / bundle) && removeFile(startup / bundle) == 0) result = 1;
        } else if (mode == kModeCopy && !sourceBundle.empty()) {
          // A startup folder is created when needed. If that fails, the remaining startup folders
          // of this word processor are skipped, while the next word processor is still tried
          // unless a stop message was set.
          if (!componentsExists(startup) && makeDir(startup) != 0) break;
          if (version >= 15 && copyPath_toPath(sourceBundle, startup / name) == 0) result = 1;
        }
        if (m_stopMessage) break;
      }
      if (m_stopMessage) break;
    }
  }
  logResult_message(result, "");
  return result;
}

// Returns an empty path when neither folder holds the program as a regular file. Callers take that
// as "this component is not part of the installation".
fs::path ecController::programOfInstallation(const std::string& name) const {
  // An install keeps its programs in bin/; the build tree keeps them in app/.
  for (const char* folder : {"bin", "app"}) {
    const fs::path program = hostBundle() / folder / name;
    if (componentsIsFile(program)) return program;
  }
  return {};
}

// Fills in a template and writes the result to the private folder under the template's own name.
// The caller copies it from there and deletes it. Any failure gives no path, so a half-filled file
// is never offered for copying.
std::optional<fs::path> ecController::writeDesktopFile(const std::string& templateName) {
  std::ifstream in(hostBundle() / "Resources" / "desktop" / templateName, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each @REFLOOM_NAME@ stands for this installation's program refloom-name (the program
  // itself for @REFLOOM_PROGRAM@), quoted when its path holds a blank.
  for (std::size_t at = text.find("@REFLOOM_"); at != std::string::npos;
       at = text.find("@REFLOOM_", at)) {
    const std::size_t end = text.find('@', at + 1);
    if (end == std::string::npos) break;
    // The prefix "@REFLOOM_" is 9 characters long. For "@REFLOOM_SEARCH_PROVIDER@" the closing "@"
    // is 24 past the start, so 15 characters are taken, giving "search-provider" and the program
    // "refloom-search-provider".
    std::string name = text.substr(at + 9, end - at - 9);
    for (char& c : name)
      c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const fs::path program =
        programOfInstallation(name == "program" ? "refloom" : "refloom-" + name);
    if (program.empty()) return std::nullopt;
    std::string path = program.string();
    // A path with a blank or an apostrophe is put in double quotes. A double quote, backslash,
    // dollar sign or backquote would need escaping even inside them, so such a path is refused.
    if (path.find_first_of(" \t\"'\\$`") != std::string::npos) {
      if (path.find_first_of("\"\\$`") != std::string::npos) return std::nullopt;
      path = "\"" + path + "\"";
    }
    text.replace(at, end - at + 1, path);
    // The search resumes after the inserted path, so text within the path itself is never taken
    // for another placeholder.
    at += path.size();
  }
  const fs::path folder = m_ops.privateFolder();
  if (folder.empty()) return std::nullopt;
  const fs::path written = folder / templateName;
  // O_TRUNC replaces a file left under the same name by an earlier run, and O_CLOEXEC keeps the
  // descriptor out of the programs the installer starts.
  const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::nullopt;
  const bool done = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The close comes first in the condition so that the descriptor is released even after a failed
  // write. A short write and an error reported only at closing both count as failure.
  if (::close(fd) != 0 || !done) return std::nullopt;
  return written;
}

// Shared by the Services and desktop-search components. Each pair holds a template name and a
// target path relative to a data folder. levels points to two buttons, the first for the user's
// folder and the second for the system's. Returns 1 for done or found, 0 for failed or not found,
// -1 when the program is not in the installation.
std::int32_t ecController::installDesktopFiles(
    std::int32_t mode, const std::vector<std::pair<std::string, std::string>>& files,
    const std::string& program, pf::Ref<pf::Button>* levels, const char* found,
    const char* missing) {
  // Without the program, this installation has nothing of the component to offer.
  if (programOfInstallation(program).empty()) {
    logMessage(std::string(found) + ": not in this installation");
    return -1;
  }
  const fs::path user = m_ops.userDataFolder();
  const fs::path system = m_ops.systemPath("/usr/local/share");
  // The first pair stands for the whole component in a check, so its order in the callers' lists
  // matters: the others are not looked at.
  const bool hasUser = componentsExists(user / files.front().second);
  const bool hasSystem = componentsExists(system / files.front().second);
  switch (mode) {
    case kModeRemove: {
      bool removed = true;
      for (const auto& [from, into] : files) {
        // The removal stands before "&& removed" so that it still runs after an earlier one
        // failed. With the operands swapped, the first failure would leave all later files in
        // place. Files that are already absent do not count as failures.
        if (componentsExists(user / into)) removed = removeFile(user / into) == 0 && removed;
        if (componentsExists(system / into)) removed = removeFile(system / into) == 0 && removed;
      }
      return removed ? 1 : 0;
    }
    case kModeCopy: {
      bool copied = true;
      // Each file is generated once and copied to each level whose button is on; a missing button
      // counts as off. A template that cannot be written ends the loop at once, and files copied
      // before it stay.
      for (const auto& [from, into] : files) {
        const std::optional<fs::path> made = writeDesktopFile(from);
        if (!made) {
          noteFailure("Writing " + from, 1, "its template or its program is missing");
          return 0;
        }
        if (levels[0] && levels[0]->state() == pf::OnState)
          copied = copyPath_toPath(*made, user / into) == 0 && copied;
        if (levels[1] && levels[1]->state() == pf::OnState)
          copied = copyPath_toPath(*made, system / into) == 0 && copied;
        std::error_code ec;
        // The generated file goes whether or not the copies succeeded. The error code only keeps a
        // failed deletion from throwing.
        fs::remove(*made, ec);
      }
      return copied ? 1 : 0;
    }
    case kModeCheck:
      if (hasUser) logMessage(std::string("Found User-level ") + found);
      if (hasSystem) logMessage(std::string("Found System-level ") + found);
      if (!hasUser && !hasSystem) {
        logMessage(std::string("CHECK: Did not find installed ") + missing);
        return 0;
      }
      return 1;
    default:
      return 1;
  }
}

std::int32_t ecController::installServicesMode_itemNum_source_dest(std::int32_t mode, std::uint32_t,
                                                                   const fs::path*,
                                                                   const fs::path*) {
  logInstall_mode("Refloom Services", mode);
  // The Services are the actions of the program's entry in the desktop's launcher.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"refloom.desktop", "applications/refloom.desktop"}};
  const char* provider = "refloom-service";
  // Without the provider the shared method just logs that and returns -1. Going there directly
  // means the stop script below is not run for a component this installation lacks.
  if (programOfInstallation(provider).empty())
    return installDesktopFiles(mode, files, provider, servBtns, "Services", "Services");
  switch (mode) {
    case kModeCheck:
      // Only the customize mode looks at the disk. In the other modes a check answers 1.
      if (m_mode != kModeCustomize) return 1;
      return installDesktopFiles(mode, files, provider, servBtns, "Services", "Services");
    case kModeCopy:
    case kModeRemove:
      // The provider running from the entry being replaced is stopped first.
      (void)runResourceScript_withParams_justUser("KillOZService.sh", {}, false);
      return installDesktopFiles(mode, files, provider, servBtns, "Services", "Services");
    default:
      return 1;
  }
}

std::int32_t ecController::installSpotlightMode_itemNum_source_dest(std::int32_t mode,
                                                                    std::uint32_t, const fs::path*,
                                                                    const fs::path*) {
  logInstall_mode("Spotlight Support", mode);
  // The desktop's search: the session bus starts the provider, GNOME Shell and KRunner ask it.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"refloom-search-provider.service",
       "dbus-1/services/org.refloom.Refloom.SearchProvider.service"},
      {"refloom-search-provider.ini", "gnome-shell/search-providers/refloom-search-provider.ini"},
      {"refloom-krunner.desktop", "krunner/dbusplugins/refloom.desktop"}};
  const char* provider = "refloom-search-provider";
  if (programOfInstallation(provider).empty())
    return installDesktopFiles(mode, files, provider, spotBtns, "Spotlight", "Spotlight");
  switch (mode) {
    case kModeCheck:
      // Mode 32 reports the component as present and other modes except customize as absent, both
      // without looking. Customize asks the disk.
      if (m_mode == 32) return 1;
      if (m_mode != kModeCustomize) return 0;
      return installDesktopFiles(mode, files, provider, spotBtns, "Spotlight", "Spotlight");
    case kModeCopy:
    case kModeRemove:
      return installDesktopFiles(mode, files, provider, spotBtns, "Spotlight", "Spotlight");
    default:
      return 0;
  }
}

std::int32_t ecController::installPagrionMode_itemNum_source_dest(std::int32_t mode, std::uint32_t,
                                                                  const fs::path*,
                                                                  const fs::path*) {
  logInstall_mode("Pagrion Extension", mode);
  const fs::path file = pagrionFile();
  // Ownership is the system's only in the system itself: an install into a root of its own
  // keeps the installing user's.
  const bool systemRoot = m_ops.systemPath("/") == fs::path("/");
  switch (mode) {
    case kModeRemove: {
      // A folder at this path is left alone, as rm without -r could not remove it. It then makes
      // the result 0, because the answer comes from what is on disk afterwards and not from the
      // status of rm.
      if (componentsExists(file) && !componentsIsFolder(file)) {
        const std::int32_t status = launchRootApp_params("/bin/rm", {"-f", file.string()});
        if (status != 0) noteFailure("Removing " + file.string(), status, m_lastOutput);
      }
      return componentsExists(file) ? 0 : 1;
    }
    case kModeCopy: {
      // Written first into this process's own folder, which no other user can reach.
      const fs::path folder = m_ops.privateFolder();
      if (folder.empty()) return 0;
      const fs::path temporary = folder / file.filename();
      // Chrome reads this small JSON object and fetches the extension from the update URL, so no
      // extension package is copied here.
      const std::string manifest =
          std::string("{\"external_update_url\":\"") + kPagrionUpdateURL + "\"}";
      const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      const bool written =
          fd >= 0 &&
          ::write(fd, manifest.data(), manifest.size()) == static_cast<ssize_t>(manifest.size()) &&
          ::close(fd) == 0;
      if (!written) {
        if (fd >= 0) ::close(fd);
        noteFailure("Writing " + temporary.string(), 1, "the file cannot be written");
        return 0;
      }
      // Runs one tool as root and records a failure with its status and output, naming the last
      // parameter, which is the path in each of the calls below.
      auto admin = [this](const char* tool, std::vector<std::string> params) {
        const std::int32_t status = launchRootApp_params(tool, params);
        if (status != 0) noteFailure(std::string(tool) + " " + params.back(), status, m_lastOutput);
        return status == 0;
      };
      bool done = admin("/bin/mkdir", {"-p", file.parent_path().string()});
      if (done && systemRoot)
        done = admin("/bin/chown", {"root:root", file.parent_path().string()});
      // The steps form a chain in which a failure skips the rest. cp onto an existing file keeps
      // that file's owner and mode, so ownership and mode are set afterwards; 644 lets browsers
      // run by other users read the file.
      if (done) done = admin("/bin/cp", {temporary.string(), file.string()});
      if (done && systemRoot) done = admin("/bin/chown", {"root:root", file.string()});
      if (done) done = admin("/bin/chmod", {"644", file.string()});
      std::error_code ec;
      fs::remove(temporary, ec);
      // Success needs both a clean chain and a regular file at the target. The temporary copy is
      // deleted in either case.
      return done && componentsIsFile(file) ? 1 : 0;
    }
    case kModeCheck:
      if (m_mode == 32 || m_mode == kModeAddinOnly) return 1;
      if (m_mode == kModeCustomize) return componentsIsFile(file) ? 1 : 0;
      return 0;
    default:
      return 0;
  }
}

std::int32_t ecController::installFileMode_itemNum_source_dest(std::int32_t mode,
                                                               std::uint32_t item,
                                                               const fs::path* source,
                                                               const fs::path*) {
  logMessage("File: " + (source ? source->string() : std::string()));
  const fs::path target = hostBundle() / m_rules->getItemName(item).value_or("");
  std::int32_t result = 0;
  if (mode == kModeCheck) {
    // Absence is reported as -1 here, not as 0, so the item counts as unavailable and not merely
    // as unselected.
    result = componentsExists(target) ? 1 : -1;
  } else if (mode == kModeCopy && source) {
    std::error_code ec;
    result = fs::copy_file(*source, target, fs::copy_options::overwrite_existing, ec) ? 1 : 0;
  }
  logResult_message(result, "");
  return result;
}

std::int32_t ecController::installDirMode_itemNum_source_dest(std::int32_t mode, std::uint32_t,
                                                              const fs::path* source,
                                                              const fs::path* dest) {
  logMessage("Dir: " + (source ? source->string() : std::string()));
  std::int32_t result = 0;
  std::error_code ec;
  if (mode == kModeCheck) {
    result = dest && componentsExists(*dest) ? 1 : -1;
  } else if (mode == kModeCopy && source && dest) {
    fs::copy(*source, *dest, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             ec);
    // When a source is given, the folder is removed only if it still matches that source exactly.
    // One added, missing or edited file is enough to keep it. Without a source it is removed
    // unconditionally.
    result = ec ? 0 : 1;
  } else if (mode == kModeRemove && dest && (!source || componentsSameContents(*source, *dest))) {
    // remove_all returns the number of entries deleted, so 0 means there was nothing to remove. On
    // an error it returns the largest value of its type, which is above 0 as well, hence the
    // separate test of ec.
    result = fs::remove_all(*dest, ec) > 0 && !ec ? 1 : 0;
  }
  logResult_message(result, "");
  return result;
}

// Touches nothing: a check reports it as not installed, and any other mode reports success.
std::int32_t ecController::installUninstMode_itemNum_source_dest(std::int32_t mode, std::uint32_t,
                                                                 const fs::path*, const fs::path*) {
  return mode == kModeCheck ? 0 : 1;
}

std::int32_t ecController::installCategoryMode_itemNum_source_dest(std::int32_t mode,
                                                                   std::uint32_t item,
                                                                   const fs::path*,
                                                                   const fs::path*) {
  logInstall_mode("Refloom Content Files", mode);
  const auto files = m_rules->getItemFiles(item);
  if (!files || files->front().empty()) return 0;
  const fs::path relative = files->front();
  const fs::path source = contentBundle() / relative;
  // The category level is dropped at the destination. An entry "Styles/Legal" has its source in
  // Styles/Legal of the content bundle and its destination in Styles of the user's folder, where
  // check and remove look for the category's entries by name.
  const fs::path destination = contentFolder() / relative.parent_path();
  switch (mode) {
    case kModeCheck:
      return itemsAtPath_existAtPath(source, destination) ? 1 : 0;
    case kModeCopy:
      return copyPath_toPath(source, destination) == 0 ? 1 : 0;
    case kModeRemove:
      return removeItemsAtPath_fromPath(source, destination) ? 1 : 0;
    default:
      return 0;
  }
}

// Handles all categories of one kind together. Only subfolders of the kind's folder count as
// categories, and they share one destination folder. With no categories in the bundle, check and
// copy return 0.
std::int32_t ecController::installAllCategoriesMode_itemNum_source_dest(std::int32_t mode,
                                                                        std::uint32_t item,
                                                                        const fs::path*,
                                                                        const fs::path*) {
  const auto files = m_rules->getItemFiles(item);
  if (!files || files->front().empty()) return 0;
  const std::string kind = files->front();
  const fs::path source = contentBundle() / kind;
  const fs::path destination = contentFolder() / kind;
  const fs::path popular = contentBundle() / "Most Popular" / kind;
  std::vector<fs::path> categories;
  for (const std::string& name : componentsEntries(source))
    if (componentsIsFolder(source / name)) categories.push_back(source / name);
  switch (mode) {
    case kModeCheck: {
      if (categories.empty()) return 0;
      bool some = false, missing = false;
      for (const fs::path& category : categories) {
        (itemsAtPath_existAtPath(category, destination) ? some : missing) = true;
        // One category complete and another not gives -2, the partly installed state, and nothing
        // after that can change the answer. With two categories, the first in place and the second
        // missing, both flags are set on the second pass.
        if (some && missing) return -2;
      }
      return some ? 1 : 0;
    }
    case kModeCopy: {
      if (categories.empty()) return 0;
      // The first category that cannot be copied ends the copy with 0, and those copied before it
      // remain.
      for (const fs::path& category : categories)
        if (copyPath_toPath(category, destination) != 0) return 0;
      return 1;
    }
    case kModeRemove: {
      // Only what came from the content bundle goes: files the user keeps there stay. The
      // most popular part stays installed.
      for (const fs::path& category : categories)
        if (componentsExists(destination) && !removeItemsAtPath_fromPath(category, destination))
          return 0;
      if (!componentsExists(popular)) return 1;
      // This copy must come after the removals, which may have taken entries of the same names.
      return copyPath_toPath(popular, destination) == 0 ? 1 : 0;
    }
    default:
      return 0;
  }
}

// Brings the user's installed content in line with a list of bundle files. The keys are the file
// paths and the values are not used. Without a folder it does nothing.
void ecController::installPatchCategoriesItems_path(
    const std::map<std::string, std::string>& entries, const fs::path* folder) {
  if (!folder) return;
  for (const auto& [key, value] : entries) {
    (void)value;
    const fs::path file = key;
    const fs::path category = file.parent_path();
    // The kind is the folder two levels above the file: for "/c/Styles/Legal/a.dot" the category
    // is "Legal", the kind "Styles", and the installed file is a.dot in the Styles subfolder of
    // the given folder.
    const std::string kind = category.parent_path().filename().string();
    const fs::path installedKind = *folder / kind;
    const fs::path installed = installedKind / file.filename();
    if (componentsExists(file)) {
      // A file that exists in the bundle is copied only if something from its category is already
      // installed, so a patch does not bring in a category the user left out. A file gone from the
      // bundle is deleted from the user's folder instead.
      if (someItemsAtPath_existAtPath(category, installedKind))
        (void)copyPath_toPath(file, installed);
    } else if (componentsExists(installed)) {
      (void)removeFile(installed);
    }
  }
}

// True when at least one name occurs in both folders. Only names are compared, not contents, and
// an empty or unlistable folder gives false.
bool ecController::someItemsAtPath_existAtPath(const fs::path& first, const fs::path& second) {
  const auto a = componentsEntries(first), b = componentsEntries(second);
  if (a.empty() || b.empty()) return false;
  const std::set<std::string> present(b.begin(), b.end());
  for (const std::string& name : a)
    if (present.count(name)) return true;
  return false;
}

// True when each name in the first folder is also in the second; further names in the second do
// not matter. An empty first folder gives false, so a category without files never counts as
// installed.
bool ecController::itemsAtPath_existAtPath(const fs::path& first, const fs::path& second) {
  const auto a = componentsEntries(first), b = componentsEntries(second);
  if (a.empty() || b.empty()) return false;
  const std::set<std::string> present(b.begin(), b.end());
  for (const std::string& name : a)
    if (!present.count(name)) return false;
  return true;
}

bool ecController::removeItemsAtPath_fromPath(const fs::path& first, const fs::path& second) {
  const auto a = componentsEntries(first), b = componentsEntries(second);
  if (a.empty() || b.empty()) return false;
  for (const std::string& name : a)
    if (componentsExists(second / name) && removeFile(second / name) != 0) return false;
  return true;
}

// --- the Services and desktop-search options page, and the buttons of the rows

pf::Ref<pf::Object> ecController::adjustServSpot() {
  for (pf::TextField* t : {servText.get(), spotText.get()})
    if (t) t->setEnabled(false);
  for (pf::Button* b : {servBtns[0].get(), servBtns[1].get(), spotBtns[0].get(), spotBtns[1].get()})
    if (b) b->setEnabled(false);
  bool asked = false;
  for (std::uint32_t i = 0; i < m_rules->count(); ++i) {
    const std::optional<std::string> method = m_rules->getItemMethod(i);
    // A level is asked for only when the component is selected now and was not installed at the
    // check. One that is already present needs no question.
    if (!method || m_rules->getItemState(i) != 1 || m_rules->getItemInitialState(i) == 1) continue;
    if (*method == "inst_Spotlight") {
      if (spotText) spotText->setEnabled(true);
      for (pf::Button* b : {spotBtns[0].get(), spotBtns[1].get()})
        if (b) b->setEnabled(true);
      asked = true;
    } else if (*method == "inst_Services") {
      if (servText) servText->setEnabled(true);
      for (pf::Button* b : {servBtns[0].get(), servBtns[1].get()})
        if (b) b->setEnabled(true);
      asked = true;
    }
  }
  // With nothing to ask the page is skipped by moving straight to the next state.
  if (!asked) {
    (void)disableBack();
    nextState();
  }
  return nullptr;
}

pf::Ref<pf::Object> ecController::enableButtons() {
  for (pf::Button* b : {backBtn.get(), cancelBtn.get()})
    if (b) b->setEnabled(true);
  return nullptr;
}

// Covers Back and Cancel only; the Next button stays as it is, so setDone and setExit can use this
// and still leave a way forward.
pf::Ref<pf::Object> ecController::disableButtons() {
  for (pf::Button* b : {backBtn.get(), cancelBtn.get()})
    if (b) b->setEnabled(false);
  return nullptr;
}

pf::Ref<pf::Object> ecController::disableBack() {
  if (backBtn) backBtn->setEnabled(false);
  return nullptr;
}

pf::Ref<pf::Object> ecController::disableBackOnly() {
  return disableBack();
}

// This and the three methods below change the title of the same button. This one and setNext leave
// the other buttons alone, while setDone and setExit also disable Back and Cancel, so
// enableButtons is needed to get those back.
pf::Ref<pf::Object> ecController::setCont() {
  if (nextBtn) nextBtn->setTitle(u"Continue");
  return nullptr;
}

pf::Ref<pf::Object> ecController::setNext() {
  if (nextBtn) nextBtn->setTitle(u"Next");
  return nullptr;
}

pf::Ref<pf::Object> ecController::setDone() {
  (void)disableButtons();
  if (nextBtn) nextBtn->setTitle(u"Done");
  return nullptr;
}

pf::Ref<pf::Object> ecController::setExit() {
  (void)disableButtons();
  if (nextBtn) nextBtn->setTitle(u"Exit");
  return nullptr;
}
