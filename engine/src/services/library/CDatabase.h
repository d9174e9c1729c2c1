#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "HVServices/IDatabase.h"
#include "Ovalith/CBaseObject.h"
#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/RecordList.h"
#include "engine/src/storage/RecordTable.h"

namespace HVServices {
class IRecordList;
}

namespace ozcore {

class CLibrarySession;

// A library, or the trash view of one, as the application holds it. The
// library object closes the library when it is closed or its last reference
// goes; the trash view lives as long as the library is open.
class CDatabase : public Ovalith::CBaseObject<HVServices::IDatabase> {
 public:
  // A new object with a count of 0 and a fresh session handle.
  static CDatabase* Create(std::shared_ptr<CLibrarySession> session, bool trashView);

  HVServices::HVResult Close() noexcept override;
  HVServices::HVResult GetPath(HVServices::IString** path) noexcept override;
  std::int64_t GetRecordCount() noexcept override;
  HVServices::HVResult GetAllRecords(HVServices::IRecordList** records) noexcept override;
  HVServices::HVResult GetRecordsFrom(std::int64_t first, std::int64_t count,
                                      HVServices::IRecordList** records,
                                      std::int64_t* next) noexcept override;
  HVServices::HVResult GetFolderPath(std::int32_t kind,
                                     HVServices::IString** path) noexcept override;
  HVServices::HVResult GetProperty(std::int32_t id, HVServices::IString** value) noexcept override;
  HVServices::HVResult GetTrashDatabase(HVServices::IDatabaseService* service,
                                        HVServices::IDatabase** trash) noexcept override;
  HVServices::HVResult MoveToTrash(HVServices::IRecordList* records,
                                   HVServices::IRecordList** moved,
                                   bool keepForClipboard) noexcept override;
  HVServices::HVResult RestoreFromTrash(HVServices::IRecordList* records,
                                        HVServices::IRecordList** restored,
                                        bool keepForClipboard) noexcept override;
  HVServices::HVResult DeleteRecords(HVServices::IRecordList* records, std::int32_t reserved,
                                     bool keepForClipboard) noexcept override;
  HVServices::HVResult GetRecordKey(std::int64_t recordNumber,
                                    HVServices::IString** key) noexcept override;
  HVServices::HVResult GetRecordNumber(const char* key,
                                       std::int64_t* recordNumber) noexcept override;
  HVServices::HVResult Flush() noexcept override;
  bool IsTemporary() noexcept override;
  HVServices::HVResult GetUIDatabase(HVServices::IUIDatabase** uiDatabase) noexcept override;
  HVServices::HVResult Search(const char* queryXml, HVServices::IRecordList* within,
                              HVServices::IRecordList** found) noexcept override;
  HVServices::HVResult StartSearch(const char* queryXml, HVServices::IRecordList* within,
                                   HVServices::ISearchRun** run) noexcept override;
  HVServices::HVResult GetGroups(HVServices::IGroups** groups) noexcept override;
  HVServices::HVResult GetRecordAttachments(
      const char* key, HVServices::IRecordAttachments** attachments) noexcept override;

  // For the other storage services.
  CLibrarySession& Session() const { return *m_session; }
  std::uint32_t Handle() const { return m_handle; }
  bool IsTrashView() const { return m_trashView; }
  OZ::Store::RecordScope Scope() const {
    return m_trashView ? OZ::Store::RecordScope::Trash : OZ::Store::RecordScope::Library;
  }
  // The open store, or a failure code (23000 with a message) when closed.
  HVServices::HVResult Store(OZ::Store::Library*& library) const;
  // The library behind an interface pointer and its open store; kErrNullParameter
  // (with a message) when the pointer is no library of this engine.
  static HVServices::HVResult StoreOf(HVServices::IDatabase* database, CDatabase*& db,
                                      OZ::Store::Library*& library);
  // The numbers of a list's records; every one must belong to this library.
  HVServices::HVResult NumbersOf(HVServices::IRecordList* records,
                                 std::vector<OZ::Store::RecNo>& recnos) const;
  // The record a key names, when it is a record of this library.
  HVServices::HVResult NumberOf(const char* key, OZ::Store::RecNo& recno) const;
  // A new record list of these records, keyed by this library's trash view or library view.
  HVServices::HVResult MakeList(const std::vector<OZ::Store::RecNo>& recnos, bool inTrash,
                                HVServices::IRecordList** out) const;
  // The same for a list built by the caller, with the handle ListHandle gives.
  HVServices::HVResult ListHandle(bool inTrash, std::uint32_t& handle) const;
  HVServices::HVResult MakeList(OZ::Store::RecordList list, HVServices::IRecordList** out) const;

 protected:
  ~CDatabase() override;

 private:
  CDatabase(std::shared_ptr<CLibrarySession> session, bool trashView, std::uint32_t handle);
  HVServices::HVResult MoveTrash(HVServices::IRecordList* records, HVServices::IRecordList** out,
                                 bool toTrash);

  std::shared_ptr<CLibrarySession> m_session;
  bool m_trashView;
  std::uint32_t m_handle;
};

}  // namespace ozcore
