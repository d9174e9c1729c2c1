/*
 * Shapes a group set whose rows can mix custom, smart and combination groups. The type is read
 * from the group on demand and decides what a row permits: custom groups take and lose references,
 * the other two have an editable definition. Questions not settled here go to the
 * CSetSearchGroupSet base. Records that the base has accepted are also announced by a message, and
 * the menu ends with commands for the set itself.
 */
#include "app/groups/CUserGroupSet.h"

#include <cstdlib>

#include "HVServices/IString.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/groups/GroupTypes.h"

namespace {

bool isUserGroupRow(std::int64_t subPart) {
  return subPart >= 0 || subPart == CGroupSetController::kLastGroup;
}

}  // namespace

std::int64_t CUserGroupSet::GetProperty(SetProperty kind, std::int64_t argument) {
  switch (kind) {
    case SetProperty::kRowsDraggable:
    case SetProperty::kTakesGroups:
      return 1;
    // The test in CStandardGroupSet answers 0 for an explicit member list, so the accepted types
    // are named here.
    case SetProperty::kTakesGroupType:
      return argument == GroupType::kCustom || argument == GroupType::kSmart ||
                     argument == GroupType::kCombination
                 ? 1
                 : 0;
    case SetProperty::kGroupType:
      return kExplicitMembers;
    default:
      return CSetSearchGroupSet::GetProperty(kind, argument);
  }
}

// Falls back to 1 when the group cannot be fetched or does not tell its type.
std::int64_t CUserGroupSet::_get_type(std::int64_t subPart) {
  Ovalith::CBasePtr<HVServices::IGroup> group;
  std::int32_t type = 1;
  if (!get_group(subPart, group.Out()) || group->GetType(&type) != 0) return 1;
  return type;
}

std::int64_t CUserGroupSet::_get_icon(std::int64_t subPart, RowProperty kind) {
  std::int64_t icon = kind == RowProperty::kSmallIcon ? 1063 : 1064;
  Ovalith::CBasePtr<HVServices::IGroup> group;
  Ovalith::CBasePtr<HVServices::IString> text;
  if (get_group(subPart, group.Out()) &&
      group->GetProperty(kind == RowProperty::kSmallIcon ? "ICON" : "ICON_LARGE", text.Out()) ==
          0 &&
      text) {
    // Text without a leading number parses to 0 and keeps the default icon: "1200" gives 1200,
    // while "abc" and "0" leave 1063 or 1064.
    const long value = std::strtol(text->c_str(), nullptr, 10);
    if (value != 0) icon = value;
  }
  return icon;
}

bool CUserGroupSet::_has_only_user_defined() {
  // The count from CStandardGroupSet includes the heading, so with three groups it is 4 and i runs
  // from 0 to 2. A set without groups gives true.
  for (std::int64_t i = 0; i + 1 < GetCount(); ++i)
    if (_get_type(i) != GroupType::kCustom) return false;
  return true;
}

std::int64_t CUserGroupSet::GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                               std::int64_t extra) {
  switch (kind) {
    case RowProperty::kAcceptsReferences:
      return isUserGroupRow(subPart) && _get_type(subPart) == GroupType::kCustom ? 1 : 0;
    case RowProperty::kMayMoveToTrash:
      return subPart >= kHeading || subPart == kLastGroup ? 1 : 0;
    case RowProperty::kMayRemoveReferences:
      // The heading stands for all its groups, so one smart or combination group is enough to
      // refuse.
      if (subPart == kHeading) return _has_only_user_defined() ? 1 : 0;
      return isUserGroupRow(subPart) && _get_type(subPart) == GroupType::kCustom ? 1 : 0;
    case RowProperty::kDefinitionEditable: {
      if (!isUserGroupRow(subPart)) return 0;
      const std::int64_t type = _get_type(subPart);
      return type == GroupType::kSmart || type == GroupType::kCombination ? 1 : 0;
    }
    case RowProperty::kRenamable:
      return subPart == kHeading || isUserGroupRow(subPart) ? 1 : 0;
    case RowProperty::kSmallIcon:
    case RowProperty::kLargeIcon:
      if (!isUserGroupRow(subPart)) return -1;
      // Custom groups may carry their own icon as a property; the other types take the base
      // class's answer.
      if (_get_type(subPart) == GroupType::kCustom) return _get_icon(subPart, kind);
      return CSetSearchGroupSet::GetSubPartProperty(subPart, kind, extra);
    case RowProperty::kGroupType:
      return _get_type(subPart);
    default:
      return CSetSearchGroupSet::GetSubPartProperty(subPart, kind, extra);
  }
}

bool CUserGroupSet::AcceptRecords(std::int64_t subPart, HVServices::IRecordList* records,
                                  bool redraw) {
  const bool accepted = CSetSearchGroupSet::AcceptRecords(subPart, records, redraw);
  // The message goes out after the base has added the records, and not at all for a refused call.
  if (accepted && records) {
    // The automatic set takes records put into a user group out of Unfiled.
    Controller::ParameterVector params{Controller::Wire::Word(records), redraw ? 1 : 0};
    (void)Message(Controller::BusMsg::kRecordsAddedToUserGroup, &params, false);
  }
  return accepted;
}

void CUserGroupSet::end_context_menu(std::int64_t subPart,
                                     std::vector<Controller::dynamic_menu_item>& items) {
  if (subPart == kEndOfSet) return;
  // Sets the commands below apart from what the earlier menu steps added; an empty menu gets no
  // leading separator.
  if (!items.empty()) items.push_back({Controller::MenuId::kSeparator, std::wstring()});
  items.push_back({Controller::MenuId::kCreateGroupSet, std::wstring()});
  items.push_back({Controller::MenuId::kRenameGroupSet, std::wstring()});
  if (subPart == kHeading) items.push_back({Controller::MenuId::kDeleteGroupSet, std::wstring()});
}
