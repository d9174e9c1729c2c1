/*
 * Keeps the ordered list of group sets that a library's pane shows and turns it into rows.
 * Initialize puts the fixed sets in first, then the stored list or a default one; the wrangler
 * holds the set objects with their collapsed and hidden flags, while m_set_list holds part codes
 * alone. Rows are worked out anew on each request by walking that list and adding up counts, so
 * remove_set and move_set read the old rows before they touch it. A changed list is marked dirty
 * and written back on a flush or at destruction.
 */
#include "app/groups/CGroupController.h"

#include <algorithm>
#include <set>

#include "HVServices/IGroup.h"
#include "HVServices/IRequest.h"
#include "HVServices/IRuleCallback.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBaseObject.h"
#include "Refloom/IGroupSetStorage.h"
#include "Refloom/IGroupsExtension.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/CAutoGroupSet.h"
#include "app/groups/CFilteredGroupSet.h"
#include "app/groups/CGroupDependencyManager.h"
#include "app/groups/CGroupSetController.h"
#include "app/groups/CProfileGroupSet.h"
#include "app/groups/CRootGroupSet.h"
#include "app/groups/CSavedGroupSet.h"
#include "app/groups/CSetStorageHelper.h"
#include "app/groups/GroupPaneMessages.h"
#include "app/groups/GroupRules.h"
#include "app/groups/GroupTypes.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

namespace {

constexpr std::int64_t kStringBanner = 14;
constexpr std::int64_t kStringGroups = 15;
constexpr std::int64_t kStringPanel = 16;
constexpr std::int64_t kStringCustomGroupHeader = 31;
constexpr std::int64_t kStringSmartGroupHeader = 32;
// The default sets: every custom group, every smart group.
constexpr const char* kAllCustomGroups = "1";
constexpr const char* kAllSmartGroups = "2";
// Sets the pane adds when the stored list lacks them, in this order.
constexpr std::int64_t kRequiredSets[] = {Controller::GroupSetPart::kFindFullText,
                                          Controller::GroupSetPart::kSharedGroups,
                                          Controller::GroupSetPart::kOnlineSearch};

// Tells whether the wrangler already holds this very set. _add_set can answer false after it has
// registered the set, so its callers ask here before they delete a refused one; otherwise they
// could free a set the wrangler still uses.
bool ownedBy(CGroupSetWrangler& wrangler, CGroupSetController* set) {
  CGroupSetWrangler::_groupset* record = set ? wrangler._get_set(set->GetPartCode()) : nullptr;
  return record && record->set == set;
}

// The user's sets: the pane shows them, and only them, under My Groups.
bool isUserSetCode(std::int64_t part) {
  return part >= CGroupSetWrangler::kFirstUserPartCode &&
         part <= CGroupSetWrangler::kLastUserPartCode;
}

bool isGroupIndexOrLast(std::int64_t subPart) {
  return subPart >= 0 || subPart == CGroupSetController::kLastGroup;
}

}  // namespace

// Reference counted, holding the controller without a count: the engine calls
// Flush during its own flush and before the library closes.
class CGroupController::FlushCallback : public Ovalith::CBaseObject<Refloom::IGroupSetListFlush> {
 public:
  explicit FlushCallback(CGroupController* controller) : m_controller(controller) {}
  void Flush() noexcept override {
    if (!m_controller) return;
    Controller::ParameterVector none;
    (void)m_controller->AcceptMessage(Controller::WindowMsg::kFlushGroupSets, &none);
  }
  void Detach() { m_controller = nullptr; }

 private:
  CGroupController* m_controller;
};

CGroupController::CGroupController() = default;

// The flush callback is withdrawn first, then the list is saved while the groups and the
// wrangler's sets still exist. An exception that left the destructor would end the process, so
// failures are logged here.
CGroupController::~CGroupController() {
  try {
    _register_for_flush_events(false);
    _save_set_list();
  } catch (...) {
    Common::LogCaught();
  }
  m_dependency_manager.reset();
}

// Without a database or its groups the controller stays uninitialized. A failure while the sets
// are built is logged and what was built is kept; the controller counts as initialized all the
// same.
void CGroupController::Initialize(HVServices::IDatabase* database, std::int32_t mode) {
  m_mode = mode;
  if (!database || database->GetGroups(m_groups.Out()) != 0 || !m_groups) {
    m_groups = nullptr;
    return;
  }
  m_database = database;
  m_dependency_manager = std::make_unique<CGroupDependencyManager>(m_groups.get());
  listen();
  try {
    initialize(database);
    // Whatever stands in the list now is fixed: _add_set and move_set put nothing before this
    // index, and _save_set_list starts writing at it. Taken after _build_set_list, the count would
    // keep the user's sets from being stored.
    m_fixed_count = m_set_list.size();
    if (!_build_set_list()) _build_default_list();
    // The groups of no set are known once every set of the list is in.
    if (CGroupSetController* root = SetOf(kRootSet)) root->RefreshSet();
    // Registered once the list is complete, so this callback cannot cause a half-built list to be
    // stored.
    _register_for_flush_events(true);
  } catch (...) {
    Common::LogCaught();
  }
  m_dependency_manager->FinalizeRegistry();
  m_initialized = true;
}

// The order of the _add_set calls is the order of the sets at the top of the pane. The rule groups
// are looked up or made before any of these sets is initialized. A list that already has entries
// is left alone.
void CGroupController::initialize(HVServices::IDatabase* database) {
  if (!m_set_list.empty()) return;
  _add_automatic_sets(database);
  auto* profile = new CProfileGroupSet();
  if (!_add_set(profile, false, -1) && !ownedBy(m_wrangler, profile)) delete profile;
  auto* automatic = new CAutoGroupSet();
  if (!_add_set(automatic, false, -1) && !ownedBy(m_wrangler, automatic)) delete automatic;
  auto* root = new CRootGroupSet();
  if (!_add_set(root, false, -1) && !ownedBy(m_wrangler, root)) delete root;
}

// Registers both rule callbacks on each call, but makes a group only where no group of type kRule
// carries the rule's key yet.
void CGroupController::_add_automatic_sets(HVServices::IDatabase* database) {
  struct Rule {
    const char* key;
    std::int64_t nameId;
    const char* icon;
    const char* iconLarge;
  };
  static constexpr Rule kRules[] = {
      {CAutoGroupSet::kRecentlyAddedRule, 60, "1103", "1104"},
      {CAutoGroupSet::kUnfiledRule, 46, "1101", "1102"},
  };
  HVServices::IRequest* request = GetRequest();
  auto* extension = request ? static_cast<Refloom::IGroupsExtension*>(
                                  request->GetExtension(HVServices::ExtensionID::kGroups))
                            : nullptr;
  if (!extension || !database || !m_groups) return;
  // Pairs up with kRules by index, so a new rule needs an entry in both arrays, at the same place.
  Ovalith::CBasePtr<HVServices::IRuleCallback> rules[] = {
      Ovalith::CBasePtr<HVServices::IRuleCallback>(IRecentlyAddedGroup::CreateInstance()),
      Ovalith::CBasePtr<HVServices::IRuleCallback>(IUnfiledGroup::CreateInstance())};
  for (std::size_t i = 0; i < std::size(kRules); ++i) {
    const Rule& rule = kRules[i];
    (void)extension->RegisterRuleCallback(database, rule.key, rules[i].get());
    // The group is looked up by its rule first: a library keeps one of each.
    bool found = false;
    Ovalith::CBasePtr<HVServices::IStringList> ids;
    if (m_groups->GetGroupIds(GroupType::kRule, true, ids.Out()) == 0 && ids)
      for (std::uint32_t k = 0; k < ids->size() && !found; ++k) {
        Ovalith::CBasePtr<HVServices::IGroup> group;
        Ovalith::CBasePtr<HVServices::IString> key;
        found = m_groups->GetGroup(ids->item(static_cast<std::int32_t>(k)), group.Out()) == 0 &&
                group && group->GetProperty("RuleCallback", key.Out()) == 0 && key &&
                std::string(key->c_str()) == rule.key;
      }
    std::wstring name;
    if (found || !LoadString(rule.nameId, name)) continue;
    Ovalith::CBasePtr<HVServices::IGroup> group;
    // The RuleCallback property written below is what the search above finds the next time;
    // without it another group would be made on the next run. CGroupAgentFactory also goes by it
    // when it picks the agent.
    if (m_groups->CreateGroup(pf::wideToUtf8Replacing(name).c_str(), GroupType::kRule, nullptr,
                              group.Out()) != 0 ||
        !group)
      continue;
    (void)group->SetProperty("RuleCallback", rule.key);
    (void)group->SetProperty("ICON", rule.icon);
    (void)group->SetProperty("ICON_LARGE", rule.iconLarge);
  }
}

void CGroupController::initialize_set(CGroupSetController* set) {
  set->Initialize(m_groups.get());
}

CGroupSetController* CGroupController::make_saved_set(const std::wstring& name,
                                                      const std::string& setId) {
  return new CSavedGroupSet(name, setId);
}

// ---- the row model

CFilteredGroupSet* CGroupController::filteredSet(std::int64_t part) {
  CGroupSetWrangler::_groupset* record = m_wrangler._get_set(part);
  return record ? dynamic_cast<CFilteredGroupSet*>(record->set) : nullptr;
}

// A collapsed set's groups still count as visible here; rowOf is what denies them a row. For parts
// 2 and 3 the sub-part is a row number, which is first turned into real codes.
bool CGroupController::is_part_visible(std::int64_t part, std::int64_t subPart) {
  bool result = true;
  if (part == kRowPart || part == kRowPartToo) {
    // The row goes in by value, so the same variable can take the sub-part that comes out.
    result = RowToPartCodes(subPart, part, subPart);
    if (!result) return false;
  }
  if (part < 0 || (part >= 4 && !m_wrangler.IsValidSetCode(part))) return false;
  if (subPart == CGroupSetController::kNotInSet || subPart == CGroupSetController::kFailed)
    return false;
  if (part < 4) return result;
  CGroupSetWrangler::_groupset* record = m_wrangler._get_set(part);
  if (!record || !record->set || record->hidden) return false;
  if (m_filter_active && part >= kRootSet) {
    if (CFilteredGroupSet* filtered = filteredSet(part)) {
      // With a filter on, a set with an empty mask loses its heading too, which makes its count 0
      // and takes it out of the row walk.
      if (subPart == CGroupSetController::kHeading && filtered->IsMaskEmpty(true)) return false;
      if (subPart >= 0 && !filtered->IsInMask(subPart)) return false;
    }
  }
  return result;
}

// The count includes the heading but not the end row: a set of 3 groups gives 4 and takes 5 rows.
// A set that is hidden or emptied by the filter gives 0, and the row walks skip it.
std::int32_t CGroupController::get_groupset_count(std::int64_t part) {
  CGroupSetWrangler::_groupset* record = m_wrangler._get_set(part);
  if (!record || !record->set || !is_part_visible(part, CGroupSetController::kHeading)) return 0;
  // Only the heading and the end row remain. This comes before the mask count, so the filter does
  // not change the height of a collapsed set that is still shown.
  if (record->collapsed) return 1;
  if (m_filter_active && part >= kRootSet)
    if (CFilteredGroupSet* filtered = filteredSet(part))
      return static_cast<std::int32_t>(filtered->GetMaskCount(true));
  return static_cast<std::int32_t>(record->set->GetCount());
}

std::int32_t CGroupController::get_groupset_start_row(std::int64_t part) {
  if (!is_part_visible(part, CGroupSetController::kHeading)) return -1;
  std::int32_t start = 0;
  for (std::int64_t code : m_set_list) {
    if (code == part) return start;
    const std::int32_t count = get_groupset_count(code);
    if (count > 0) start += count + 1;
  }
  return -1;
}

std::int64_t CGroupController::get_row_count() {
  std::int64_t rows = 0;
  for (std::int64_t code : m_set_list) {
    const std::int32_t count = get_groupset_count(code);
    if (count > 0) rows += count + 1;
  }
  return rows;
}

// The mask is an ordered set of sub-part indexes, so a group's place among the shown ones is its
// distance from the start: with mask {1, 4}, sub-part 4 gives 1 and sub-part 3 gives -1.
std::int64_t CGroupController::get_filtered_subpart_position(std::int64_t part,
                                                             std::int64_t subPart) {
  CFilteredGroupSet* filtered = filteredSet(part);
  std::set<std::int64_t> mask;
  if (!filtered || !filtered->GetMask(mask, false)) return -1;
  auto it = mask.find(subPart);
  return it == mask.end() ? -1 : static_cast<std::int64_t>(std::distance(mask.begin(), it));
}

// A deleted group may no longer be in the mask, so lower_bound gives the place it would have had:
// with mask {1, 4}, sub-part 3 gives 1.
std::int64_t CGroupController::get_deleted_filtered_subpart_position(std::int64_t part,
                                                                     std::int64_t subPart) {
  CFilteredGroupSet* filtered = filteredSet(part);
  std::set<std::int64_t> mask;
  if (!filtered || !filtered->GetMask(mask, false)) return -1;
  return static_cast<std::int64_t>(std::distance(mask.begin(), mask.lower_bound(subPart)));
}

// Adds an offset inside the set to the set's first row: 0 is the heading, count the end row, and
// group s stands at s + 1. With a count of 4, sub-part 2 and kLastGroup both give offset 3.
std::int64_t CGroupController::rowOf(std::int64_t part, std::int64_t subPart, bool forDeleted) {
  CGroupSetWrangler::_groupset* record = m_wrangler._get_set(part);
  if (!record || !record->set) return -1;
  if (record->collapsed && isGroupIndexOrLast(subPart)) return -1;
  const std::int64_t count = get_groupset_count(part);
  // A set of count 0 has no rows, so none of its codes has one.
  if (count <= 0 && !forDeleted) return -1;
  std::int64_t offset = 0;
  if (subPart == CGroupSetController::kEndOfSet) {
    offset = count;
  } else if (subPart == CGroupSetController::kDisclosure ||
             subPart == CGroupSetController::kHeading) {
    offset = 0;
  } else if (subPart == CGroupSetController::kLastGroup) {
    offset = count - 1;
  } else {
    std::int64_t s = subPart;
    // Under a filter the index is first replaced by its place among the shown groups: with mask
    // {1, 4}, sub-part 4 becomes 1 and lands on offset 2, not 5.
    if (part >= kRootSet && m_filter_active)
      s = forDeleted ? get_deleted_filtered_subpart_position(part, s)
                     : get_filtered_subpart_position(part, s);
    offset = s >= 0 ? s + 1 : s;
  }
  if (offset < 0) return -1;
  const std::int32_t start = get_groupset_start_row(part);
  return start < 0 ? -1 : start + offset;
}

std::int64_t CGroupController::PartCodesToRow(std::int64_t part, std::int64_t subPart) {
  if (part < 4 || !m_wrangler.IsValidSetCode(part) || !is_part_visible(part, subPart))
    return part == kRowPart || part == kRowPartToo ? subPart : -1;
  return rowOf(part, subPart, false);
}

// Skips the visibility test of PartCodesToRow, because a group that has left the mask would fail
// it.
std::int64_t CGroupController::deleted_partcodes_to_row(std::int64_t part, std::int64_t subPart) {
  if (part < 4 || !m_wrangler.IsValidSetCode(part))
    return part == kRowPart || part == kRowPartToo ? subPart : -1;
  return rowOf(part, subPart, true);
}

// With counts 4 and 3 the sets take rows 0 to 4 and 5 to 8, so row 7 is past the first set and
// becomes sub-part 7 - 5 - 1 = 1 of the second. part is written while the walk goes on, so after
// false neither code should be used.
bool CGroupController::RowToPartCodes(std::int64_t row, std::int64_t& part, std::int64_t& subPart) {
  if (row < 0) return false;
  std::int64_t begin = 0;
  for (std::int64_t code : m_set_list) {
    part = code;
    const std::int32_t count = get_groupset_count(code);
    if (count <= 0) continue;
    const std::int64_t end = begin + count;
    if (end >= row) {
      if (row == end) {
        subPart = CGroupSetController::kEndOfSet;
      } else if (row == begin) {
        subPart = CGroupSetController::kHeading;
      } else {
        subPart = row - begin - 1;
        // The position counts shown groups, so under a filter the mask turns it back into the
        // set's own index: with mask {1, 4}, position 1 is sub-part 4.
        if (code >= kRootSet && m_filter_active) {
          CFilteredGroupSet* filtered = filteredSet(code);
          std::set<std::int64_t> mask;
          if (!filtered || !filtered->GetMask(mask, false) ||
              subPart >= static_cast<std::int64_t>(mask.size()))
            return false;
          subPart = *std::next(mask.begin(), subPart);
        }
      }
      return true;
    }
    begin = end + 1;
  }
  return false;
}

// A group that is in several sets is reported in the first of them in list order, even if that set
// is collapsed, in which case PartCodesToRow gives it no row.
bool CGroupController::get_displayed_group(std::int64_t& part, std::int64_t& subPart) {
  std::string id;
  Controller::GetDisplayedGroupMsg msg{&id};
  Controller::ParameterVector params = msg.Pack();
  if (Message(msg.kCode, &params, false) == 0 || id.empty()) return false;
  for (std::int64_t code : m_set_list) {
    CGroupSetWrangler::_groupset* record = m_wrangler._get_set(code);
    if (!record || !record->set) continue;
    const std::int64_t found = record->set->GetSubPartFromID(id);
    if (found == CGroupSetController::kHeading || isGroupIndexOrLast(found)) {
      part = code;
      subPart = found;
      return true;
    }
  }
  return false;
}

bool CGroupController::SynchronizeSelection() {
  std::int64_t part = 0, subPart = 0;
  send_reorient_selected_row(
      get_displayed_group(part, subPart) ? PartCodesToRow(part, subPart) : -1, true);
  return true;
}

// ---- expansion and filter

bool CGroupController::set_collapsed(std::int64_t part, bool collapsed) {
  CGroupSetWrangler::_groupset* record = m_wrangler._get_set(part);
  if (!record || !record->set || record->collapsed == collapsed) return false;
  // Expanding a set of 3 groups goes from count 1 to 4 and reports 3 more rows. A set without
  // groups has count 1 either way, so the pane hears nothing, but the new state is still marked
  // for storing.
  const std::int32_t before = get_groupset_count(part);
  record->collapsed = collapsed;
  m_set_list_dirty = true;
  const std::int32_t after = get_groupset_count(part);
  if (after != before) send_part_size_changed(part, after - before, -1);
  return true;
}

bool CGroupController::set_hidden(std::int64_t part, bool hidden) {
  CGroupSetWrangler::_groupset* record = m_wrangler._get_set(part);
  if (!record || !record->set || record->hidden == hidden) return false;
  record->hidden = hidden;
  send_part_size_changed(part, 0, -1);
  return true;
}

void CGroupController::force_filter_state(std::int64_t part) {
  if (CFilteredGroupSet* filtered = filteredSet(part)) filtered->ComputeMask(m_filter);
}

// The masks are computed before the pane is told, so the rows it then asks for follow the new
// text. An empty text turns filtering off.
void CGroupController::set_filter(const std::wstring& text) {
  m_filter = text;
  m_filter_active = !text.empty();
  for (std::int64_t code : m_set_list)
    force_filter_state(code);
  send_part_size_changed(kPane, 0, -1);
}

// ---- the set list

bool CGroupController::_add_set(CGroupSetController* set, bool collapsed, std::int64_t position) {
  try {
    if (!set) return false;
    // A set without a part code is registered here; one that has a code is refused if it is in the
    // list already, or if the wrangler knows another set by that code.
    const std::int64_t assigned = set->GetPartCode();
    if (assigned != CGroupSetController::kNotInSet && assigned != CGroupSetController::kFailed) {
      if (std::find(m_set_list.begin(), m_set_list.end(), assigned) != m_set_list.end())
        return false;
    } else if (!m_wrangler.RegisterSet(set)) {
      return false;
    }
    const std::int64_t part = set->GetPartCode();
    CGroupSetWrangler::_groupset* record = m_wrangler._get_set(part);
    if (!record || record->set != set) return false;
    record->collapsed = collapsed;
    // Places among the fixed sets move up to the first one behind them: with three fixed sets, 1
    // becomes 3. A negative position passes through and means the end.
    if (position >= 0 && position < static_cast<std::int64_t>(m_fixed_count))
      position = static_cast<std::int64_t>(m_fixed_count);
    if (isUserSetCode(part)) position = user_set_position(m_set_list, position);
    if (position < 0 || position >= static_cast<std::int64_t>(m_set_list.size()))
      m_set_list.push_back(part);
    else
      m_set_list.insert(m_set_list.begin() + position, part);
    m_set_list_dirty = true;
    // The mask is computed after the set is initialized, so that it covers the groups the set then
    // has. The pane is told last, with the new rows: 2 for a collapsed set, else the count and the
    // end row.
    set->_set_proxy(this, this);
    initialize_set(set);
    force_filter_state(part);
    send_part_size_changed(part, collapsed ? 2 : set->GetCount() + 1,
                           PartCodesToRow(part, CGroupSetController::kHeading));
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CGroupController::remove_set(std::int64_t part) {
  auto it = std::find(m_set_list.begin(), m_set_list.end(), part);
  if (it == m_set_list.end()) return false;
  // Both are read while the set is still in the list; after the erase it has no row. A set of
  // count 4 is reported as 5 rows fewer, from its heading on.
  const std::int64_t heading = PartCodesToRow(part, CGroupSetController::kHeading);
  const std::int32_t count = get_groupset_count(part);
  m_set_list.erase(it);
  m_set_list_dirty = true;
  if (heading >= 0 && count > 0) send_part_size_changed(kPane, -(count + 1), heading);
  return m_wrangler.RemoveSet(part);
}

bool CGroupController::move_set(std::int64_t part, std::int64_t position) {
  auto it = std::find(m_set_list.begin(), m_set_list.end(), part);
  if (it == m_set_list.end()) return false;
  // The new order is made in a copy, so a failure leaves the list as it was.
  std::vector<std::int64_t> moved = m_set_list;
  // The position counts in the list without the moved set: with three fixed sets and user sets A,
  // B, C behind them, moving A to 4 gives B, A, C.
  moved.erase(moved.begin() + (it - m_set_list.begin()));
  if (position >= 0 && position < static_cast<std::int64_t>(m_fixed_count))
    position = static_cast<std::int64_t>(m_fixed_count);
  if (isUserSetCode(part)) position = user_set_position(moved, position);
  if (position < 0 || position >= static_cast<std::int64_t>(moved.size()))
    moved.push_back(part);
  else
    moved.insert(moved.begin() + position, part);
  // The old row must be read before the swap and the new one after it, since both come from
  // m_set_list.
  const std::int64_t oldRow = PartCodesToRow(part, CGroupSetController::kHeading);
  const std::int32_t count = get_groupset_count(part);
  m_set_list.swap(moved);
  m_set_list_dirty = true;
  // The set's rows move as one block; a set the pane does not show moves no row.
  const std::int64_t newRow = PartCodesToRow(part, CGroupSetController::kHeading);
  if (oldRow >= 0 && newRow >= 0 && count > 0) {
    if (oldRow != newRow) send_move_rows(part, oldRow, newRow, count + 1);
  } else {
    send_part_size_changed(kPane, 0, -1);
  }
  return true;
}

std::int64_t CGroupController::user_set_position(const std::vector<std::int64_t>& list,
                                                 std::int64_t position) const {
  // The pane shows the user's sets under My Groups, and the sets of the pane's own (Find Full
  // Text, online search...) beside it: a user set placed after one of those would be shown
  // inside it. User sets therefore stay together, ahead of the pane's own sets.
  if (m_fixed_count == 0 || m_fixed_count > list.size()) return position;
  const auto other =
      std::find_if(list.begin() + static_cast<std::ptrdiff_t>(m_fixed_count), list.end(),
                   [](std::int64_t code) { return !isUserSetCode(code); });
  if (other == list.end()) return position;
  // With three fixed sets, two user sets and then one of the pane's own, end is 5: -1 and 6 become
  // 5, while 4 stays.
  const std::int64_t end = other - list.begin();
  return position < 0 || position > end ? end : position;
}

// The sets are taken from the wrangler, not made here, and one already in the list is refused by
// _add_set, so the answer counts the sets that were really missing.
std::int32_t CGroupController::_add_required_sets() {
  std::int32_t added = 0;
  for (std::int64_t code : kRequiredSets) {
    CGroupSetWrangler::_groupset* record = m_wrangler._get_set(code);
    if (record && record->set && _add_set(record->set, false, -1)) ++added;
  }
  return added;
}

// Entries are appended in their stored order, except that user sets are kept ahead of the pane's
// own. An id the wrangler does not know gets a saved set with an empty name. False, when no entry
// could be added, makes Initialize build the default list.
bool CGroupController::_build_set_list() {
  Ovalith::CBasePtr<Refloom::IGroupSetReader> reader;
  if (!CSetStorageHelper::get_reader(m_groups.get(), reader)) return false;
  bool any = false;
  const std::int64_t count = reader->GetCount();
  for (std::int64_t i = 0; i < count; ++i) {
    bool collapsed = false;
    Ovalith::CBasePtr<HVServices::IString> idText;
    if (reader->GetEntry(i, &collapsed, idText.Out()) != 0 || !idText) continue;
    const std::string id = idText->c_str();
    const std::int64_t code = CGroupSetWrangler::PartCodeFromSetID(id);
    if (code == Controller::GroupSetPart::kOnlineSearch ||
        code == Controller::GroupSetPart::kUnnamed5009)
      continue;
    CGroupSetController* set = m_wrangler.SetById(id);
    const bool made = !set;
    if (made) set = make_saved_set(L"", id);
    if (_add_set(set, collapsed, -1)) {
      any = true;
    } else if (made && !ownedBy(m_wrangler, set)) {
      delete set;  // refused before the wrangler took it
    }
  }
  // Each successful _add_set above marked the list dirty. The flag is cleared unless a required
  // set had to be added, which the stored list then still lacks.
  if (_add_required_sets() == 0) m_set_list_dirty = false;
  return any;
}

void CGroupController::_build_default_list() {
  std::wstring name;
  if (LoadString(kStringCustomGroupHeader, name)) {
    CGroupSetController* set = make_saved_set(name, kAllCustomGroups);
    if (set && !_add_set(set, false, -1) && !ownedBy(m_wrangler, set)) delete set;
  }
  std::int64_t smart = 0;
  if (m_groups && m_groups->GetGroupCount(GroupType::kSmart, &smart) == 0 && smart > 0 &&
      LoadString(kStringSmartGroupHeader, name)) {
    CGroupSetController* set = make_saved_set(name, kAllSmartGroups);
    if (set && !_add_set(set, false, -1) && !ownedBy(m_wrangler, set)) delete set;
  }
  // If the stored list yielded no set, these may be in the list already; _add_set then refuses
  // them as duplicates.
  _add_required_sets();
}

void CGroupController::_save_set_list() {
  try {
    if (!m_set_list_dirty) return;
    Ovalith::CBasePtr<Refloom::IGroupSetWriter> writer;
    if (!CSetStorageHelper::get_writer(m_groups.get(), writer)) return;
    // The three unmoveable sets are never stored.
    for (std::size_t i = m_fixed_count; i < m_set_list.size(); ++i) {
      CGroupSetWrangler::_groupset* record = m_wrangler._get_set(m_set_list[i]);
      std::string id;
      if (record && record->set && record->set->GetSetId(id))
        (void)writer->AddEntry(id.c_str(), record->collapsed);
    }
    // If the commit fails the flag stays set, so the next flush or the destructor tries again.
    if (writer->Commit() == 0) m_set_list_dirty = false;
  } catch (...) {
    Common::LogCaught();
  }
}

void CGroupController::_register_for_flush_events(bool on) {
  // Detached first: the engine may hold the old callback after this controller is gone.
  if (m_flushCallback) m_flushCallback->Detach();
  m_flushCallback = nullptr;
  Ovalith::CBasePtr<Refloom::IGroupSetWriter> writer;
  if (!CSetStorageHelper::get_writer(m_groups.get(), writer)) return;
  m_flushCallback = on ? Ovalith::CBasePtr<FlushCallback>(new FlushCallback(this)) : nullptr;
  (void)writer->SetFlushCallback(m_flushCallback.get());
}

// The loop walks m_set_list itself, so a set's Flush must not add or remove sets. The list is
// stored after the sets have flushed, and only if it is dirty.
void CGroupController::_flush_sets() {
  for (std::int64_t code : m_set_list) {
    CGroupSetWrangler::_groupset* record = m_wrangler._get_set(code);
    if (record && record->set) (void)record->set->Flush();
  }
  _save_set_list();
}

// ---- messages to the pane

void CGroupController::send_part_size_changed(std::int64_t part, std::int64_t delta,
                                              std::int64_t firstRow) {
  // A set the pane does not show has no rows to report. Codes below 4, such as kPane, skip the
  // test, so a change to the whole pane is not held back.
  if (part >= 4 && !is_part_visible(part, CGroupSetController::kHeading)) return;
  Controller::PartSizeChangedMsg msg{part, delta, firstRow};
  Controller::ParameterVector params = msg.Pack();
  (void)Message(msg.kCode, &params, false);
}

void CGroupController::send_reorient_selected_row(std::int64_t row, bool flag) {
  Controller::ReorientSelectedRowMsg msg{row, flag};
  Controller::ParameterVector params = msg.Pack();
  (void)Message(msg.kCode, &params, false);
}

// ---- controller side

bool CGroupController::GetLabel(std::int64_t part, std::int64_t subPart, std::wstring& label) {
  if (part == kBanner)
    return LoadString(subPart == kElement ? kStringBanner : kStringGroups, label);
  if (part == kPane) {
    if (subPart == kElement) return LoadString(kStringPanel, label);
    label.clear();
    return true;
  }
  // Codes below 4 are not looked up as sets. An unknown part or sub-part is no error: the label is
  // empty and the answer true.
  CGroupSetWrangler::_groupset* record = part >= 4 ? m_wrangler._get_set(part) : nullptr;
  if (record && record->set &&
      (subPart == CGroupSetController::kHeading || isGroupIndexOrLast(subPart)))
    return record->set->GetLabel(subPart, label);
  label.clear();
  return true;
}
