/*
 * Builds the rows of the automatic set and answers for them: labels, records, icons, status text,
 * menus and changes. A list walk runs begin_set_items, next_set_item for an id, then
 * end_set_items, and it also learns which groups are Unfiled and Recently Added; the ids of the
 * conflict and retraction groups are learnt when records are posted through AcceptMessage. The row
 * tests compare a row's id with those remembered ids, so a group not yet learnt is treated as an
 * ordinary one. Overrides settle the special rows first and leave the others to CRuleBasedSet. The
 * two rule choices are kept both on the group and in a database property, with the group's copy
 * read first.
 */
#include "app/groups/CAutoGroupSet.h"

#include <algorithm>
#include <cstdlib>

#include "HVServices/IRecordList.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/groups/CGroupController.h"
#include "app/groups/GroupTypes.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

namespace {

// String ids for the controller's LoadString. The ids for Sync Conflicts and Retractions also
// travel in posted messages and are stored as text in kPostedProperty, so changing either number
// would stop groups marked earlier from being found again.
constexpr std::int64_t kStringAllReferences = 40;
constexpr std::int64_t kStringTrash = 42;
constexpr std::int64_t kStringSyncConflicts = 48;
constexpr std::int64_t kStringRetractions = 62;
constexpr std::int64_t kStringDatabaseStatus = 65;
constexpr std::int64_t kStringTrashStatus = 66;

// Reads a leading decimal number and ignores what follows it: "12abc" gives 12, while "abc" and an
// empty text give the fallback. A number too large for the type is clamped by strtoll, not
// replaced by the fallback.
std::int64_t decimal(const std::string& text, std::int64_t fallback) {
  if (text.empty()) return fallback;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  return end == text.c_str() ? fallback : value;
}

}  // namespace

bool CAutoGroupSet::GetSetId(std::string& id) {
  id = kSetId;
  return true;
}

bool CAutoGroupSet::get_heading_label(std::wstring& label) {
  label.clear();
  return true;
}

bool CAutoGroupSet::get_set_membership(HVServices::IStringList** ids) {
  if (ids) *ids = nullptr;
  return false;
}

// The group type answered here is also the one AcceptMessage compares with the first parameter of
// a kPostToAutoGroups message.
std::int64_t CAutoGroupSet::GetProperty(SetProperty kind, std::int64_t argument) {
  if (kind == SetProperty::kSortedByName || kind == SetProperty::kReversed) return 0;
  if (kind == SetProperty::kGroupType) return GroupType::kRule;
  return CRuleBasedSet::GetProperty(kind, argument);
}

// The empty-id test matters because a remembered id stays empty until its group has been met;
// without it, a row whose id is empty could pass for that group.
bool CAutoGroupSet::isMember(std::int64_t subPart, const std::string& id) {
  std::string member;
  return !id.empty() && subPart >= 0 && get_group_id(subPart, member) && member == id;
}

// Trash goes by two numbers, the fixed kLastGroup and its place in the list. With a GetCount() of
// 7 that place is row 5. The test for a positive row keeps row 0 from being taken for Trash when
// the count is 2.
bool CAutoGroupSet::is_trash(std::int64_t subPart) {
  return subPart == kLastGroup || (subPart > 0 && subPart == trashIndex());
}

bool CAutoGroupSet::is_conflict_group(std::int64_t subPart) {
  return isMember(subPart, m_conflictsId);
}

bool CAutoGroupSet::is_unfiled_group(std::int64_t subPart) {
  return isMember(subPart, m_unfiledId);
}

bool CAutoGroupSet::is_recently_added_group(std::int64_t subPart) {
  return isMember(subPart, m_recentlyAddedId);
}

bool CAutoGroupSet::_is_retractions_group(std::int64_t subPart) {
  return isMember(subPart, m_retractionsId);
}

// Rows whose contents are not the user's to change by hand: AcceptRecords, RemoveGroup and
// next_context_menu turn them away.
bool CAutoGroupSet::_is_special_group(std::int64_t subPart) {
  return is_conflict_group(subPart) || is_unfiled_group(subPart) ||
         is_recently_added_group(subPart) || _is_retractions_group(subPart);
}

// Returns false for an empty id, an unknown group, a failed read or a missing text, and leaves
// value as it was. A property that exists but is empty still returns true, so callers check for
// that themselves.
bool CAutoGroupSet::groupProperty(const std::string& id, const char* name, std::string& value) {
  Ovalith::CBasePtr<HVServices::IGroup> group;
  Ovalith::CBasePtr<HVServices::IString> text;
  if (id.empty() || !GetGroup(id.c_str(), group.Out()) ||
      group->GetProperty(name, text.Out()) != 0 || !text)
    return false;
  value = text->c_str();
  return true;
}

// Recognised by its rule key on each call, since no id is remembered for this group as it is for
// the others.
bool CAutoGroupSet::_is_missing_links_group(std::int64_t subPart) {
  std::string id, key;
  return subPart > 0 && !is_trash(subPart) && get_group_id(subPart, id) &&
         groupProperty(id, "RuleCallback", key) && key == kMissingLinksRule;
}

// ---- the member list

void CAutoGroupSet::begin_set_items(std::vector<std::string>& members) {
  // All References has to be pushed first, because the other methods take row 0 to mean it. The
  // two work lists belong to a single walk and start empty.
  members.push_back(kAllReferencesId);
  m_deferred.clear();
  m_autoHidden.clear();
}

void CAutoGroupSet::next_set_item(const std::string& id, std::vector<std::string>& members) {
  // The property is read until both ids are known; after that the walk saves a lookup per group.
  if (m_unfiledId.empty() || m_recentlyAddedId.empty()) {
    std::string key;
    if (groupProperty(id, "RuleCallback", key)) {
      if (key == kUnfiledRule)
        m_unfiledId = id;
      else if (key == kRecentlyAddedRule)
        m_recentlyAddedId = id;
    }
  }
  std::string fileType;
  // File type groups go in at once and so land right after All References, without passing the
  // hide test. The rest wait in m_deferred, because their final order is known only when the walk
  // ends.
  if (groupProperty(id, "ICON_FILETYPE", fileType)) {
    CRuleBasedSet::next_set_item(id, members);
    return;
  }
  if (!_should_hide_set_item(id)) m_deferred.push_back(id);
}

void CAutoGroupSet::end_set_items(std::vector<std::string>& members) {
  CRuleBasedSet::end_set_items(members);
  // These three get a fixed place near the end. Retractions is not among them, so it keeps its
  // store order with the ordinary groups.
  auto held = [this](const std::string& id) {
    return id == m_conflictsId || id == m_unfiledId || id == m_recentlyAddedId;
  };
  for (const std::string& id : m_deferred)
    if (!held(id)) CRuleBasedSet::next_set_item(id, members);
  // Looking in m_deferred keeps out a group that was hidden during the walk, or whose remembered
  // id the store no longer lists. The resulting order is All References, file types, other groups,
  // Sync Conflicts, Recently Added, Unfiled, Trash.
  for (const std::string* id : {&m_conflictsId, &m_recentlyAddedId, &m_unfiledId})
    if (!id->empty() && std::find(m_deferred.begin(), m_deferred.end(), *id) != m_deferred.end())
      CRuleBasedSet::next_set_item(*id, members);
  members.push_back(kTrashId);
  // Emptied groups that hide themselves are deleted once the walk is over, never while the
  // store's list of ids is being read.
  std::vector<std::string> emptied;
  // The swap leaves the member empty before any deletion, so the loop runs over a list that a new
  // walk, should a deletion set one off, cannot change.
  emptied.swap(m_autoHidden);
  if (Groups())
    for (const std::string& id : emptied)
      (void)Groups()->DeleteGroup(id.c_str());
}

// Sync Conflicts and Retractions are decided first: when empty they are hidden but not queued for
// deletion, so a later post can refill them. Another group needs an AutoHide value starting with
// '1' and a count of 0 to be hidden, and is then deleted by end_set_items. A group that cannot be
// fetched stays visible.
bool CAutoGroupSet::_should_hide_set_item(const std::string& id) {
  if (!m_conflictsId.empty() && id == m_conflictsId) return !has_conflicts();
  if (!m_retractionsId.empty() && id == m_retractionsId) return !_has_retractions();
  std::string autoHide;
  if (!groupProperty(id, "AutoHide", autoHide) || autoHide.empty() || autoHide[0] != '1')
    return false;
  Ovalith::CBasePtr<HVServices::IGroup> group;
  if (!GetGroup(id.c_str(), group.Out()) || group->GetCount() != 0) return false;
  m_autoHidden.push_back(id);
  return true;
}

// Places one new group without rebuilding the list and returns its index. With members {"0", "A",
// "1"}, a file type group goes to index 1, just after All References, and any other to index 2,
// just before Trash.
std::int64_t CAutoGroupSet::adding_set_item(const std::string& id,
                                            std::vector<std::string>& members) {
  try {
    std::string fileType;
    const bool first = groupProperty(id, "ICON_FILETYPE", fileType);
    // The min covers an empty list, where position 1 would lie past the end. If Trash is not in
    // the list, find gives the end and the group is appended.
    auto at = first ? members.begin() + std::min<std::size_t>(1, members.size())
                    : std::find(members.begin(), members.end(), std::string(kTrashId));
    const auto inserted = members.insert(at, id);
    return static_cast<std::int64_t>(inserted - members.begin());
  } catch (...) {
    Common::LogCaught();
    return kNotInSet;
  }
}

// Trash is answered as kLastGroup and not as an index, so the number stays valid when groups are
// added or removed; is_trash accepts both forms.
std::int64_t CAutoGroupSet::GetSubPartFromID(const std::string& id) {
  if (id == kAllReferencesId) return 0;
  if (id == kTrashId) return kLastGroup;
  return CRuleBasedSet::GetSubPartFromID(id);
}

bool CAutoGroupSet::has_conflicts() {
  Ovalith::CBasePtr<HVServices::IGroup> group;
  return !m_conflictsId.empty() && GetGroup(m_conflictsId.c_str(), group.Out()) &&
         group->GetCount() > 0;
}

bool CAutoGroupSet::_has_retractions() {
  Ovalith::CBasePtr<HVServices::IGroup> group;
  return !m_retractionsId.empty() && GetGroup(m_retractionsId.c_str(), group.Out()) &&
         group->GetCount() > 0;
}

// ---- rows and records

bool CAutoGroupSet::get_group(std::int64_t subPart, HVServices::IGroup** group) {
  *group = nullptr;
  // Neither of these rows has an engine group behind it, so callers must handle false with a null
  // group for them.
  if (subPart == 0 || is_trash(subPart)) return false;
  return CRuleBasedSet::get_group(subPart, group);
}

bool CAutoGroupSet::get_group_label(std::int64_t subPart, std::wstring& label) {
  CGroupController* controller = Controller();
  if (is_trash(subPart)) return controller && controller->LoadString(kStringTrash, label);
  if (subPart == 0) return controller && controller->LoadString(kStringAllReferences, label);
  return CRuleBasedSet::get_group_label(subPart, label);
}

// Asks for the trash list by message, since this set holds no copy of it. On success the caller
// receives the reference through Detach and has to release it; on failure records is not written.
bool CAutoGroupSet::_get_trash(HVServices::IRecordList** records) {
  try {
    Controller::ParameterVector params;
    if (Message(Controller::BusMsg::kReturnTrash, &params, false) <= 0) return false;
    Ovalith::CBasePtr<HVServices::IRecordList> trash = Controller::ReturnTrashMsg::Take(params);
    if (!trash) return false;
    *records = trash.Detach();
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CAutoGroupSet::GetRecords(std::int64_t subPart, HVServices::IRecordList** records) {
  *records = nullptr;
  if (is_trash(subPart)) return _get_trash(records);
  // All References: no list, the reference list shows the whole library.
  if (subPart == 0) return true;
  return CRuleBasedSet::GetRecords(subPart, records);
}

bool CAutoGroupSet::GetSetRecords(HVServices::IRecordList** records) {
  *records = nullptr;
  return false;
}

// Dropping on Trash moves the records there by message, and a null list merely asks whether Trash
// would take them. All References answers true without doing anything, as its records are in the
// library already. The special groups refuse.
bool CAutoGroupSet::AcceptRecords(std::int64_t subPart, HVServices::IRecordList* records,
                                  bool redraw) {
  try {
    if (is_trash(subPart)) {
      if (!records) return true;
      Controller::ParameterVector params = Controller::AddToTrashMsg{records, redraw}.Pack();
      return Message(Controller::BusMsg::kAddToTrash, &params, false) > 0;
    }
    if (subPart == 0) return true;
    if (_is_special_group(subPart)) return false;
    return CRuleBasedSet::AcceptRecords(subPart, records, redraw);
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CAutoGroupSet::RemoveRecords(std::int64_t subPart, HVServices::IRecordList* records,
                                  bool allGroups, bool redraw) {
  // With allGroups set the row does not matter, so the two rows without a group are refused only
  // when one group is meant.
  if (!allGroups && (subPart == 0 || is_trash(subPart))) return false;
  if (!CRuleBasedSet::RemoveRecords(subPart, records, allGroups, redraw)) return false;
  if (redraw) send_refresh_group_part();
  return true;
}

void CAutoGroupSet::send_refresh_group_part() {
  try {
    Controller::ParameterVector params{GetPartCode(), 1};
    (void)Message(Controller::BusMsg::kRefreshParts, &params, false);
  } catch (...) {
    Common::LogCaught();
  }
}

bool CAutoGroupSet::ReplaceRecords(std::int64_t subPart, HVServices::IRecordList* records) {
  if (!CRuleBasedSet::ReplaceRecords(subPart, records)) return false;
  const std::int64_t selected = Message(Controller::WindowMsg::kSelectedGroupRow, nullptr, false);
  std::int64_t part = GetPartCode(), sub = subPart;
  // The selection is known as a row of the whole group list, while subPart counts within this set.
  // The conversion puts both on the same scale, so the redraw is sent only when the changed group
  // is the selected one.
  if (selected >= 0 && send_request_part_conversion(false, 0, part, sub) == selected)
    send_group_redraw_part(subPart);
  return true;
}

// Returns false for the fixed rows and the special groups, in a test as in a real removal.
bool CAutoGroupSet::RemoveGroup(std::int64_t subPart, bool testOnly) {
  if (subPart == 0 || is_trash(subPart) || _is_special_group(subPart)) return false;
  // The id must be read before the base removes the group; afterwards the row may be gone or
  // belong to its neighbour. OnGroupDeleted needs it, and a test-only call stops short of that
  // notice.
  std::string id;
  (void)get_group_id(subPart, id);
  if (!CRuleBasedSet::RemoveGroup(subPart, testOnly)) return false;
  if (!testOnly && !id.empty()) OnGroupDeleted(id.c_str(), false);
  return true;
}

// ---- status and properties

bool CAutoGroupSet::_make_status_message(std::int64_t stringId, std::int64_t first,
                                         std::int64_t second, std::wstring& text) {
  CGroupController* controller = Controller();
  std::wstring pattern;
  // A second count of -1 is what _get_property_trash answers when the trash list cannot be had, so
  // no message is made from it.
  if (second == -1 || !controller || !controller->LoadString(stringId, pattern)) return false;
  const std::size_t one = pattern.find(L"%1");
  const std::size_t two = pattern.find(L"%2");
  if (one == std::wstring::npos || two == std::wstring::npos) {
    text.clear();
    return false;
  }
  // Both are put in at once, so a count never lands in the other's place.
  text = pattern;
  const std::wstring a = std::to_wstring(first), b = std::to_wstring(second);
  // The later placeholder is replaced first, so the position found for the earlier one still
  // holds. For "%1 of %2" with 12 and 340, position 6 is filled first, giving "%1 of 340", and
  // then position 0, giving "12 of 340".
  if (one < two) {
    text.replace(two, 2, b);
    text.replace(one, 2, a);
  } else {
    text.replace(one, 2, a);
    text.replace(two, 2, b);
  }
  return true;
}

// Compares the number of references shown with the total behind the row: the library count for All
// References, the trash list's count for Trash. Other rows get the base's message.
bool CAutoGroupSet::GetStatusMessage(std::int64_t subPart, std::wstring& text) {
  try {
    if (subPart == 0) {
      const std::int64_t shown =
          Message(Controller::WindowMsg::kShownReferenceCount, nullptr, false);
      const std::int64_t library =
          Message(Controller::WindowMsg::kLibraryReferenceCount, nullptr, false);
      const bool made = _make_status_message(kStringDatabaseStatus, shown, library, text);
      // Row 0 is drawn anew when the list shows fewer or more references than the library count.
      if (shown != library) send_group_redraw_part(0);
      return made;
    }
    if (is_trash(subPart)) {
      const std::int64_t shown =
          Message(Controller::WindowMsg::kShownReferenceCount, nullptr, false);
      return _make_status_message(kStringTrashStatus, shown,
                                  _get_property_trash(RowProperty::kReferenceCount, 0), text);
    }
    return CRuleBasedSet::GetStatusMessage(subPart, text);
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

std::int64_t CAutoGroupSet::_get_property_trash(RowProperty kind, std::int64_t extra) {
  switch (kind) {
    case RowProperty::kCleanUpGroup:
      return 1;
    case RowProperty::kSmallIcon:
      return 1099;
    case RowProperty::kLargeIcon:
      return 1100;
    // The count means fetching the whole trash list by message. -1 stands for "not available" and
    // is distinct from an empty Trash, which gives 0.
    case RowProperty::kReferenceCount: {
      Ovalith::CBasePtr<HVServices::IRecordList> trash;
      return _get_trash(trash.Out()) ? trash->GetCount() : -1;
    }
    default:
      // The list position is passed on in place of the caller's row number, which may have been
      // kLastGroup.
      return CRuleBasedSet::GetSubPartProperty(trashIndex(), kind, extra);
  }
}

// The icon number is stored on the group as text. A missing property, a text that is no number and
// a stored 0 all end in the default, 1105 for small and 1106 for large; a negative row has no icon
// and gives -1.
std::int64_t CAutoGroupSet::_get_icon(std::int64_t subPart, RowProperty kind) {
  if (subPart < 0) return -1;
  std::string id, text;
  if (!get_group_id(subPart, id) ||
      !groupProperty(id, kind == RowProperty::kSmallIcon ? "ICON" : "ICON_LARGE", text))
    return kind == RowProperty::kSmallIcon ? 1105 : 1106;
  const std::int64_t value = decimal(text, 0);
  return value != 0 ? value : (kind == RowProperty::kSmallIcon ? 1105 : 1106);
}

std::int64_t CAutoGroupSet::_get_icon_filetype(std::int64_t subPart, std::int64_t extra) {
  std::string id, text;
  // The integer argument carries a pointer to the caller's string. kWritten tells the caller that
  // the string was filled; with -1 it was left alone.
  auto* out = Controller::Wire::Pointer<std::wstring>(extra);
  if (subPart < 0 || !out || !get_group_id(subPart, id) ||
      !groupProperty(id, "ICON_FILETYPE", text))
    return -1;
  *out = pf::utf8ToWideReplacing(text);
  return kWritten;
}

std::int64_t CAutoGroupSet::GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                               std::int64_t extra) {
  // Trash must be tested before the general cases, since kLastGroup is not a position in the
  // member list.
  if (is_trash(subPart)) return _get_property_trash(kind, extra);
  if (subPart == 0) {
    if (kind == RowProperty::kSmallIcon) return 1058;
    if (kind == RowProperty::kLargeIcon) return 1059;
    if (kind == RowProperty::kReferenceCount)
      return Message(Controller::WindowMsg::kLibraryReferenceCount, nullptr, false);
    return CRuleBasedSet::GetSubPartProperty(subPart, kind, extra);
  }
  // These two groups are made by _create_autogroup, which sets no icon properties, so their icons
  // are fixed here and not looked up through _get_icon.
  if (is_conflict_group(subPart) || _is_retractions_group(subPart)) {
    const bool conflicts = is_conflict_group(subPart);
    if (kind == RowProperty::kAcceptsReferences) return 0;
    if (kind == RowProperty::kSmallIcon) return conflicts ? 1097 : 1111;
    if (kind == RowProperty::kLargeIcon) return conflicts ? 1098 : 1112;
    return CRuleBasedSet::GetSubPartProperty(subPart, kind, extra);
  }
  switch (kind) {
    case RowProperty::kAcceptsReferences:
      return 0;
    // Among the rows that reach this switch, Missing Links alone can be cleaned up; Trash has
    // given its own 1 earlier.
    case RowProperty::kCleanUpGroup:
      return _is_missing_links_group(subPart) ? 1 : 0;
    case RowProperty::kHeight:
      if (subPart == kHeading) return 3;
      break;
    case RowProperty::kSmallIcon:
    case RowProperty::kLargeIcon:
      return _get_icon(subPart, kind);
    case RowProperty::kIconFileType:
      return _get_icon_filetype(subPart, extra);
    default:
      break;
  }
  return CRuleBasedSet::GetSubPartProperty(subPart, kind, extra);
}

// ---- context menu

void CAutoGroupSet::begin_context_menu(std::int64_t subPart,
                                       std::vector<Controller::dynamic_menu_item>& items) {
  // The row's own commands come before those the base adds. Unfiled offers just the command that
  // would change its present state, and Recently Added offers one command for each time range.
  if (is_trash(subPart)) {
    items.push_back({Controller::MenuId::kEmptyTrash, std::wstring()});
  } else if (is_unfiled_group(subPart)) {
    items.push_back({_get_unfiled_state() ? Controller::MenuId::kExcludeSmartGroups
                                          : Controller::MenuId::kIncludeSmartGroups,
                     std::wstring()});
  } else if (is_conflict_group(subPart)) {
    items.push_back({Controller::MenuId::kResolveConflictsContext, std::wstring()});
  } else if (is_recently_added_group(subPart)) {
    for (std::int64_t command = Controller::MenuId::kFirstCheckedItem;
         command <= Controller::MenuId::kLastCheckedItem; ++command)
      items.push_back({command, std::wstring()});
  }
  CRuleBasedSet::begin_context_menu(subPart, items);
}

void CAutoGroupSet::next_context_menu(std::int64_t subPart, std::int64_t command,
                                      std::vector<Controller::dynamic_menu_item>& items) {
  // Only Delete is passed on, and only for ordinary groups, which matches the rows RemoveGroup
  // refuses.
  if (subPart == 0 || is_trash(subPart) || _is_special_group(subPart) || subPart < 0) return;
  if (command == Controller::MenuId::kDeleteGroup)
    CRuleBasedSet::next_context_menu(subPart, command, items);
}

// ---- rule states

bool CAutoGroupSet::_get_unfiled_group(HVServices::IGroup** group) {
  return GetGroup(m_unfiledId.c_str(), group);
}

bool CAutoGroupSet::_get_recently_added_group(HVServices::IGroup** group) {
  return GetGroup(m_recentlyAddedId.c_str(), group);
}

// Three answers: 1 for on, 0 for off, and -1 when the property cannot be read. An empty value
// counts as off, not as unset, so it does not lead to the database property.
std::int64_t CAutoGroupSet::_get_unfiled_rule() {
  std::string value;
  if (!groupProperty(m_unfiledId, "IncludeSmart", value)) return -1;
  return !value.empty() && value[0] == '1' ? 1 : 0;
}

bool CAutoGroupSet::_set_unfiled_rule(const std::string& value) {
  Ovalith::CBasePtr<HVServices::IGroup> group;
  return _get_unfiled_group(group.Out()) && group->SetProperty("IncludeSmart", value.c_str()) == 0;
}

bool CAutoGroupSet::_get_unfiled_state() {
  try {
    const std::int64_t rule = _get_unfiled_rule();
    // The group's own setting wins. Without one, the database property decides and is copied to
    // the group, so the next call finds it there. If there is no Unfiled group the copy fails
    // unnoticed and the database is asked again next time.
    if (rule != -1) return rule == 1;
    std::string stored;
    const bool state = send_get_database_property(kUnfiledProperty, stored) && stored == "1";
    (void)_set_unfiled_rule(state ? "1" : "0");
    return state;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

void CAutoGroupSet::toggle_unfiled_group() {
  try {
    // The new value is written to both places so that they agree. One successful write is enough
    // to run the rule again; if both fail nothing has changed and the rule is left alone.
    const std::string value = _get_unfiled_state() ? "0" : "1";
    const bool group = _set_unfiled_rule(value);
    const bool library = send_set_database_property(kUnfiledProperty, value);
    if (group || library) trigger_rules(GetSubPartFromID(m_unfiledId));
  } catch (...) {
    Common::LogCaught();
  }
}

// -1 means no usable choice: the property is missing, empty or not a number.
std::int64_t CAutoGroupSet::_get_recently_added_rule() {
  std::string value;
  if (!groupProperty(m_recentlyAddedId, "TimeRange", value)) return -1;
  return decimal(value, -1);
}

bool CAutoGroupSet::_set_recently_added_rule(const std::string& value) {
  Ovalith::CBasePtr<HVServices::IGroup> group;
  return _get_recently_added_group(group.Out()) &&
         group->SetProperty("TimeRange", value.c_str()) == 0;
}

// Same order as for Unfiled: the group's value, then the database property, then 0, with the
// result copied back to the group.
std::int64_t CAutoGroupSet::_get_recently_added_state() {
  const std::int64_t rule = _get_recently_added_rule();
  if (rule != -1) return rule;
  std::string stored;
  const std::int64_t state =
      send_get_database_property(kRecentlyAddedProperty, stored) ? decimal(stored, 0) : 0;
  (void)_set_recently_added_rule(std::to_string(state));
  return state;
}

// Turns the stored range into the menu command that stands for it: range 0 is kFirstCheckedItem
// and range 2 is two commands further on. A failure falls back to the first command.
std::int64_t CAutoGroupSet::get_recently_added_range() {
  try {
    return _get_recently_added_state() + Controller::MenuId::kFirstCheckedItem;
  } catch (...) {
    Common::LogCaught();
    return Controller::MenuId::kFirstCheckedItem;
  }
}

void CAutoGroupSet::set_recently_added_range(std::int64_t command) {
  try {
    // The reverse of get_recently_added_range: the command three after kFirstCheckedItem is stored
    // as "3". Both therefore depend on the range commands being consecutive.
    const std::string value = std::to_string(command - Controller::MenuId::kFirstCheckedItem);
    const bool group = _set_recently_added_rule(value);
    const bool library = send_set_database_property(kRecentlyAddedProperty, value);
    if (group || library) trigger_rules(GetSubPartFromID(m_recentlyAddedId));
  } catch (...) {
    Common::LogCaught();
  }
}

// A record notice names its record: the set's rules test that record alone rather than
// the whole library, and the other sets' groups are left to their own notices.
void CAutoGroupSet::OnRecordCreated(const char* recordId, bool) {
  // A notice without a record id gives the rules nothing to narrow the work to, so they are run in
  // full.
  if (recordId && *recordId)
    trigger_set_rules_with_hint(recordId);
  else
    trigger_rules(kNotInSet);
}

void CAutoGroupSet::OnRecordChanged(const char* recordId, bool,
                                    const HVServices::RecordChangedHint&) {
  // A changed record may enter or leave a smart group, and so Unfiled.
  if (!_get_unfiled_state()) return;
  if (recordId && *recordId)
    trigger_set_rules_with_hint(recordId);
  else
    trigger_rules(kNotInSet);
}

// ---- posted groups and messages

bool CAutoGroupSet::_create_autogroup(std::int64_t nameId, HVServices::IRecordList* records,
                                      std::string& idField) {
  // Makes a group under the loaded name and marks it with the name's string id. idField is
  // assigned only after the group and its id are in hand, so a failure leaves it as it was.
  try {
    CGroupController* controller = Controller();
    std::wstring name;
    if (!controller || !Groups() || !controller->LoadString(nameId, name)) return false;
    Ovalith::CBasePtr<HVServices::IGroup> group;
    Ovalith::CBasePtr<HVServices::IString> id;
    if (Groups()->CreateGroup(pf::wideToUtf8Replacing(name).c_str(), GroupType::kRule, records,
                              group.Out()) != 0 ||
        !group || group->GetID(id.Out()) != 0 || !id)
      return false;
    (void)group->SetProperty(kPostedProperty, std::to_string(nameId).c_str());
    idField = id->c_str();
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// idField is the caller's remembered id, passed by reference: a group found or made here is stored
// in it and reused by the next post.
void CAutoGroupSet::_post_autogroup(std::int64_t nameId, HVServices::IRecordList* records,
                                    std::string& idField, bool select) {
  try {
    // A group posted in an earlier session is found by its mark and filled again.
    if (idField.empty() && Groups()) {
      Ovalith::CBasePtr<HVServices::IStringList> ids;
      if (Groups()->GetGroupIds(GroupType::kRule, true, ids.Out()) == 0 && ids)
        for (std::uint32_t i = 0; i < ids->size() && idField.empty(); ++i) {
          std::string mark;
          const char* id = ids->item(static_cast<std::int32_t>(i));
          if (id && groupProperty(id, kPostedProperty, mark) && mark == std::to_string(nameId))
            idField = id;
        }
    }
    Ovalith::CBasePtr<HVServices::IGroup> group;
    // An id that no longer leads to a group, as after a deletion, falls through to making a new
    // one, which replaces the id.
    if (!idField.empty() && GetGroup(idField.c_str(), group.Out())) {
      // Emptying first makes the post replace the contents instead of adding to them. A null list
      // just empties the group, and if emptying fails nothing is added.
      if (group->RemoveAll() == 0 && records) (void)group->Union(records);
    } else {
      (void)_create_autogroup(nameId, records, idField);
    }
    if (!select) return;
    const std::int64_t subPart = GetSubPartFromID(idField);
    // A negative row means the group is not in the built list, for instance because it was just
    // made or was hidden while empty. The list is then refreshed as a whole; otherwise the refresh
    // names the row.
    if (subPart < 0) {
      Controller::ParameterVector params{GetPartCode()};
      (void)Message(Controller::WindowMsg::kRefreshGroupList, &params, false);
    } else {
      Controller::ParameterVector params{GetPartCode(), 0, 1, subPart};
      (void)Message(Controller::BusMsg::kRefreshParts, &params, false);
    }
  } catch (...) {
    Common::LogCaught();
  }
}

// Parameters by position: 0 is the group type, already checked by AcceptMessage, 1 the string id
// of the name, 2 the record list as a pointer, 3 whether to show the group. Retractions is shown
// whatever position 3 says, and other string ids are ignored.
std::int64_t CAutoGroupSet::_handle_group_list_refresh(Controller::ParameterVector* params) {
  if (!params || params->size() < 4) return 0;
  const std::int64_t nameId = (*params)[1];
  auto* records = Controller::Wire::Pointer<HVServices::IRecordList>((*params)[2]);
  if (nameId == kStringSyncConflicts)
    _post_autogroup(nameId, records, m_conflictsId, (*params)[3] != 0);
  else if (nameId == kStringRetractions)
    _post_autogroup(nameId, records, m_retractionsId, true);
  return 0;
}

// Records that have just joined a user group are no longer unfiled, so they are taken out of
// Unfiled at once if that is the group on display. Parameter 0 is the record list and 1 the redraw
// flag.
std::int64_t CAutoGroupSet::_handle_userset_accept_records(Controller::ParameterVector* params) {
  if (!params || params->size() < 2) return 0;
  Controller::ParameterVector asked;
  if (Message(Controller::BusMsg::kDisplayedGroup, &asked, false) <= 0 || asked.size() < 3)
    return 0;
  // The answer is read from its end: part code third from last, row second from last. With 5
  // entries these are positions 2 and 3. Fewer than 3 would make the subtraction wrap round, hence
  // the size test before it.
  const std::size_t at = asked.size() - 3;
  if (asked[at] != GetPartCode() || !is_unfiled_group(asked[at + 1])) return 0;
  (void)RemoveRecords(asked[at + 1],
                      Controller::Wire::Pointer<HVServices::IRecordList>((*params)[0]), false,
                      (*params)[1] != 0);
  return 0;
}

bool CAutoGroupSet::_is_conflict_group_active() {
  Controller::ParameterVector asked;
  if (Message(Controller::BusMsg::kDisplayedGroup, &asked, false) <= 0 || asked.size() < 3)
    return false;
  const std::size_t at = asked.size() - 3;
  // The part code is compared first because row numbers are counted within a set, and the same
  // number in another set is another group.
  return asked[at] == GetPartCode() && is_conflict_group(asked[at + 1]);
}

std::int64_t CAutoGroupSet::AcceptMessage(std::int64_t code, Controller::ParameterVector* params) {
  try {
    switch (code) {
      case Controller::BusMsg::kRecordsAddedToUserGroup:
        return _handle_userset_accept_records(params);
      case Controller::BusMsg::kPostToAutoGroups:
        // A post meant for another group type is answered with 0 and not passed to the base.
        if (params && !params->empty() && (*params)[0] == GetProperty(SetProperty::kGroupType, 0))
          return _handle_group_list_refresh(params);
        return 0;
      case Controller::BusMsg::kIsConflictGroupActive:
        return _is_conflict_group_active() ? 1 : 0;
      default:
        return CRuleBasedSet::AcceptMessage(code, params);
    }
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}
