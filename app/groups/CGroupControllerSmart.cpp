// Smart groups (a saved search) and combination groups (Create from Groups): their settings
// dialogs, asked of the window, and posting them to a set.
#include <string>

#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Common/SetSearch/CSetSearchQuery.h"
#include "app/core/Common/SetSearch/CStorableSetSearchSpec.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupSetController.h"
#include "app/groups/CSmartGroupSet.h"
#include "app/groups/GroupTypes.h"
#include "foundation/Common/CaughtFailure.h"

using Controller::ParameterVector;
namespace WindowMsg = Controller::WindowMsg;
namespace Wire = Controller::Wire;

namespace {

// A definition that cannot be stored leaves no group behind.
void deleteUnstored(HVServices::IGroups* groups, HVServices::IGroup* group) {
  // Deletion goes by id, so a group whose id cannot be read stays where it is. The result is
  // dropped because the callers return -1 either way.
  Ovalith::CBasePtr<HVServices::IString> id;
  if (groups && group && group->GetID(id.Out()) == 0 && id && id->c_str())
    (void)groups->DeleteGroup(id->c_str());
}

}  // namespace

// The vector carries the addresses of `name` and `search`, so whoever answers works on the
// caller's own objects, not on copies. A zero answer and an exception both come back as false, and
// the caller cannot tell them apart.
bool CGroupController::get_smartgroup_settings(bool isNew, std::wstring& name,
                                               Common::SearchSpec& search) {
  try {
    ParameterVector v{isNew ? 1 : 0, Wire::Word(&name), Wire::Word(&search)};
    return Message(WindowMsg::kSmartGroupSettings, &v, false) != 0;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// Same exchange as get_smartgroup_settings, but the third word points to a CSetSearchQuery. The
// receiver must cast it by message code, since a word carries no type.
bool CGroupController::get_create_from_groups_settings(bool isNew, std::wstring& name,
                                                       Common::CSetSearchQuery& query) {
  try {
    ParameterVector v{isNew ? 1 : 0, Wire::Word(&name), Wire::Word(&query)};
    return Message(WindowMsg::kCreateFromGroupsSettings, &v, false) != 0;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// A set named by the caller is either used or refused, never swapped for another: if it does not
// take the type, the result is null. Only a null `set` leads to a search for a fitting one.
CGroupSetController* CGroupController::_target_set_for(std::int32_t type,
                                                       CGroupSetController* set) {
  if (set)
    return set->GetProperty(CGroupSetController::SetProperty::kTakesGroupType, type) != 0 ? set
                                                                                          : nullptr;
  return _find_appropriate_set(type);
}

// Returns -2 when no set takes smart groups, -1 when the search could not be stored, and -3 after
// an exception. Otherwise the result is that of _create_group_to_post if it ended the work early,
// or of _post_new_group.
std::int64_t CGroupController::post_smartgroup_to_set(CGroupSetController* set,
                                                      const std::wstring* name, bool rename,
                                                      const Common::SearchSpec& search,
                                                      HVServices::IRecordList* records, bool sort) {
  try {
    if (!(set = _target_set_for(GroupType::kSmart, set))) return -2;
    Ovalith::CBasePtr<HVServices::IGroup> group;
    // Here -1 is the go-ahead: the group exists and posting continues. Any other value is already
    // the final answer and is passed on unchanged. Do not confuse it with the -1 this method
    // returns itself, which means failure.
    const std::int64_t made = _create_group_to_post(GroupType::kSmart, name, records, group);
    if (made != -1) return made;
    // Accepting the group type is only the set's answer to a property query; storing a search
    // needs the concrete class. A set of another class gives null here and takes the same exit as
    // a failed store.
    auto* smart = dynamic_cast<CSmartGroupSet*>(set);
    // Stored without a recalculation: the group's agent runs it once the set takes it.
    if (smart && smart->set_search(group.get(), search, false))
      return _post_new_group(set, group.get(), rename, sort);
    deleteUnstored(m_groups.get(), group.get());
    return -1;
  } catch (...) {
    Common::LogCaught();
    return -3;
  }
}

// Follows the steps and return codes of post_smartgroup_to_set, with the combination type and a
// CSetSearchGroupSet as the class that can store the search. A change to the order or the codes in
// one belongs in the other too.
std::int64_t CGroupController::post_setsearch_group_to_set(CGroupSetController* set,
                                                           const std::wstring* name, bool rename,
                                                           Common::CSetSearchSpec& search,
                                                           HVServices::IRecordList* records,
                                                           bool sort) {
  try {
    if (!(set = _target_set_for(GroupType::kCombination, set))) return -2;
    Ovalith::CBasePtr<HVServices::IGroup> group;
    const std::int64_t made = _create_group_to_post(GroupType::kCombination, name, records, group);
    if (made != -1) return made;
    auto* combination = dynamic_cast<CSetSearchGroupSet*>(set);
    if (combination && combination->set_search(group.get(), search, false))
      return _post_new_group(set, group.get(), rename, sort);
    deleteUnstored(m_groups.get(), group.get());
    return -1;
  } catch (...) {
    Common::LogCaught();
    return -3;
  }
}

// Runs after an edit. The new name goes to the set first, so that the dependency report and the
// list refresh that follow come after the rename. A failed rename does not stop the later steps.
void CGroupController::_common_edit_group_updates(CGroupSetController* set, std::int64_t subPart,
                                                  const std::wstring& name) {
  if (!set) return;
  const std::int64_t part = set->GetPartCode();
  (void)set->RenameGroup(subPart, name);
  _report_dependency_change(part, subPart, 7);
  (void)_refresh_group_list(part);
  // The set fills `id` through the address passed as a word. The rename is announced only if the
  // set reports kWritten, so an id that was not filled in is not sent out.
  std::string id;
  if (set->GetSubPartProperty(subPart, RowProperty::kIdText, Wire::Word(&id)) ==
      CGroupSetController::kWritten)
    send_group_renamed(id, name);
}
