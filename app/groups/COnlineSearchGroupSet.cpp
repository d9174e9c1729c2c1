/*
 * Shows the user's favourite connections as rows, followed by a "more..." row, and keeps the
 * references retrieved for each. While the rows are rebuilt, the favourites are read, groups
 * without a favourite are deleted from the store and missing ones are created. The references are
 * not put into those groups: m_results maps a group id to a list, made on demand and dropped when
 * the group is deleted. Most row methods test for the "more..." row first, because it has an id
 * but no group in the store.
 */
#include "app/groups/COnlineSearchGroupSet.h"

#include <filesystem>

#include "HVServices/IGroup.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/IWideString.h"
#include "HVServices/IWideStringList.h"
#include "Refloom/IConnectionService.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/CGroupController.h"
#include "app/groups/GroupTypes.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

namespace {

// Numbers of the texts loaded through the controller: the "more..." row, the heading and the
// warning about too many favourites.
constexpr std::int64_t kOnlineMoreString = 29;
constexpr std::int64_t kOnlineHeadingString = 33;
constexpr std::int64_t kOnlineTooManyString = 135;
constexpr std::int32_t kOnlineOkCancelAlert = 1;
// Sub-part properties this set answers itself.
constexpr std::int64_t kOnlineIcon = 1079;  // "WebSearch16"
constexpr std::int64_t kOnlineIconLarge = 1080;

// Copies the ids into strings of its own, so groups can be deleted while walking the result.
// Without a store, or when the query fails, the result is empty.
std::vector<std::string> onlineGroupIds(HVServices::IGroups* groups) {
  std::vector<std::string> out;
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  if (!groups || groups->GetGroupIds(GroupType::kOnline, true, ids.Out()) != 0 || !ids) return out;
  for (std::uint32_t i = 0; i < ids->size(); ++i)
    if (const char* id = ids->item(static_cast<std::int32_t>(i))) out.emplace_back(id);
  return out;
}

}  // namespace

// The wrangler derives the part code from this id. It has to match the fixed id of kOnlineSearch,
// or the controller's kOnlinePart would not reach this set.
bool COnlineSearchGroupSet::GetSetId(std::string& id) {
  id = kSetId;
  return true;
}

std::int64_t COnlineSearchGroupSet::GetProperty(SetProperty kind, std::int64_t argument) {
  if (kind == SetProperty::kGroupType) return GroupType::kOnline;
  return CFilteredGroupSet::GetProperty(kind, argument);
}

bool COnlineSearchGroupSet::get_set_membership(HVServices::IStringList** ids) {
  *ids = nullptr;
  // There is no list to hand over; the caller's pointer has been cleared so that it holds no
  // leftover value.
  return false;
}

// Recognises the row by its id, not by its position. With three connections there are four
// members, so -4 becomes row 3, the "more..." row.
bool COnlineSearchGroupSet::IsVirtualGroup(std::int64_t subPart) {
  if (subPart == kLastGroup) subPart = static_cast<std::int64_t>(Members().size()) - 1;
  std::string id;
  return get_group_id(subPart, id) && id == kMoreId;
}

// The text is loaded once and kept. While it is still empty, each call tries again, and false
// tells the caller that there is no label.
bool COnlineSearchGroupSet::get_heading_label(std::wstring& label) {
  if (m_heading.empty() && Controller())
    (void)Controller()->LoadString(kOnlineHeadingString, m_heading);
  label = m_heading;
  return !label.empty();
}

bool COnlineSearchGroupSet::get_group_label(std::int64_t subPart, std::wstring& label) {
  if (IsVirtualGroup(subPart))
    return Controller() && Controller()->LoadString(kOnlineMoreString, label);
  return CFilteredGroupSet::get_group_label(subPart, label);
}

// The "more..." row answers with a single space and true, so the base class is not asked about a
// group that does not exist.
bool COnlineSearchGroupSet::GetStatusMessage(std::int64_t subPart, std::wstring& text) {
  if (IsVirtualGroup(subPart)) {
    text = L" ";
    return true;
  }
  return CFilteredGroupSet::GetStatusMessage(subPart, text);
}

// The store may know several groups by this name; the first one that is also a row of this set is
// taken. The result is -2 when none is and -3 when an exception was caught, so callers must test
// for both.
std::int64_t COnlineSearchGroupSet::GetSubPartFromName(const std::wstring& name) {
  if (!Groups()) return kNotInSet;
  try {
    Ovalith::CBasePtr<HVServices::IStringList> ids;
    if (Groups()->GetGroupIdsByName(pf::wideToUtf8Replacing(name).c_str(), GroupType::kOnline,
                                    ids.Out()) != 0 ||
        !ids)
      return kNotInSet;
    for (std::uint32_t i = 0; i < ids->size(); ++i)
      if (const char* id = ids->item(static_cast<std::int32_t>(i)))
        if (const std::int64_t found = GetSubPartFromID(id); found != kNotInSet) return found;
    return kNotInSet;
  } catch (...) {
    Common::LogCaught();
    return kFailed;
  }
}

std::int64_t COnlineSearchGroupSet::GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                                       std::int64_t extra) {
  switch (kind) {
    case RowProperty::kSmallIcon:
    case RowProperty::kLargeIcon:
      // The heading and the "more..." row have no icon of their own here and answer -1.
      if (!CGroupSetController::IsGroupRow(subPart) || IsVirtualGroup(subPart)) return -1;
      return kind == RowProperty::kSmallIcon ? kOnlineIcon : kOnlineIconLarge;
    // Holds for every sub-part, the heading included: references cannot be dropped here or moved
    // to the trash from here.
    case RowProperty::kAcceptsReferences:
    case RowProperty::kMayMoveToTrash:
      return 0;
    case RowProperty::kNoNewTab:
      if (IsVirtualGroup(subPart)) return 1;
      break;
    case RowProperty::kReferenceCount:
      if (IsVirtualGroup(subPart)) return -1;
      if (CGroupSetController::IsGroupRow(subPart)) {
        // Asks without making a list, so merely counting leaves m_results unchanged.
        HVServices::IRecordList* list = results(subPart, false);
        return list ? list->GetCount() : 0;
      }
      if (subPart == kHeading) return RetrievedCount();
      break;
    case RowProperty::kHotSpotImage:
      if (subPart == kHeading) {
        // The extra argument carries a pointer to the caller's string. The text goes there, and
        // the return value only says that it was written.
        auto* out = Controller::Wire::Pointer<std::wstring>(extra);
        if (!out) return kNotInSet;
        *out = L"add-light";
        return kWritten;
      }
      break;
    default:
      break;
  }
  return CFilteredGroupSet::GetSubPartProperty(subPart, kind, extra);
}

// Offers nothing but the delete command, and that only on rows other than "more..."; all other
// commands are dropped.
void COnlineSearchGroupSet::next_context_menu(std::int64_t subPart, std::int64_t command,
                                              std::vector<Controller::dynamic_menu_item>& items) {
  if (command == Controller::MenuId::kDeleteGroup && !IsVirtualGroup(subPart))
    CFilteredGroupSet::next_context_menu(subPart, command, items);
}

// ---- the favourites and the member list

bool COnlineSearchGroupSet::get_connection_favorites() {
  // Rebuilds the map from name to favourites entry, then removes groups that no longer belong to a
  // favourite. The removal has to come last, since is_favorite looks names up in this map. Without
  // the service the map stays empty and all online groups are removed.
  m_favorites.clear();
  if (Refloom::IConnectionService* service = GetConnectionService()) {
    Ovalith::CBasePtr<Refloom::IConnectionService> held(service);
    Ovalith::CBasePtr<HVServices::IWideStringList> entries;
    if (service->GetFavorites(entries.Out()) == 0 && entries) {
      for (std::uint32_t i = 0; i < entries->size(); ++i) {
        const wchar_t* entry = entries->item(static_cast<std::int32_t>(i));
        Ovalith::CBasePtr<HVServices::IWideString> path;
        // An entry whose file cannot be found is left out, so it gets no row.
        if (!entry || service->FindByName(entry, path.Out()) != 0 || !path || !path->c_str())
          continue;
        // A connection is named by its file, which is how its search finds it again.
        const std::wstring name = std::filesystem::path(path->c_str()).stem().wstring();
        if (!name.empty()) m_favorites.emplace(name, entry);  // the first entry of a name wins
      }
    }
  }
  (void)RemoveGroups(false);
  return !m_favorites.empty();
}

// Asks the store rather than the member list, which is still being built when this is called.
bool COnlineSearchGroupSet::group_exists(const std::wstring& name) {
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  return Groups() &&
         Groups()->GetGroupIdsByName(pf::wideToUtf8Replacing(name).c_str(), GroupType::kOnline,
                                     ids.Out()) == 0 &&
         ids && ids->size() > 0;
}

// Creates a group for each favourite that has none. Stale groups have already been removed by
// get_connection_favorites.
void COnlineSearchGroupSet::begin_set_items(std::vector<std::string>& members) {
  CFilteredGroupSet::begin_set_items(members);
  if (!get_connection_favorites() || !Groups()) return;
  for (const auto& [name, entry] : m_favorites) {
    if (group_exists(name)) continue;
    // Past the limit a favourite stays the user's, without a group.
    if (m_creationCounter++ > kCreationLimit) continue;
    Ovalith::CBasePtr<HVServices::IGroup> group;
    (void)Groups()->CreateGroup(pf::wideToUtf8Replacing(name).c_str(), GroupType::kOnline, nullptr,
                                group.Out());
  }
}

void COnlineSearchGroupSet::end_set_items(std::vector<std::string>& members) {
  // The group store does not list the row that opens the choice of a connection: it is
  // the set's last row.
  members.emplace_back(kMoreId);
  // Runs after the row has been added, so the base class finishes a list that already contains it.
  CFilteredGroupSet::end_set_items(members);
}

// Sets the starting value before the base class refreshes, because begin_set_items counts on from
// it. The value is the present count of groups plus one for the heading.
void COnlineSearchGroupSet::RefreshSet() {
  m_creationCounter = GetCount();
  CFilteredGroupSet::RefreshSet();
  // The warning depends on the number of favourites, not on whether a group was actually left out.
  if (static_cast<std::int64_t>(m_favorites.size()) < kCreationLimit || !Controller()) return;
  std::wstring text;
  std::int32_t result = 0;
  if (Controller()->LoadString(kOnlineTooManyString, text))
    (void)Controller()->DisplayWarning(text, result, kOnlineOkCancelAlert);
}

// The map only translates the name into the service's entry. The service itself decides, since a
// favourite may have been dropped after the map was filled.
bool COnlineSearchGroupSet::is_favorite(const std::wstring& name) {
  auto it = m_favorites.find(name);
  Refloom::IConnectionService* service = GetConnectionService();
  if (it == m_favorites.end() || !service) return false;
  Ovalith::CBasePtr<Refloom::IConnectionService> held(service);
  bool favorite = false;
  return service->IsFavorite(it->second.c_str(), &favorite) == 0 && favorite;
}

// Tells the service only; the map keeps the name until the favourites are read again. An unknown
// name is ignored.
void COnlineSearchGroupSet::remove_favorite(const std::wstring& name) {
  auto it = m_favorites.find(name);
  Refloom::IConnectionService* service = GetConnectionService();
  if (it == m_favorites.end() || !service) return;
  Ovalith::CBasePtr<Refloom::IConnectionService> held(service);
  (void)service->RemoveFavorite(it->second.c_str());
}

// Whatever cannot be checked counts as stale: a group that cannot be read, one without a name, or
// any group while the service is absent. A group deleted this way can be made again from the
// favourites.
bool COnlineSearchGroupSet::is_stale_group(const std::string& id) {
  if (!Groups()) return true;
  Ovalith::CBasePtr<HVServices::IGroup> group;
  Ovalith::CBasePtr<HVServices::IString> name;
  if (Groups()->GetGroup(id.c_str(), group.Out()) != 0 || !group ||
      group->GetName(name.Out()) != 0 || !name || !name->c_str() || !GetConnectionService())
    return true;
  return !is_favorite(pf::utf8ToWideReplacing(name->c_str()));
}

// Deletes straight from the store and leaves the favourites alone, unlike RemoveGroup. Without a
// store the id list is empty, so the loop does not reach the null pointer.
bool COnlineSearchGroupSet::RemoveGroups(bool all) {
  bool ok = true;
  for (const std::string& id : onlineGroupIds(Groups()))
    if (all || is_stale_group(id)) ok = Groups()->DeleteGroup(id.c_str()) == 0;
  return ok;
}

bool COnlineSearchGroupSet::RemoveGroup(std::int64_t subPart, bool testOnly) {
  if (IsVirtualGroup(subPart)) return false;
  if (!testOnly) {
    // Deleting a connection's group takes the connection out of the favourites too.
    std::wstring label;
    // The label has to be read while the row still exists. If the connection stayed a favourite,
    // the next rebuild would create its group again.
    if (GetLabel(subPart, label)) remove_favorite(label);
  }
  return CFilteredGroupSet::RemoveGroup(subPart, testOnly);
}

// Drops the retrieved list along with its group, so pointers obtained from results for that id
// must not be used afterwards.
void COnlineSearchGroupSet::OnGroupDeleted(const char* groupId, bool flag) {
  if (groupId) m_results.erase(groupId);
  CFilteredGroupSet::OnGroupDeleted(groupId, flag);
}

std::int64_t COnlineSearchGroupSet::AcceptMessage(std::int64_t code,
                                                  Controller::ParameterVector* params) {
  if (code == Controller::BusMsg::kLibraryClosing) {
    // The groups go with the library; a reopened library gets them back from the favourites.
    m_reportDeletions = false;
    (void)RemoveGroups(true);
    // Switched back on at once, so that only the deletions made for the closing library go
    // unreported.
    m_reportDeletions = true;
  }
  return CFilteredGroupSet::AcceptMessage(code, params);
}

// ---- the retrieved references

HVServices::IRecordList* COnlineSearchGroupSet::results(std::int64_t subPart, bool make) {
  // Returns a pointer that m_results owns; callers must not release it. Lists are keyed by group
  // id, so they stay with their group when rows change places. Null means the heading, the
  // "more..." row, or no list when make is false.
  if (subPart == kLastGroup) subPart = static_cast<std::int64_t>(Members().size()) - 1;
  std::string id;
  if (!get_group_id(subPart, id) || id == kMoreId) return nullptr;
  auto it = m_results.find(id);
  if (it != m_results.end()) return it->second.get();
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  if (!make || !_get_empty_reclist(list.Out()) || !list) return nullptr;
  return m_results.emplace(id, list).first->second.get();
}

// Adds up the sizes of the lists: 5 and 3 give 8, even if one reference is in both.
std::int64_t COnlineSearchGroupSet::RetrievedCount() {
  std::int64_t count = 0;
  for (const auto& [id, list] : m_results)
    if (list) count += list->GetCount();
  return count;
}

// Merges the records into the row's list, making the list if needed. Fails for null records and
// for rows that cannot hold any.
bool COnlineSearchGroupSet::AcceptRecords(std::int64_t subPart, HVServices::IRecordList* records,
                                          bool redraw) {
  HVServices::IRecordList* list = records ? results(subPart, true) : nullptr;
  if (!list || list->Union(records) != 0) return false;
  if (redraw) send_group_redraw_part(subPart);
  return true;
}

// Removes the list instead of emptying it; the next request makes a new one. True is returned even
// if the row had none.
bool COnlineSearchGroupSet::ClearRecords(std::int64_t subPart) {
  if (subPart == kLastGroup) subPart = static_cast<std::int64_t>(Members().size()) - 1;
  std::string id;
  if (!get_group_id(subPart, id) || id == kMoreId) return false;
  m_results.erase(id);
  return true;
}

// Hands out the set's own list, not a copy, so changes made through it show in the row. A row
// without results gets an empty list, so false means there is no such group or the list could not
// be made.
bool COnlineSearchGroupSet::GetRecords(std::int64_t subPart, HVServices::IRecordList** records) {
  *records = results(subPart, true);
  if (!*records) return false;
  (*records)->AddRef();
  // The added reference belongs to the caller, who has to release it.
  return true;
}

// Builds a new list, which the caller then owns; changing it does not affect the rows. With
// nothing retrieved it is empty, and the call still succeeds.
bool COnlineSearchGroupSet::GetSetRecords(HVServices::IRecordList** records) {
  *records = nullptr;
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  if (!_get_empty_reclist(all.Out()) || !all) return false;
  for (const auto& [id, list] : m_results)
    if (list) (void)all->Union(list.get());
  *records = all.Detach();
  return true;
}

bool COnlineSearchGroupSet::RemoveRecords(std::int64_t subPart, HVServices::IRecordList* records,
                                          bool allGroups, bool redraw) {
  if (!records) return false;
  const std::int64_t rows = static_cast<std::int64_t>(Members().size());
  // The range is half open. A single row 2 runs from 2 to 3, and -4 also gives one pass, which
  // results resolves to the last row.
  const std::int64_t first = allGroups ? 0 : subPart;
  const std::int64_t last = allGroups ? rows : subPart + 1;
  // The order of the tests matters: Difference does the removal, so it must come before redraw, or
  // nothing would be removed when no redraw is wanted. Rows without a list are skipped, the
  // "more..." row among them.
  for (std::int64_t row = first; row < last; ++row)
    if (HVServices::IRecordList* list = results(row, false);
        list && list->Difference(records) == 0 && redraw)
      send_group_redraw_part(row);
  return true;
}
