/*
 * Connects the rows of smart and combination groups with the tasks that hold their searches.
 * Record events are passed to the rules as hints. Reading a search asks the group's task for it;
 * setting one writes XML to a group property and, on request, hands the same XML to the task. For
 * row properties CSetSearchGroupSet tries combination groups first and falls back to
 * CSmartGroupSet, which falls back to CRuleBasedSet.
 */
#include "app/groups/CSmartGroupSet.h"

#include "HVServices/IString.h"
#include "app/core/Common/Search/StorableSearchSpec.h"
#include "app/core/Common/SetSearch/CSetSearchSpec.h"
#include "app/groups/CSetSearchGroupTask.h"
#include "app/groups/CSmartGroupTask.h"
#include "app/groups/GroupTypes.h"
#include "foundation/Common/CaughtFailure.h"

namespace {

// Icons of derived groups: running (or no task) and stopped, small and large.
std::int64_t iconOf(CGroupIdleTask* task, Controller::GroupRowProperty kind, std::int64_t running,
                    std::int64_t stopped) {
  // A group without a task counts as running. The large icon's number follows the small one's:
  // with 1089 and 1091, a stopped task gives 1091 small and 1092 large.
  const bool isStopped = task && task->IsStopped();
  const std::int64_t small = isStopped ? stopped : running;
  if (kind == Controller::GroupRowProperty::kSmallIcon) return small;
  if (kind == Controller::GroupRowProperty::kLargeIcon) return small + 1;
  return -1;
}

}  // namespace

void CSmartGroupSet::OnRecordCreated(const char* recordId, bool) {
  trigger_all_rules_with_hint(recordId);
}

void CSmartGroupSet::OnRecordChanged(const char* recordId, bool,
                                     const HVServices::RecordChangedHint&) {
  trigger_all_rules_with_hint(recordId);
}

void CSmartGroupSet::OnRecordDeleted(const char* recordId, bool) {
  trigger_all_rules_with_hint(recordId);
}

void CSmartGroupSet::OnRecordSalvagedFromTrash(const char* recordId, bool) {
  trigger_all_rules_with_hint(recordId);
}

// A row with no group and a failed type query both give -1, which the icon methods treat as a type
// that is not theirs.
std::int64_t CSmartGroupSet::groupType(std::int64_t subPart) {
  Ovalith::CBasePtr<HVServices::IGroup> group;
  std::int32_t type = -1;
  if (!get_group(subPart, group.Out()) || group->GetType(&type) != 0) return -1;
  return type;
}

std::int64_t CSmartGroupSet::_get_icon(std::int64_t subPart, RowProperty kind) {
  if (groupType(subPart) != GroupType::kSmart) return -1;
  std::string id;
  if (!get_group_id(subPart, id)) return -1;
  return iconOf(find_task(id), kind, 1089, 1091);
}

std::int64_t CSmartGroupSet::GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                                std::int64_t extra) {
  // Negative rows skip the task icon. A result of -1, as for a row that is not a smart group,
  // leaves the answer to the base class.
  if (subPart >= 0 && (kind == RowProperty::kSmallIcon || kind == RowProperty::kLargeIcon)) {
    const std::int64_t icon = _get_icon(subPart, kind);
    if (icon != -1) return icon;
  }
  return CRuleBasedSet::GetSubPartProperty(subPart, kind, extra);
}

bool CSmartGroupSet::is_editable_type(std::int64_t type) {
  return type == GroupType::kSmart;
}

void CSmartGroupSet::next_context_menu(std::int64_t subPart, std::int64_t command,
                                       std::vector<Controller::dynamic_menu_item>& items) {
  CRuleBasedSet::next_context_menu(subPart, command, items);
  // Command 561 also asks the base class for the items of 562, and 564 for those of 565 if the
  // row's type is editable. is_editable_type is virtual, so in CSetSearchGroupSet combination
  // groups get 565 as well.
  if (command == 561) CRuleBasedSet::next_context_menu(subPart, 562, items);
  if (command == 564 && is_editable_type(groupType(subPart)))
    CRuleBasedSet::next_context_menu(subPart, 565, items);
}

bool CSmartGroupSet::GetSearch(std::int64_t subPart, Common::SearchSpec& spec) {
  try {
    std::string id, xml;
    if (!get_group_id(subPart, id)) return false;
    // The search comes from the task, not from the group's property, so a group with no task of
    // this class gives false and leaves spec unchanged.
    auto* task = dynamic_cast<CSmartGroupTask*>(find_task(id));
    if (!task || !task->GetSearch(xml)) return false;
    spec = Common::StorableSearchSpec(xml);
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CSmartGroupSet::set_search(HVServices::IGroup* group, const Common::SearchSpec& spec,
                                bool recalculate) {
  try {
    std::int32_t type = -1;
    Ovalith::CBasePtr<HVServices::IString> id;
    if (!group || group->GetType(&type) != 0 || type != GroupType::kSmart ||
        group->GetID(id.Out()) != 0 || !id)
      return false;
    std::string xml;
    // The XML is made before the property is written, so a search that cannot be turned into XML
    // leaves the group as it was.
    if (!Common::StorableSearchSpec(spec).make_storable_xml(xml)) return false;
    if (group->SetProperty("SEARCH", xml.c_str()) != 0) return false;
    // From here on the search is stored; a false result then means that the task was missing or
    // did not accept it.
    if (!recalculate) return true;
    auto* task = dynamic_cast<CSmartGroupTask*>(find_task(id->c_str()));
    return task && task->SetSearch(xml);
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// GetSubPartProperty tries this first, and -1 hands the row on to CSmartGroupSet. A running task
// gives icon 1083 or 1084, a stopped one 1085 or 1086.
std::int64_t CSetSearchGroupSet::_get_icon(std::int64_t subPart, RowProperty kind) {
  if (groupType(subPart) != GroupType::kCombination) return -1;
  std::string id;
  if (!get_group_id(subPart, id)) return -1;
  return iconOf(find_task(id), kind, 1083, 1085);
}

std::int64_t CSetSearchGroupSet::GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                                    std::int64_t extra) {
  if (subPart >= 0 && (kind == RowProperty::kSmallIcon || kind == RowProperty::kLargeIcon)) {
    const std::int64_t icon = _get_icon(subPart, kind);
    if (icon != -1) return icon;
  }
  return CSmartGroupSet::GetSubPartProperty(subPart, kind, extra);
}

bool CSetSearchGroupSet::is_editable_type(std::int64_t type) {
  return type == GroupType::kCombination || CSmartGroupSet::is_editable_type(type);
}

void CSetSearchGroupSet::next_context_menu(std::int64_t subPart, std::int64_t command,
                                           std::vector<Controller::dynamic_menu_item>& items) {
  CSmartGroupSet::next_context_menu(subPart, command, items);
  // For 561 the commands are asked for in the order 561, 562, 563 and then 1, which the heading
  // does not get; 562 comes from CSmartGroupSet.
  if (command != 561) return;
  CRuleBasedSet::next_context_menu(subPart, 563, items);
  if (subPart != kHeading) CRuleBasedSet::next_context_menu(subPart, 1, items);
}

bool CSetSearchGroupSet::GetSearch(std::int64_t subPart, std::string& query) {
  std::string id;
  if (!get_group_id(subPart, id)) return false;
  auto* task = dynamic_cast<CSetSearchGroupTask*>(find_task(id));
  return task && task->GetSearch(query);
}

bool CSetSearchGroupSet::set_search(HVServices::IGroup* group, Common::CSetSearchSpec& spec,
                                    bool recalculate) {
  try {
    std::int32_t type = -1;
    Ovalith::CBasePtr<HVServices::IString> id;
    // A smart group is refused here, as its search is kept in SEARCH and not in SET_SEARCH. The
    // type is checked before anything is written.
    if (!group || group->GetType(&type) != 0 || type != GroupType::kCombination ||
        group->GetID(id.Out()) != 0 || !id)
      return false;
    std::string xml;
    if (!spec.make_xml_query(xml)) return false;
    if (group->SetProperty("SET_SEARCH", xml.c_str()) != 0) return false;
    if (!recalculate) return true;
    auto* task = dynamic_cast<CSetSearchGroupTask*>(find_task(id->c_str()));
    return task && task->SetSearch(xml);
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}
