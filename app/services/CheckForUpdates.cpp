#include "app/services/CheckForUpdates.h"

#include <sys/utsname.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/ControllerAlert.h"
#include "app/core/OZWeb/CSitePrefs.h"
#include "app/services/Update/UpdateDownload.h"
#include "app/services/Update/UpdateFeed.h"
#include "app/services/Update/UpdateInstall.h"
#include "app/services/Update/UpdateParts.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/Bundle.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/UserDefaults.h"

namespace {

namespace fs = std::filesystem;

std::atomic<int> g_running{0};

// A check counts as running while this lives; it ends with the check, also when a step
// throws, so a failed check never leaves the menu command disabled for good.
struct RunningCheck {
  RunningCheck() { ++g_running; }
  ~RunningCheck() { --g_running; }
  RunningCheck(const RunningCheck&) = delete;
  RunningCheck& operator=(const RunningCheck&) = delete;
};

// The most bytes of a feed read; a feed is a few kilobytes.
constexpr std::uintmax_t kMaxFeedBytes = 4u << 20;

void showUpdateAlert(const char* message, const std::wstring& argument, const char* info) {
  std::wstring text = Common::wLocalString(message);
  // The argument goes in as text, never as part of the format.
  if (const std::size_t at = text.find(L"%@"); at != std::wstring::npos)
    text.replace(at, 2, argument);
  Controller::AlertContent alert;
  alert.messageText = text;
  alert.informativeText = Common::wLocalString(info);
  alert.buttons.push_back({Common::wLocalString("OK"), 1});
  (void)Controller::PresentAlert(alert);
}

// The system's version from os-release's VERSION_ID; a major of 0 when unknown.
std::array<int, 3> systemVersionNumbers(std::wstring& text) {
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);) {
    if (line.rfind("VERSION_ID=", 0) != 0) continue;
    std::string value = line.substr(11);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    text = pf::utf8ToWideReplacing(value);
    if (const auto parsed = ParseOSVersion(text)) return *parsed;
  }
  utsname name{};
  if (::uname(&name) == 0) text = pf::utf8ToWideReplacing(name.release);
  return {};
}

std::vector<std::wstring> skippedVersions() {
  std::vector<std::wstring> skipped;
  pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
  if (!defaults) return skipped;
  if (const auto list = defaults->arrayForKey("IgnoredVersions")) {
    for (const pf::Value& item : *list)
      if (const std::string* text = item.ifString())
        skipped.push_back(pf::utf8ToWideReplacing(*text));
  }
  return skipped;
}

}  // namespace

std::wstring CAppUpdate::VersionString() {
  return std::to_wstring(kAppMajorVersion) + L"." + std::to_wstring(kAppMinorVersion) + L"." +
         std::to_wstring(kAppPatchVersion) + L"." + std::to_wstring(kAppBuildNumber);
}

namespace {

// The feed's whole address as the user named it ("UpdateUrl"); empty when none is named.
std::wstring NamedFeed() {
  const wchar_t* named = Common::Preferences::strUpdateUrl;
  return named ? std::wstring(named) : std::wstring();
}

}  // namespace

std::wstring CAppUpdate::ServerBase() {
  std::wstring base;
  if (CSitePrefs().GetSetting(CSitePrefs::eUpdateServer, base) && !base.empty()) {
    if (base.back() != L'/') base += L'/';
    return base;
  }
  // A feed named whole: what it names relative to itself is under its folder.
  const std::wstring feed = NamedFeed();
  const std::size_t slash = feed.rfind(L'/');
  return slash == std::wstring::npos ? std::wstring() : feed.substr(0, slash + 1);
}

std::wstring CAppUpdate::FeedAddress() {
  if (std::wstring feed = NamedFeed(); !feed.empty()) return feed;
  const std::wstring base = ServerBase();
  if (base.empty()) return {};
  return base + L"updates/" + std::to_wstring(kAppMajorVersion) + L".0/OZMacUpdates.xml";
}

const std::wstring& CAppUpdate::UserAgent() {
  static const std::wstring agent = [] {
    std::wstring system;
    (void)systemVersionNumbers(system);
    std::string locale = "en_US";
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(name);
      if (!value || !*value || std::string(value) == "C" || std::string(value) == "POSIX") continue;
      locale = value;
      locale = locale.substr(0, locale.find_first_of(".@"));
      break;
    }
    return std::wstring(kAppProductAndVersion) + L"[bld " + std::to_wstring(kAppBuildNumber) +
           L"](Linux " + system + L"; " + pf::utf8ToWideReplacing(locale) + L")";
  }();
  return agent;
}

void CAppUpdate::ShowNoAnswer() const {
  if (m_mode == kAppUpdateInteractive)
    showUpdateAlert("IDS_APPUPDATE_NO_ANSWER_FILE", {}, "IDS_APPUPDATE_NO_ANSWER_FILE_INFO");
}

void CAppUpdate::check_for_updates(std::function<void(std::function<void()>)> initializeProgress,
                                   std::function<void()> done) {
  auto running = std::make_shared<RunningCheck>();
  const std::wstring feed = FeedAddress();
  auto finish = [running, done](const std::wstring& path) mutable {
    std::error_code ec;
    if (!path.empty()) fs::remove(fs::path(pf::wideToUtf8Replacing(path)), ec);
    running.reset();
    if (done) done();
  };
  if (m_mode == kAppUpdateAutomatic) {
    // The check of start-up obeys the user's "check for updates" preference.
    if (feed.empty() || !Common::Preferences::bCheckForUpdate) {
      // Nothing to ask: the check ends at the loop's next turn, as a download would.
      if (initializeProgress) initializeProgress([] {});
      pf::Runtime::current().mainRunLoop().perform([finish]() mutable { finish({}); }, 0,
                                                   {pf::RunLoop::Common});
      return;
    }
    const AppUpdateMode mode = m_mode;
    DownloadURLAsync(feed, UserAgent(), false, std::move(initializeProgress),
                     [mode, finish](bool cancelled, const std::wstring& path) mutable {
                       if (!cancelled) {
                         try {
                           CAppUpdate(mode).check_for_updates_complete(path);
                         } catch (...) {
                           Common::LogCaught();
                         }
                       }
                       finish(path);
                     });
    return;
  }
  std::wstring path;
  if (feed.empty()) {
    ShowNoAnswer();
  } else if (DownloadURLSync(Common::wLocalString("IDS_APPUPDATE_CHK_FOR_UPDATE"), feed,
                             UserAgent(), false, path)) {
    check_for_updates_complete(path);
  }
  finish(path);
}

void CAppUpdate::check_for_updates_complete(const std::wstring& path) {
  const fs::path file(pf::wideToUtf8Replacing(path));
  std::error_code ec;
  std::optional<std::vector<UpdateFeedBuild>> feed;
  if (!path.empty() && fs::is_regular_file(file, ec) && fs::file_size(file, ec) <= kMaxFeedBytes) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    feed = ReadUpdateFeed(bytes.str());
  }
  if (!feed) {
    ShowNoAnswer();
    return;
  }
  UpdateParts& parts = UpdateParts::shared();
  if (parts.offeredCount && parts.offeredCount() > 0) {
    if (parts.showWindow) parts.showWindow();
    return;
  }
  UpdateChoice choice;
  choice.mode = m_mode;
  choice.serverBase = ServerBase();
  std::wstring systemText;
  choice.systemVersion = systemVersionNumbers(systemText);
  choice.skipped = skippedVersions();
  choice.userCanApplyUpdates = Common::Preferences::bUserCanApplyUpdates;
  std::vector<CAppUpdateInfo> offered;
  const bool forThisVersion = CollectUpdateBuilds(*feed, VersionString(), choice, offered);
  const bool forEvery = CollectUpdateBuilds(*feed, L"*", choice, offered);
  if (forThisVersion || forEvery) {
    if (parts.offer) parts.offer(offered, UserAgent());
    if (parts.showWindow) parts.showWindow();
  } else if (m_mode == kAppUpdateInteractive) {
    showUpdateAlert("IDS_APPUPDATE_UP_TO_DATE", kAppProductAndMajorVersion,
                    "IDS_APPUPDATE_UP_TO_DATE_INFO");
  }
}

void check_for_updates_async(AppUpdateMode mode, std::function<void(std::function<void()>)> start,
                             std::function<void()> finish) {
  // The check of start-up is the first moment the program runs: the copy an update replaced
  // has served its turn.
  if (mode == kAppUpdateAutomatic) {
    if (pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle())
      RemovePreviousInstall(bundle->executablePath());
  }
  CAppUpdate(mode).check_for_updates(std::move(start), std::move(finish));
}

bool check_for_updates_sync() {
  if (is_check_for_updates_running()) return false;
  CAppUpdate(kAppUpdateInteractive).check_for_updates({}, {});
  return true;
}

bool is_check_for_updates_running() {
  return g_running.load() > 0;
}
