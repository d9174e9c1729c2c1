/*
 * Gets the person's consent to reach files and folders outside the sandbox, and remembers it
 * between runs. A shared manager holds a map from path to granted URL, read from the preferences
 * when it is made. The add methods answer from that map; on a miss they run an open panel whose
 * delegate accepts just the wanted item, then store the grant and save the whole map.
 * createSharedInstance must come before sharedInstance is of use, and destroySharedInstance drops
 * the URLs held.
 */
#include "wordaddin/dialogs/SecurityScopedURLManager.h"

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "pf/AppPreferences.h"
#include "pf/FileInfo.h"
#include "pf/String.h"
#include "pf/ui/OpenPanel.h"
#include "wordaddin/dialogs/StyledTextConversion.h"

namespace CocoaDialogs {

namespace {

constexpr const char* kBookmarksDomain = "com.PellhamOvalith.Refloom.securebookmarks";
constexpr const char* kBookmarksKey = "securebookmarks";

std::unique_ptr<SecurityScopedURLManager>& SharedManager() {
  static std::unique_ptr<SecurityScopedURLManager> shared;
  return shared;
}

std::string LastComponent(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Replaces the first "%@" only, in one step, so a "%@" within the name itself is left as it is. A
// name that is not valid UTF-8 is filled in as empty.
pf::String FillName(const char* key, const std::string& name) {
  std::u16string text = NSLoadString(key).units();
  const std::u16string filled = pf::String::fromUtf8(name).value_or(pf::String()).units();
  if (const std::size_t at = text.find(u"%@"); at != std::u16string::npos)
    text.replace(at, 2, filled);
  return pf::String(text);
}

}  // namespace

// The variable's presence decides; its value is not looked at, so even an empty one counts.
bool isSandboxed() {
  const char* container = std::getenv("APP_SANDBOX_CONTAINER_ID");
  return container != nullptr;
}

// A second call keeps the existing manager and its grants.
void SecurityScopedURLManager::createSharedInstance() {
  if (!SharedManager()) SharedManager() = std::make_unique<SecurityScopedURLManager>();
}

void SecurityScopedURLManager::destroySharedInstance() {
  SharedManager().reset();
}

// Null before createSharedInstance and after destroySharedInstance, so callers must check.
SecurityScopedURLManager* SecurityScopedURLManager::sharedInstance() {
  return SharedManager().get();
}

SecurityScopedURLManager::SecurityScopedURLManager() {
  // Loading here lets the first request already find the grants of earlier runs and skip the
  // panel.
  getSecurityScopedBookmarkData();
}

SecurityScopedURLManager::~SecurityScopedURLManager() {
  // Every access ends with the manager.
  m_securityScopedURLs.clear();
}

void SecurityScopedURLManager::getSecurityScopedBookmarkData() {
  auto prefs = pf::AppPreferences::current();
  if (!prefs) return;
  const std::optional<pf::Value> kept = prefs->copyAppValue(kBookmarksKey, kBookmarksDomain);
  // Nothing saved yet, or a value of another kind, leaves the map empty.
  if (!kept || !kept->isDictionary()) return;
  for (const auto& [path, bookmark] : kept->dictionaryValue()) {
    // A bookmark is its item's path; one whose item is gone is skipped, and left out of the
    // next save.
    const std::string target = bookmark.isString() ? bookmark.stringValue() : std::string();
    std::optional<pf::FileInfo> info = pf::FileInfo::of(target);
    // The kind of the item is read from disk, since the saved entry holds only a path.
    std::optional<pf::Url> url =
        info ? pf::Url::fromFilePath(target, info->isFolder()) : std::nullopt;
    if (url) m_securityScopedURLs.emplace(path, *url);
  }
}

// Writes the whole map in place of the saved dictionary, so entries no longer in the map vanish
// from it. The result is ignored: if saving fails, the grants still hold in memory.
void SecurityScopedURLManager::setSecurityScopedBookmarkData() {
  auto prefs = pf::AppPreferences::current();
  if (!prefs) return;
  pf::Value::Dictionary bookmarks;
  for (const auto& [path, url] : m_securityScopedURLs)
    if (std::optional<std::string> target = url.filePath()) bookmarks[path] = pf::Value(*target);
  (void)prefs->setAppValue(kBookmarksKey, pf::Value(std::move(bookmarks)), kBookmarksDomain);
}

void SecurityScopedURLManager::setSecurityScopedURL(const pf::Url& url) {
  const std::optional<std::string> path = url.filePath();
  if (!path) return;
  // A new grant for the same path replaces the old URL, and the map is saved at once rather than
  // at shutdown.
  m_securityScopedURLs.insert_or_assign(*path, url);
  setSecurityScopedBookmarkData();
}

std::optional<pf::Url> SecurityScopedURLManager::addSecurityScopedURLForFolder(
    const std::string& path) {
  // The lookup compares the exact text of the path: "/a/b" and "/a/b/" are different keys, and a
  // grant for "/a" does not answer for "/a/b".
  if (auto it = m_securityScopedURLs.find(path); it != m_securityScopedURLs.end())
    return it->second;
  std::optional<pf::Url> granted = promptToSelectRestrictedFolder(path);
  // The key is the path of the chosen URL. A refusal is not remembered, so the next request asks
  // again.
  if (granted) setSecurityScopedURL(*granted);
  return granted;
}

std::optional<pf::Url> SecurityScopedURLManager::addSecurityScopedURLForFile(
    const std::string& path) {
  // Files and folders share one map, so this also finds an entry that was granted as a folder.
  if (auto it = m_securityScopedURLs.find(path); it != m_securityScopedURLs.end())
    return it->second;
  std::optional<pf::Url> granted = promptToSelectRestrictedFile(path);
  if (granted) setSecurityScopedURL(*granted);
  return granted;
}

std::optional<pf::Url> SecurityScopedURLManager::addSecurityScopedURLForFolderContainingFile(
    const std::string& path) {
  // For "/Users/me/Docs/a.docx" this asks for "/Users/me/Docs", and that one grant then answers
  // for other files directly in the folder.
  return addSecurityScopedURLForFolder(std::filesystem::path(path).parent_path().string());
}

void SecurityScopedURLManager::enableAccessToRefloomPreferencesFile() {
  // The user's own home, not the sandbox's.
  const passwd* user = ::getpwuid(::getuid());
  const std::string home = user && user->pw_dir ? user->pw_dir : "";
  (void)addSecurityScopedURLForFile(home + "/Library/Preferences/com.PellhamOvalith.Refloom.plist");
}

std::optional<pf::Url> SecurityScopedURLManager::promptToSelectRestrictedFolder(
    const std::string& path) {
  return promptToSelect(path, true);
}

std::optional<pf::Url> SecurityScopedURLManager::promptToSelectRestrictedFile(
    const std::string& path) {
  return promptToSelect(path, false);
}

// Runs the panel for one item. The result is empty when the path makes no URL, in which case no
// panel appears, or when the person declines.
std::optional<pf::Url> SecurityScopedURLManager::promptToSelect(const std::string& path,
                                                                bool folder) {
  std::optional<pf::Url> item = pf::Url::fromFilePath(path, folder);
  if (!item) return std::nullopt;
  auto panel = pf::make<pf::OpenPanel>();
  panel->setPrompt(NSLoadString("Grant Access"));
  panel->setMessage(FillName(folder ? "Refloom needs access to the folder named \u2018%@\u2019. "
                                      "Select this folder to grant access."
                                    : "Refloom needs access to the file named \u2018%@\u2019. "
                                      "Select this file to grant access.",
                             LastComponent(path)));
  // The panel is handed a bare pointer, so this reference must keep the delegate alive until
  // runModal returns.
  auto chooser = SelectRestrictedFolderDelegate::selectRestrictedFolderDelegate(*item);
  panel->setDelegate(chooser.get());
  // Exactly one of the two kinds can be chosen, following the folder argument.
  panel->setCanChooseDirectories(folder);
  panel->setCanChooseFiles(!folder);
  panel->setCanCreateDirectories(false);
  // The panel's directory is put back after the run, whatever the answer, so that pointing it at
  // the wanted item does not outlast this prompt.
  const pf::String remembered = panel->directory();
  panel->setDirectoryURL(*item);
  const long answer = panel->runModal();
  panel->setDirectory(remembered);
  // An answer of 1 is the confirm button; the list is checked too before its first entry is read.
  if (answer != 1 || panel->URLs().empty()) return std::nullopt;
  return panel->URLs().front();
}

pf::Ref<SelectRestrictedFolderDelegate>
SelectRestrictedFolderDelegate::selectRestrictedFolderDelegate(const pf::Url& url) {
  return pf::make<SelectRestrictedFolderDelegate>(url);
}

// Called when the person confirms a choice: true accepts it, false refuses it. The paths must be
// equal as text, and a URL without a file path is refused.
std::optional<bool> SelectRestrictedFolderDelegate::panel_validateURL_error(pf::SavePanel&,
                                                                            const pf::Url& url,
                                                                            std::string* error) {
  const std::optional<std::string> chosen = url.filePath();
  const std::optional<std::string> wanted = m_restrictedFolderURL.filePath();
  if (chosen && wanted && *chosen == *wanted) return true;
  // The caller may pass no place for the message. When it does, the first line says the choice is
  // wrong and the second gives the full wanted path, where the panel's own message shows just the
  // last component.
  if (error) {
    std::optional<pf::FileInfo> info = chosen ? pf::FileInfo::of(*chosen) : std::nullopt;
    const bool isFolder = info && info->isFolder();
    const pf::String description = NSLoadString(isFolder ? "That is not the correct folder."
                                                         : "That is not the correct file.");
    const pf::String suggestion = FillName(isFolder ? "Please select the folder \u2018%@\u2019"
                                                    : "Please select the file \u2018%@\u2019",
                                           wanted.value_or(""));
    *error = description.utf8().value_or("") + "\n" + suggestion.utf8().value_or("");
  }
  return false;
}

}  // namespace CocoaDialogs
