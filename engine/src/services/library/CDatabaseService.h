#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IDatabaseService.h"
#include "engine/src/services/core/CEngineObject.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordList.h"

namespace Refloom {
class IUIServicesCallback;
}

namespace ozcore {

class CDatabase;
class CLibrarySession;
class CRequest;

// Service 0: the open libraries. Every open library (and its trash view) has a
// session handle that record keys ("<handle>:<record number>") name; handles
// are never reused within a run of the program.
class CDatabaseService : public CEngineObject<HVServices::IDatabaseService> {
 public:
  explicit CDatabaseService(CRequest& request);
  ~CDatabaseService() override;

  HVServices::HVResult OpenDatabase(const char* path, std::int32_t mode,
                                    HVServices::IDatabase** database) noexcept override;
  HVServices::HVResult CreateDatabase(const char* path, std::int32_t options,
                                      HVServices::IDatabase** database) noexcept override;
  HVServices::HVResult CreateDatabaseList(HVServices::IDatabaseList** list) noexcept override;
  HVServices::HVResult CreateRecordList(HVServices::IRecordList** list) noexcept override;
  HVServices::HVResult GetDatabaseList(HVServices::IDatabaseList** list) noexcept override;
  HVServices::HVResult GetDatabaseForKey(const char* recordKey,
                                         HVServices::IDatabase** database) noexcept override;
  HVServices::HVResult RegisterNotifyCallback(
      const char* path, HVServices::IDatabaseNotifyCallback2* callback) noexcept override;
  HVServices::HVResult GetDataFolder(const char* path, std::int32_t flags,
                                     HVServices::IWideString** folder) noexcept override;

  // For the other storage services.
  // Opens (or finds open) the library at a path; `rebuild` recreates a missing data folder.
  HVServices::HVResult Open(const std::string& path, bool readOnly, bool rebuild,
                            CDatabase** database);
  // The database object of a handle, borrowed; null when none is open.
  CDatabase* DatabaseForHandle(std::uint32_t handle) const;
  // The database object a record key names, borrowed; null for a bad key.
  CDatabase* DatabaseForKey(std::string_view key, OZ::Store::RecordRef* ref = nullptr) const;
  CDatabase* FindOpen(const std::string& canonicalPath) const;
  std::vector<CDatabase*> OpenLibraries(bool includeTemporary) const;
  std::uint32_t NewHandle() { return m_nextHandle++; }
  void AddView(std::uint32_t handle, CDatabase* view) { m_views[handle] = view; }
  void RemoveView(std::uint32_t handle) { m_views.erase(handle); }
  void AddSession(std::shared_ptr<CLibrarySession> session);
  void SessionClosed(CLibrarySession* session);
  // A closed library is freed only at a point where no engine call is under way.
  void Retire(std::unique_ptr<OZ::Store::Library> library);
  // The engine's idle turn for the storage: notices, indexing, checkpoints.
  void Idle();
  Refloom::IUIServicesCallback* UICallback() const;
  // The path the service uses to tell libraries apart.
  static std::string CanonicalPath(const std::string& utf8Path);

 private:
  CRequest& m_request;
  std::map<std::uint32_t, CDatabase*> m_views;
  std::vector<std::shared_ptr<CLibrarySession>> m_sessions;
  std::size_t m_nextIdle = 0;  // where the next idle pass starts
  std::vector<std::unique_ptr<OZ::Store::Library>> m_retired;
  std::uint32_t m_nextHandle = 1;
};

}  // namespace ozcore
