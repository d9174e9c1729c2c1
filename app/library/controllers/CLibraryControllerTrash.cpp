// The library controller's trash, copying of references, drag and drop.
#include "HVServices/IDatabaseService.h"
#include "HVServices/IString.h"
#include "HVServices/IWideStringList.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Controllers/ErrorToResource.h"
#include "app/core/Controllers/IClipSource.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CDatabaseScrapQuery.h"
#include "app/library/controllers/CLibraryController.h"
#include "pf/UserDefaults.h"

using namespace Controller;

namespace {

// The drag operation a drag or drop answers when it takes the references: a copy.
constexpr std::int64_t kAccepted = 4;
// Copies of this many references or more show the engine's progress.
constexpr std::int64_t kCopyProgressFrom = 501;

}  // namespace

// The answer is true for an empty trash too, as long as a list is handed out; false means that
// there is no trash database or that it could not be read.
bool CLibraryController::_return_trash(RecordListPtr& all) {
  if (!m_pTrash) return false;
  return m_pTrash->GetAllRecords(all.Out()) == 0 && all;
}

// The request is unpacked from the received vector and needs both a list and an open database;
// otherwise nothing is moved or announced.
bool CLibraryController::_add_to_trash(ParameterVector& params) {
  auto request = AddToTrashMsg::Unpack(&params);
  if (!m_pDatabase || !request || !request->list) return false;
  // This must be asked before the move, while the references are still in the library that is
  // being queried.
  const bool keep = _use_image_clipboard_for_trash(m_pDatabase.get(), request->list);
  RecordListPtr moved;
  if (m_pDatabase->MoveToTrash(request->list, moved.Out(), keep) != 0) return false;
  // The group controller hears of it with the vector as received: the list first.
  send(BusMsg::kRecordsTrashed, &params);
  return true;
}

bool CLibraryController::_recover_from_trash(HVServices::IRecordList* list,
                                             RecordListPtr& restored) {
  return _salvage_records(list, restored);
}

// Two databases take part: the clipboard question goes to the trash, where the references still
// lie, while the library does the restoring. With no trash database the helper answers true, so
// the restore runs with the flag set. Listeners hear of the change only after a successful
// restore.
bool CLibraryController::_salvage_records(HVServices::IRecordList* list, RecordListPtr& restored) {
  if (!list || !m_pDatabase) return false;
  const bool keep = _use_image_clipboard_for_trash(m_pTrash.get(), list);
  if (m_pDatabase->RestoreFromTrash(list, restored.Out(), keep) != 0) return false;
  send(BusMsg::kTrashChanged, nullptr);
  return true;
}

// Deletes the whole trash, or just the selected part of it, after asking the user. The order
// matters: collect, narrow, ask, announce, delete.
bool CLibraryController::_empty_trash(HVServices::IDatabase* trash, bool whole) {
  if (!trash) return false;
  RecordListPtr victims;
  if (trash->GetAllRecords(victims.Out()) != 0 || !victims) return false;
  if (!whole) {
    RecordListPtr selection;
    if (!get_selected_list(selection)) return false;
    // The trash's own list is narrowed, not the selection, so a selected reference that is not in
    // the trash cannot reach the deletion. With A, B and C in the trash and B and D selected, only
    // B remains.
    if (victims->Intersect(selection.get()) != 0) return false;
  }
  // Leaving here spares the user a question about deleting nothing.
  if (victims->GetCount() == 0) return false;
  std::int32_t answer = 0;
  if (!DisplayWarning(std::int64_t{whole ? 9 : 10}, answer, 2)) return false;
  // Only the answers 6 and 1 go on. The answer starts at 0, so a warning that reports success
  // without setting it deletes nothing.
  if (answer != 6 && answer != 1) return false;
  // Listeners are told before the deletion, while the references can still be looked up.
  send_records_will_be_trashed(victims.get());
  if (!_delete_records_respecting_clipboard(trash, victims.get())) return false;
  return send(BusMsg::kTrashChanged, nullptr) <= 0;
}

// One key in the trash is enough for true; a null or empty vector gives false.
bool CLibraryController::_handle_record_in_trash(const std::vector<std::string>* keys) {
  if (!keys) return false;
  for (const std::string& key : *keys)
    if (_record_in_trash(key)) return true;
  return false;
}

// The test compares object addresses: the database found for the key must be the very object held
// in m_pTrash, not merely another one for the same library.
bool CLibraryController::_record_in_trash(const std::string& key) {
  DatabasePtr db;
  return get_database(key, db) && m_pTrash && db.get() == m_pTrash.get();
}

// The result becomes the last argument of MoveToTrash and RestoreFromTrash. Without a database to
// ask, the answer is true, as if something were on the scrap.
bool CLibraryController::_use_image_clipboard_for_trash(HVServices::IDatabase* database,
                                                        HVServices::IRecordList* list) {
  if (!database) return true;
  return CDatabaseScrapQuery(database).QueryAnyRecordsOnScrap(list);
}

// Splits the list in two and deletes each part with its own flag: true for references on the
// scrap, false for the rest.
bool CLibraryController::_delete_records_respecting_clipboard(HVServices::IDatabase* database,
                                                              HVServices::IRecordList* list) {
  RecordListPtr onScrap, rest;
  if (CDatabaseScrapQuery(database).QueryRecordsOnScrap(list, onScrap, rest) != 0) return false;
  bool ok = true;
  // The call stands before "&& ok", so a failure in one part does not keep the other from being
  // tried. False can therefore mean that one of the two parts is already gone.
  if (rest->GetCount() > 0) ok = database->DeleteRecords(rest.get(), 0, false) == 0 && ok;
  if (onScrap->GetCount() > 0) ok = database->DeleteRecords(onScrap.get(), 0, true) == 0 && ok;
  return ok;
}

// The menu command picks the destination, and the selection of the current database is copied
// there. The branches ignore failures of their lookups, because a destination that stays null is
// caught once below them.
bool CLibraryController::_copy_records(std::int64_t target, RecordListPtr& copied) {
  DatabasePtr destination;
  if (target == MenuId::kCopyToChosenLibrary) {
    send_request_another_library(false, destination, L"");
  } else if (target == MenuId::kCopyToNewLibrary) {
    send_request_another_library(true, destination, L"");
  } else if (target == MenuId::kCopyToLocalLibrary) {
    destination = m_pDatabase;
  } else {
    // Commands from kFirstCopyTarget on count through the list of user databases: kFirstCopyTarget
    // + 2 gives index 2 and needs at least three entries. Commands below the first target give a
    // negative index and leave the destination null.
    const std::int64_t index = target - MenuId::kFirstCopyTarget;
    Ovalith::CBasePtr<HVServices::IDatabaseList> others;
    if (_get_user_databases(others) && index >= 0 && index < others->GetCount())
      (void)others->GetDatabaseAt(static_cast<std::int32_t>(index), destination.Out());
  }
  if (!destination) return false;
  RecordListPtr selection;
  if (get_selected_count() > 0) get_selected_list(selection);
  DatabasePtr current = _get_current_database();
  if (!selection || !current) return false;
  if (!_transfer_records(current.get(), selection.get(), destination.get(), copied)) return false;
  if (target != MenuId::kCopyToLocalLibrary) {
    std::wstring name;
    // The references are already copied at this point, so false here means that the group could
    // not be named, not that nothing was transferred.
    if (!LoadString(45, name)) return false;
    display_as_autogroup(name, copied.get(), 1061, 1062, destination.get());
    return true;
  }
  send(RefreshPartsMsg{{Controller::GroupSetPart::kAutomatic, 1}});
  return true;
}

// A transfer counts as done only when both CopyRecords and PostCopyRecords return 0; the second
// step works on the list that the first one produced.
bool CLibraryController::_transfer_records(HVServices::IDatabase* source,
                                           HVServices::IRecordList* list,
                                           HVServices::IDatabase* target, RecordListPtr& copied) {
  // Starting from an error code makes a missing extension end in the message below instead of
  // passing silently.
  HVServices::HVResult rc = HVServices::kErrGeneric;
  if (Refloom::IDatabaseExtension* ext = GetDatabaseExtension()) {
    Ovalith::CBasePtr<Refloom::IDatabaseExtension> held(ext);
    // A list of 500 references gets no progress, one of 501 does. A null list is passed on without
    // progress.
    HVServices::IProgress* progress =
        list && list->GetCount() >= kCopyProgressFrom ? GetProgressService() : nullptr;
    rc = ext->CopyRecords(source, list, target, copied.Out(), progress);
    if (rc == 0) rc = ext->PostCopyRecords(target, copied.get(), 1);
    if (rc == 0) return true;
  }
  // A cancelled copy shows no message, but the caller still gets false.
  if (rc != HVServices::kErrCancelled) {
    std::wstring text;
    if (LoadString(ErrorToResource(static_cast<std::int16_t>(rc)), text)) {
      std::int32_t result = 0;
      DisplayError(text, result, 0);
    }
  }
  return false;
}

// Copies the references of a drag into this controller's library. A query stops once the source is
// resolved, so it answers whether a drop could work and leaves the copied list untouched.
bool CLibraryController::_transfer_records(Controller::IClipSource* source, RecordListPtr& copied,
                                           bool query) {
  if (!source) return false;
  ParameterVector drag;
  if (!source->Get(DragWords::kClipKind, &drag) || drag.size() < 2) return false;
  DatabasePtr db;
  RecordListPtr list;
  if (!_get_foreign_source(db, list, drag)) return false;
  if (query) return true;
  return _transfer_records(db.get(), list.get(), m_pDatabase.get(), copied);
}

// The references are not in the drag itself. The controller that started it is asked for them over
// its own bus, with the drag passed along.
bool CLibraryController::_get_foreign_source(DatabasePtr& database, RecordListPtr& list,
                                             const ParameterVector& drag) {
  auto words = DragWords::Unpack(&drag);
  if (!words || !words->controller || !words->data) return false;
  CLibraryController* controller = words->controller;
  // The address comes with the drag: only a library controller alive in this
  // process may be asked.
  if (!IsLiveController(controller)) return false;
  LibraryDragSource source;
  if (!controller->_send_request_drag_source_info(drag, source)) return false;
  database = source.database;
  list = source.records;
  return database && list;
}

// The message carries the address of the caller's source, which the listener fills in; both
// pointers are valid only while the send runs.
bool CLibraryController::_send_request_drag_source_info(const ParameterVector& drag,
                                                        LibraryDragSource& source) {
  return send(DragSourceInfoMsg{&drag, &source}) != 0;
}

bool CLibraryController::_external_transfer_records(const ExternalTransferRecordsMsg& request,
                                                    RecordListPtr& copied) {
  if (!_transfer_records(request.source, copied, false)) return false;
  if (request.addToShown && copied) {
    _augment_showing_list(copied.get());
    _send_notifiy_records_added_to_view(copied.get());
  }
  return true;
}

// The shown list is extended in place and displayed again, with the added references as the
// selection and without sorting. Then the view scrolls to them.
void CLibraryController::_augment_showing_list(HVServices::IRecordList* list) {
  RecordListPtr shown;
  if (!get_showing_list(shown)) return;
  if (shown->AppendList(list) != 0) return;
  send_display_list(shown.get(), list, false);
  send_scroll_into_view();
}

void CLibraryController::_send_notifiy_records_added_to_view(HVServices::IRecordList* list) {
  send(RecordsAddedMsg{list});
}

bool CLibraryController::Drag(std::int64_t part, std::int64_t subPart,
                              Controller::IClipSource* source, bool query) {
  return Drag(part, subPart, source, nullptr, query) == kAccepted;
}

// A query is answered before the source is looked at, so it may come without one; part 0 is
// refused either way.
std::int64_t CLibraryController::Drag(std::int64_t part, std::int64_t,
                                      Controller::IClipSource* source, void* data, bool query) {
  if (part == 0) return 0;
  if (query) return kAccepted;
  if (!source) return 0;
  // The drag carries this controller's bare address. The receiver must therefore check that the
  // controller is still alive before calling it.
  ParameterVector drag = DragWords{this, data}.Pack();
  return source->Put(DragWords::kClipKind, &drag) ? kAccepted : 0;
}

bool CLibraryController::Drop(std::int64_t, std::int64_t subPart, Controller::IClipSource* source,
                              bool query) {
  if (_is_read_only() || _is_read_only_active() || is_online_group_selected() || !source)
    return false;
  // References need both formats present and are tried before file names, so a source offering
  // both kinds is handled as references.
  if (source->IsAvailable(DragWords::kClipKind) && source->IsAvailable(ClipKind::kDragSourceQuery))
    return _handle_drop_records(source, query) != 0;
  if (source->IsAvailable(ClipKind::kFileNames))
    return _handle_drop_files(subPart, source, query) != 0;
  return false;
}

// The listener writes its answer and the dropped list through the pointers in the message. If
// nobody takes the message the result is 0; otherwise the listener's answer is returned even when
// no list came back.
std::int64_t CLibraryController::_handle_drop_records(Controller::IClipSource* source, bool query) {
  std::int64_t answer = 0;
  RecordListPtr dropped;
  if (send(DropRecordsMsg{source, query, &answer, &dropped}) <= 0) return 0;
  if (dropped) {
    _augment_showing_list(dropped.get());
    _send_notifiy_records_added_to_view(dropped.get());
  }
  return answer;
}

// Attaches the dropped files to the reference in the given row of the shown list. A row without a
// key refuses the drop before the file names are fetched.
std::int64_t CLibraryController::_handle_drop_files(std::int64_t row,
                                                    Controller::IClipSource* source, bool query) {
  RecordListPtr shown;
  if (!get_showing_list(shown)) return 0;
  Ovalith::CBasePtr<HVServices::IString> key;
  if (shown->GetRecordKey(row, key.Out()) != 0 || !key) return 0;
  // The file names come as one string list, with a reference for us.
  ParameterVector got;
  if (!source || !source->Get(ClipKind::kFileNames, &got) || got.empty()) return 0;
  Ovalith::CBasePtr<HVServices::IWideStringList> files;
  // Attach takes over the reference that came with the vector, so the list is released on every
  // way out of the method.
  files.Attach(Wire::Pointer<HVServices::IWideStringList>(got[0]));
  if (!files || files->size() == 0) return 0;
  // An unset preference counts as true; the stored value is read only when there is one.
  const bool copy = !pf::UserDefaults::standard().objectForKey("pdfCreateRelativeLinks")
                        ? true
                        : pf::UserDefaults::standard().boolForKey("pdfCreateRelativeLinks");
  bool ok = true;
  for (std::uint32_t i = 0; i < files->size(); ++i) {
    const wchar_t* path = files->item(static_cast<std::int32_t>(i));
    if (!path) continue;
    // A query sends nothing, so it is accepted once the row and the file list have been found.
    if (!query) ok = send_append_attachment(key->c_str(), path, copy, false);
  }
  return ok ? kAccepted : 0;
}

// True for a drag that began in this controller. Only the address is compared and nothing is
// called through it, so no check for a live controller is needed here.
bool CLibraryController::_compare_source(const ParameterVector* drag) {
  auto words = DragWords::Unpack(drag);
  return words && words->controller == this && words->data != nullptr;
}
