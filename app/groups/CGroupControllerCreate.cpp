// Making groups: the engine group, the set that takes it, its row in the pane, and what the
// window is told.
#include <limits>

#include "HVServices/IGroup.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/groups/CFilteredGroupSet.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupSetController.h"
#include "app/groups/GroupTypes.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

using Controller::ParameterVector;
namespace WindowMsg = Controller::WindowMsg;
namespace Wire = Controller::Wire;

namespace {

constexpr std::int64_t kCreationLimit = 5000;
constexpr std::int64_t kLimitWarningString = 13;
constexpr std::int64_t kNewGroupString = 17;
// Longer names are cut to this many characters.
constexpr std::size_t kMaxGroupNameLength = 255;
constexpr std::int64_t kGroupSaveErrorString = 68;
constexpr std::int64_t kSmartGroupSaveErrorString = 69;
constexpr std::int32_t kOkCancelAlert = 1;

bool takesUserGroups(std::int64_t part) {
  return part >= CGroupSetWrangler::kFirstUserPartCode &&
         part <= CGroupSetWrangler::kLastUserPartCode;
}

std::string groupIdOf(HVServices::IGroup* group) {
  Ovalith::CBasePtr<HVServices::IString> id;
  if (!group || group->GetID(id.Out()) != 0 || !id || !id->c_str()) return {};
  return id->c_str();
}

std::int64_t recordCountOf(HVServices::IGroup* group) {
  return group ? group->GetCount() : 0;
}

}  // namespace

bool CGroupController::is_creation_allowed(std::int32_t type) {
  if (type != GroupType::kCustom && type != GroupType::kSmart && type != GroupType::kCombination)
    return true;
  std::int64_t total = 0;
  if (m_groups) {
    for (const std::int32_t counted :
         {GroupType::kCustom, GroupType::kSmart, GroupType::kCombination}) {
      std::int64_t count = 0;
      if (m_groups->GetGroupCount(counted, &count) == 0) total += count;
    }
  }
  if (total < kCreationLimit) return true;
  std::wstring text;
  std::int32_t result = 0;
  if (LoadString(kLimitWarningString, text)) (void)DisplayWarning(text, result, kOkCancelAlert);
  return false;
}

std::int64_t CGroupController::create_group(std::int32_t type, const std::wstring& name,
                                            HVServices::IRecordList* records,
                                            Ovalith::CBasePtr<HVServices::IGroup>& group) {
  try {
    if (!is_creation_allowed(type)) return -3;
    if (!m_groups) return -3;
    group = nullptr;
    if (m_groups->CreateGroup(pf::wideToUtf8Replacing(name).c_str(), type, records, group.Out()) !=
            0 ||
        !group) {
      display_error(type == GroupType::kSmart ? kSmartGroupSaveErrorString : kGroupSaveErrorString);
      return -3;
    }
    return -1;
  } catch (...) {
    Common::LogCaught();
    return -3;
  }
}

bool CGroupController::_is_valid_name(const std::wstring& name) {
  return name.find_first_not_of(L' ') != std::wstring::npos;
}

std::int64_t CGroupController::_create_group_to_post(std::int32_t type, const std::wstring* name,
                                                     HVServices::IRecordList* records,
                                                     Ovalith::CBasePtr<HVServices::IGroup>& group) {
  std::wstring chosen = name ? *name : std::wstring();
  if (!name || !_is_valid_name(*name)) {
    std::wstring loaded;
    if (!LoadString(kNewGroupString, loaded)) return -3;
    if (!loaded.empty()) chosen = loaded;
  }
  return create_group(type, chosen, records, group);
}

bool CGroupController::_part_accepts_type(std::int64_t part, std::int32_t type) {
  if (type == GroupType::kCustom || type == GroupType::kSmart) return takesUserGroups(part);
  CGroupSetController* set = SetOf(part);
  return set && set->GetProperty(CGroupSetController::SetProperty::kTakesGroupType, type) != 0;
}

CGroupSetController* CGroupController::_find_appropriate_set(std::int32_t type) {
  std::int64_t selectedPart = 0, selectedSub = 0;
  const std::int64_t selected = selected_row();
  if (!RowToPartCodes(selected, selectedPart, selectedSub)) return nullptr;
  if (_part_accepts_type(selectedPart, type)) return SetOf(selectedPart);
  const auto here = std::find(m_set_list.begin(), m_set_list.end(), selectedPart);
  if (here == m_set_list.end()) return nullptr;
  auto endRow = [this](std::int64_t part) {
    return PartCodesToRow(part, CGroupSetController::kEndOfSet);
  };
  std::int64_t above = -1;
  std::int64_t aboveDistance = std::numeric_limits<std::int64_t>::max();
  for (auto it = m_set_list.begin(); it != here; ++it)
    if (_part_accepts_type(*it, type)) above = *it;
  if (above != -1) aboveDistance = selected - endRow(above);
  std::int64_t below = -1;
  std::int64_t belowDistance = 0;
  for (auto it = std::next(here); it != m_set_list.end(); ++it) {
    if (_part_accepts_type(*it, type)) {
      below = *it;
      belowDistance = endRow(*it) - selected;
      break;
    }
    if (above != -1 && endRow(*it) + 2 - selected > aboveDistance) break;
  }
  std::int64_t chosen = -1;
  if (below != -1 && belowDistance <= aboveDistance)
    chosen = below;
  else if (above != -1)
    chosen = above;
  return chosen == -1 ? nullptr : SetOf(chosen);
}

std::int64_t CGroupController::post_group_to_set(CGroupSetController* set, std::int32_t type,
                                                 const std::wstring* name, bool rename,
                                                 HVServices::IRecordList* records, bool sort) {
  if (set) {
    if (set->GetProperty(CGroupSetController::SetProperty::kTakesGroupType, type) == 0) return -2;
  } else if (!(set = _find_appropriate_set(type))) {
    return -2;
  }
  // References of another library would leave the new group out of the set, stored and
  // shown nowhere: refused before the group is made.
  if (records && !is_reclist_from_active_db(records)) return -2;
  Ovalith::CBasePtr<HVServices::IGroup> group;
  const std::int64_t made = _create_group_to_post(type, name, records, group);
  if (made != -1) return made;
  return _post_new_group(set, group.get(), rename, sort);
}

bool CGroupController::is_reclist_from_active_db(HVServices::IRecordList* records) {
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  if (!records || !get_database_from_recordlist(records, database)) return true;
  return !m_database || database.get() == m_database.get();
}

std::int64_t CGroupController::_post_new_group(CGroupSetController* set, HVServices::IGroup* group,
                                               bool rename, bool sort) {
  if (!group || !set) return -3;
  std::int64_t answer = -3;
  try {
    if (m_editable) (void)Message(WindowMsg::kCreatingNewGroup, nullptr, false);
    const std::int64_t subPart = _add_new_group(set, group, sort);
    answer = group_was_created(group, set, subPart, is_reclist_from_active_db(group));
    const std::int64_t part = set->GetPartCode();
    if (answer != -2 && answer != -3 && rename &&
        set->GetSubPartProperty(answer, RowProperty::kRenamable, 0) != 0) {
      std::int32_t type = 0;
      if (group->GetType(&type) == 0 && type == GroupType::kCustom && recordCountOf(group) == 0) {
        if (m_editable)
          send_edit_name(part, answer, true);
        else
          (void)_refresh_group_list(part);
      } else if (answer == -1 || answer == -4 || answer >= 0) {
        send_change_active_group(part, answer, false);
      }
    }
    if (recordCountOf(group) > 0) _trigger_unfiled();
  } catch (...) {
    Common::LogCaught();
  }
  return answer;
}

std::int64_t CGroupController::_add_new_group(CGroupSetController* set, HVServices::IGroup* group,
                                              bool sort) {
  if (!group || !set) return -3;
  const std::string id = groupIdOf(group);
  if (id.empty()) return -3;
  if (!is_reclist_from_active_db(group)) {
    // Not left behind as a group no set shows.
    (void)m_groups->DeleteGroup(id.c_str());
    return -2;
  }
  std::int64_t subPart = -3;
  try {
    subPart = set->AddGroup(id);
    const std::int64_t part = set->GetPartCode();
    if (subPart < 0) return subPart;
    force_filter_state(part, subPart, true);
    CGroupSetWrangler::_groupset* record = m_wrangler._get_set(part);
    if (record && !record->collapsed)
      send_part_size_changed(part, 1, PartCodesToRow(part, subPart));
    if (sort && reveal_one_group(part, CGroupSetController::kHeading)) {
      std::int32_t delta = 0;
      const std::int64_t row = refresh_one_list(part, id, delta);
      std::int64_t rowPart = 0, rowSub = 0;
      if (row >= 0 && RowToPartCodes(row, rowPart, rowSub)) subPart = rowSub;
      _redraw_set(part);
    }
  } catch (...) {
    Common::LogCaught();
  }
  return subPart;
}

std::int64_t CGroupController::group_was_created(HVServices::IGroup* group,
                                                 CGroupSetController* set, std::int64_t subPart,
                                                 bool fromThisLibrary) {
  std::int32_t type = 0;
  if (group && group->GetType(&type) == 0 && type == GroupType::kCustom &&
      recordCountOf(group) == 0) {
    if (m_editable) (void)Message(WindowMsg::kGroupCreated, nullptr, false);
    return subPart;
  }
  if (set && fromThisLibrary) show_one_group(set->GetPartCode(), subPart, true, true);
  return subPart;
}

void CGroupController::send_edit_name(std::int64_t part, std::int64_t subPart, bool start) {
  ParameterVector v{part, subPart, start ? 1 : 0};
  (void)Message(WindowMsg::kEditGroupName, &v, false);
}

std::int64_t CGroupController::_post_group_to_set(ParameterVector* params) {
  auto request = Controller::PostGroupMsg::Unpack(params);
  if (!request) return params ? 0 : -2;
  const auto type = static_cast<std::int32_t>(request->type);
  if (type == GroupType::kSmart) return -3;
  if (type == GroupType::kRule) {
    if (!request->name) return -3;
    std::wstring name = *request->name;
    Controller::PostAutoGroupMsg automatic{&name, request->records, 1105, 1106};
    ParameterVector v = automatic.Pack();
    return _post_autogroup(&v);
  }
  Ovalith::CBasePtr<HVServices::IRecordList> held(request->records);
  CGroupSetController* set = nullptr;
  if (request->setId) {
    if (request->setId->empty()) return -2;
    for (const std::int64_t part : m_set_list) {
      std::string id;
      CGroupSetController* candidate = SetOf(part);
      if (candidate && candidate->GetSetId(id) && id == *request->setId) set = candidate;
    }
    if (!set) return -2;
  }
  return post_group_to_set(set, type, request->name, request->rename, held.get(), request->sort);
}

std::int64_t CGroupController::_commit_rename(std::int64_t part, std::int64_t subPart) {
  ParameterVector none;
  if (Message(WindowMsg::kIsEditingGroupName, &none, false) == 0) return 0;
  CGroupSetController* set = SetOf(part);
  std::wstring name;
  std::string id;
  bool result = true, renamed = false;
  try {
    // An empty name, or one of blanks, keeps the old one.
    if (send_get_name(name) > 0 && _is_valid_name(name)) {
      if (name.size() > kMaxGroupNameLength) name.resize(kMaxGroupNameLength);
      std::wstring before;
      const bool labelled = set && set->GetLabel(subPart, before);
      if (set) (void)set->GetSubPartProperty(subPart, RowProperty::kIdText, Wire::Word(&id));
      if (labelled && before != name) {
        renamed = result = set->RenameGroup(subPart, name);
      } else {
        std::wstring fresh;
        if (set && subPart == set->GetCount() - 1 && LoadString(kNewGroupString, fresh) &&
            name == fresh)
          result = true;
        else if (set && set->GetSubPartProperty(subPart, RowProperty::kRenamable, 0) == 0)
          result = false;
        else
          result = labelled && before == name;
      }
    }
  } catch (...) {
    Common::LogCaught();
  }
  // The edit ends whatever became of the name.
  if (m_editable) send_edit_name(part, subPart, false);
  // A new name may move the row: its set's rows follow the name order.
  if (result) (void)_refresh_group_list(part);
  if (renamed && !id.empty()) {
    if (subPart == CGroupSetController::kHeading)
      _flush_sets();  // a set's name lives in the stored set list
    else if (m_groups)
      (void)m_groups->StoreGroup(id.c_str());
    send_group_renamed(id, name);
  }
  return result ? 1 : 0;
}
