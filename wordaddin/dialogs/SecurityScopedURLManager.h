#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Url.h"
#include "pf/ui/SavePanel.h"

// Files outside the word processor's sandbox: the person grants a file or folder once, in an
// open panel that takes exactly that item; the grant is kept (as a bookmark of its path) in
// the preferences of "com.PellhamOvalith.Refloom.securebookmarks" and renewed each time the
// add-in loads. Outside a sandbox nothing asks.
namespace CocoaDialogs {

// Whether the word processor runs sandboxed (the environment names its container).
bool isSandboxed();

class SecurityScopedURLManager {
 public:
  static void createSharedInstance();
  static void destroySharedInstance();
  // None before the add-in's start and after its stop.
  static SecurityScopedURLManager* sharedInstance();

  SecurityScopedURLManager();
  ~SecurityScopedURLManager();

  void getSecurityScopedBookmarkData();
  void setSecurityScopedBookmarkData();
  void setSecurityScopedURL(const pf::Url& url);
  // The grant of the folder or file, asking for it when there is none; none when the person
  // cancelled.
  std::optional<pf::Url> addSecurityScopedURLForFolder(const std::string& path);
  std::optional<pf::Url> addSecurityScopedURLForFile(const std::string& path);
  std::optional<pf::Url> addSecurityScopedURLForFolderContainingFile(const std::string& path);
  void enableAccessToRefloomPreferencesFile();
  std::optional<pf::Url> promptToSelectRestrictedFolder(const std::string& path);
  std::optional<pf::Url> promptToSelectRestrictedFile(const std::string& path);

  // By path, the granted items' URLs (each being accessed while it is here).
  const std::map<std::string, pf::Url>& securityScopedURLs() const { return m_securityScopedURLs; }

 private:
  std::optional<pf::Url> promptToSelect(const std::string& path, bool folder);
  std::map<std::string, pf::Url> m_securityScopedURLs;
};

// The panel's delegate that takes only the requested item.
class SelectRestrictedFolderDelegate : public pf::Object, public pf::OpenSavePanelDelegate {
 public:
  explicit SelectRestrictedFolderDelegate(pf::Url url) : m_restrictedFolderURL(std::move(url)) {}
  static pf::Ref<SelectRestrictedFolderDelegate> selectRestrictedFolderDelegate(const pf::Url& url);
  std::optional<bool> panel_validateURL_error(pf::SavePanel& panel, const pf::Url& url,
                                              std::string* error) override;
  const pf::Url& restrictedFolderURL() const { return m_restrictedFolderURL; }

 private:
  pf::Url m_restrictedFolderURL;
};

}  // namespace CocoaDialogs
