/*
 * Serves one view of a library, either its records or its trash, on top of a session that both
 * views share. Calls that touch records fetch the open store through Store first, turn the
 * caller's keys or lists into record numbers, run the operation on the store and wrap the
 * resulting numbers in a new list. Lists and keys carry a view's handle, which is how NumberOf and
 * NumbersOf recognise records of another library. Closing the library view closes the session,
 * after which Store fails for both views.
 */
#include "engine/src/services/library/CDatabase.h"

#include <algorithm>
#include <cstdint>

#include <filesystem>

#include "HVServices/IRecordList.h"
#include "engine/src/services/attachments/AttachmentCalls.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CLibrarySession.h"
#include "engine/src/services/library/CRecordList.h"
#include "engine/src/services/query/QueryCalls.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordList.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Store::RecNo;

// The handle is taken before the session pointer is moved into the object; after the move the
// session is reached through m_session. The service is given a plain pointer, which the destructor
// withdraws through RemoveView.
CDatabase* CDatabase::Create(std::shared_ptr<CLibrarySession> session, bool trashView) {
  const std::uint32_t handle = session->Service().NewHandle();
  auto* db = new CDatabase(std::move(session), trashView, handle);
  db->m_session->Service().AddView(handle, db);
  return db;
}

CDatabase::CDatabase(std::shared_ptr<CLibrarySession> session, bool trashView, std::uint32_t handle)
    : m_session(std::move(session)), m_trashView(trashView), m_handle(handle) {}

CDatabase::~CDatabase() {
  // The view is withdrawn first, so the service no longer lists this object while the session
  // closes. m_session is a member and so outlives this whole body.
  m_session->Service().RemoveView(m_handle);
  // Destroying a trash view leaves the library open; closing belongs to the library view alone.
  if (!m_trashView) {
    // The last reference to a library closes it.
    m_session->Close();
    m_session->SetLibraryView(nullptr);
  }
}

HVResult CDatabase::Store(OZ::Store::Library*& library) const {
  // The pointer is looked up at every call and not kept in the view, because closing the session
  // takes the store away while views can still be held.
  library = m_session->Library();
  if (!library)
    return CEngineCall::Fail(HVServices::kErrGeneric,
                             "The library " + m_session->Path() + " is closed.");
  return HVServices::kNoError;
}

// A key that is null or cannot be parsed gives kErrMemory, while a well-formed key of another
// library gives kErrNoProperty. Whether the record exists is not checked here, and recno is
// written just on success.
HVResult CDatabase::NumberOf(const char* key, RecNo& recno) const {
  OZ::Store::RecordRef ref;
  if (!key || !OZ::Store::RecordList::parseKey(key, ref))
    return CEngineCall::Fail(HVServices::kErrMemory,
                             std::string("Not a record key: ") + (key ? key : "(none)") + ".");
  if (!m_session->OwnsHandle(ref.db))
    return CEngineCall::Fail(HVServices::kErrNoProperty,
                             std::string("The record ") + key + " is not in this library.");
  recno = ref.recno;
  return HVServices::kNoError;
}

// One foreign record fails the whole call. The numbers read before it are then still in recnos, so
// callers may use the vector only after kNoError.
HVResult CDatabase::NumbersOf(HVServices::IRecordList* records, std::vector<RecNo>& recnos) const {
  recnos.clear();
  if (!records) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record list.");
  OZ::Store::RecordList list;
  HVResult rc = CRecordList::ToNative(records, list);
  if (rc) return rc;
  recnos.reserve(list.size());
  for (const auto& ref : list.items()) {
    if (!m_session->OwnsHandle(ref.db))
      return CEngineCall::Fail(
          HVServices::kErrMemory,
          "The record " + OZ::Store::RecordList::keyOf(ref) + " belongs to another library.");
    recnos.push_back(ref.recno);
  }
  return HVServices::kNoError;
}

HVResult CDatabase::MakeList(const std::vector<RecNo>& recnos, bool inTrash,
                             HVServices::IRecordList** out) const {
  // A null out means that the caller does not want the list, so it counts as success. MoveTrash
  // relies on this.
  if (!out) return HVServices::kNoError;
  *out = nullptr;
  std::uint32_t handle = 0;
  if (HVResult rc = ListHandle(inTrash, handle)) return rc;
  return MakeList(OZ::Store::RecordList::fromNumbers(handle, recnos), out);
}

// The handle is that of the view the records belong to, which need not be the view being called.
// Records moved to the trash through the library view are keyed with the trash view's handle.
HVResult CDatabase::ListHandle(bool inTrash, std::uint32_t& handle) const {
  CDatabase* view = inTrash ? m_session->TrashView() : m_session->LibraryView();
  if (!view) return CEngineCall::Fail(HVServices::kErrGeneric, "The library is closed.");
  handle = view->Handle();
  return HVServices::kNoError;
}

HVResult CDatabase::MakeList(OZ::Store::RecordList list, HVServices::IRecordList** out) const {
  if (!out) return HVServices::kNoError;
  CRecordList* made = CRecordList::Create(m_session->Service(), std::move(list));
  // Create is followed by AddRef so that the caller owns one reference and has to release it.
  made->AddRef();
  *out = made;
  return HVServices::kNoError;
}

HVResult CDatabase::Close() noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // The trash closes with its library.
    if (!m_trashView) {
      // The session may be the last thing holding this object alive elsewhere;
      // keep it during the goodbyes.
      AddRef();
      m_session->Close();
      // This may drop the last reference and destroy the object, so no member may be used after
      // it. The destructor then calls the session's Close a second time.
      Release();
    }
    return HVServices::kNoError;
  });
}

HVResult CDatabase::GetPath(HVServices::IString** path) noexcept {
  // The path comes from the session and not the store, so it can still be read after the library
  // is closed.
  return CEngineCall::Run([&] { return CEngineCall::SetString(path, m_session->Path()); });
}

// There is no way to report an error here: a closed library gives 0, just as an empty one does.
std::int64_t CDatabase::GetRecordCount() noexcept {
  std::int64_t count = 0;
  (void)CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = Store(lib)) return rc;
    return CEngineCall::Result(lib->records().count(Scope(), count));
  });
  return count;
}

HVResult CDatabase::GetAllRecords(HVServices::IRecordList** records) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!records) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *records = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = Store(lib)) return rc;
    std::vector<RecNo> recnos;
    // Scope picks the library's records or the trashed ones to match this view, and the list below
    // is keyed with this view's own handle.
    if (HVResult rc = CEngineCall::Result(lib->records().list(Scope(), recnos))) return rc;
    CRecordList* list = CRecordList::Create(m_session->Service(),
                                            OZ::Store::RecordList::fromNumbers(m_handle, recnos));
    list->AddRef();
    *records = list;
    return HVServices::kNoError;
  });
}

// Reads the records in pages: the caller passes the returned next as first of the following call
// and stops when it is 0. A first below 1 is raised to 1.
HVResult CDatabase::GetRecordsFrom(std::int64_t first, std::int64_t count,
                                   HVServices::IRecordList** records, std::int64_t* next) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!records || !next) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *records = nullptr;
    *next = 0;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = Store(lib)) return rc;
    std::vector<RecNo> recnos;
    if (count > 0)
      if (HVResult rc = CEngineCall::Result(
              lib->records().listFrom(Scope(), std::max<RecNo>(first, 1), count, recnos)))
        return rc;
    // A full page may have more behind it. With count 3 and records 2, 5, 9 and 12, the first page
    // is 2, 5, 9 and next is 10; the second holds just 12, so next stays 0. This needs listFrom to
    // give ascending numbers. If the last page is exactly full, one more call returns an empty
    // list. The INT64_MAX test keeps the addition from overflowing.
    if (static_cast<std::int64_t>(recnos.size()) == count && recnos.back() < INT64_MAX)
      *next = recnos.back() + 1;
    return MakeList(recnos, IsTrashView(), records);
  });
}

HVResult CDatabase::GetFolderPath(std::int32_t kind, HVServices::IString** path) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    const std::filesystem::path library(m_session->Path());
    // Both folders are worked out from the library's path alone, so the library need not be open.
    if (kind == 0)
      return CEngineCall::SetString(path, OZ::Store::Library::dataFolderFor(library).string());
    if (kind == 1) return CEngineCall::SetString(path, library.parent_path().string());
    return CEngineCall::Fail(HVServices::kErrMemory,
                             "Unknown folder kind " + std::to_string(kind) + ".");
  });
}

HVResult CDatabase::GetProperty(std::int32_t id, HVServices::IString** value) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!value) return CEngineCall::Fail(HVServices::kErrNullParameter, "No value out.");
    *value = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = Store(lib)) return rc;
    std::string text;
    if (HVResult rc = CEngineCall::Result(lib->getProperty(id, text))) return rc;
    return CEngineCall::SetString(value, text);
  });
}

HVResult CDatabase::GetTrashDatabase(HVServices::IDatabaseService* service,
                                     HVServices::IDatabase** trash) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    (void)service;
    if (!trash) return CEngineCall::Fail(HVServices::kErrNullParameter, "No database out.");
    *trash = nullptr;
    if (m_trashView)
      return CEngineCall::Fail(HVServices::kErrNoProperty, "The trash has no trash of its own.");
    // The session's own trash view is handed out with a reference added, not a new object, so
    // repeated calls give the same view while it lasts.
    CDatabase* view = m_session->TrashView();
    if (!view) return CEngineCall::Fail(HVServices::kErrGeneric, "The library is closed.");
    view->AddRef();
    *trash = view;
    return HVServices::kNoError;
  });
}

// Shared by MoveToTrash and RestoreFromTrash. The out list is cleared before anything can fail,
// and a record of another library stops the call before any record is moved.
HVResult CDatabase::MoveTrash(HVServices::IRecordList* records, HVServices::IRecordList** out,
                              bool toTrash) {
  if (out) *out = nullptr;
  OZ::Store::Library* lib = nullptr;
  if (HVResult rc = Store(lib)) return rc;
  std::vector<RecNo> recnos;
  if (HVResult rc = NumbersOf(records, recnos)) return rc;
  std::vector<RecNo> moved;
  OZ::Store::Status status =
      toTrash ? lib->records().moveToTrash(recnos, &moved) : lib->records().restore(recnos, &moved);
  if (HVResult rc = CEngineCall::Result(status)) return rc;
  // The list names the records the store reports as moved, keyed by the view they are in now: the
  // trash after a move there, the library after a restore. By this point the move is done, so a
  // failure in making the list does not undo it.
  return MakeList(moved, toTrash, out);
}

HVResult CDatabase::MoveToTrash(HVServices::IRecordList* records, HVServices::IRecordList** moved,
                                bool keepForClipboard) noexcept {
  // Records stay in the library while in the trash, so nothing the clipboard
  // names can go missing: the flag needs no work here.
  (void)keepForClipboard;
  return CEngineCall::Run([&] { return MoveTrash(records, moved, true); });
}

HVResult CDatabase::RestoreFromTrash(HVServices::IRecordList* records,
                                     HVServices::IRecordList** restored,
                                     bool keepForClipboard) noexcept {
  (void)keepForClipboard;
  return CEngineCall::Run([&] { return MoveTrash(records, restored, false); });
}

HVResult CDatabase::DeleteRecords(HVServices::IRecordList* records, std::int32_t reserved,
                                  bool keepForClipboard) noexcept {
  (void)reserved;
  // Attached files of deleted records are kept for the clipboard by the
  // attachment store once it exists; the records themselves go now.
  (void)keepForClipboard;
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = Store(lib)) return rc;
    std::vector<RecNo> recnos;
    // The numbers are checked in full before the removal, so one record of another library means
    // that nothing is deleted.
    if (HVResult rc = NumbersOf(records, recnos)) return rc;
    return CEngineCall::Result(lib->records().remove(recnos));
  });
}

HVResult CDatabase::GetRecordKey(std::int64_t recordNumber, HVServices::IString** key) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!key) return CEngineCall::Fail(HVServices::kErrNullParameter, "No key out.");
    *key = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = Store(lib)) return rc;
    bool exists = false, trashed = false;
    if (HVResult rc = CEngineCall::Result(lib->records().state(recordNumber, exists, trashed)))
      return rc;
    // A record counts just in the view it is in. If record 7 is in the trash, the trash view gives
    // its key and the library view answers kErrNoProperty.
    if (!exists || trashed != m_trashView)
      return CEngineCall::Fail(HVServices::kErrNoProperty,
                               "There is no record " + std::to_string(recordNumber) +
                                   (m_trashView ? " in the trash." : " in the library."));
    return CEngineCall::SetString(key, OZ::Store::RecordList::keyOf({m_handle, recordNumber}));
  });
}

HVResult CDatabase::GetRecordNumber(const char* key, std::int64_t* recordNumber) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!recordNumber) return CEngineCall::Fail(HVServices::kErrNullParameter, "No number out.");
    RecNo recno = 0;
    // The key alone is examined, so this works without an open store and does not show that the
    // record still exists.
    if (HVResult rc = NumberOf(key, recno)) return rc;
    *recordNumber = recno;
    return HVServices::kNoError;
  });
}

// The first Store call makes a closed library fail before the set list is touched. The set list is
// flushed ahead of the checkpoint or snapshot, so that its changes come before the library is
// written.
HVResult CDatabase::Flush() noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = Store(lib)) return rc;
    m_session->FlushSetList();
    // The store is fetched again because the session has run in between; had the library closed
    // meanwhile, the earlier pointer would no longer be usable.
    if (HVResult rc = Store(lib)) return rc;
    lib->deliverNotices();
    // The data folder then carries the whole library too: a compressed
    // library is its data folder alone.
    if (lib->isReadOnly()) return CEngineCall::Result(lib->checkpoint(true));
    return CEngineCall::Result(lib->writeSnapshot());
  });
}

bool CDatabase::IsTemporary() noexcept {
  return m_session->IsTemporary();
}

HVResult CDatabase::GetUIDatabase(HVServices::IUIDatabase** uiDatabase) noexcept {
  return AttachmentCalls::UIDatabase(*this, uiDatabase);
}

// The query code receives this view itself, so it can take the scope, handle and session from it.
HVResult CDatabase::Search(const char* queryXml, HVServices::IRecordList* within,
                           HVServices::IRecordList** found) noexcept {
  return QueryCalls::Search(*this, queryXml, within, found);
}

HVResult CDatabase::StartSearch(const char* queryXml, HVServices::IRecordList* within,
                                HVServices::ISearchRun** run) noexcept {
  return QueryCalls::StartSearch(*this, queryXml, within, run);
}

HVResult CDatabase::GetGroups(HVServices::IGroups** groups) noexcept {
  return QueryCalls::Groups(*this, groups);
}

HVResult CDatabase::GetRecordAttachments(const char* key,
                                         HVServices::IRecordAttachments** attachments) noexcept {
  return AttachmentCalls::RecordAttachments(*this, key, attachments);
}

// A null pointer and a database of some other class both end in kErrNullParameter. When the
// library is merely closed, db is still set and library is null, so callers must go by the result
// and not by db.
HVServices::HVResult CDatabase::StoreOf(HVServices::IDatabase* database, CDatabase*& db,
                                        OZ::Store::Library*& library) {
  db = dynamic_cast<CDatabase*>(database);
  library = nullptr;
  if (!db) return CEngineCall::Fail(HVServices::kErrNullParameter, "No library was given.");
  return db->Store(library);
}

}  // namespace ozcore
