#include "app/search/COnlineSearchMgr.h"

#include <algorithm>
#include <cstdlib>

#include "HVServices/IWideString.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Services/FailOnError.h"
#include "app/search/CRemoteSearchController.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/Runtime.h"
#include "pf/String.h"
#include "pf/UserDefaults.h"

namespace {

// The manager and the timer's owner live as long as the run time.
struct OnlineSearchSingletons {
  COnlineSearchMgr manager;
  RemoteConnectionsFactory timer;
};

OnlineSearchSingletons& onlineSingletons() {
  return pf::Runtime::current().obtain<OnlineSearchSingletons>(
      [] { return std::make_shared<OnlineSearchSingletons>(); });
}

std::wstring engineText(
    Refloom::IRemoteDatabase* remote,
    HVServices::HVResult (Refloom::IRemoteDatabase::*get)(HVServices::IWideString**)) {
  Ovalith::CBasePtr<HVServices::IWideString> text;
  if ((remote->*get)(text.Out()) != 0 || !text || !text->c_str()) return {};
  return text->c_str();
}

std::string utf8(const std::wstring& text) {
  return pf::String::fromWide(text).value_or(pf::String()).utf8().value_or(std::string());
}

CRemoteSearchController* controllerOf(Refloom::IRemoteDatabase* remote) {
  return dynamic_cast<CRemoteSearchController*>(remote->GetSink());
}

}  // namespace

COnlineSearchMgr& COnlineSearchMgr::GetInstance() {
  return onlineSingletons().manager;
}

COnlineSearchMgr::COnlineSearchMgr() {
  Init();
}

COnlineSearchMgr::~COnlineSearchMgr() {
  if (m_logFile && Common::Preferences::bUseLogFile) {
    m_logFile->close();
    if (!*m_logFile) m_logFile->setstate(std::ios::failbit);
  }
}

void COnlineSearchMgr::Init() {
  if (!Common::Preferences::bUseLogFile || m_logFile) return;
  std::string path = pf::UserDefaults::standard().stringForKey("onlineLogFile").value_or("");
  if (path.empty()) return;
  if (path.front() == '~')
    if (const char* home = std::getenv("HOME")) path = home + path.substr(1);
  m_logFile = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (*m_logFile) *m_logFile << "\xEF\xBB\xBF";
}

void COnlineSearchMgr::AddRemoteConnection(Refloom::IRemoteDatabase* remote) {
  if (!remote) return;
  m_connections.push_back(std::make_unique<Ovalith::CBasePtr<Refloom::IRemoteDatabase>>(remote));
  start_remote_timer();
}

void COnlineSearchMgr::RemoveRemoteConnection(Refloom::IRemoteDatabase* remote) {
  auto it = std::find_if(m_connections.begin(), m_connections.end(),
                         [&](const auto& held) { return held->get() == remote; });
  if (it != m_connections.end()) m_connections.erase(it);
  if (m_connections.empty()) stop_remote_timer();
}

void COnlineSearchMgr::ServiceRemoteConnections() {
  stop_remote_timer();
  std::int64_t total = 0;
  bool anyCancelled = false;
  std::int16_t failure = 0;
  // A copy of the list: a controller may terminate (and leave the list) while serviced.
  std::vector<Ovalith::CBasePtr<Refloom::IRemoteDatabase>> pass;
  for (const auto& held : m_connections)
    pass.push_back(*held);
  for (const Ovalith::CBasePtr<Refloom::IRemoteDatabase>& remote : pass) {
    if (std::none_of(m_connections.begin(), m_connections.end(),
                     [&](const auto& held) { return held->get() == remote.get(); }))
      continue;
    CRemoteSearchController* controller = controllerOf(remote.get());
    std::int64_t remaining = remote->RecordsRemaining();
    const bool cancelled = controller && controller->IsCancelled();
    HVServices::HVResult code = 0;
    if (cancelled || remaining > 0) code = remote->RetrieveStep(&remaining);
    controller = controllerOf(remote.get());
    if (controller) {
      controller->UpdateSearchStatus();
      if (code != 0) controller->OnNotifyEndSearch();
    }
    anyCancelled = anyCancelled || cancelled;
    if (code != 0 && code != HVServices::kErrRemoteDBStopped) {
      // A connection that fails is dropped; the others go on being serviced.
      Write(remote.get());
      (void)remote->Close();
      RemoveRemoteConnection(remote.get());
      if (!failure) failure = static_cast<std::int16_t>(code);
      continue;
    }
    total += remaining;
  }
  if (total != 0 || anyCancelled) {
    start_remote_timer();
  } else {
    stop_remote_timer();
    m_connections.clear();
  }
  if (failure) {
    try {
      HVServices::FailOnError(failure);
    } catch (std::int16_t) {
      // Reported: the alert follows the current event.
    }
  }
}

void COnlineSearchMgr::ShortenRawLog(std::wstring& log) {
  if (log.size() <= kRawLogLimit) return;
  const std::size_t cut = log.size() - kRawLogLimit;
  const std::size_t cr = log.find(L'\r', cut);
  log.erase(0, cr == std::wstring::npos ? cut : cr + 1);
}

void COnlineSearchMgr::Write(Refloom::IRemoteDatabase* remote) {
  if (!remote) return;
  if (Common::Preferences::bUseLogFile && m_logFile && *m_logFile) {
    const std::wstring log = engineText(remote, &Refloom::IRemoteDatabase::GetLogText);
    m_logFile->seekp(0, std::ios::end);
    *m_logFile << utf8(log) << '\r';
    m_logFile->flush();
  }
  m_rawLog += engineText(remote, &Refloom::IRemoteDatabase::GetRawRecords);
  ShortenRawLog(m_rawLog);
  m_statusLog += engineText(remote, &Refloom::IRemoteDatabase::GetStatusLog);
  if (onStatusChanged) onStatusChanged();
}

std::wstring COnlineSearchMgr::GetStatus(StatusType type) const {
  if (type == kRawRecords) return m_rawLog;
  if (type == kStatusLog) return m_statusLog;
  return {};
}

std::size_t COnlineSearchMgr::GetStatusLength(StatusType type) const {
  return GetStatus(type).size();
}

void COnlineSearchMgr::start_remote_timer() {
  RemoteConnectionsFactory::shared().StartRemoteTimer();
}

void COnlineSearchMgr::stop_remote_timer() {
  RemoteConnectionsFactory::shared().StopRemoteTimer();
}

RemoteConnectionsFactory& RemoteConnectionsFactory::shared() {
  return onlineSingletons().timer;
}

void RemoteConnectionsFactory::StartRemoteTimer() {
  if (m_TimerRunning) return;
  m_timer = pf::Timer::scheduled(kInterval, true, [this](pf::Timer&) { RemoteSearchTimerProc(); });
  m_TimerRunning = true;
}

void RemoteConnectionsFactory::StopRemoteTimer() {
  if (!m_TimerRunning) return;
  if (m_timer) m_timer->invalidate();
  m_timer = nullptr;
  m_TimerRunning = false;
}

void RemoteConnectionsFactory::RemoteSearchTimerProc() {
  try {
    COnlineSearchMgr::GetInstance().ServiceRemoteConnections();
  } catch (...) {
    // A timer's callback lets nothing through to the run loop.
    Common::LogCaughtOnce();
  }
}

CRemoteSearchTask::CRemoteSearchTask(Refloom::IRemoteDatabase* remote, std::string text)
    : m_remote(remote), m_text(std::move(text)) {
  StartIdling();
}

CRemoteSearchTask::~CRemoteSearchTask() {
  StopIdling();
}

bool CRemoteSearchTask::OnIdleTask() {
  StopIdling();
  try {
    if (m_remote) (void)m_remote->ImportText(m_text.c_str());
  } catch (...) {
    // The import's failure is the engine's to report.
    Common::LogCaught();
  }
  return false;
}

CSearchProgress* CSearchProgress::CreateInstance() {
  auto* made = new CSearchProgress();
  made->AddRef();
  return made;
}
