#include "app/library/controllers/CLibraryCoreController.h"

#include <sys/stat.h>

#include <filesystem>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Controllers/ITransferDetails.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "pf/TextConversion.h"

using Controller::ParameterVector;

namespace {

constexpr std::int64_t kAutomaticGroupType = 2;

}  // namespace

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

void CLibraryCoreController::OnDatabaseClosed(bool) {}
void CLibraryCoreController::OnRecordCreated(const char*, bool) {}
void CLibraryCoreController::OnRecordChanged(const char*, bool,
                                             const HVServices::RecordChangedHint&) {}
void CLibraryCoreController::OnRecordDeleted(const char*, bool) {}
void CLibraryCoreController::OnGroupChanged(const char*, bool) {}
void CLibraryCoreController::OnGroupDeleted(const char*, bool) {}
void CLibraryCoreController::OnRecordPutInTrash(const char*, bool) {}
void CLibraryCoreController::OnRecordSalvagedFromTrash(const char*, bool) {}

std::int64_t CLibraryCoreController::send(std::int64_t code, ParameterVector* params) {
  try {
    return Message(code, params, false);
  } catch (...) {
    return 0;
  }
}

bool CLibraryCoreController::send_get_user_database(DatabasePtr& database) {
  ParameterVector p;
  if (send(34106, &p) <= 0) return false;
  return take_last(p, 1, database);
}

bool CLibraryCoreController::send_get_database(DatabasePtr& database) {
  ParameterVector p;
  if (send(34075, &p) <= 0) return false;
  return take_last(p, 1, database);
}

bool CLibraryCoreController::get_selected_list(RecordListPtr& list) {
  ParameterVector p;
  if (send(34068, &p) <= 0) return false;
  return take_last(p, 1, list);
}

bool CLibraryCoreController::get_showing_list(RecordListPtr& list) {
  ParameterVector p;
  if (send(1627, &p) <= 0) return false;
  return take_last(p, 0, list);
}

std::int64_t CLibraryCoreController::get_showing_count() {
  RecordListPtr list;
  return get_showing_list(list) ? list->GetCount() : 0;
}

std::int64_t CLibraryCoreController::count_records(HVServices::IDatabase* database,
                                                   HVServices::IRecordList* list) {
  if (!list) return 0;
  std::int64_t count = 0;
  Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
  if (database && ext && ext->CountRecords(database, list, &count) == 0) return count;
  return list->GetCount();
}

std::int64_t CLibraryCoreController::get_selected_count() {
  const std::int64_t n = send(1631, nullptr);
  return n > 0 ? n : 0;
}

bool CLibraryCoreController::is_online_group_selected() {
  ParameterVector p;
  if (send(33968, &p) <= 0 || p.size() < 3) return false;
  return p[1] == 5008;
}

bool CLibraryCoreController::is_trash_active() {
  ParameterVector p;
  if (send(33968, &p) <= 0 || p.size() < 4) return false;
  return p[1] == 5 && p[2] == -4;
}

bool CLibraryCoreController::send_get_database_property(std::int32_t propertyId,
                                                        std::string& value) {
  ParameterVector p{propertyId, pointer(&value)};
  return send(34086, &p) > 0;
}

bool CLibraryCoreController::send_set_database_property(std::int32_t propertyId,
                                                        const std::string& value) {
  ParameterVector p{propertyId, pointer(&value)};
  return send(34087, &p) > 0;
}

bool CLibraryCoreController::send_library_is_read_only() {
  return send(34096, nullptr) > 0;
}
bool CLibraryCoreController::send_library_is_sync_database() {
  return send(34099, nullptr) > 0;
}
bool CLibraryCoreController::send_library_is_shared() {
  return send(34101, nullptr) > 0;
}

std::int64_t CLibraryCoreController::send_find_missing_links(HVServices::IRecordList* list) {
  ParameterVector p{pointer(list)};
  return send(34083, &p);
}

std::int64_t CLibraryCoreController::send_find_full_text(HVServices::IRecordList* list) {
  ParameterVector p{pointer(list)};
  return send(1649, &p);
}

std::int64_t CLibraryCoreController::send_display_list(HVServices::IRecordList* shown,
                                                       HVServices::IRecordList* selection,
                                                       bool sort) {
  ParameterVector p{pointer(shown), pointer(selection), sort ? 1 : 0};
  send(1628, &p);
  return 0;
}

bool CLibraryCoreController::send_save_modified_records(HVServices::IRecordList* list) {
  ParameterVector p{pointer(list)};
  return send(1640, &p) != 0;
}

std::int64_t CLibraryCoreController::send_records_will_be_trashed(HVServices::IRecordList* list) {
  ParameterVector p{pointer(list)};
  return send(1647, &p);
}

bool CLibraryCoreController::send_append_attachment(const std::string& recordId,
                                                    const std::wstring& path, bool copyToPdfFolder,
                                                    bool index) {
  ParameterVector p{pointer(&recordId), pointer(&path), copyToPdfFolder ? 1 : 0, index ? 1 : 0};
  return send(1648, &p) != 0;
}

bool CLibraryCoreController::send_request_another_library(bool createNew, DatabasePtr& database,
                                                          const std::wstring& path) {
  ParameterVector p{createNew ? 1 : 0, pointer(&path)};
  if (send(1632, &p) == 0) return false;
  return take_last(p, 2, database);
}

std::int64_t CLibraryCoreController::send_show_dialog(std::int64_t dialogId) {
  ParameterVector p{dialogId, pointer(AsBaseController())};
  return send(1633, &p);
}

std::int64_t CLibraryCoreController::send_begin_progress(std::int64_t minimum, std::int64_t maximum,
                                                         std::int64_t titleId) {
  std::wstring title;
  if (!LoadString(titleId, title)) return 0;
  ParameterVector p{0, minimum, maximum, pointer(&title)};
  return send(1646, &p);
}

std::int64_t CLibraryCoreController::send_end_progress() {
  ParameterVector p{1};
  return send(1646, &p);
}

std::int64_t CLibraryCoreController::send_increment_progress() {
  ParameterVector p{2};
  return send(1646, &p);
}

std::int64_t CLibraryCoreController::send_scroll_into_view() {
  ParameterVector p{5, 0, 1};
  return send(1629, &p);
}

std::int64_t CLibraryCoreController::send_refresh_records(HVServices::IRecordList* list) {
  ParameterVector p{pointer(list)};
  return send(1636, &p);
}

std::int64_t CLibraryCoreController::send_group_click(const std::string& groupId) {
  ParameterVector p{pointer(&groupId)};
  return send(33995, &p);
}

bool CLibraryCoreController::create_record_list(RecordListPtr& list) {
  try {
    HVServices::IDatabaseService* service = Common::GetDatabaseService();
    if (!service) return false;
    return service->CreateRecordList(list.Out()) == 0 && list;
  } catch (...) {
    return false;
  }
}

bool CLibraryCoreController::get_database(const std::string& recordKey, DatabasePtr& database) {
  try {
    HVServices::IDatabaseService* service = Common::GetDatabaseService();
    if (!service) return false;
    return service->GetDatabaseForKey(recordKey.c_str(), database.Out()) == 0 && database;
  } catch (...) {
    return false;
  }
}

bool CLibraryCoreController::get_library_path(std::string& path) {
  path.clear();
  DatabasePtr db;
  if (!send_get_user_database(db)) return false;
  Ovalith::CBasePtr<HVServices::IString> text;
  if (db->GetPath(text.Out()) != 0 || !text) return false;
  path = text->c_str();
  return !path.empty();
}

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
    return false;
  }
}

bool CLibraryCoreController::get_file_timestamp(const std::wstring& path, std::int64_t& time) {
  time = 0;
  struct stat st {};
  if (::stat(pf::wideToUtf8Replacing(path).c_str(), &st) == 0) time = st.st_mtime;
  return time > 0;
}

bool CLibraryCoreController::find_record_field_differences(HVServices::IRecordList* twoRecords,
                                                           std::vector<HVServices::FieldID>& fields,
                                                           bool onlyWhereFirstHasText) {
  try {
    if (!twoRecords || twoRecords->GetCount() < 2) return false;
    OZRecord a, b;
    LoadXML(twoRecords, 0, a);
    LoadXML(twoRecords, 1, b);
    auto table = GetReferenceTypeTable();
    if (!table) return false;
    Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> generic;
    if (table->GetTypeByID(13, generic.Out()) != 0 || !generic) return false;
    HVServices::FieldID id = 0;
    if (generic->GetFirstField(&id) != 0) return false;
    const std::size_t before = fields.size();
    while (id != 0) {
      if (id != HVServices::Fields::kFileAttachments && id != HVServices::Fields::kFigure) {
        const std::wstring ta = a.GetField(id).text;
        const std::wstring tb = b.GetField(id).text;
        if (ta != tb && !(onlyWhereFirstHasText && ta.empty())) fields.push_back(id);
      }
      HVServices::FieldID next = 0;
      if (generic->GetNextField(id, &next) != 0) break;
      id = next;
    }
    return fields.size() > before;
  } catch (...) {
    return false;
  }
}

bool CLibraryCoreController::display_as_autogroup(const std::wstring& name,
                                                  HVServices::IRecordList* list,
                                                  std::int64_t smallIcon, std::int64_t largeIcon,
                                                  HVServices::IDatabase* database) {
  try {
    if (database) {
      Ovalith::CBasePtr<HVServices::IGroups> groups;
      if (database->GetGroups(groups.Out()) != 0 || !groups) return false;
      const std::string utf8 = pf::wideToUtf8Replacing(name);
      // The group of that name is filled anew rather than doubled.
      Ovalith::CBasePtr<HVServices::IStringList> ids;
      if (groups->GetGroupIdsByName(utf8.c_str(), kAutomaticGroupType, ids.Out()) == 0 && ids) {
        for (std::int32_t i = static_cast<std::int32_t>(ids->size()) - 1; i >= 0; --i)
          if (groups->DeleteGroup(ids->item(i)) != 0) return false;
      }
      Ovalith::CBasePtr<HVServices::IGroup> group;
      return groups->CreateGroup(utf8.c_str(), kAutomaticGroupType, list, group.Out()) == 0;
    }
    ParameterVector p{pointer(&name), pointer(list), smallIcon, largeIcon};
    // The bus says how many listeners took the request: none means that no
    // group controller is there to show the group.
    return send(33973, &p) > 0;
  } catch (...) {
    return false;
  }
}

bool CLibraryCoreController::display_error(std::int32_t error,
                                           Transfer::ITransferDetails* details) {
  if (error == 18) return false;
  std::wstring text;
  if (!details || Transfer::GetString(*details, Transfer::kMessage, text) != Transfer::errNone) {
    text.clear();
    LoadString(80, text);
    if (text.size() >= 2) replace_placeholder(L"%1", std::to_wstring(error), text);
  }
  if (text.empty()) return false;
  std::int32_t result = 0;
  return DisplayError(text, result, 0);
}

bool CLibraryCoreController::replace_placeholder(const std::wstring& placeholder,
                                                 const std::wstring& value, std::wstring& text) {
  const std::size_t at = text.find(placeholder);
  if (at == std::wstring::npos) return false;
  text.replace(at, 2, value);
  return true;
}

bool CLibraryCoreController::replace_placeholders(const std::wstring& format,
                                                  const std::vector<std::wstring>& values,
                                                  std::wstring& text) {
  text = format;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!replace_placeholder(L"%" + std::to_wstring(i + 1), values[i], text)) break;
  return !values.empty();
}

std::wstring CLibraryCoreController::load_string(std::int64_t stringId) {
  std::wstring text;
  if (!LoadString(stringId, text)) text.clear();
  return text;
}

std::wstring CLibraryCoreController::plural(std::int64_t count) {
  return count == 1 ? L"" : L"s";
}
