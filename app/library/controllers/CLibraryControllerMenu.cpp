// The library controller's menu commands and the messages it answers.
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "HVServices/FieldIds.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/FindFullText/CFindFullTextTasks.h"
#include "app/library/controllers/CLibraryController.h"
#include "pf/TextConversion.h"

using Controller::ParameterVector;

namespace {

// The copy-references submenu offers the first 500 other libraries: ids
// above 558 belong to the group controller.
constexpr std::int32_t kMaxCopyTargets = 500;

}  // namespace

bool CLibraryController::IsMenuHandled(std::int64_t menuId) {
  static const std::int64_t ids[] = {13, 14, 16,   17,   22,   26,   27,   33,   34,   35,  36,
                                     37, 39, 41,   44,   45,   46,   47,   51,   52,   53,  54,
                                     55, 56, 1591, 1593, 1595, 1596, 1630, 1631, 1635, 1636};
  for (std::int64_t id : ids)
    if (id == menuId) return true;
  if (menuId >= 59 && menuId <= 558) return true;
  for (auto& sub : m_subControllers)
    if (sub->IsMenuHandled(menuId)) return true;
  return false;
}

bool CLibraryController::IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                                       std::int64_t& menuCode) {
  try {
    auto online = [&] { return is_online_group_selected(); };
    auto trash = [&] { return is_trash_active(); };
    auto readOnly = [&] { return _is_read_only(); };
    auto selected = [&] { return get_selected_count(); };
    switch (menuId) {
      case 13:
      case 1631:
        // Exporting needs an output style; the style subsystem answers that.
        return !online() && get_showing_count() > 0;
      case 14:
        return true;
      case 16:
        return !readOnly() && !_is_team_library();
      case 17:
        return false;  // no activity feed without the sync tracking of the library
      case 22:
        return selected() > 0;
      case 26:
        return !online() && !readOnly() && !trash() && !_is_read_only_active();
      case 27:
        return !readOnly() && selected() > 0;
      case 33:
        return !online() && !readOnly() && !trash() && selected() == 1;
      case 34:
      case 35:
      case 36:
        return !online() && !readOnly() && !trash() && selected() > 0;
      case 37:
        return !online() && !readOnly() && !trash() && selected() > 0 &&
               CFindFullTextTasks::CanUseFindFullText();
      case 39:
        return CFindFullTextTasks::CanUseAuthenticate();
      case 41:
        menuCode = 3;
        title = load_string(89);
        return !readOnly() && trash() && selected() > 0;
      case 44:
        menuCode = 44;
        return true;
      case 46:
        return !readOnly() && !trash() && online() && selected() > 0;
      case 51:
      case 1632:
        return false;
      case 52:
      case 53:
      case 54:
        return !online() && !trash() && _menu_enable_open_link(menuId, nullptr);
      case 55:
      case 56:
        menuCode = 3;
        return _menu_enable_change_read_status(menuId);
      case 1593:
        return !readOnly();
      case 1635:
        return !online();
      case 1636:
        return !readOnly() && !online();
      default:
        break;
    }
    if (menuId == 45 || menuId == 47 || (menuId >= 59 && menuId <= 558))
      return _menu_enable_named_library(menuId);
    return _enable_subcontroller_menu(menuId, focus, title, menuCode);
  } catch (...) {
    return false;
  }
}

void CLibraryController::Menu(std::int64_t menuId, bool focus) {
  try {
    if (menuId == 16) {
      m_bCanClose = 0;
      _menu_handle_file_share();
      m_bCanClose = 1;
    } else if (menuId == 27) {
      send_show_dialog(27);
    } else if (menuId == 41) {
      _menu_handle_recover_from_trash();
    } else if (menuId == 45 || menuId == 46 || menuId == 47 || (menuId >= 59 && menuId <= 558)) {
      RecordListPtr copied;
      _copy_records(menuId, copied);
    } else if (menuId >= 52 && menuId <= 54) {
      _menu_handle_open_link(menuId);
    } else if (menuId == 55 || menuId == 56) {
      _menu_handle_change_read_status(menuId);
    } else if (menuId == 1635) {
      _menu_handle_find_missing_links();
    } else if (menuId == 1636) {
      _remove_missing_links();
    } else {
      _handle_subcontroller_menu(menuId, focus);
    }
  } catch (...) {
    m_bCanClose = 1;
  }
}

bool CLibraryController::DynamicMenu(std::int64_t part, std::int64_t subPart,
                                     std::vector<Controller::dynamic_menu_item>& items) {
  if (part != -1000 || subPart != 44) return false;
  return _menu_build_copy_references(items);
}

void CLibraryController::_handle_subcontroller_menu(std::int64_t menuId, bool focus) {
  for (auto& sub : m_subControllers)
    if (sub->IsMenuHandled(menuId)) sub->Menu(menuId, focus);
}

bool CLibraryController::_enable_subcontroller_menu(std::int64_t menuId, bool focus,
                                                    std::wstring& title, std::int64_t& menuCode) {
  for (auto& sub : m_subControllers)
    if (sub->IsMenuHandled(menuId) && sub->IsMenuEnabled(menuId, focus, title, menuCode))
      return true;
  return false;
}

bool CLibraryController::_menu_enable_named_library(std::int64_t menuId) {
  if (is_trash_active()) return false;
  Ovalith::CBasePtr<HVServices::IDatabaseList> others;
  if (!_get_user_databases(others)) return false;
  const std::int64_t selected = get_selected_count();
  if (menuId == 45 || menuId == 47) return selected > 0;
  // The item must still name a library of the list: the list may have
  // shrunk since the menu was built.
  return selected > 0 && menuId - 59 < others->GetCount();
}

bool CLibraryController::_menu_build_copy_references(
    std::vector<Controller::dynamic_menu_item>& items) {
  std::wstring text;
  if (LoadString(92, text)) items.push_back({45, text});
  if (LoadString(93, text)) items.push_back({47, text});
  items.push_back({1, L""});
  Ovalith::CBasePtr<HVServices::IDatabaseList> others;
  if (_get_user_databases(others)) {
    Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
    const std::int32_t n = std::min(others->GetCount(), kMaxCopyTargets);
    for (std::int32_t i = 0; i < n; ++i) {
      DatabasePtr db;
      if (others->GetDatabaseAt(i, db.Out()) != 0 || !db) continue;
      std::wstring name;
      Ovalith::CBasePtr<HVServices::IString> value;
      if (ext && ext->GetDatabaseProperty(db.get(), 51, value.Out()) == 0 && value)
        name = pf::utf8ToWideReplacing(value->c_str());
      if (name.empty()) get_database_title(db.get(), name);
      if (!name.empty()) items.push_back({59 + i, name});
    }
  }
  return !items.empty();
}

bool CLibraryController::_menu_enable_change_read_status(std::int64_t menuId) {
  try {
    RecordListPtr selection;
    if (_is_read_only() || !get_selected_list(selection)) return false;
    const std::int64_t n = selection->GetCount();
    if (n > 1) return true;
    if (n < 1) return false;
    OZRecord record;
    LoadXML(selection.get(), 0, record);
    const bool read = record.GetField(HVServices::Fields::kRead) == CStyledString(L"1");
    return read ? menuId == 56 : menuId == 55;
  } catch (...) {
    return false;
  }
}

void CLibraryController::_menu_handle_change_read_status(std::int64_t menuId) {
  RecordListPtr selection;
  if (get_selected_list(selection))
    _set_field_in_references(selection.get(), HVServices::Fields::kRead,
                             menuId == 55 ? L"1" : L"0");
}

bool CLibraryController::_set_field_in_references(HVServices::IRecordList* list,
                                                  HVServices::FieldID field,
                                                  const std::wstring& text) {
  DatabasePtr db = _get_current_database();
  if (!db) return false;
  Refloom::IDatabaseExtension* ext = GetDatabaseExtension();
  if (!ext) return false;
  if (ext->SetFieldText(db.get(), list, field, text.c_str(), 0, 0) != 0) return false;
  // The library's automatic groups follow their members' changes by themselves.
  return true;
}

void CLibraryController::_menu_handle_recover_from_trash() {
  RecordListPtr selection;
  if (!get_selected_list(selection)) return;
  RecordListPtr restored;
  if (!_salvage_records(selection.get(), restored)) return;
  ParameterVector p{5, 0, 2, 0, -4};
  send(33969, &p);
}

bool CLibraryController::_handle_is_menu_enabled(std::int64_t menuId) {
  std::wstring title;
  std::int64_t code = -1;
  return IsMenuEnabled(menuId, false, title, code);
}

bool CLibraryController::_handle_do_menu_item(std::int64_t menuId) {
  try {
    if (!_handle_is_menu_enabled(menuId)) return false;
    Menu(menuId, false);
    return true;
  } catch (...) {
    return false;
  }
}

std::int64_t CLibraryController::AcceptMessage(std::int64_t code, ParameterVector* params) {
  try {
    auto at = [&](std::size_t i) -> std::int64_t {
      if (!params) throw std::out_of_range("no parameters");
      return params->at(i);
    };
    switch (code) {
      case 1655:
        return send(34182, nullptr);
      case 33771:
        return m_bCanClose == 0 ? 1 : 0;
      case 33774:
        return 0;
      case 33780:
        return send(1653, nullptr);
      case 33781:
        return _handle_do_menu_item(at(0)) ? 1 : 0;
      case 33782:
        return _handle_is_menu_enabled(at(0)) ? 1 : 0;
      case 34068:
        return send(1625, params);
      case 34069:
        return params && _external_transfer_records(*params) ? 1 : 0;
      case 34070:
        return params && _return_trash(*params) ? 1 : 0;
      case 34071:
        return params && _add_to_trash(*params) ? 1 : 0;
      case 34072:
        return params && _recover_from_trash(*params) ? 1 : 0;
      case 34073:
        return _empty_trash(m_pTrash.get(), at(0) != 0) ? 1 : 0;
      case 34074:
        return _compare_source(from<ParameterVector>(at(0))) ? 1 : 0;
      case 34075: {
        DatabasePtr db = _get_current_database();
        if (!params || !db) return 0;
        params->push_back(pointer(db.Detach()));
        return 1;
      }
      case 34076:
        return _handle_record_in_trash(from<std::vector<std::string>>(at(0))) ? 1 : 0;
      case 34077:
        return send(1634, params);
      case 34078:
        return send(1635, params);
      case 34081: {
        RecordListPtr copied;
        if (_copy_records(at(0), copied) && copied) params->push_back(pointer(copied.Detach()));
        return 0;
      }
      case 34083:
        return _post_missing_links_autogroup(params ? from<HVServices::IRecordList>(at(0))
                                                    : nullptr);
      case 34085:
        return send(1628, params);
      case 34086: {
        auto* text = from<std::string>(at(1));
        if (!text) return 0;
        return _get_database_property(static_cast<std::int32_t>(at(0)), *text) ? 1 : 0;
      }
      case 34087: {
        auto* text = from<std::string>(at(1));
        if (!text) return 0;
        return _set_database_property(static_cast<std::int32_t>(at(0)), *text) ? 1 : 0;
      }
      case 34088:
        return params && _handle_invite_members(*params) ? 1 : 0;
      case 34089:
        return params && _handle_get_library_details(*params) ? 1 : 0;
      case 34090:
        return params ? _handle_reinvite_member(*params) : 0;
      case 34091:
        return params && _handle_revoke_member(*params) ? 1 : 0;
      case 34092: {
        auto* out = from<std::wstring>(at(5));
        auto* user = from<std::string>(at(2));
        if (!out || !user) return 0;
        return FormatActivity(at(0), at(1), *user, at(3), from<std::vector<std::string>>(at(4)),
                              *out)
                   ? 1
                   : 0;
      }
      case 34093:
        return params && _handle_search_activity(*params) ? 1 : 0;
      case 34094:
        return params ? _handle_display_activity(*params) : 0;
      case 34095:
        return params && _handle_update_permission(*params) ? 1 : 0;
      case 34096:
        return _is_read_only() ? 1 : 0;
      case 34097:
        _handle_do_venuefit(params ? from<HVServices::IRecordList>(at(0)) : nullptr);
        return 0;
      case 34098:
        return _handle_do_open_record_link(at(0), at(1) != 0, from<HVServices::IRecordList>(at(2)));
      case 34099:
        return _is_sync_database() ? 1 : 0;
      case 34100:
        return _handle_do_share_group(from<std::string>(at(0)), from<std::wstring>(at(1)));
      case 34101:
        return _is_team_library() ? 1 : 0;
      case 34102:
        _handle_do_shared_group_click(params ? from<std::wstring>(at(0)) : nullptr);
        return 0;
      case 34106:
        if (!params || !m_pDatabase) return 0;
        m_pDatabase->AddRef();
        params->push_back(pointer(m_pDatabase.get()));
        return 1;
      case 34107: {
        ParameterVector fresh;
        const std::int64_t answer = send(1627, &fresh);
        if (answer != 0 && !fresh.empty() && params) params->push_back(fresh.front());
        return answer;
      }
      case 34108:
        return send(1626, params);
      case 34109:
        _handle_do_open_shared_group(from<OpenSharedGroupRequest>(at(0)),
                                     from<ISharedGroupProgress>(at(1)));
        return 0;
      case 34110:
        return is_online_group_selected() ? 1 : 0;
      case 34181:
        return send(1654, nullptr);
      case 34183:
        return send(34183, nullptr);
      default:
        return 0;
    }
  } catch (...) {
    return 0;
  }
}
