/*
 * Works out which of the user's groups lie in no user set, and which references are filed. For the
 * groups, get_set_membership gathers the ids held by stored and open sets, gathers the user's
 * groups by type, and subtracts the first from the second. _merge_sets keeps these id lists
 * sorted, because the standard set algorithms need sorted input. For the references,
 * libraryAndUnfiled fetches the library's records and the Unfiled group, from which GetSetRecords
 * builds a list and _compute_heading_count a number.
 */
#include "app/groups/CRootGroupSet.h"

#include <algorithm>
#include <iterator>

#include "HVServices/IGroupSet.h"
#include "HVServices/IGroupSets.h"
#include "HVServices/IString.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupSetWrangler.h"
#include "app/groups/CSetStorageHelper.h"
#include "app/groups/GroupTypes.h"

namespace {

constexpr std::int64_t kStringRootHeader = 37;
constexpr std::int64_t kHiddenAllCustom = -7;

}  // namespace

bool CRootGroupSet::GetSetId(std::string& id) {
  id = kSetId;
  return true;
}

bool CRootGroupSet::get_heading_label(std::wstring& label) {
  if (m_heading.empty() && Controller())
    (void)Controller()->LoadString(kStringRootHeader, m_heading);
  label = m_heading;
  return !label.empty();
}

// The message is given the address of the member itself, so the answer lands directly in the cache
// and later calls send nothing. While the member is still empty, each call asks again.
bool CRootGroupSet::_get_unfiled_id(std::string& id) {
  if (m_unfiledId.empty()) {
    Controller::ParameterVector params{Controller::Wire::Word(&m_unfiledId)};
    if (Message(Controller::WindowMsg::kUnfiledGroupId, &params, false) <= 0) return false;
  }
  id = m_unfiledId;
  return !id.empty();
}

// out must be empty or already sorted; add may come in any order. With out {A, C} and add {B, A},
// add is sorted to {A, B} and the union is {A, B, C}, the shared A kept once.
void CRootGroupSet::_merge_sets(std::vector<std::string> add, std::vector<std::string>& out) {
  std::sort(add.begin(), add.end());
  if (out.empty()) {
    out = std::move(add);
    return;
  }
  std::vector<std::string> merged;
  std::set_union(out.begin(), out.end(), add.begin(), add.end(), std::back_inserter(merged));
  out.swap(merged);
}

// An id for which the wrangler finds no part code is taken for a user set.
bool CRootGroupSet::_get_set_ids(const std::string& id) {
  return CGroupSetWrangler::PartCodeFromSetID(id) != kFailed;
}

// Tries the store's own set list first and turns to the pane's list when that one is unavailable
// or empty.
bool CRootGroupSet::_get_member_ids(HVServices::IGroups* groups, std::vector<std::string>& out) {
  Ovalith::CBasePtr<HVServices::IGroupSets> sets;
  Ovalith::CBasePtr<HVServices::IStringList> setIds;
  if (groups->GetGroupSets(sets.Out()) == 0 && sets && sets->GetGroupSetIds(setIds.Out()) == 0 &&
      setIds && setIds->size() > 0) {
    for (std::uint32_t i = 0; i < setIds->size(); ++i) {
      const char* id = setIds->item(static_cast<std::int32_t>(i));
      Ovalith::CBasePtr<HVServices::IGroupSet> set;
      Ovalith::CBasePtr<HVServices::IStringList> members;
      // One unreadable set fails the whole call: with its ids missing, its groups would look as if
      // they belonged to no set.
      if (!id || sets->OpenGroupSet(id, set.Out()) != 0 || !set ||
          set->GetGroupIds(members.Out()) != 0)
        return false;
      std::vector<std::string> ids;
      if (!CSetStorageHelper::list_to_vector(members.get(), ids)) return false;
      _merge_sets(std::move(ids), out);
    }
    return true;
  }
  // Without the store's own list, the stored sets of the pane's set list.
  Ovalith::CBasePtr<Refloom::IGroupSetReader> reader;
  if (!CSetStorageHelper::get_reader(groups, reader)) return false;
  const std::int64_t count = reader->GetCount();
  for (std::int64_t i = 0; i < count; ++i) {
    bool collapsed = false;
    Ovalith::CBasePtr<HVServices::IString> id;
    if (reader->GetEntry(i, &collapsed, id.Out()) != 0 || !id) return false;
    if (_get_set_ids(id->c_str())) continue;
    CSetStorageHelper stored;
    if (stored.load_set(groups, id->c_str()) && !stored.Ids().empty())
      _merge_sets(stored.Ids(), out);
  }
  return true;
}

// Only groups of these three types can show up in the set. If one type cannot be listed the call
// fails, and get_set_membership leaves its result empty instead of partial.
bool CRootGroupSet::_get_all_ids(HVServices::IGroups* groups, std::vector<std::string>& out) {
  for (std::int32_t type : {GroupType::kCustom, GroupType::kSmart, GroupType::kCombination}) {
    std::vector<std::string> ids;
    if (!CSetStorageHelper::type_to_vector(groups, type, ids)) return false;
    _merge_sets(std::move(ids), out);
  }
  return true;
}

bool CRootGroupSet::get_set_membership(HVServices::IStringList** ids) {
  *ids = nullptr;
  Ovalith::CBasePtr<HVServices::IGroups> groups(Groups());
  std::vector<std::string> members, all, rest;
  // Stored and open sets are merged into the same list, so a group counts as a member when either
  // of them holds it.
  const bool stored = groups && _get_member_ids(groups.get(), members);
  // The user sets of the window count too: a set made since the last flush is not stored yet.
  if (CGroupController* controller = Controller())
    for (std::int64_t part : controller->SetList())
      if (part >= CGroupSetWrangler::kFirstUserPartCode &&
          part <= CGroupSetWrangler::kLastUserPartCode)
        if (auto* set = dynamic_cast<CStandardGroupSet*>(controller->SetOf(part)))
          _merge_sets(set->Members(), members);
  // With all {A, B, C, D} and members {A, C}, rest is {B, D}. If the stored sets could not be
  // read, rest stays empty and no group is wrongly shown as belonging to no set.
  if (stored && _get_all_ids(groups.get(), all))
    std::set_difference(all.begin(), all.end(), members.begin(), members.end(),
                        std::back_inserter(rest));
  return CSetStorageHelper::vector_to_list(rest, ids);
}

std::int64_t CRootGroupSet::GetSubPartFromID(const std::string& id) {
  if (id == "1") return kHiddenAllCustom;
  return CUserGroupSet::GetSubPartFromID(id);
}

// The calls run left to right and stop at the first failure, so each can count on what was
// obtained before it. The library's records come last, so unfiled may already be set when the
// answer is false.
bool CRootGroupSet::libraryAndUnfiled(HVServices::IRecordList** all, HVServices::IGroup** unfiled) {
  std::string id;
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  return _get_unfiled_id(id) && GetDatabase(database.Out()) && database &&
         database->GetGroups(groups.Out()) == 0 && groups &&
         groups->GetGroup(id.c_str(), unfiled) == 0 && *unfiled &&
         database->GetAllRecords(all) == 0 && *all;
}

// On failure records stays null; on success Detach hands the reference over to the caller.
bool CRootGroupSet::GetSetRecords(HVServices::IRecordList** records) {
  *records = nullptr;
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  Ovalith::CBasePtr<HVServices::IGroup> unfiled;
  Ovalith::CBasePtr<HVServices::IRecordList> filed;
  // Difference changes the list it is called on, so it works on a copy and leaves the library's
  // list alone.
  if (!libraryAndUnfiled(all.Out(), unfiled.Out()) || all->Copy(filed.Out()) != 0 || !filed ||
      filed->Difference(unfiled.get()) != 0)
    return false;
  *records = filed.Detach();
  return true;
}

// Subtracts the two counts without building the list: 1000 references with 40 in Unfiled give 960.
// A result of -1 means the count could not be had, which differs from 0, where nothing is filed.
std::int64_t CRootGroupSet::_compute_heading_count() {
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  Ovalith::CBasePtr<HVServices::IGroup> unfiled;
  if (!libraryAndUnfiled(all.Out(), unfiled.Out())) return -1;
  return all->GetCount() - unfiled->GetCount();
}

// The heading's text is a loaded string and not a stored name, so it is not renamable. Other
// questions go to the base class.
std::int64_t CRootGroupSet::GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                               std::int64_t extra) {
  if (subPart == kHeading && kind == RowProperty::kRenamable) return 0;
  if (subPart == kHeading && kind == RowProperty::kReferenceCount) return _compute_heading_count();
  return CUserGroupSet::GetSubPartProperty(subPart, kind, extra);
}
