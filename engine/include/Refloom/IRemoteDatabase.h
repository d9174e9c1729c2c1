#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IDatabase;
class IProgress;
class IRecordList;
class IWideString;
class IWideStringList;
}  // namespace HVServices

namespace Refloom {

class IFilter;

// What a remote database tells its owner, on the main thread while it is serviced.
class IRemoteDatabaseSink : public Ovalith::IBase {
 public:
  // Records retrieved and stored in the owner's temporary database.
  virtual void OnAddRecords(HVServices::IDatabase* database,
                            HVServices::IRecordList* records) noexcept = 0;
  // Record text to be imported on the next idle pass (ImportText).
  virtual void OnImportRecords(const char* text) noexcept = 0;
  // The target answered with a page instead of records.
  virtual void OnShowHTMLResponse(const char* text) noexcept = 0;
  // Type 1 a site, 2 a proxy; true with the name and password when the user gave them.
  virtual bool OnAuthorizationRequired(std::int32_t type, const wchar_t* address,
                                       const wchar_t* realm, HVServices::IWideString** userName,
                                       HVServices::IWideString** password) noexcept = 0;
};

// Bits of GetLoginNeeds.
namespace RemoteLogin {
inline constexpr std::int32_t kPassword = 1;
inline constexpr std::int32_t kUserId = 2;
inline constexpr std::int32_t kGroup = 4;
}  // namespace RemoteLogin

// One online search: a catalogue connection, its search and the retrieval of the
// found records, in steps, into a temporary database.
class IRemoteDatabase : public Ovalith::IBase {
 public:
  // Reads the connection's target, search fields and record settings.
  [[nodiscard]] virtual HVServices::HVResult Init(IFilter* connection,
                                                  IRemoteDatabaseSink* sink) noexcept = 0;
  // Opens the session; retrieved records go into `database`.
  [[nodiscard]] virtual HVServices::HVResult Connect(HVServices::IDatabase* database,
                                                     IRemoteDatabaseSink* sink,
                                                     HVServices::IProgress* progress) noexcept = 0;
  // Sends an "OZQuery" (UTF-8); the found count and how many of them can be retrieved.
  [[nodiscard]] virtual HVServices::HVResult Search(const char* query, std::int64_t* found,
                                                    std::int64_t* retrievable,
                                                    HVServices::IProgress* progress) noexcept = 0;
  // Starts retrieving `count` records from the zero-based `first`.
  [[nodiscard]] virtual HVServices::HVResult Retrieve(std::int64_t* count,
                                                      std::int64_t* first) noexcept = 0;
  // One batch; `remaining` gets what is left. kErrRemoteDBStopped once nothing is left
  // or the retrieval was cancelled.
  [[nodiscard]] virtual HVServices::HVResult RetrieveStep(std::int64_t* remaining) noexcept = 0;
  // Imports record text of the connection's syntax into the temporary database.
  [[nodiscard]] virtual HVServices::HVResult ImportText(const char* text) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Close() noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Cancel() noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Pause(bool paused) noexcept = 0;
  // The log-in for the next Connect; the password is held in memory only.
  [[nodiscard]] virtual HVServices::HVResult SetLogin(IFilter* connection, const wchar_t* userId,
                                                      const wchar_t* password,
                                                      const wchar_t* group) noexcept = 0;
  // The id of a search field the connection names (GetFieldNames).
  [[nodiscard]] virtual HVServices::HVResult GetFieldId(const wchar_t* name,
                                                        std::int32_t* id) noexcept = 0;
  // RemoteLogin bits of what the connection asks for and does not hold.
  [[nodiscard]] virtual HVServices::HVResult GetLoginNeeds(std::int32_t* needs) noexcept = 0;
  virtual void SetSink(IRemoteDatabaseSink* sink) noexcept = 0;
  virtual IRemoteDatabaseSink* GetSink() noexcept = 0;
  virtual std::int64_t RecordsRemaining() noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetFieldNames(
      HVServices::IWideStringList** names) noexcept = 0;
  // The current state in words; the last failure; what was said since the last call
  // (status log, raw records, protocol log).
  [[nodiscard]] virtual HVServices::HVResult GetStatusText(
      HVServices::IWideString** text) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetErrorText(
      HVServices::IWideString** text) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetStatusLog(
      HVServices::IWideString** text) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetRawRecords(
      HVServices::IWideString** text) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetLogText(
      HVServices::IWideString** text) noexcept = 0;
};

// Extension 129: makes one remote database per online search.
class IRemoteDatabases : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVServices::HVResult NewRemoteDatabase(IRemoteDatabase** out) noexcept = 0;
};

}  // namespace Refloom
