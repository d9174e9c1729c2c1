// The group controller's menu commands, their enabling, and the double click that starts a
// rename.
#include <algorithm>
#include <map>

#include "HVServices/IGroup.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Common/SetSearch/CSetSearchQuery.h"
#include "app/core/Common/SetSearch/CStorableSetSearchSpec.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/GroupWindowParams.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupSetController.h"
#include "app/groups/CSavedGroupSet.h"
#include "app/groups/CSmartGroupSet.h"
#include "app/groups/GroupTypes.h"

using Controller::ParameterVector;
namespace WindowMsg = Controller::WindowMsg;
namespace BusMsg = Controller::BusMsg;
namespace MenuId = Controller::MenuId;

namespace {

constexpr std::int64_t kShowAllReferences = 28;
constexpr std::int64_t kMayBeRenamed = 8;        // sub-part property
constexpr std::int64_t kGroupTypeProperty = 19;  // sub-part property: the group's type
constexpr std::int64_t kSmartGroupNameString = 18;
constexpr std::int64_t kNewGroupSetNameString = 39;
constexpr std::int64_t kUserSetLimit = 5000;
constexpr std::int64_t kCombinationGroupNameString = 47;
constexpr std::int64_t kFirstAddToGroupId = 589;
constexpr std::int64_t kLastAddToGroupId = 1588;
constexpr std::int64_t kAddReferencesToKind = 569;
constexpr std::int64_t kSeparatorItem = 1;
constexpr std::int64_t kSectionTitleItem = 2;
constexpr std::int64_t kOpenInNewTab = 588;

constexpr std::int64_t kLastGroupSetString = 74;

bool isUserSetPart(std::int64_t part) {
  return part >= CGroupSetWrangler::kFirstUserPartCode &&
         part <= CGroupSetWrangler::kLastUserPartCode;
}

bool menuTakesNewGroups(std::int64_t part) {
  return part == CGroupController::kAutoSet || part == CGroupController::kRootSet ||
         (part >= CGroupSetWrangler::kFirstUserPartCode &&
          part <= CGroupSetWrangler::kLastUserPartCode);
}

}  // namespace

bool CGroupController::focus_row(std::int64_t& part, std::int64_t& subPart) {
  return RowToPartCodes(Message(WindowMsg::kFocusGroupRow, nullptr, false), part, subPart);
}

bool CGroupController::is_library_writable() {
  try {
    ParameterVector v;
    return Message(BusMsg::kLibraryIsReadOnly, &v, false) == 0;
  } catch (...) {
    return true;
  }
}

bool CGroupController::can_add_selection_to_group() {
  return Message(WindowMsg::kSelectedReferenceCount, nullptr, false) > 0 &&
         Message(WindowMsg::kSelectedGroupRow, nullptr, false) !=
             PartCodesToRow(kAutoSet, CGroupSetController::kLastGroup);
}

bool CGroupController::IsMenuHandled(std::int64_t id) {
  return id == 0 || id == MenuId::kTransferToDesktop || id == MenuId::kTransferToWeb ||
         id == MenuId::kPasteAsPlainText || (id >= 28 && id <= 32) || id == 42 || id == 43 ||
         (id >= MenuId::kCreateGroup && id <= 574) || (id >= 579 && id <= 588) ||
         (id >= kFirstAddToGroupId && id <= kLastAddToGroupId);
}

bool CGroupController::IsMenuEnabled(std::int64_t id, bool focus, std::wstring& title,
                                     std::int64_t& kind) {
  try {
    if (bool enabled = false; external_command(id, true, enabled)) return enabled;
    std::int64_t part = 0, subPart = 0;
    switch (id) {
      case kShowAllReferences:
        return Message(WindowMsg::kShownReferenceCount, nullptr, false) !=
               Message(WindowMsg::kLibraryReferenceCount, nullptr, false);
      case MenuId::kCreateGroup:
        (void)LoadString(94, title);
        return focus_row(part, subPart) && menuTakesNewGroups(part) && is_library_writable();
      case MenuId::kCreateGroupSet: {
        (void)LoadString(102, title);
        if (!focus_row(part, subPart) || !menuTakesNewGroups(part) || !is_library_writable())
          return false;
        const auto userSets = std::count_if(m_set_list.begin(), m_set_list.end(), isUserSetPart);
        return userSets < kUserSetLimit;
      }
      case MenuId::kRenameGroupSet:
        if (!LoadString(104, title)) return false;
        return m_editable && focus && focus_row(part, subPart) && SetOf(part) &&
               SetOf(part)->GetSubPartProperty(CGroupSetController::kHeading, kMayBeRenamed, 0) !=
                   0 &&
               is_library_writable();
      case MenuId::kCreateSmartGroup:
        (void)LoadString(95, title);
        return focus_row(part, subPart) && menuTakesNewGroups(part) && is_library_writable();
      case MenuId::kCreateFromGroups:
        (void)LoadString(96, title);
        return focus_row(part, subPart) && menuTakesNewGroups(part) && is_library_writable();
      case MenuId::kEditGroup: {
        if (!LoadString(98, title)) return false;
        if (!focus || !focus_row(part, subPart) || !is_library_writable()) return false;
        auto* smart = dynamic_cast<CSmartGroupSet*>(SetOf(part));
        const std::int64_t type =
            smart ? smart->GetSubPartProperty(subPart, kGroupTypeProperty, 0) : 0;
        return subPart >= 0 && (type == GroupType::kSmart || type == GroupType::kCombination) &&
               smart->is_editable_type(type);
      }
      case MenuId::kRenameGroup:
        (void)LoadString(97, title);
        return m_editable && focus && focus_row(part, subPart) &&
               subPart != CGroupSetController::kHeading && SetOf(part) &&
               SetOf(part)->GetSubPartProperty(subPart, kMayBeRenamed, 0) != 0 &&
               is_library_writable();
      case MenuId::kDeleteGroup:
        (void)LoadString(99, title);
        return m_editable && focus && focus_row(part, subPart) &&
               _delete_group(part, subPart, true) && is_library_writable();
      case MenuId::kAddReferencesTo:
        kind = kAddReferencesToKind;
        return true;
      case MenuId::kDeleteGroupSet:
        if (!LoadString(103, title)) return false;
        return m_editable && focus && focus_row(part, subPart) && isUserSetPart(part) &&
               is_library_writable();
      default:
        break;
    }
    if (id == kOpenInNewTab) {
      if (!LoadString(117, title)) return false;
      CGroupSetController* set = focus_row(part, subPart) ? SetOf(part) : nullptr;
      return set && (m_mode & 1) != 0 && set->GetSubPartProperty(subPart, 6, 0) == 0 &&
             Message(WindowMsg::kWindowHasTabs, nullptr, false) != 0;
    }
    if (id >= kFirstAddToGroupId && id <= kLastAddToGroupId) {
      if (!_named_menu_to_part_codes(id, part, subPart)) {
        (void)LoadString(101, title);
        return false;
      }
      return subPart >= 0 && can_add_selection_to_group() && is_library_writable();
    }
    switch (id) {
      default:
        // The other commands of the groups are not carried out yet: they stay disabled.
        return false;
    }
  } catch (...) {
    return false;
  }
}

void CGroupController::Menu(std::int64_t id, bool focus) {
  if (bool enabled = false; external_command(id, false, enabled)) return;
  std::int64_t part = 0, subPart = 0;
  if (id >= kFirstAddToGroupId && id <= kLastAddToGroupId) {
    ParameterVector v;
    if (Message(BusMsg::kGetSelectedList, &v, false) <= 0) return;
    Ovalith::CBasePtr<HVServices::IRecordList> selected = Controller::GetSelectedListMsg::Take(v);
    if (selected && _named_menu_to_part_codes(id, part, subPart) && subPart >= 0)
      (void)add_to_group(part, subPart, selected.get(), true);
    return;
  }
  if (id == kOpenInNewTab) {
    GroupPosition position;
    if (!focus_row(position.part, position.index)) return;
    ParameterVector v{Controller::Wire::Word(&position)};
    (void)Message(WindowMsg::kOpenGroupInTab, &v, false);
    return;
  }
  switch (id) {
    case kShowAllReferences: {
      send_change_active_group(kAutoSet, 0, true);
      DisplayGroupParams display;
      display.selectionMode = 1;
      send_display_group(kAutoSet, 0, display);
      return;
    }
    case MenuId::kCreateGroup: {
      CGroupSetController* set = nullptr;
      if (focus_row(part, subPart) &&
          (part == CGroupController::kRootSet ||
           (part != CGroupController::kAutoSet && menuTakesNewGroups(part))))
        set = SetOf(part);
      (void)post_group_to_set(set, GroupType::kCustom, nullptr, true, nullptr, false);
      _flush_sets();
      return;
    }
    case MenuId::kCreateSmartGroup:
    case MenuId::kCreateFromGroups: {
      CGroupSetController* set = nullptr;
      if (focus_row(part, subPart) && part != CGroupController::kAutoSet &&
          menuTakesNewGroups(part))
        set = SetOf(part);
      if (id == MenuId::kCreateSmartGroup)
        _menu_handle_create_smart_group(set);
      else
        _menu_handle_create_from_groups(set);
      _flush_sets();
      return;
    }
    case MenuId::kEditGroup:
      if (focus_row(part, subPart) && subPart >= 0) {
        CGroupSetController* set = SetOf(part);
        const std::int64_t type = set ? set->GetSubPartProperty(subPart, kGroupTypeProperty, 0) : 0;
        if (type == GroupType::kCombination)
          _menu_handle_edit_setsearch_group(set, subPart);
        else if (type == GroupType::kSmart)
          _menu_handle_edit_smart_group(set, subPart);
      }
      return;
    case MenuId::kCreateGroupSet: {
      std::wstring name;
      if (!LoadString(kNewGroupSetNameString, name)) return;
      std::int64_t position = -1;
      if (focus_row(part, subPart)) {
        const auto at = std::find(m_set_list.begin(), m_set_list.end(), part);
        if (at != m_set_list.end()) position = (at - m_set_list.begin()) + 1;
      }
      CGroupSetController* set = make_saved_set(name, std::string());
      if (!set) return;
      if (!_add_set(set, false, position)) {
        CGroupSetWrangler::_groupset* record = m_wrangler._get_set(set->GetPartCode());
        if (!record || record->set != set) delete set;  // refused before the wrangler took it
      } else if (m_editable) {
        (void)groupset_was_created(set);
        (void)DoubleClick(set->GetPartCode(), CGroupSetController::kHeading, false);
      }
      _flush_sets();
      return;
    }
    case MenuId::kRenameGroupSet:
      if (m_editable && focus_row(part, subPart)) {
        if (!is_selected_group(part, CGroupSetController::kHeading))
          (void)Click(part, CGroupSetController::kHeading, false);
        (void)DoubleClick(part, CGroupSetController::kHeading, false);
      }
      return;
    case MenuId::kRenameGroup:
      if (m_editable && focus_row(part, subPart)) {
        if (!is_selected_group(part, subPart)) (void)Click(part, subPart, false);
        (void)DoubleClick(part, subPart, false);
      }
      return;
    case MenuId::kDeleteGroupSet: {
      if (!focus_row(part, subPart) || !isUserSetPart(part)) return;
      const auto userSets = std::count_if(m_set_list.begin(), m_set_list.end(), isUserSetPart);
      if (userSets < 2) {
        display_message(kLastGroupSetString);
        return;
      }
      CGroupSetController* set = SetOf(part);
      if (set && (set->GetCount() == 1 || _confirm_delete_set(part)))
        (void)_delete_set_and_groups(set);
      return;
    }
    case MenuId::kDeleteGroup:
      if (focus && focus_row(part, subPart) && _delete_group(part, subPart, true) &&
          _confirm_delete(part, subPart, true))
        (void)_delete_group(part, subPart, false);
      return;
    default:
      return;
  }
}

std::int64_t CGroupController::groupset_was_created(CGroupSetController* set) {
  if (!set) return -1;
  if (dynamic_cast<CSavedGroupSet*>(set))
    (void)Message(WindowMsg::kGroupCreated, nullptr, false);
  else
    show_one_group(set->GetPartCode(), CGroupSetController::kHeading, true, true);
  return -1;
}

// ---- smart and combination groups from the menu

void CGroupController::_menu_handle_create_smart_group(CGroupSetController* set) {
  std::wstring name;
  if (!LoadString(kSmartGroupNameString, name) || !is_creation_allowed(GroupType::kSmart)) return;
  const std::wstring defaultName = name;
  Common::SearchSpec search;
  if (!get_smartgroup_settings(true, name, search)) return;
  (void)post_smartgroup_to_set(set, &name, name == defaultName, search, nullptr, true);
}

void CGroupController::_menu_handle_create_from_groups(CGroupSetController* set) {
  std::wstring name;
  (void)LoadString(kCombinationGroupNameString, name);
  const std::wstring defaultName = name;
  Common::CSetSearchQuery query;
  std::string text;
  if (!is_creation_allowed(GroupType::kCombination) ||
      !get_create_from_groups_settings(true, name, query) || !query.get_query(text))
    return;
  Common::CStorableSetSearchSpec spec(text);
  (void)post_setsearch_group_to_set(set, &name, !defaultName.empty() && name == defaultName, spec,
                                    nullptr, true);
}

void CGroupController::_menu_handle_edit_smart_group(CGroupSetController* set,
                                                     std::int64_t subPart) {
  auto* smart = dynamic_cast<CSmartGroupSet*>(set);
  std::wstring label;
  Common::SearchSpec search;
  if (!smart || !smart->GetLabel(subPart, label) || !smart->GetSearch(subPart, search) ||
      !get_smartgroup_settings(false, label, search))
    return;
  Ovalith::CBasePtr<HVServices::IGroup> group;
  if (smart->get_group(subPart, group.Out())) (void)smart->set_search(group.get(), search, true);
  _common_edit_group_updates(set, subPart, label);
}

void CGroupController::_menu_handle_edit_setsearch_group(CGroupSetController* set,
                                                         std::int64_t subPart) {
  auto* combination = dynamic_cast<CSetSearchGroupSet*>(set);
  std::wstring label;
  std::string stored;
  if (!combination || !combination->GetLabel(subPart, label) ||
      !combination->GetSearch(subPart, stored))
    return;
  Common::CSetSearchQuery query;
  Common::CStorableSetSearchSpec old(stored);
  (void)old.make_query(query);
  std::string text;
  if (!get_create_from_groups_settings(false, label, query) || !query.get_query(text)) return;
  Ovalith::CBasePtr<HVServices::IGroup> group;
  if (combination->get_group(subPart, group.Out())) {
    Common::CStorableSetSearchSpec edited(text);
    (void)combination->set_search(group.get(), edited, true);
  }
  _common_edit_group_updates(set, subPart, label);
}

bool CGroupController::DoubleClick(std::int64_t part, std::int64_t subPart, bool testOnly) {
  CGroupSetController* set = SetOf(part);
  if (!m_editable || !set || set->GetSubPartProperty(subPart, kMayBeRenamed, 0) == 0) return false;
  if (!testOnly) {
    m_renaming_by_double_click = true;
    send_edit_name(part, subPart, true);
    m_renaming_by_double_click = false;
  }
  return true;
}

// ---- the submenu Add References To, and the context menus

void CGroupController::_build_addto_menu(std::vector<Controller::dynamic_menu_item>& items,
                                         std::map<std::int64_t, GroupPosition>* ids) {
  items.push_back({MenuId::kAddReferencesCreateGroup, L""});
  std::int64_t next = kFirstAddToGroupId;
  for (const std::int64_t part : m_set_list) {
    if (next >= kLastAddToGroupId) break;
    if (part != kRootSet && !(part >= CGroupSetWrangler::kFirstUserPartCode &&
                              part <= CGroupSetWrangler::kLastUserPartCode))
      continue;
    CGroupSetController* set = SetOf(part);
    if (!set) break;
    const std::int64_t count = set->GetCount();
    if (count < 2 || next > kLastAddToGroupId - 1) continue;
    const std::size_t before = items.size();
    const std::int64_t firstId = next;
    if (!items.empty()) items.push_back({kSeparatorItem, L""});
    std::wstring heading;
    if (set->GetLabel(CGroupSetController::kHeading, heading)) {
      if (ids) (*ids)[next] = {part, CGroupSetController::kHeading};
      ++next;
      items.push_back({kSectionTitleItem, heading});
    }
    bool added = false;
    for (std::int64_t i = 0; i + 1 < count && next <= kLastAddToGroupId; ++i) {
      std::wstring label;
      if (set->GetSubPartProperty(i, 19, 0) != GroupType::kCustom || !set->GetLabel(i, label))
        continue;
      if (ids) (*ids)[next] = {part, i};
      items.push_back({next++, L"   " + label});
      added = true;
    }
    if (!added) {
      // A set without custom groups leaves no trace in the submenu.
      items.resize(before);
      if (ids)
        for (std::int64_t id = firstId; id < next; ++id)
          ids->erase(id);
      next = firstId;
    }
  }
  std::wstring none;
  if (items.size() == 1 && LoadString(101, none)) {
    items.push_back({kSeparatorItem, L""});
    items.push_back({next, none});
  }
}

bool CGroupController::_named_menu_to_part_codes(std::int64_t id, std::int64_t& part,
                                                 std::int64_t& subPart) {
  // The ids are looked up in the table the submenu is built with, so an id always names
  // the group whose item carried it.
  std::vector<Controller::dynamic_menu_item> items;
  std::map<std::int64_t, GroupPosition> ids;
  _build_addto_menu(items, &ids);
  auto found = ids.find(id);
  if (found == ids.end()) return false;
  part = found->second.part;
  subPart = found->second.index;
  return true;
}

bool CGroupController::DynamicMenu(std::int64_t part, std::int64_t subPart,
                                   std::vector<Controller::dynamic_menu_item>& items) {
  try {
    if (part < kProfileSet) {
      if (part == kElement && subPart == MenuId::kAddReferencesTo)
        _build_addto_menu(items, nullptr);
      return !items.empty();
    }
    if (!m_wrangler.IsValidSetCode(part)) return false;
    CGroupSetController* set = SetOf(part);
    if (set) (void)set->GetDynamicMenu(subPart, items);
    auto separate = [&items] {
      if (!items.empty() && items.back().id != kSeparatorItem)
        items.push_back({kSeparatorItem, L""});
    };
    if (subPart == CGroupSetController::kEndOfSet) {
      separate();
      items.push_back({MenuId::kCreateGroupSet, L""});
    } else if ((m_mode & 1) != 0 && set && set->GetSubPartProperty(subPart, 6, 0) == 0) {
      separate();
      items.push_back({kOpenInNewTab, L""});
    }
    return !items.empty();
  } catch (...) {
    return !items.empty();
  }
}
