/*
 * Gives library controllers a common base: handlers that decline everything until overridden, and
 * helpers that wrap the message bus, the engine services and the user dialogs. Bus requests go
 * through send, which turns an exception into 0, the same value as no answer. Requests for an
 * object pass a parameter vector, then take the object out of it and hand it over only if it is
 * there. Helpers that call the engine services directly mostly guard themselves with their own try
 * blocks. The sync lookups at the end build on both routes, going from a sync item to its key and
 * from there to an id.
 */
#include "app/library/controllers/CLibraryCoreController.h"

#include <sys/stat.h>

#include <filesystem>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/IUIDatabase.h"
#include "HVServices/IWideString.h"
#include "HVServices/RefTypeIds.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Controllers/ITransferDetails.h"
#include "app/core/Services/EngineServices.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

using namespace Controller;

namespace {

// A missing record, a failed read and an absent text all give an empty string, so a comparison
// treats them like an empty field.
std::wstring parsedFieldText(Refloom::IParsedRecord* record, HVServices::FieldID field) {
  Ovalith::CBasePtr<HVServices::IWideString> text;
  if (!record || record->GetFieldText(field, text.Out()) != 0 || !text) return {};
  return text->c_str();
}

}  // namespace

// From here to AcceptMessage the handlers report that nothing was handled, with false or 0, and
// leave their out parameters as they were.
bool CLibraryCoreController::GetLabel(std::int64_t, std::int64_t, std::wstring&) {
  return false;
}
bool CLibraryCoreController::GetSettings(std::int64_t, std::int64_t, Controller::ISettings**) {
  return false;
}
void CLibraryCoreController::Menu(std::int64_t, bool) {}
bool CLibraryCoreController::IsMenuEnabled(std::int64_t, bool, std::wstring&, std::int64_t&) {
  return false;
}
bool CLibraryCoreController::IsMenuHandled(std::int64_t) {
  return false;
}
bool CLibraryCoreController::DynamicMenu(std::int64_t, std::int64_t,
                                         std::vector<Controller::dynamic_menu_item>&) {
  return false;
}
bool CLibraryCoreController::Click(std::int64_t, std::int64_t, bool) {
  return false;
}
bool CLibraryCoreController::DoubleClick(std::int64_t, std::int64_t, bool) {
  return false;
}
bool CLibraryCoreController::RightClick(std::int64_t, std::int64_t, bool) {
  return false;
}
bool CLibraryCoreController::Drag(std::int64_t, std::int64_t, Controller::IClipSource*, bool) {
  return false;
}
bool CLibraryCoreController::Drop(std::int64_t, std::int64_t, Controller::IClipSource*, bool) {
  return false;
}
bool CLibraryCoreController::KeyDown(std::int64_t, std::int64_t, std::int64_t) {
  return false;
}
std::int64_t CLibraryCoreController::AcceptMessage(std::int64_t, ParameterVector*) {
  return 0;
}

// The database notifications do nothing here, so a controller needs to override only those it
// cares about.
void CLibraryCoreController::OnDatabaseClosed(bool) {}
void CLibraryCoreController::OnRecordCreated(const char*, bool) {}
void CLibraryCoreController::OnRecordChanged(const char*, bool,
                                             const HVServices::RecordChangedHint&) {}
void CLibraryCoreController::OnRecordDeleted(const char*, bool) {}
void CLibraryCoreController::OnGroupChanged(const char*, bool) {}
void CLibraryCoreController::OnGroupDeleted(const char*, bool) {}
void CLibraryCoreController::OnRecordPutInTrash(const char*, bool) {}
void CLibraryCoreController::OnRecordSalvagedFromTrash(const char*, bool) {}

// No exception passes this point: it is logged and becomes 0. Callers must read 0 as "no answer",
// since they cannot tell a failure from a message that nobody took.
std::int64_t CLibraryCoreController::send(std::int64_t code, ParameterVector* params) {
  try {
    return Message(code, params, false);
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

// The vector starts empty and the listener puts the database into it. The caller's pointer is
// written only on success, so it keeps its old value on failure; the next three getters work the
// same way.
bool CLibraryCoreController::send_get_user_database(DatabasePtr& database) {
  ParameterVector p;
  if (send(GetUserDatabaseMsg::kCode, &p) <= 0) return false;
  DatabasePtr answer = GetUserDatabaseMsg::Take(p);
  if (!answer) return false;
  database = answer;
  return true;
}

bool CLibraryCoreController::send_get_database(DatabasePtr& database) {
  ParameterVector p;
  if (send(GetDatabaseMsg::kCode, &p) <= 0) return false;
  DatabasePtr answer = GetDatabaseMsg::Take(p);
  if (!answer) return false;
  database = answer;
  return true;
}

// True says only that a list came back, and that list may be empty.
bool CLibraryCoreController::get_selected_list(RecordListPtr& list) {
  ParameterVector p;
  if (send(GetSelectedListMsg::kCode, &p) <= 0) return false;
  RecordListPtr answer = GetSelectedListMsg::Take(p);
  if (!answer) return false;
  list = answer;
  return true;
}

bool CLibraryCoreController::get_showing_list(RecordListPtr& list) {
  ParameterVector p;
  if (send(WindowShowingListMsg::kCode, &p) <= 0) return false;
  RecordListPtr answer = WindowShowingListMsg::Take(p);
  if (!answer) return false;
  list = answer;
  return true;
}

// A failed request also gives 0, so the result cannot distinguish an empty window from one that
// did not answer.
std::int64_t CLibraryCoreController::get_showing_count() {
  RecordListPtr list;
  return get_showing_list(list) ? list->GetCount() : 0;
}

// The engine extension's count is preferred because it takes the database into account. Without a
// database or an extension, or when that count fails, the list's own length is used; a null list
// counts 0.
std::int64_t CLibraryCoreController::count_records(HVServices::IDatabase* database,
                                                   HVServices::IRecordList* list) {
  if (!list) return 0;
  std::int64_t count = 0;
  Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
  if (database && ext && ext->CountRecords(database, list, &count) == 0) return count;
  return list->GetCount();
}

// A negative answer from the bus is raised to 0, so callers can use the result directly as a
// count.
std::int64_t CLibraryCoreController::get_selected_count() {
  const std::int64_t n = send(WindowMsg::kSelectedCount, nullptr);
  return n > 0 ? n : 0;
}

// When no displayed group is reported the answer is false, so false covers "unknown" as well as
// "not online".
bool CLibraryCoreController::is_online_group_selected() {
  ParameterVector p;
  if (send(DisplayedGroupMsg::kCode, &p) <= 0) return false;
  return DisplayedGroupMsg::Read(p).IsOnlineSearch();
}

// As with the online test, an unanswered request reads as "not the trash".
bool CLibraryCoreController::is_trash_active() {
  ParameterVector p;
  if (send(DisplayedGroupMsg::kCode, &p) <= 0) return false;
  return DisplayedGroupMsg::Read(p).IsTrash();
}

// The listener writes the property through the pointer in the message, so the value is meaningful
// only when this returns true.
bool CLibraryCoreController::send_get_database_property(std::int32_t propertyId,
                                                        std::string& value) {
  return send(GetDatabasePropertyMsg{propertyId, &value}) > 0;
}

// The message holds the address of the caller's string, not a copy; a listener that wants to keep
// the text must copy it before the send returns.
bool CLibraryCoreController::send_set_database_property(std::int32_t propertyId,
                                                        const std::string& value) {
  return send(SetDatabasePropertyMsg{propertyId, &value}) > 0;
}

// This and the next two questions need a positive answer, so a library that nobody speaks for
// counts as writable, not synced and not shared.
bool CLibraryCoreController::send_library_is_read_only() {
  return send(BusMsg::kLibraryIsReadOnly, nullptr) > 0;
}
bool CLibraryCoreController::send_library_is_sync_database() {
  return send(BusMsg::kLibraryIsSyncDatabase, nullptr) > 0;
}
bool CLibraryCoreController::send_library_is_shared() {
  return send(BusMsg::kLibraryIsShared, nullptr) > 0;
}

std::int64_t CLibraryCoreController::send_find_missing_links(HVServices::IRecordList* list) {
  return send(FindMissingLinksMsg{list});
}

std::int64_t CLibraryCoreController::send_find_full_text(HVServices::IRecordList* list) {
  return send(FindFullTextMsg{list});
}

// The bus answer is dropped and the result is 0 in every case, so callers learn nothing about
// success from it.
std::int64_t CLibraryCoreController::send_display_list(HVServices::IRecordList* shown,
                                                       HVServices::IRecordList* selection,
                                                       bool sort) {
  (void)send(DisplayListMsg{shown, selection, sort});
  return 0;
}

bool CLibraryCoreController::send_save_modified_records(HVServices::IRecordList* list) {
  return send(SaveModifiedRecordsMsg{list}) != 0;
}

std::int64_t CLibraryCoreController::send_records_will_be_trashed(HVServices::IRecordList* list) {
  return send(RecordsWillBeTrashedMsg{list});
}

// The identifier and the path travel as addresses of the caller's strings and need to live only as
// long as the call.
bool CLibraryCoreController::send_append_attachment(const std::string& recordId,
                                                    const std::wstring& path, bool copyToPdfFolder,
                                                    bool index) {
  return send(AppendAttachmentMsg{&recordId, &path, copyToPdfFolder, index}) != 0;
}

// The request and its answer share one vector: after the send, the database is taken from index 2
// of the vector that was packed. As with the other getters, the caller's pointer changes only on
// success.
bool CLibraryCoreController::send_request_another_library(bool createNew, DatabasePtr& database,
                                                          const std::wstring& path) {
  RequestAnotherLibraryMsg request;
  request.createNew = createNew;
  request.path = &path;
  ParameterVector p = request.Pack();
  if (send(RequestAnotherLibraryMsg::kCode, &p) == 0) return false;
  DatabasePtr answer = RequestAnotherLibraryMsg::Take(p, 2);
  if (!answer) return false;
  database = answer;
  return true;
}

// The title is loaded first, and without it no progress is started and the result is 0. The steps
// and the end are separate messages that carry no values of their own.
std::int64_t CLibraryCoreController::send_begin_progress(std::int64_t minimum, std::int64_t maximum,
                                                         std::int64_t titleId) {
  std::wstring title;
  if (!LoadString(titleId, title)) return 0;
  return send(ProgressMsg{ProgressMsg::kBegin, minimum, maximum, &title});
}

std::int64_t CLibraryCoreController::send_end_progress() {
  return send(ProgressMsg{ProgressMsg::kEnd});
}

std::int64_t CLibraryCoreController::send_increment_progress() {
  return send(ProgressMsg{ProgressMsg::kStep});
}

std::int64_t CLibraryCoreController::send_scroll_into_view() {
  return send(ScrollIntoViewMsg{});
}

std::int64_t CLibraryCoreController::send_refresh_records(HVServices::IRecordList* list) {
  return send(RefreshRecordsMsg{list});
}

// The message carries a pointer into the caller's string, which is valid only until this call
// returns.
std::int64_t CLibraryCoreController::send_group_click(const std::string& groupId) {
  return send(GroupClickMsg{groupId.c_str()});
}

// This calls the service directly instead of going through send, so it has to catch exceptions
// itself. Success needs both a 0 result and a list that is really there.
bool CLibraryCoreController::create_record_list(RecordListPtr& list) {
  try {
    HVServices::IDatabaseService* service = Common::GetDatabaseService();
    if (!service) return false;
    return service->CreateRecordList(list.Out()) == 0 && list;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// The result is written straight into the caller's pointer, so after a false its former content
// must not be relied on.
bool CLibraryCoreController::get_database(const std::string& recordKey, DatabasePtr& database) {
  try {
    HVServices::IDatabaseService* service = Common::GetDatabaseService();
    if (!service) return false;
    return service->GetDatabaseForKey(recordKey.c_str(), database.Out()) == 0 && database;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// The path is cleared first, so after a failure the caller holds an empty string and not an old
// path. An empty path from the database is a failure too.
bool CLibraryCoreController::get_library_path(std::string& path) {
  path.clear();
  DatabasePtr db;
  if (!send_get_user_database(db)) return false;
  Ovalith::CBasePtr<HVServices::IString> text;
  if (db->GetPath(text.Out()) != 0 || !text) return false;
  path = text->c_str();
  return !path.empty();
}

// The title is the last part of the path with its extension: "/a/b/My.lib" gives "My.lib". A path
// that ends in a slash has no last part, so it gives an empty title and false.
bool CLibraryCoreController::get_database_title(HVServices::IDatabase* database,
                                                std::wstring& title) {
  title.clear();
  try {
    if (!database) return false;
    Ovalith::CBasePtr<HVServices::IString> text;
    if (database->GetPath(text.Out()) != 0 || !text) return false;
    title = pf::utf8ToWideReplacing(std::filesystem::path(text->c_str()).filename().string());
    return !title.empty();
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CLibraryCoreController::get_file_timestamp(const std::wstring& path, std::int64_t& time) {
  time = 0;
  struct stat st {};
  // stat takes a narrow path, hence the conversion. The time is in seconds since 1970; a file that
  // cannot be read leaves it at 0, which is reported as false.
  if (::stat(pf::wideToUtf8Replacing(path).c_str(), &st) == 0) time = st.st_mtime;
  return time > 0;
}

// Compares the first two records of the list field by field. The fields come from the generic
// reference type, whatever types the two records have, so both are measured against the same set.
bool CLibraryCoreController::find_record_field_differences(HVServices::IRecordList* twoRecords,
                                                           std::vector<HVServices::FieldID>& fields,
                                                           bool onlyWhereFirstHasText) {
  try {
    Refloom::IRecordParser* parser = GetRecordParser();
    HVServices::IReferenceType* types = GetRefTypeService();
    if (!twoRecords || !parser || !types) return false;
    Ovalith::CBasePtr<Refloom::IParsedRecord> first, second;
    if (parser->ParseRecordAt(twoRecords, 0, first.Out()) != 0 ||
        parser->ParseRecordAt(twoRecords, 1, second.Out()) != 0)
      return false;
    Ovalith::CBasePtr<HVServices::IReferenceTypeTable> table;
    Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> generic;
    if (types->GetReferenceTypeTable(table.Out()) != 0 ||
        table->GetTypeByID(HVServices::RefTypes::kGeneric, generic.Out()) != 0)
      return false;
    // Differences are appended to what the caller's vector already holds, so success is judged by
    // growth: from three entries to five is true, three that stay three is false.
    const std::size_t before = fields.size();
    HVServices::FieldID field = 0;
    if (types->GetFirstListField(generic.get(), &field) != 0) return false;
    // Field 0 marks the end of the list. If the next field cannot be fetched the walk stops too,
    // and the differences found so far still count.
    while (field != 0) {
      // Attachments and figures are left out before their text is read, so records that differ
      // only there come out as equal.
      if (field != HVServices::Fields::kFileAttachments && field != HVServices::Fields::kFigure) {
        const std::wstring a = parsedFieldText(first.get(), field);
        const std::wstring b = parsedFieldText(second.get(), field);
        // With an empty first text and "1999" in the second, the field is listed only when the
        // flag is off. With "1999" first and an empty second, it is listed either way.
        if (a != b && !(onlyWhereFirstHasText && a.empty())) fields.push_back(field);
      }
      HVServices::FieldID next = 0;
      if (types->GetNextListField(generic.get(), field, &next) != 0) break;
      field = next;
    }
    return fields.size() > before;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// There are two routes: a given database takes the group through its own store, while a null one
// sends the request over the bus to whichever group controller listens.
bool CLibraryCoreController::display_as_autogroup(const std::wstring& name,
                                                  HVServices::IRecordList* list,
                                                  std::int64_t smallIcon, std::int64_t largeIcon,
                                                  HVServices::IDatabase* database) {
  try {
    if (database) {
      // The library's own store posts the group to a window that shows the library, or
      // writes it into the library, refilling a group of that name.
      Ovalith::CBasePtr<HVServices::IUIDatabase> store;
      // A database without a store is a failure; the request does not fall back to the bus.
      if (database->GetUIDatabase(store.Out()) != 0 || !store) return false;
      return store->CreateAutoGroup(pf::wideToUtf8Replacing(name).c_str(), list, smallIcon,
                                    largeIcon) == 0;
    }
    // The bus says how many listeners took the request: none means that no group
    // controller is there to show the group, which the caller must hear.
    return send(PostAutoGroupMsg{&name, list, smallIcon, largeIcon}) > 0;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// Prefers the message in the transfer details and otherwise builds one from string 80 and the
// error number. Error 18 is left without a message, and false then says that nothing was shown.
bool CLibraryCoreController::display_error(std::int32_t error,
                                           Transfer::ITransferDetails* details) {
  if (error == 18) return false;
  std::wstring text;
  if (!details || Transfer::GetString(*details, Transfer::kMessage, text) != Transfer::errNone) {
    // A failed read may have left something in the text, so it is emptied before the general
    // message is loaded.
    text.clear();
    LoadString(80, text);
    // The placeholder is two characters long, so a shorter text cannot contain it.
    if (text.size() >= 2) replace_placeholder(L"%1", std::to_wstring(error), text);
  }
  if (text.empty()) return false;
  std::int32_t result = 0;
  return DisplayError(text, result, 0);
}

// Replaces the first occurrence only; false means that the placeholder was not found and the text
// is unchanged.
bool CLibraryCoreController::replace_placeholder(const std::wstring& placeholder,
                                                 const std::wstring& value, std::wstring& text) {
  const std::size_t at = text.find(placeholder);
  if (at == std::wstring::npos) return false;
  text.replace(at, placeholder.size(), value);
  return true;
}

// The first value replaces %1, the second %2 and so on.
bool CLibraryCoreController::replace_placeholders(const std::wstring& format,
                                                  const std::vector<std::wstring>& values,
                                                  std::wstring& text) {
  text = format;
  // The loop stops at the first number missing from the text: "%1 of %3" with three values gets
  // its %1 filled, finds no %2 and keeps %3. The result says only whether there were values, not
  // whether all were placed.
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!replace_placeholder(L"%" + std::to_wstring(i + 1), values[i], text)) break;
  return !values.empty();
}

// A string that cannot be loaded comes back empty, so callers need no separate failure check.
std::wstring CLibraryCoreController::load_string(std::int64_t stringId) {
  std::wstring text;
  if (!LoadString(stringId, text)) text.clear();
  return text;
}

// Gives the English plural ending: nothing for 1, "s" for 0, 2 and other counts.
std::wstring CLibraryCoreController::plural(std::int64_t count) {
  return count == 1 ? L"" : L"s";
}

// The sync object belongs to the user's database, so both that database and the engine extension
// must be available.
bool CLibraryCoreController::get_database_sync(Ovalith::CBasePtr<Refloom::IDatabaseSync>& sync) {
  try {
    Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
    DatabasePtr db;
    if (!ext || !send_get_user_database(db)) return false;
    return ext->GetDatabaseSync(db.get(), sync.Out()) == 0 && sync;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// An empty identifier is turned away before the sync object is fetched. On success the item found
// is handed out as well, which saves the caller a second lookup.
bool CLibraryCoreController::guid_exists(
    const std::string& guid, Ovalith::CBasePtr<Refloom::IDatabaseSync::ISyncItem>& item) {
  Ovalith::CBasePtr<Refloom::IDatabaseSync> sync;
  return !guid.empty() && get_database_sync(sync) &&
         sync->GetItemByGUID(guid.c_str(), item.Out()) == 0 && item;
}

namespace {

// Only the first of the item's values is wanted, so null is passed for the others. The result code
// can be ignored because a failed read is seen by the key staying null.
Ovalith::CBasePtr<Refloom::IDatabaseSync::ISyncItemID> syncItemKey(
    Refloom::IDatabaseSync::ISyncItem* item) {
  Ovalith::CBasePtr<Refloom::IDatabaseSync::ISyncItemID> key;
  if (item)
    (void)item->Get(key.Out(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr);
  return key;
}

}  // namespace

// Turns the number in the item's key into the record key that the database uses. A number of 0 is
// treated as no record at all.
bool CLibraryCoreController::get_record_id(Refloom::IDatabaseSync::ISyncItem* item,
                                           std::string& id) {
  Ovalith::CBasePtr<Refloom::IDatabaseSync::ISyncItemID> key = syncItemKey(item);
  DatabasePtr db;
  if (!key || key->GetID() == 0 || !send_get_user_database(db)) return false;
  const auto number = static_cast<std::int64_t>(key->GetID());
  Ovalith::CBasePtr<HVServices::IString> text;
  // An empty key counts as not found, just like a failed call, and leads on to the trash.
  if (db->GetRecordKey(number, text.Out()) != 0 || !text || !text->c_str() || !*text->c_str()) {
    // A reference in the trash is the trash's.
    DatabasePtr trash;
    Ovalith::CBasePtr<HVServices::IDatabaseService> service(Common::GetDatabaseService());
    // Drops what the first lookup may have left, so that the test below sees only the trash's
    // answer.
    text = nullptr;
    if (!service || db->GetTrashDatabase(service.get(), trash.Out()) != 0 || !trash ||
        trash->GetRecordKey(number, text.Out()) != 0 || !text || !text->c_str())
      return false;
  }
  id = text->c_str();
  // The trash lookup accepts an empty text, so this last check is what turns it into a failure.
  return !id.empty();
}

// Unlike a record's id, a group's comes from the sync key alone, with no database involved.
bool CLibraryCoreController::get_group_id(Refloom::IDatabaseSync::ISyncItem* item,
                                          std::string& id) {
  Ovalith::CBasePtr<Refloom::IDatabaseSync::ISyncItemID> key = syncItemKey(item);
  if (!key) return false;
  // A group's id is its number; a group set's its text.
  id = key->GetType() == Refloom::IDatabaseSync::kItemGroupSet
           ? pf::wideToUtf8Replacing(key->GetID2() ? key->GetID2() : L"")
           : (key->GetID() ? std::to_string(key->GetID()) : std::string());
  return !id.empty();
}
