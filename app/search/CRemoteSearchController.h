#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IFilter.h"
#include "Refloom/IRemoteDatabase.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/search/CSearchController.h"

class CRemoteSearchTask;

// The online search of one online search group: its connection file, the engine's remote
// database with this controller as its sink, the log-in, the search, the confirmation of
// the records to retrieve, and the records that arrive, which go into the online group.
// Its messages go through the parent controller (the group controller of the group).
class CRemoteSearchController : public CSearchBasicController, public Refloom::IRemoteDatabaseSink {
 public:
  // Strings.
  static constexpr std::int64_t kSearchErrorString = 129;   // "IDS_ONLINE_SEARCH_ERROR"
  static constexpr std::int64_t kRestartString = 131;       // "IDS_ONLINE_ACTION_RESTART"
  static constexpr std::int64_t kRefineString = 132;        // "IDS_ONLINE_ACTION_REFINE"
  static constexpr std::int64_t kNotFoundString = 133;      // "IDS_ONLINE_NOT_FOUND"
  static constexpr std::int64_t kConnectErrorString = 134;  // "IDS_ONLINE_CONNECT_ERROR"
  static constexpr std::int64_t kCannotParseString = 136;   // "IDS_VTX_CANNOT_PARSE_RESPONSE"
  static constexpr const char* kOnlineSetId = "03F548E5-FADE-4B54-9547-2A57081A8E27";

  // Asked with the found count; may change first, last (from 1) and the clear flag.
  using ConfirmFunction =
      std::function<bool(std::int64_t found, std::int64_t& first, std::int64_t& last, bool& clear)>;

  CRemoteSearchController();
  ~CRemoteSearchController() override;

  void Initialize(const std::wstring& connectionName, const std::string& onlineGroupId,
                  HVServices::IDatabase* temporary);
  void GetFieldLists(std::vector<std::int32_t>& ids, std::vector<std::wstring>& names);
  void GetSearchOperations(std::vector<std::int32_t>& ids, std::vector<std::wstring>& names,
                           std::int32_t fieldId);
  void GetSearchOptionList(std::vector<std::int32_t>& ids, std::vector<std::wstring>& names);
  bool Search(const Common::SearchSpec& spec, const ConfirmFunction& confirm,
              HVServices::IProgress* progress);
  void SetSearchSpec(const Common::SearchSpec& spec) { m_spec = spec; }
  const Common::SearchSpec& GetSearchSpec() const { return m_spec; }
  Common::SearchSpec ConvertSearchSpec(const Common::SearchSpec& spec);
  void ClearSearch();
  void Pause(bool paused);
  void Cancel();
  bool IsRunning() const { return m_running; }
  bool IsPaused() const { return m_paused; }
  bool IsCancelled() const { return m_cancelled; }
  bool HasExecutedSearch() const { return m_executed; }
  bool HasConnectionData() const { return m_remote && m_connection; }
  std::int64_t RecordsRemaining();
  void UpdateSearchStatus();
  void OnNotifyEndSearch();
  bool ValidateOperation(std::int32_t operation) const;
  std::int64_t AcceptMessage(std::int64_t, Controller::ParameterVector*) override { return 0; }
  void Terminate();

  const std::wstring& ConnectionName() const { return m_connectionName; }
  const std::wstring& ConnectionPath() const { return m_connectionPath; }
  Refloom::IRemoteDatabase* RemoteDatabase() const { return m_remote.get(); }
  HVServices::IDatabase* TemporaryDatabase() const { return m_temporary.get(); }
  std::int64_t RecordsRequested() const { return m_requested; }

  // The sink.
  void OnAddRecords(HVServices::IDatabase* database,
                    HVServices::IRecordList* records) noexcept override;
  void OnImportRecords(const char* text) noexcept override;
  void OnShowHTMLResponse(const char* text) noexcept override;
  bool OnAuthorizationRequired(std::int32_t type, const wchar_t* address, const wchar_t* realm,
                               HVServices::IWideString** userName,
                               HVServices::IWideString** password) noexcept override;
  // The sink is owned by the controller's owner, not counted by the engine.
  std::int64_t AddRef() noexcept override { return 1; }
  std::int64_t Release() noexcept override { return 1; }

 protected:
  bool load_connection();
  bool init_remote_database();
  // The connection file read again when it changed since it was read (saved in its
  // editor), and the search then made over what it says now.
  void reload_connection_if_changed();
  bool DoSearch(const ConfirmFunction& confirm, HVServices::IProgress* progress);
  bool Connect(HVServices::IProgress* progress);
  bool search_remote_database(const std::string& query, const ConfirmFunction& confirm,
                              HVServices::IProgress* progress);

 public:
  // Asks the window which records to retrieve (message 1978).
  bool show_confirm_search_dialog(std::int64_t& first, std::int64_t& last, std::int64_t found,
                                  bool& clear);

 private:
  void EndSearch();
  std::wstring Text(std::int64_t id);

  Common::SearchSpec m_spec;
  std::wstring m_connectionName;
  std::wstring m_connectionPath;
  // What the file was when it was read: its modification time and size.
  std::optional<std::pair<std::int64_t, std::uint64_t>> m_connectionStamp;
  std::string m_groupId;
  Ovalith::CBasePtr<Refloom::IFilter> m_connection;
  Ovalith::CBasePtr<Refloom::IRemoteDatabase> m_remote;
  Ovalith::CBasePtr<HVServices::IDatabase> m_temporary;
  std::int64_t m_requested = 0;
  bool m_paused = false, m_cancelled = false, m_accepting = true, m_running = false,
       m_connecting = false, m_connected = false, m_executed = false;
  std::vector<std::unique_ptr<CRemoteSearchTask>> m_tasks;
};
