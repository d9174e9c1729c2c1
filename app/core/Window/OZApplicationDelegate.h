#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/core/Application/CApplicationController.h"
#include "app/core/Application/CIdleUpdateTask.h"
#include "app/core/Controllers/CBaseController.h"
#include "app/core/Idle/IdleHandler.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Selector.h"
#include "pf/String.h"
#include "pf/Value.h"
#include "pf/ui/ApplicationDelegate.h"

namespace pf {
class MenuItem;
class ToolbarItem;
class ValidatedItem;
class WindowController;
}  // namespace pf

// The splash window controller while it is shown; null before launch and after
// defunctSPC.
extern pf::Ref<pf::Object> spc;
// The idle loop, from applicationDidFinishLaunching to applicationWillTerminate.
extern pf::Ref<IdleHandler> idleHandler;
// Set once launch has finished; until then the document controller only records the
// libraries it is asked to open.
extern bool gLaunchIsDone;

// Brings the application up and down in order: the engine and its registrations, the
// Tools menu and the application controller as launch begins; the splash window, the
// idle loop, the update check, the libraries the launch rule names, the deferred
// documents, the default content files and the Services handler once it has finished;
// and at the end the question to every library, then the release of what start-up made.
class OZApplicationDelegate : public pf::Object, public pf::ApplicationDelegate {
 public:
  // The build number stored when the system opens a file at launch.
  static constexpr int kBuildNumber = 18004;

  // Queues the idle update task; init does the rest.
  OZApplicationDelegate();
  ~OZApplicationDelegate() override;

  // Creates the application controller and recomputes the named colours.
  OZApplicationDelegate& init();

  // --- launch and termination
  void applicationWillFinishLaunching(const pf::Notification& n) override;
  void applicationDidFinishLaunching(const pf::Notification& n) override;
  std::optional<bool> applicationShouldOpenUntitledFile(pf::Application& app) override;
  std::optional<bool> application_openFile(pf::Application& app, const pf::String& path) override;
  pf::TerminateReply applicationShouldTerminate(pf::Application& app) override;
  void applicationWillTerminate(const pf::Notification& n) override;
  // Asks every open library document, front to back, whether it may close.
  bool canCloseLibraryDocuments(pf::Application& app);

  // --- controller messages and commands
  std::int64_t handleControllerMessage(const pf::Value& message);
  void onControllerCommand(const pf::Selector& action);
  // The dialogs the application shows, by id (DialogIds.h); the value behind the id goes
  // to the dialog.
  struct DialogHandler {
    std::int64_t dialog;
    std::int64_t (*show)(std::int64_t value);
  };
  static std::span<const DialogHandler> dialogHandlers();
  // The online account's dialogs, with the account's parameters (0: none to show); the
  // user's yes (1) or no (0). The sync subsystem supplies them through the parts
  // runSyncActivationDialog and runOnlineAccountDialog.
  static std::int64_t _show_sync_activation_dialog(std::int64_t account);
  static std::int64_t _show_sync_activation_signup_dialog(std::int64_t account);
  static std::int64_t _show_sync_activation_update_dialog(std::int64_t account);
  std::int64_t onAppShowDialog(Controller::ParameterVector* params);
  std::int64_t onAppOpenLibrary(Controller::ParameterVector* params);

  // --- windows and folders
  void showLibrarySetupWindow();
  void closeLibrarySetupWindow();
  // "Refloom" inside the user's application-support folder (which is made when
  // missing; "Refloom" is not); nothing when there is no such folder.
  std::optional<std::filesystem::path> reflomAppSupportFolderURL() const;
  // Refreshes one default content file in folder from the resource name.ext.
  void copyResourceToFolder_name_extension(const std::filesystem::path& folder,
                                           const std::string& name, const std::string& ext);
  void validateFolderLocs();
  // Asks for a content folder (1 styles, 2 connections, 3 filters); nothing on cancel.
  std::optional<pf::String> getFolderPath(int kind);
  // Closes and forgets the splash window.
  void defunctSPC();
  static bool stringPathExists(const std::optional<pf::String>& path);
  void observeValueForKeyPath_ofObject_change_context(const std::string& keyPath,
                                                      pf::Object* object, const pf::Value& change,
                                                      void* context);

  // --- the running update check
  std::function<void()> cancelCheckForUpdatesAsync() const { return _cancelCheckForUpdatesAsync; }
  void setCancelCheckForUpdatesAsync(std::function<void()> cancel) {
    _cancelCheckForUpdatesAsync = std::move(cancel);
  }

  // --- validation and actions
  bool validateMenuItem(pf::MenuItem& item);
  bool validateToolbarItem(pf::ToolbarItem& item);
  bool validateUserInterfaceItem(pf::ValidatedItem& item);
  void openSharedLibrary(pf::Object* sender);
  void doPluginMenuItem(pf::Object* sender);
  void ShowGettingStarted(pf::Object* sender);
  void OnPNWSReturnToWord(pf::Object* sender);
  void OnPNWSFormat(pf::Object* sender);
  void OnPNWSImport(pf::Object* sender);
  void OnPNWSPreferences(pf::Object* sender);

  // --- what the program and tests look at
  Controller::CApplicationController* controller() const { return m_pController.get(); }
  pf::WindowController* librarySetupController() const;
  bool hasCommandLineDocument() const { return m_bHasCommandLineDocument; }
  // True once the engine could not be loaded and the application was asked to quit.
  bool engineFailed() const { return m_engineFailed; }
  // Where the delegate says, in a line each, what launch and shutdown did; none by
  // default.
  void setReporter(std::function<void(const std::string&)> reporter) {
    m_report = std::move(reporter);
  }

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  void report(const std::string& line) const;
  bool loadEngine();
  void insertToolsMenuItems();
  void openLibrariesByLaunchRule();
  void bringReferenceWindowsForward();
  // With no window to work from once launch is done, the getting-started window comes up
  // (when the splash goes, if it is up): without a window there is no menu bar here.
  void showGettingStartedWhenNoWindowShows();
  static bool aWindowToWorkFromShows();
  void refreshDefaultContentFiles();
  // The resource's install record beside the user's copies.
  static std::filesystem::path installRecordPath(const std::filesystem::path& folder);

  bool m_bHasCommandLineDocument = false;
  std::unique_ptr<Controller::CApplicationController> m_pController;
  pf::Ref<pf::WindowController> m_slc;
  CIdleUpdateTask _idleUpdateTask;
  std::function<void()> _cancelCheckForUpdatesAsync;

  bool m_engineFailed = false;
  std::function<void(const std::string&)> m_report;
};
