#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/core/Common/Text/TextCase.h"
#include "pf/Object.h"
#include "pf/String.h"

namespace pf {
class MenuItem;
class TextView;
}  // namespace pf

// The target of the main menu's application-wide commands that belong to no
// window: help and web pages, the full-text browser extension, the update
// check, recovering a damaged library, and Remove Formatting and Change Case on
// the text that has the keyboard focus. It keeps no state that a command uses.
class MiscFunctionsController : public pf::Object {
 public:
  // The folder where the Chrome browser finds the files of external extensions.
  static constexpr const char* kChromeExternalExtensionsFolder =
      "/usr/share/google-chrome/extensions";

  MiscFunctionsController();
  ~MiscFunctionsController() override;

  void doGlobalContextHelp(pf::Object* sender);
  void doGetQuickReferenceCard(pf::Object* sender);
  void doGetGettingStartedGuide(pf::Object* sender);
  void doWebSuppport(pf::Object* sender);
  void doWebStylesFinder(pf::Object* sender);
  void doGoToRefloomOnlineKnowledgeBase(pf::Object* sender);
  void doGoToRefloomUserForums(pf::Object* sender);
  void doGoToRefloomTraining(pf::Object* sender);
  void doGoToRefloomWeb(pf::Object* sender);
  void doInstallRefloomClick(pf::Object* sender);
  void doRefloomUpdates(pf::Object* sender);
  void doInstallPagrionExtensionForChrome(pf::Object* sender);
  void doInstallPagrionExtensionForEdge(pf::Object* sender);
  void doInstallPagrionExtensionForFirefox(pf::Object* sender);
  void doRecoverLibrary(pf::Object* sender);
  void doRemoveFormating(pf::Object* sender);
  void doSentenceCase(pf::Object* sender);
  void doLowerCase(pf::Object* sender);
  void doUpperCase(pf::Object* sender);
  void doEveryWordCase(pf::Object* sender);
  void doToggleCase(pf::Object* sender);
  bool validateMenuItem(pf::MenuItem& item);

  // The first copy of an application that the system lists whose folder exists.
  std::optional<std::filesystem::path> getFirstBrowserAppPath(const std::string& bundleIdentifier);
  // Changes the case of the focused text's selection.
  void OnChangeCase(Ovalith::TextCases mode);
  // The used item loses its shortcut; the item titled nextCase of the same
  // menu gets Control-Command-C.
  void doCycleCase_nextCase(pf::MenuItem* item, const pf::String& nextCase);

  // Where Chrome's extension files lie; the system's unless a test says otherwise. The
  // browsers come from the runtime's application launcher.
  void setChromeExternalExtensionsFolder(std::filesystem::path folder) {
    m_chromeExtensions = std::move(folder);
  }

  const pf::MethodTable& methods() const override;

 private:
  void installExtension(const std::string& bundleIdentifier, const char* executable,
                        const pf::String& address);
  // The next item is the one titled as the command table's row of the next case's action.
  void changeCase(pf::Object* sender, Ovalith::TextCases mode, const char* nextAction);

  std::filesystem::path m_chromeExtensions = kChromeExternalExtensionsFolder;
};

// The text object that has the main window's keyboard focus, or none.
pf::TextView* FocusedTextObject();
