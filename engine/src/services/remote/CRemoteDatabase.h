#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IRemoteDatabase.h"
#include "engine/src/remote/MarcRecord.h"
#include "engine/src/remote/Z3950Client.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

// One online search over the catalogue protocol: the connection file gives the
// target, its search fields (rows of field name and bib-1 attributes) and how the
// records are read; found records are retrieved in batches into the temporary
// database and reported to the sink.
class CRemoteDatabase : public Ovalith::CBaseObject<Refloom::IRemoteDatabase> {
 public:
  static constexpr std::int32_t kBatch = 25;
  // More than this is never offered for retrieval, whatever the target found.
  static constexpr std::int64_t kMaxRetrievable = 100000;

  static CRemoteDatabase* Create() { return new CRemoteDatabase(); }

  HVServices::HVResult Init(Refloom::IFilter* connection,
                            Refloom::IRemoteDatabaseSink* sink) noexcept override;
  HVServices::HVResult Connect(HVServices::IDatabase* database, Refloom::IRemoteDatabaseSink* sink,
                               HVServices::IProgress* progress) noexcept override;
  HVServices::HVResult Search(const char* query, std::int64_t* found, std::int64_t* retrievable,
                              HVServices::IProgress* progress) noexcept override;
  HVServices::HVResult Retrieve(std::int64_t* count, std::int64_t* first) noexcept override;
  HVServices::HVResult RetrieveStep(std::int64_t* remaining) noexcept override;
  HVServices::HVResult ImportText(const char* text) noexcept override;
  HVServices::HVResult Close() noexcept override;
  HVServices::HVResult Cancel() noexcept override;
  HVServices::HVResult Pause(bool paused) noexcept override;
  HVServices::HVResult SetLogin(Refloom::IFilter* connection, const wchar_t* userId,
                                const wchar_t* password, const wchar_t* group) noexcept override;
  HVServices::HVResult GetFieldId(const wchar_t* name, std::int32_t* id) noexcept override;
  HVServices::HVResult GetLoginNeeds(std::int32_t* needs) noexcept override;
  void SetSink(Refloom::IRemoteDatabaseSink* sink) noexcept override { m_sink = sink; }
  Refloom::IRemoteDatabaseSink* GetSink() noexcept override { return m_sink; }
  std::int64_t RecordsRemaining() noexcept override;
  HVServices::HVResult GetFieldNames(HVServices::IWideStringList** names) noexcept override;
  HVServices::HVResult GetStatusText(HVServices::IWideString** text) noexcept override;
  HVServices::HVResult GetErrorText(HVServices::IWideString** text) noexcept override;
  HVServices::HVResult GetStatusLog(HVServices::IWideString** text) noexcept override;
  HVServices::HVResult GetRawRecords(HVServices::IWideString** text) noexcept override;
  HVServices::HVResult GetLogText(HVServices::IWideString** text) noexcept override;

  // The search fields: name, and the bib-1 attributes (type, value) it searches with.
  struct SearchField {
    std::wstring name;
    std::int32_t id = 0;
    std::vector<std::pair<int, int>> attributes;
  };
  const std::vector<SearchField>& Fields() const { return m_fields; }

 private:
  CRemoteDatabase() { m_client.setCancelFlag(&m_cancelled); }
  HVServices::HVResult Failed(const OZ::Store::Status& status);
  HVServices::HVResult StoreRecords(const std::vector<OZ::Remote::ZRecord>& records);
  void Say(const std::wstring& status);

  OZ::Remote::ZTarget m_target;
  std::wstring m_syntax;  // the record syntax's name
  OZ::Remote::MarcEncoding m_encoding = OZ::Remote::MarcEncoding::kAutomatic;
  bool m_needUser = false, m_needPassword = false, m_needGroup = false;
  std::vector<SearchField> m_fields;
  OZ::Remote::Z3950Client m_client;
  Refloom::IRemoteDatabaseSink* m_sink = nullptr;  // the owner: not counted
  Ovalith::CBasePtr<HVServices::IDatabase> m_database;
  std::int64_t m_next = 0;       // the next record to retrieve, from 1
  std::int64_t m_remaining = 0;  // of the current retrieval
  // Raised by Cancel, from any thread: the exchange under way ends at once.
  std::atomic<bool> m_cancelled{false};
  bool m_paused = false;
  std::wstring m_status, m_error, m_statusLog, m_rawRecords, m_log;
};

// Extension 129.
class CRemoteDatabases : public CEngineObject<Refloom::IRemoteDatabases> {
 public:
  HVServices::HVResult NewRemoteDatabase(Refloom::IRemoteDatabase** out) noexcept override;
};

}  // namespace ozcore
