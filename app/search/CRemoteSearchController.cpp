#include "app/search/CRemoteSearchController.h"

#include <algorithm>
#include <filesystem>

#include "HVServices/IWideString.h"
#include "HVServices/IWideStringList.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IConnectionService.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/ErrorToResource.h"
#include "app/core/Services/ConnectionPassword.h"
#include "app/core/Services/EngineServices.h"
#include "app/search/COnlineSearchMgr.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/FileInfo.h"
#include "pf/String.h"
#include "pf/TextConversion.h"

namespace {

// A file's modification time (nanoseconds) and size; none when it cannot be read.
std::optional<std::pair<std::int64_t, std::uint64_t>> FileStampOf(const std::wstring& path) {
  const std::optional<pf::FileInfo> info = pf::FileInfo::of(pf::wideToUtf8Replacing(path));
  if (!info) return std::nullopt;
  const timespec t = info->modified();
  return std::make_pair(static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec, info->size());
}

std::wstring wideOf(Ovalith::CBasePtr<HVServices::IWideString>& text) {
  return text && text->c_str() ? std::wstring(text->c_str()) : std::wstring();
}

}  // namespace

CRemoteSearchController::CRemoteSearchController() = default;

CRemoteSearchController::~CRemoteSearchController() {
  Terminate();
  if (m_remote) m_remote->SetSink(nullptr);
  m_tasks.clear();
  m_temporary = nullptr;
  m_remote = nullptr;
  m_connection = nullptr;
}

std::wstring CRemoteSearchController::Text(std::int64_t id) {
  std::wstring text;
  if (!LoadString(id, text)) text.clear();
  return text;
}

void CRemoteSearchController::Initialize(const std::wstring& connectionName,
                                         const std::string& onlineGroupId,
                                         HVServices::IDatabase* temporary) {
  m_connectionName = connectionName;
  m_groupId = onlineGroupId;
  m_temporary = temporary;
  try {
    if (load_connection()) (void)init_remote_database();
  } catch (...) {
    // Without connection data the panel falls back to the library's field lists.
    Common::LogCaught();
  }
}

bool CRemoteSearchController::load_connection() {
  Refloom::IConnectionService* connections = GetConnectionService();
  if (!connections) return false;
  Ovalith::CBasePtr<Refloom::IConnectionService> held(connections);
  Ovalith::CBasePtr<HVServices::IWideString> path;
  if (connections->FindByName(m_connectionName.c_str(), path.Out()) != 0 || !path) return false;
  m_connectionPath = wideOf(path);
  m_connectionStamp = FileStampOf(m_connectionPath);
  if (connections->OpenFile(m_connectionPath.c_str(), m_connection.Out(), 1) != 0 || !m_connection)
    return false;
  // The password the user keeps for the catalogue: the file never holds one.
  (void)Refloom::ConnectionPassword::Fill(m_connection.get());
  return true;
}

void CRemoteSearchController::reload_connection_if_changed() {
  if (m_connectionPath.empty() || m_running || m_paused || m_connecting) return;
  if (FileStampOf(m_connectionPath) == m_connectionStamp) return;
  if (m_remote) {
    (void)m_remote->Close();
    COnlineSearchMgr::GetInstance().RemoveRemoteConnection(m_remote.get());
    m_remote->SetSink(nullptr);
  }
  m_connected = false;
  m_remote = nullptr;
  m_connection = nullptr;
  if (load_connection()) (void)init_remote_database();
}

bool CRemoteSearchController::init_remote_database() {
  Refloom::IRemoteDatabases* remotes = GetRemoteDatabases();
  if (!remotes || remotes->NewRemoteDatabase(m_remote.Out()) != 0 || !m_remote) return false;
  if (m_remote->Init(m_connection.get(), this) != 0) {
    m_remote = nullptr;
    return false;
  }
  return true;
}

void CRemoteSearchController::GetFieldLists(std::vector<std::int32_t>& ids,
                                            std::vector<std::wstring>& names) {
  ids.clear();
  names.clear();
  if (!m_remote) return;
  Ovalith::CBasePtr<HVServices::IWideStringList> list;
  if (m_remote->GetFieldNames(list.Out()) != 0 || !list) return;
  for (std::uint32_t i = 0; i < list->size(); ++i) {
    const wchar_t* name = list->item(static_cast<std::int32_t>(i));
    std::int32_t id = 0;
    if (!name || m_remote->GetFieldId(name, &id) != 0) continue;
    ids.push_back(id);
    names.emplace_back(name);
  }
}

void CRemoteSearchController::GetSearchOperations(std::vector<std::int32_t>& ids,
                                                  std::vector<std::wstring>& names,
                                                  std::int32_t fieldId) {
  ids.clear();
  names.clear();
  // A catalogue compares words; dates and numbers are matched whole.
  const bool whole = fieldId == 68 || fieldId == 69 || fieldId == 72;
  ids.push_back(whole ? 20006 : 20005);
  names.emplace_back(whole ? L"Is" : L"Contains");
}

void CRemoteSearchController::GetSearchOptionList(std::vector<std::int32_t>& ids,
                                                  std::vector<std::wstring>& names) {
  ids.clear();
  names.clear();
  if (std::wstring restart = Text(kRestartString); !restart.empty()) {
    ids.push_back(0);
    names.push_back(restart);
  }
  if (std::wstring refine = Text(kRefineString); !refine.empty()) {
    ids.push_back(2);
    names.push_back(refine);
  }
}

bool CRemoteSearchController::Search(const Common::SearchSpec& spec, const ConfirmFunction& confirm,
                                     HVServices::IProgress* progress) {
  m_spec = spec;
  const bool ok = DoSearch(confirm, progress);
  if (ok) m_executed = true;
  return ok;
}

Common::SearchSpec CRemoteSearchController::ConvertSearchSpec(const Common::SearchSpec& spec) {
  Common::SearchSpec out = spec;
  out.action = 0;
  for (Common::SearchTerm& term : out.terms) {
    std::int32_t id = 0;
    if (m_remote && m_remote->GetFieldId(term.fieldName.c_str(), &id) == 0) term.fieldID = id;
  }
  return out;
}

void CRemoteSearchController::ClearSearch() {
  m_executed = false;
  Controller::ParameterVector params = Controller::ClearOnlineGroupMsg{&m_connectionName}.Pack();
  Message(Controller::ClearOnlineGroupMsg::kCode, &params, false);
}

void CRemoteSearchController::Pause(bool paused) {
  m_paused = paused;
  if (m_remote) (void)m_remote->Pause(paused);
}

void CRemoteSearchController::Cancel() {
  m_cancelled = true;
  m_accepting = false;
  if (m_remote) (void)m_remote->Cancel();
}

std::int64_t CRemoteSearchController::RecordsRemaining() {
  return m_remote ? m_remote->RecordsRemaining() : 0;
}

void CRemoteSearchController::UpdateSearchStatus() {
  if (!m_remote) return;
  Ovalith::CBasePtr<HVServices::IWideString> status;
  if (m_remote->GetStatusText(status.Out()) == 0 && !wideOf(status).empty())
    COnlineSearchMgr::GetInstance().Write(m_remote.get());
}

void CRemoteSearchController::EndSearch() {
  m_paused = m_cancelled = m_running = false;
  Controller::ParameterVector params =
      Controller::OnlineSearchFinishedMsg{&m_connectionName}.Pack();
  Message(Controller::OnlineSearchFinishedMsg::kCode, &params, false);
}

void CRemoteSearchController::OnNotifyEndSearch() {
  // The last batch may already have ended the search: it is said to have ended once.
  if (!m_running && !m_paused && !m_cancelled) return;
  EndSearch();
}

bool CRemoteSearchController::ValidateOperation(std::int32_t operation) const {
  switch (operation) {
    case 0:
    case 1:
      return false;
    case 9:
      return m_running || m_paused;
    case 10:
      return m_running && !m_paused;
    case 11:
      return m_running && m_paused;
    case 12:
      return (m_running || m_connecting) && !m_cancelled;
    case 13:
      return !m_running && !m_connecting && !m_cancelled;
    default:
      return true;
  }
}

void CRemoteSearchController::Terminate() {
  if (m_remote) {
    (void)m_remote->Close();
    COnlineSearchMgr::GetInstance().RemoveRemoteConnection(m_remote.get());
  }
  m_paused = m_cancelled = m_running = false;
  m_connected = false;
}

bool CRemoteSearchController::DoSearch(const ConfirmFunction& confirm,
                                       HVServices::IProgress* progress) {
  try {
    reload_connection_if_changed();
    if (!m_remote) throw static_cast<std::int16_t>(HVServices::kErrNoRemoteDatabase);
    std::string query;
    if (!m_spec.make_xml_query(query)) return false;
    m_accepting = m_running = true;
    m_cancelled = false;
    if (!m_connected && !Connect(progress)) {
      EndSearch();
      return false;
    }
    if (!search_remote_database(query, confirm, progress)) {
      EndSearch();
      return false;
    }
    return true;
  } catch (std::int16_t code) {
    EndSearch();
    if (code == HVServices::kErrCancelled) return false;
    std::wstring text;
    Ovalith::CBasePtr<HVServices::IWideString> error;
    if (m_remote && m_remote->GetErrorText(error.Out()) == 0 && !wideOf(error).empty())
      text = Text(kSearchErrorString) + wideOf(error);
    else if (!m_connected)
      text = Text(kConnectErrorString);
    else
      text = Text(ErrorToResource(code));
    std::int32_t result = 0;
    DisplayError(text, result, 0);
    return false;
  }
}

bool CRemoteSearchController::Connect(HVServices::IProgress* progress) {
  struct Connecting {
    bool& flag;
    explicit Connecting(bool& f) : flag(f) { flag = true; }
    ~Connecting() { flag = false; }
  } connecting(m_connecting);
  if (m_connectionPath.size())
    Common::Preferences::strLastConnection =
        std::filesystem::path(m_connectionPath).filename().wstring().c_str();
  std::int32_t needs = 0;
  if (HVServices::HVResult rc = m_remote->GetLoginNeeds(&needs))
    throw static_cast<std::int16_t>(rc);
  if (needs & (Refloom::RemoteLogin::kPassword | Refloom::RemoteLogin::kUserId |
               Refloom::RemoteLogin::kGroup)) {
    std::wstring user, password, group;
    Controller::ParameterVector params =
        Controller::RemotePasswordMsg{&m_connectionName,
                                      (needs & Refloom::RemoteLogin::kUserId) != 0,
                                      (needs & Refloom::RemoteLogin::kPassword) != 0,
                                      (needs & Refloom::RemoteLogin::kGroup) != 0,
                                      &user,
                                      &password,
                                      &group}
            .Pack();
    if (Message(Controller::RemotePasswordMsg::kCode, &params, false) <= 0) return false;
    if (HVServices::HVResult rc =
            m_remote->SetLogin(m_connection.get(), user.c_str(), password.c_str(), group.c_str()))
      throw static_cast<std::int16_t>(rc);
  }
  if (HVServices::HVResult rc = m_remote->Connect(m_temporary.get(), this, progress))
    throw static_cast<std::int16_t>(rc);
  UpdateSearchStatus();
  m_connected = true;
  return true;
}

bool CRemoteSearchController::show_confirm_search_dialog(std::int64_t& first, std::int64_t& last,
                                                         std::int64_t found, bool& clear) {
  Controller::ParameterVector params =
      Controller::ConfirmRemoteMsg{&m_connectionName, first, last, found, clear}.Pack();
  if (Message(Controller::ConfirmRemoteMsg::kCode, &params, false) <= 0 || params.size() < 5)
    return false;
  Controller::ConfirmRemoteMsg::Read(params, first, last, clear);
  return true;
}

bool CRemoteSearchController::search_remote_database(const std::string& query,
                                                     const ConfirmFunction& confirm,
                                                     HVServices::IProgress* progress) {
  if (query.empty() || !m_remote) throw static_cast<std::int16_t>(23005);
  std::int64_t found = 0, retrievable = 0;
  if (HVServices::HVResult rc = m_remote->Search(query.c_str(), &found, &retrievable, progress))
    throw static_cast<std::int16_t>(rc);
  if (found == 0) {
    std::int32_t result = 0;
    DisplayMessage(Text(kNotFoundString), result, 0);
    return false;
  }
  std::int64_t first = 1, last = retrievable;
  Controller::ParameterVector count = Controller::OnlineGroupCountMsg{&m_connectionName}.Pack();
  Message(Controller::OnlineGroupCountMsg::kCode, &count, false);
  bool clear = Controller::OnlineGroupCountMsg::Read(count) == 0;
  if (confirm ? !confirm(found, first, last, clear)
              : !show_confirm_search_dialog(first, last, found, clear))
    return false;
  // Whatever the answer, only the offered range is retrieved.
  first = std::clamp<std::int64_t>(first, 1, std::max<std::int64_t>(1, retrievable));
  last = std::clamp<std::int64_t>(last, first, std::max<std::int64_t>(first, retrievable));
  m_requested = last - first + 1;
  std::int64_t zeroBased = first > 0 ? first - 1 : 0;
  if (clear) {
    Controller::ParameterVector params = Controller::ClearOnlineGroupMsg{&m_connectionName}.Pack();
    Message(Controller::ClearOnlineGroupMsg::kCode, &params, false);
  }
  std::int64_t requested = m_requested;
  if (HVServices::HVResult rc = m_remote->Retrieve(&requested, &zeroBased))
    throw static_cast<std::int16_t>(rc);
  COnlineSearchMgr::GetInstance().AddRemoteConnection(m_remote.get());
  return true;
}

void CRemoteSearchController::OnAddRecords(HVServices::IDatabase*,
                                           HVServices::IRecordList* records) noexcept {
  try {
    if (m_accepting && records) {
      static const std::string setId = kOnlineSetId;
      Controller::ParameterVector params =
          Controller::PostGroupMsg{6, &m_connectionName, false, records, true, &setId}.Pack();
      Message(Controller::PostGroupMsg::kCode, &params, false);
    }
    if (m_remote && m_remote->RecordsRemaining() == 0 && m_running) EndSearch();
  } catch (...) {
    // The engine's callback lets nothing through.
    Common::LogCaught();
  }
}

void CRemoteSearchController::OnImportRecords(const char* text) noexcept {
  try {
    if (m_accepting && m_remote)
      m_tasks.push_back(std::make_unique<CRemoteSearchTask>(m_remote.get(), text ? text : ""));
  } catch (...) {
    Common::LogCaught();
  }
}

void CRemoteSearchController::OnShowHTMLResponse(const char*) noexcept {
  try {
    std::int32_t result = 0;
    DisplayError(Text(kCannotParseString), result, 0);
  } catch (...) {
    Common::LogCaught();
  }
}

bool CRemoteSearchController::OnAuthorizationRequired(std::int32_t type, const wchar_t* address,
                                                      const wchar_t* realm,
                                                      HVServices::IWideString** userName,
                                                      HVServices::IWideString** password) noexcept {
  if (!userName || !password) return false;
  try {
    return send_show_dialog(Controller::LoginMsg{type, address ? address : L"", realm ? realm : L"",
                                                 userName, password}) != 0;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}
