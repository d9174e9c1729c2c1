// The group-set requests of scripting and sync, and the global and local ids of groups.
#include "HVServices/IGroup.h"
#include "HVServices/IRecordList.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/BusWire.h"
#include "app/groups/CAutoGroupSet.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupSetController.h"
#include "app/groups/CSavedGroupSet.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

using Controller::ParameterVector;
namespace Wire = Controller::Wire;

namespace {

// This length is where a compound global id splits: _handle_get_local_id takes the characters
// before index 36 as the set id and expects the backslash at index 36 itself.
// _handle_get_global_id builds the same shape but does not check the length of the set id it puts
// in front.
constexpr std::size_t kSetIdLength = 36;

// Both ends of the range count as user sets. The remove request refuses a part code outside it,
// and the quick list uses it to choose what to report.
bool isUserPartCode(std::int64_t part) {
  return part >= CGroupSetWrangler::kFirstUserPartCode &&
         part <= CGroupSetWrangler::kLastUserPartCode;
}

// Gives null for a null vector or one too short to hold slot i, so a handler's single null test
// also covers arguments that were left out. Nothing here checks the type behind the slot: T must
// match what the sender put there.
template <class T>
T* setsPointerAt(const ParameterVector* v, std::size_t i) {
  return v && v->size() > i ? Wire::Pointer<T>((*v)[i]) : nullptr;
}

}  // namespace

std::int64_t CGroupController::_handle_request_groupset_name(ParameterVector* params) {
  const auto* id = setsPointerAt<const std::string>(params, 0);
  auto* name = setsPointerAt<std::wstring>(params, 1);
  if (!id || !name) return kNullParameter;
  CGroupSetController* set = m_wrangler.SetById(*id);
  if (!set) return kNoSuchSet;
  // The heading's label serves as the set's name, the same label that the rename request changes.
  return GetLabel(set->GetPartCode(), CGroupSetController::kHeading, *name) ? 0 : kNullParameter;
}

// Ids are appended and the final size is compared with the number of groups, so the caller must
// pass an empty vector. With 3 groups and one string already inside, the size ends at 4 and the
// answer is kNullParameter although the ids were read.
std::int64_t CGroupController::_handle_request_groupset_members(ParameterVector* params) {
  const auto* id = setsPointerAt<const std::string>(params, 0);
  auto* members = setsPointerAt<std::vector<std::string>>(params, 1);
  if (!id || !members) return kNullParameter;
  CGroupSetController* set = m_wrangler.SetById(*id);
  if (!set) return kNoSuchSet;
  try {
    // GetCount includes the heading, so a count of 4 means groups at indexes 0 to 2.
    const std::int64_t groups = set->GetCount() - 1;
    for (std::int64_t i = 0; i < groups; ++i) {
      std::string groupId;
      std::wstring label;
      (void)set->GetSubPartProperty(i, RowProperty::kIdText, Wire::Word(&groupId));
      // A group whose label cannot be read is skipped, which leaves the size short and makes the
      // whole request fail at the end.
      if (set->GetLabel(i, label)) members->push_back(groupId);
    }
    return static_cast<std::int64_t>(members->size()) == groups ? 0 : kNullParameter;
  } catch (...) {
    Common::LogCaught();
    return kFailedOperation;
  }
}

std::int64_t CGroupController::_handle_request_groupset_rename(ParameterVector* params) {
  const auto* id = setsPointerAt<const std::string>(params, 0);
  const auto* name = setsPointerAt<const std::wstring>(params, 1);
  if (!id || !name) return kNullParameter;
  CGroupSetController* set = m_wrangler.SetById(*id);
  // An unknown set and a refused rename give the same code. The redraw and the notice come only
  // after a successful rename.
  if (!set || !set->RenameGroup(CGroupSetController::kHeading, *name)) return kNoSuchSet;
  redraw_one_group(set->GetPartCode(), CGroupSetController::kHeading);
  send_group_renamed(*id, *name);
  return 0;
}

// Looks first for a set in m_set_list that already holds the group, and moves it from the first
// one found. Only if none holds it is the library asked whether the group exists.
std::int64_t CGroupController::_handle_request_groupset_add(ParameterVector* params) {
  const auto* id = setsPointerAt<const std::string>(params, 0);
  const char* groupId = setsPointerAt<const char>(params, 1);
  if (!id || !groupId) return kNullParameter;
  CGroupSetController* target = m_wrangler.SetById(*id);
  for (std::int64_t part : m_set_list) {
    CGroupSetController* source = SetOf(part);
    if (!source) continue;
    const std::int64_t subPart = source->GetSubPartFromID(groupId);
    if (subPart < 0) continue;
    // The missing target is tested before ForgetGroup, so a bad set id does not cost the group its
    // present set.
    if (!target) return kNoSuchSet;
    // A move: the group leaves its set (it stays in the library) and joins the target.
    if (!source->ForgetGroup(subPart, false)) return kNoSuchSet;
    // The result is kept rather than returned at once, because the source has already lost the
    // group and both lists need refreshing even if the add fails. Zero or more counts as success.
    const std::int64_t added = target->AddGroup(groupId);
    _refresh_group_list(part);
    _refresh_group_list(target->GetPartCode());
    return added >= 0 ? 0 : kNoSuchSet;
  }
  Ovalith::CBasePtr<HVServices::IGroup> group;
  if (!m_groups || m_groups->GetGroup(groupId, group.Out()) != 0 || !group || !target)
    return kNoSuchSet;
  const std::int64_t added = target->AddGroup(groupId);
  _refresh_group_list(target->GetPartCode());
  return added >= 0 ? 0 : kNoSuchSet;
}

std::int64_t CGroupController::_handle_request_groupset_remove(ParameterVector* params) {
  const auto* id = setsPointerAt<const std::string>(params, 0);
  const char* groupId = setsPointerAt<const char>(params, 1);
  if (!id || !groupId) return kNullParameter;
  CGroupSetController* set = m_wrangler.SetById(*id);
  if (!set) return kNoSuchSet;
  // The group leaves the set and goes back among the groups of no set; it is not deleted.
  if (!set->ForgetGroup(set->GetSubPartFromID(groupId), false)) return kNoSuchSet;
  _refresh_group_list(set->GetPartCode());
  _refresh_group_list(kRootSet);
  return 0;
}

std::int64_t CGroupController::_handle_request_groupset_clear(ParameterVector* params) {
  const auto* id = setsPointerAt<const std::string>(params, 0);
  if (!id) return kNullParameter;
  CGroupSetController* set = m_wrangler.SetById(*id);
  if (!set) return kNoSuchSet;
  // Taking index 0 each time avoids tracking how later groups shift. A count of 4 needs three
  // passes to reach 1, the heading alone. A refusal breaks the loop, which would otherwise never
  // end, and the count test below reports what is left.
  while (set->GetCount() > 1)
    if (!set->ForgetGroup(0, false)) break;
  _refresh_group_list(set->GetPartCode());
  _refresh_group_list(kRootSet);
  return set->GetCount() == 1 ? 0 : kNoSuchSet;
}

std::int64_t CGroupController::_handle_request_groupset_records(ParameterVector* params) {
  const auto* id = setsPointerAt<const std::string>(params, 0);
  auto* out = setsPointerAt<HVServices::IRecordList*>(params, 1);
  if (!id || !out) return kNullParameter;
  CGroupSetController* set = m_wrangler.SetById(*id);
  if (!set) return kNoSuchSet;
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  if (!set->GetSetRecords(list.Out())) return kFailedOperation;
  // The old list is released only once the new one is in hand, so a failure leaves the caller's
  // pointer as it was. The slot must therefore hold null or a list the caller owns, never an
  // uninitialised pointer.
  if (*out) (*out)->Release();
  *out = list.Detach();
  return 0;
}

std::int64_t CGroupController::_handle_request_groupsets_create(ParameterVector* params) {
  const auto* name = setsPointerAt<const std::wstring>(params, 0);
  auto* outId = setsPointerAt<std::string>(params, 2);
  if (!name || !outId || params->size() < 3) return kNullParameter;
  std::int64_t selPart = 0, selSub = 0;
  const auto selected = static_cast<std::int32_t>(selected_row());
  // The selection is turned into part codes before the set is added, since a new set can shift the
  // rows and make the row number point elsewhere.
  const bool haveSelection = RowToPartCodes(selected, selPart, selSub);
  CGroupSetController* set = make_saved_set(*name, std::string());
  const bool added = set && _add_set(set, false, static_cast<std::int32_t>((*params)[1]));
  std::int64_t answer = kFailedOperation;
  if (added && set->GetSetId(*outId)) answer = 0;
  // The set is deleted only if the wrangler does not hold this very object under its part code;
  // otherwise the wrangler would keep a dangling pointer. After this, a set that was not added
  // must not be touched.
  if (!added && set &&
      !(m_wrangler._get_set(set->GetPartCode()) &&
        m_wrangler._get_set(set->GetPartCode())->set == set))
    delete set;
  _flush_sets();
  if (!added) return answer;
  redraw_one_group(set->GetPartCode(), CGroupSetController::kHeading);
  // Only a selection at or below the new heading has moved. With the heading at row 3, a selection
  // from row 5 is sent again, while one at row 2 is left alone.
  if (haveSelection &&
      selected >= PartCodesToRow(set->GetPartCode(), CGroupSetController::kHeading))
    send_change_active_group(selPart, selSub, true);
  return answer;
}

std::int64_t CGroupController::_handle_request_groupsets_remove(ParameterVector* params) {
  const char* id = setsPointerAt<const char>(params, 0);
  if (!id) return 0;
  CGroupSetController* set = m_wrangler.SetById(id);
  // A null or unknown id counts as success, so removing the same set twice is harmless to the
  // caller.
  if (!set) return 0;
  const std::int64_t part = set->GetPartCode();
  if (!isUserPartCode(part)) return kNoSuchSet;
  if (!remove_set(part)) return kFailedOperation;
  _refresh_group_list(kRootSet);
  return 0;
}

std::int64_t CGroupController::_handle_request_groupsets_id_exists(ParameterVector* params) {
  const char* id = setsPointerAt<const char>(params, 0);
  return id && m_wrangler.SetById(id) ? 1 : 0;
}

std::int64_t CGroupController::_handle_request_groupsets_quicklist(ParameterVector* params) {
  auto* out = setsPointerAt<std::vector<std::string>>(params, 0);
  if (!out) return kNullParameter;
  try {
    // User sets are counted before their controllers are looked up, so a missing controller shows
    // as a shortfall. Two user sets plus the root set must give exactly 3 ids, which again
    // requires an empty vector on entry.
    std::int64_t userSets = 0;
    for (std::int64_t part : m_set_list) {
      if (isUserPartCode(part)) ++userSets;
      if (part != kRootSet && !isUserPartCode(part)) continue;
      CGroupSetController* set = SetOf(part);
      if (!set) continue;
      std::string id;
      (void)set->GetSetId(id);
      out->push_back(id);
    }
    return static_cast<std::int64_t>(out->size()) == userSets + 1 ? 0 : kNullParameter;
  } catch (...) {
    Common::LogCaught();
    return kFailedOperation;
  }
}

// Answers 1 when an id was written and 0 otherwise, unlike the set requests, where 0 is success.
// Automatic groups are tried first, then those of the online search set.
std::int64_t CGroupController::_handle_get_global_id(const char* localId, std::string* globalId) {
  if (!localId || !globalId) return 0;
  if (CAutoGroupSet* automatic = AutoSet(); automatic && automatic->GetCount() > 1) {
    for (std::int64_t i = 0; i + 1 < automatic->GetCount(); ++i) {
      std::string id;
      (void)automatic->GetSubPartProperty(i, RowProperty::kIdText, Wire::Word(&id));
      // The first match settles the answer: an automatic group of none of the three kinds gives 0
      // without a look at the online set.
      if (id != localId) continue;
      if (automatic->is_unfiled_group(i))
        *globalId = "2";
      else if (automatic->is_conflict_group(i))
        *globalId = "3";
      else if (automatic->is_recently_added_group(i))
        *globalId = "4";
      else
        return 0;
      return 1;
    }
  }
  CGroupSetController* online = SetOf(Controller::GroupSetPart::kOnlineSearch);
  std::string setId;
  if (!online || !online->GetSetId(setId)) return 0;
  for (std::int64_t i = 0; i + 1 < online->GetCount(); ++i) {
    std::string id;
    (void)online->GetSubPartProperty(i, RowProperty::kIdText, Wire::Word(&id));
    if (id != localId) continue;
    std::wstring label;
    if (!online->GetLabel(i, label)) return 0;
    *globalId = setId + "\\" + pf::wideToUtf8Replacing(label);
    return 1;
  }
  return 0;
}

std::int64_t CGroupController::_handle_get_local_id(const char* globalId, std::string* localId) {
  if (!globalId || !localId) return 0;
  const std::string global = globalId;
  // A set id, a backslash and a name of one character or more.
  if (global.size() >= kSetIdLength + 2 && global[kSetIdLength] == '\\') {
    // The shortest text reaching this point has 38 characters: 36 of set id, the backslash, and a
    // one-character name starting at index 37.
    std::int64_t part = 0, subPart = 0;
    if (!_id_to_part_codes(global.substr(0, kSetIdLength), part, subPart) ||
        subPart == CGroupSetController::kNotInSet)
      return 0;
    CGroupSetController* set = SetOf(part);
    const std::wstring name = pf::utf8ToWideReplacing(global.substr(kSetIdLength + 1));
    for (std::int64_t i = 0; set && i + 1 < set->GetCount(); ++i) {
      std::wstring label;
      if (!set->GetLabel(i, label)) return 0;
      // Names are compared exactly, and the first of two equal names wins. The result is whatever
      // GetSubPartProperty returns, not a fixed 1.
      if (label == name)
        return set->GetSubPartProperty(i, RowProperty::kIdText, Wire::Word(localId));
    }
    return 0;
  }
  if (global != "2" && global != "3" && global != "4") return 0;
  CAutoGroupSet* automatic = AutoSet();
  for (std::int64_t i = 0; automatic && i + 1 < automatic->GetCount(); ++i) {
    // These pairs mirror the ones written by _handle_get_global_id; change both together or ids
    // will no longer convert back.
    const bool match = (global == "2" && automatic->is_unfiled_group(i)) ||
                       (global == "3" && automatic->is_conflict_group(i)) ||
                       (global == "4" && automatic->is_recently_added_group(i));
    if (match) return automatic->GetSubPartProperty(i, RowProperty::kIdText, Wire::Word(localId));
  }
  return 0;
}

std::int64_t CGroupController::_handle_get_label(const char* id, std::wstring* label) {
  std::int64_t part = 0, subPart = 0;
  // The order matters: subPart means something only after _id_to_part_codes has succeeded.
  if (!id || !label || !_id_to_part_codes(id, part, subPart) ||
      subPart == CGroupSetController::kNotInSet)
    return 0;
  CGroupSetController* set = SetOf(part);
  return set && set->GetLabel(subPart, *label) ? 1 : 0;
}
