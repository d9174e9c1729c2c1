#pragma once

#include <functional>
#include <string>

// How an update check runs: 0 interactive, 1 the automatic check of start-up.
enum AppUpdateMode : int {
  kAppUpdateInteractive = 0,
  kAppUpdateAutomatic = 1,
};

// The running build.
inline constexpr int kAppMajorVersion = 20;
inline constexpr int kAppMinorVersion = 4;
inline constexpr int kAppPatchVersion = 0;
inline constexpr int kAppBuildNumber = 18004;
inline constexpr const wchar_t* kAppProductAndVersion = L"Refloom 20.4";
inline constexpr const wchar_t* kAppProductAndMajorVersion = L"Refloom 20";

// One update check: reads the feed at the site setting "settings.update.server" (empty by
// default, so that no build calls out unless someone set an address) and offers the builds
// it finds in the update window.
class CAppUpdate {
 public:
  explicit CAppUpdate(AppUpdateMode mode) : m_mode(mode) {}

  // Mode 1 downloads in the background; mode 0 in a modal progress window. done runs once
  // the check has ended, also when it was cancelled.
  void check_for_updates(std::function<void(std::function<void()>)> initializeProgress,
                         std::function<void()> done);
  // Reads the downloaded feed and shows what it offers.
  void check_for_updates_complete(const std::wstring& path);

  // "20.4.0.18004".
  static std::wstring VersionString();
  // The feed's address: the "UpdateUrl" preference when the user names one, else the feed
  // on the update server; empty when neither is set (the default: no build calls out).
  static std::wstring FeedAddress();
  // The server's base address, ending with "/": the update server's, else the folder of
  // the feed the user named; empty when neither is set.
  static std::wstring ServerBase();
  // The product, its build, the system and the locale; no machine or user identifier.
  static const std::wstring& UserAgent();

 private:
  void ShowNoAnswer() const;
  AppUpdateMode m_mode;
};

// Starts an update check without blocking: start receives the function that cancels it,
// finish is called (on the main run loop) when it ends and the check no longer counts as
// running.
void check_for_updates_async(AppUpdateMode mode, std::function<void(std::function<void()>)> start,
                             std::function<void()> finish);
// Runs one interactive check and waits for it; false when one was already running.
bool check_for_updates_sync();
bool is_check_for_updates_running();
