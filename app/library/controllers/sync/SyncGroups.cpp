/*
 * Applies groups and group sets that come from the server to the local library, puts references
 * into the groups the server names, and gathers what a local group is sent with. An incoming item
 * is looked up by its GUID: a known one updates the local group or set, an unknown one creates it,
 * and both paths record the GUID and update number in the tracking. Groups are changed through the
 * library's group objects and then stored, while changes to sets go out as bus messages through
 * the library. The cursor of new sets is the state kept between calls here.
 */
#include "app/library/controllers/sync/SyncGroups.h"

#include <algorithm>
#include <map>

#include "HVServices/IGroup.h"
#include "HVServices/IGroupSet.h"
#include "HVServices/IGroupSets.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/library/controllers/sync/SyncGroupRules.h"
#include "app/sync/Sync/CGetRecordData.h"
#include "pf/TextConversion.h"

namespace {

namespace BusMsg = Controller::BusMsg;
using Controller::Wire::Word;
using Sync = Refloom::IDatabaseSync;

// The kind given to a group whose item states none, and the one kind whose memberships are looked
// up for a reference.
constexpr std::int32_t kGroupsCustomKind = 3;
// The answer for a group that can't be found or whose kind can't be read, so callers get a value
// and no separate error.
constexpr std::int32_t kGroupsUnknownKind = 1;
// The icons of a group others share with this library.
constexpr char kSharedGroupIcon[] = "1087";
constexpr char kSharedGroupLargeIcon[] = "1088";

// The getters' results are dropped on purpose: a missing name, GUID or update number is no error
// at this point, and the strings start out empty.
struct GroupsItemText {
  std::string name, guid, usn;
  explicit GroupsItemText(const CGetRecordData& item) {
    (void)item.GetName(name);
    (void)item.GetGuid(guid);
    (void)item.GetUpdateSequenceNum(usn);
  }
};

}  // namespace

// ---- the server's groups and sets applied ----------------------------------------------------

void SyncGroups::Apply(const CGetRecordData& item) {
  // An item without a GUID takes the same path as an unknown one and makes a new group. The
  // outcome of either path is dropped, so a group that fails doesn't stop the caller.
  std::string guid;
  SyncLibrary::ItemPtr tracked;
  if (item.GetGuid(guid) && m_library.GuidExists(guid, &tracked))
    (void)update(item, tracked);
  else
    (void)make(item);
}

void SyncGroups::ApplySet(const CGetRecordData& item) {
  std::string guid;
  SyncLibrary::ItemPtr tracked;
  if (item.GetGuid(guid) && m_library.GuidExists(guid, &tracked))
    (void)updateSet(item, tracked);
  else
    (void)makeSet(item);
}

// Creates the group, then tracks it, then fills it in. The result is that of the tracking alone:
// rules, set or icons that could not be applied don't turn it into a failure. Without a group or
// its id nothing is tracked.
bool SyncGroups::make(const CGetRecordData& item) {
  SyncLibrary::GroupsPtr groups;
  const GroupsItemText text(item);
  SyncLibrary::GroupPtr group;
  // A kind above zero is taken as it is, so 4 stays 4, while 0 or a negative value becomes 3.
  const std::int32_t kind = item.GetGroupType();
  if (!m_library.Groups(groups) ||
      groups->CreateGroup(text.name.c_str(), kind > 0 ? kind : kGroupsCustomKind, nullptr,
                          group.Out()) != 0 ||
      !group)
    return false;
  Ovalith::CBasePtr<HVServices::IString> id;
  if (group->GetID(id.Out()) != 0 || !id) return false;
  const bool result = m_library.SetGroupInfo(text.guid, text.usn, id->c_str(), Sync::kItemGroup);
  (void)m_rules.SetRules(item, group.get());
  (void)putInSet(item, id->c_str());
  // The icons, like the rules, are properties of the group object, so they are set before
  // StoreGroup; set after it, they would miss that store.
  setIcons(item, group.get());
  (void)groups->StoreGroup(id->c_str());
  return result;
}

// The counterpart of make for a group that is already tracked, with the same order of steps: name,
// tracking, rules, set, icons, store.
bool SyncGroups::update(const CGetRecordData& item, const SyncLibrary::ItemPtr& tracked) {
  std::uint64_t number = 0;
  std::wstring id2;
  SyncLibrary::GroupPtr group;
  if (!SyncLibrary::ItemId(tracked, number, id2)) return false;
  // A group is tracked by its number, and the decimal text of it is the group's id: 27 gives "27".
  // Sets differ, as their id is the text part of the tracked identity.
  const std::string id = std::to_string(number);
  if (!m_library.GroupFromId(id, group)) return false;
  const GroupsItemText text(item);
  // A refused name ends the update before the tracking is touched, so the update number on record
  // stays the old one.
  if (group->SetName(text.name.c_str()) != 0) return false;
  const bool result = m_library.SetGroupInfo(text.guid, text.usn, id, Sync::kItemGroup);
  (void)m_rules.SetRules(item, group.get());
  (void)putInSet(item, id);
  setIcons(item, group.get());
  SyncLibrary::GroupsPtr groups;
  if (m_library.Groups(groups)) (void)groups->StoreGroup(id.c_str());
  return result;
}

bool SyncGroups::putInSet(const CGetRecordData& item, const std::string& groupId) {
  std::string parent;
  SyncLibrary::ItemPtr tracked;
  std::uint64_t number = 0;
  std::wstring setId;
  // The wire has no parent for a group in no set: one taken out of its set elsewhere
  // leaves its set here too.
  if (!item.GetParentGuid(parent) || parent.empty()) return takeOutOfSets(groupId);
  // A parent set that isn't tracked here leaves the group where it is.
  if (!m_library.GuidExists(parent, &tracked) || !SyncLibrary::ItemId(tracked, number, setId))
    return false;
  // A group already in the set stays where it stands there.
  const std::string set = pf::wideToUtf8Replacing(setId);
  std::vector<std::string> members;
  if (setMembers(set, members) &&
      std::find(members.begin(), members.end(), groupId) != members.end())
    return true;
  return addToSet(set, groupId);
}

// Goes through all sets rather than stopping at the first hit, so a group listed in several leaves
// each of them. True when at least one removal worked; false also when the library has no sets.
bool SyncGroups::takeOutOfSets(const std::string& groupId) {
  std::vector<std::string> sets;
  if (!setIds(sets)) return false;
  bool taken = false;
  for (const std::string& set : sets) {
    std::vector<std::string> members;
    // The removal stands before "|| taken" so that it still runs once taken is true; the other way
    // round, short-circuiting would skip every set after the first success.
    if (setMembers(set, members) &&
        std::find(members.begin(), members.end(), groupId) != members.end())
      taken = removeFromSet(set, groupId) || taken;
  }
  return taken;
}

// A set is tracked only once the library has returned a non-empty id for it, since that id is what
// ties the GUID to the local set.
bool SyncGroups::makeSet(const CGetRecordData& item) {
  const GroupsItemText text(item);
  std::string setId;
  if (!createSet(pf::utf8ToWideReplacing(text.name), 0, setId)) return false;
  return m_library.SetGroupInfo(text.guid, text.usn, setId, Sync::kItemGroupSet);
}

// The tracking is updated whether or not the rename succeeds, and its outcome is the one returned.
bool SyncGroups::updateSet(const CGetRecordData& item, const SyncLibrary::ItemPtr& tracked) {
  std::uint64_t number = 0;
  std::wstring id2;
  if (!SyncLibrary::ItemId(tracked, number, id2)) return false;
  const std::string setId = pf::wideToUtf8Replacing(id2);
  const GroupsItemText text(item);
  (void)renameSet(setId, pf::utf8ToWideReplacing(text.name));
  return m_library.SetGroupInfo(text.guid, text.usn, setId, Sync::kItemGroupSet);
}

// If the identity or the groups can't be had, the tracking entry stays and false is returned.
// After that the result depends only on removing the entry, not on whether the group could be
// deleted.
bool SyncGroups::Expunge(const SyncLibrary::ItemPtr& tracked) {
  std::uint64_t number = 0;
  std::wstring id2;
  SyncLibrary::GroupsPtr groups;
  if (!SyncLibrary::ItemId(tracked, number, id2) || !m_library.Groups(groups)) return false;
  (void)groups->DeleteGroup(std::to_string(number).c_str());
  return tracked->Remove() == 0;
}

// The set's id is read from the tracking entry, so the set is removed before the entry is.
bool SyncGroups::ExpungeSet(const SyncLibrary::ItemPtr& tracked) {
  std::uint64_t number = 0;
  std::wstring id2;
  if (!SyncLibrary::ItemId(tracked, number, id2)) return false;
  (void)removeSet(pf::wideToUtf8Replacing(id2));
  return tracked->Remove() == 0;
}

// Looks among the new sets for one with exactly this name and returns its id. The cursor is
// fetched on first use and kept while nothing matches, so a row of misses costs one query.
bool SyncGroups::MatchNewSet(const std::wstring& name, std::string& setId) {
  if (!m_newSets && !m_library.Items(SyncLibrary::kItemsNew, Sync::kItemGroupSet, m_newSets))
    return false;
  bool matched = false;
  SyncLibrary::Each(m_newSets, [&](const SyncLibrary::ItemPtr& item) {
    std::uint64_t number = 0;
    std::wstring id2;
    // True goes on to the next item, so one whose identity can't be read is passed over; false,
    // after a match, ends the walk.
    if (!SyncLibrary::ItemId(item, number, id2)) return true;
    std::wstring setName;
    const std::string id = pf::wideToUtf8Replacing(id2);
    if (SetName(id, setName) && setName == name) {
      setId = id;
      matched = true;
    }
    return !matched;
  });
  // Dropping the cursor makes the next call ask the library again, so the list it walks isn't the
  // one from before this match.
  if (matched) m_newSets = nullptr;
  return matched;
}

void SyncGroups::setIcons(const CSyncChunk& item, HVServices::IGroup* group) {
  if (!group) return;
  const bool shared = item.GetIsShared();
  (void)group->SetProperty("ICON", shared ? kSharedGroupIcon : nullptr);
  (void)group->SetProperty("ICON_LARGE", shared ? kSharedGroupLargeIcon : nullptr);
}

// Reuses setIcons with a default-built item in place of the server's; this relies on such an item
// reporting that it isn't shared.
void SyncGroups::ClearIcons(HVServices::IGroup* group) {
  setIcons(CSyncChunk(), group);
}

// ---- a reference's groups --------------------------------------------------------------------

bool SyncGroups::GroupsOf(const std::string& recordId, std::vector<std::string>& ids) {
  std::map<std::string, std::vector<std::string>> each;
  if (!GroupsOf({recordId}, each)) return false;
  auto it = each.find(recordId);
  if (it != each.end()) ids.insert(ids.end(), it->second.begin(), it->second.end());
  return true;
}

bool SyncGroups::GroupsOf(const std::vector<std::string>& recordIds,
                          std::map<std::string, std::vector<std::string>>& ids) {
  SyncLibrary::GroupsPtr groups;
  if (!m_library.Groups(groups)) return false;
  // The library answers from its index of members: the cost grows with the groups a
  // reference is in, not with the number or size of the groups.
  for (const std::string& recordId : recordIds) {
    // A reference whose lookup fails is skipped and the rest go on. Such a reference, like one in
    // no group, gets no entry in the map, so callers must use find and not expect a key for each
    // id they passed.
    Ovalith::CBasePtr<HVServices::IStringList> list;
    if (groups->GetGroupIdsOfRecord(recordId.c_str(), kGroupsCustomKind, list.Out()) != 0 || !list)
      continue;
    for (std::uint32_t i = 0; i < list->size(); ++i)
      if (const char* text = list->item(static_cast<std::int32_t>(i)))
        ids[recordId].push_back(text);
  }
  return true;
}

// Takes the reference out of those groups that have a server GUID. A group the server doesn't know
// yet keeps it, because the server's list can't name that group and the membership would be lost.
bool SyncGroups::leaveGroups(const std::string& recordId) {
  std::vector<std::string> ids;
  if (!GroupsOf(recordId, ids)) return false;
  SyncLibrary::GroupsPtr groups;
  (void)m_library.Groups(groups);
  for (const std::string& id : ids) {
    std::string guid;
    SyncLibrary::GroupPtr group;
    if (!m_library.GroupGuid(id, Sync::kItemGroup, guid) || !m_library.GroupFromId(id, group))
      continue;
    if (group->RemoveRecordKey(recordId.c_str()) == 0 && groups)
      (void)groups->StoreGroup(id.c_str());
  }
  return true;
}

// Leaves first and joins afterwards, so the server's list replaces the old memberships. With a
// reference in A, B and the untracked C, and a server list of B alone, it leaves A and B, joins B
// again and stays in C. A deleted reference only leaves.
bool SyncGroups::SetMembership(const CGetRecordData& item, const std::string& recordId) {
  (void)leaveGroups(recordId);
  if (item.GetDeleted()) return true;
  for (std::int32_t i = 0; i < item.GetSizeGroupGuids(); ++i) {
    std::string guid;
    SyncLibrary::GroupPtr group;
    Ovalith::CBasePtr<HVServices::IString> id;
    // A GUID with no local group is skipped, and the remaining groups are still joined.
    if (!item.GetGroupGuids(guid, i) || !m_library.GroupFromGuid(guid, group) ||
        group->GetID(id.Out()) != 0 || !id)
      continue;
    (void)addToGroup(id->c_str(), recordId);
  }
  return true;
}

bool SyncGroups::addToGroup(const std::string& groupId, const std::string& recordId) {
  SyncLibrary::RecordListPtr list;
  if (!CLibraryCoreController::create_record_list(list) ||
      list->AddRecordKey(recordId.c_str()) != 0)
    return false;
  Controller::ParameterVector v{Word(groupId.c_str()), Word(list.get()), 0};
  // Here a result other than zero means the message did the work, unlike the set messages below,
  // where zero is success. Zero leads on to adding the reference directly.
  if (m_library.Send(BusMsg::kAddToGroupById, &v) != 0) return true;
  // A library without a groups pane keeps its groups itself.
  SyncLibrary::GroupPtr group;
  SyncLibrary::GroupsPtr groups;
  if (!m_library.GroupFromId(groupId, group) || !m_library.Groups(groups)) return false;
  return group->AddRecordKey(recordId.c_str()) == 0 && groups->StoreGroup(groupId.c_str()) == 0;
}

// ---- what a group is sent with ---------------------------------------------------------------

std::int32_t SyncGroups::Kind(const std::string& groupId) {
  SyncLibrary::GroupPtr group;
  std::int32_t kind = kGroupsUnknownKind;
  if (!m_library.GroupFromId(groupId, group) || group->GetType(&kind) != 0)
    return kGroupsUnknownKind;
  return kind;
}

bool SyncGroups::Name(const std::string& groupId, std::string& name) {
  SyncLibrary::GroupPtr group;
  Ovalith::CBasePtr<HVServices::IString> text;
  if (!m_library.GroupFromId(groupId, group) || group->GetName(text.Out()) != 0 || !text)
    return false;
  name = text->c_str();
  return !name.empty();
}

// Gives the GUID of the first set that lists the group. The GUID is cleared at the start, so a
// group in no set leaves it empty and returns false.
bool SyncGroups::Parent(const std::string& groupId, std::string& guid) {
  guid.clear();
  std::vector<std::string> sets;
  if (!setIds(sets)) return false;
  for (const std::string& set : sets) {
    std::vector<std::string> members;
    if (!setMembers(set, members)) continue;
    if (std::find(members.begin(), members.end(), groupId) == members.end()) continue;
    return m_library.GroupGuid(set, Sync::kItemGroupSet, guid);
  }
  return false;
}

// ---- group sets ------------------------------------------------------------------------------

bool SyncGroups::SetFromId(const std::string& setId, GroupSetPtr& set) {
  SyncLibrary::GroupsPtr groups;
  Ovalith::CBasePtr<HVServices::IGroupSets> sets;
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  if (setId.empty() || !m_library.Groups(groups) || groups->GetGroupSets(sets.Out()) != 0 ||
      !sets || sets->GetGroupSetIds(ids.Out()) != 0 || !ids)
    return false;
  for (std::uint32_t i = 0; i < ids->size(); ++i) {
    const char* id = ids->item(static_cast<std::int32_t>(i));
    if (id && setId == id) return sets->OpenGroupSet(id, set.Out()) == 0 && set;
  }
  return false;
}

// The type is checked because groups are tracked by GUID too: the GUID of a plain group gives
// false here.
bool SyncGroups::SetFromGuid(const std::string& guid, GroupSetPtr& set) {
  SyncLibrary::ItemPtr item;
  std::uint64_t number = 0;
  std::wstring setId;
  return m_library.GuidExists(guid, &item) && SyncLibrary::ItemType(item) == Sync::kItemGroupSet &&
         SyncLibrary::ItemId(item, number, setId) && SetFromId(pf::wideToUtf8Replacing(setId), set);
}

// Zero stands both for a library without sets and for one whose sets can't be read.
long SyncGroups::SetCount() {
  SyncLibrary::GroupsPtr groups;
  Ovalith::CBasePtr<HVServices::IGroupSets> sets;
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  if (!m_library.Groups(groups) || groups->GetGroupSets(sets.Out()) != 0 || !sets ||
      sets->GetGroupSetIds(ids.Out()) != 0 || !ids)
    return 0;
  return static_cast<long>(ids->size());
}

bool SyncGroups::SetName(const std::string& setId, std::wstring& name) {
  // The words carry bare addresses, and the name comes back through one of them. Their order and
  // the kind of pointer must match what each message expects: some of the calls below pass a
  // std::string's address, others its characters.
  Controller::ParameterVector v{Word(&setId), Word(&name)};
  return m_library.Send(BusMsg::kGroupSetName, &v) == 0 && !name.empty();
}

bool SyncGroups::setMembers(const std::string& setId, std::vector<std::string>& ids) {
  Controller::ParameterVector v{Word(&setId), Word(&ids)};
  return m_library.Send(BusMsg::kGroupSetMembers, &v) == 0;
}

bool SyncGroups::renameSet(const std::string& setId, const std::wstring& name) {
  Controller::ParameterVector v{Word(&setId), Word(&name)};
  return m_library.Send(BusMsg::kRenameGroupSet, &v) == 0;
}

bool SyncGroups::addToSet(const std::string& setId, const std::string& groupId) {
  Controller::ParameterVector v{Word(&setId), Word(groupId.c_str())};
  return m_library.Send(BusMsg::kAddGroupSetMember, &v) == 0;
}

bool SyncGroups::removeFromSet(const std::string& setId, const std::string& groupId) {
  Controller::ParameterVector v{Word(&setId), Word(groupId.c_str())};
  return m_library.Send(BusMsg::kRemoveGroupSetMember, &v) == 0;
}

// The new set's id is written through the last word; a success that leaves it empty counts as a
// failure, as the set could not be tracked.
bool SyncGroups::createSet(const std::wstring& name, std::int64_t index, std::string& setId) {
  Controller::ParameterVector v{Word(&name), index, Word(&setId)};
  return m_library.Send(BusMsg::kCreateGroupSet, &v) == 0 && !setId.empty();
}

bool SyncGroups::removeSet(const std::string& setId) {
  Controller::ParameterVector v{Word(setId.c_str())};
  return m_library.Send(BusMsg::kRemoveGroupSet, &v) == 0;
}

// An empty list is reported as false, so callers can't tell a library without sets from a failed
// request; both mean there is nothing to search.
bool SyncGroups::setIds(std::vector<std::string>& ids) {
  Controller::ParameterVector v{Word(&ids)};
  return m_library.Send(BusMsg::kGroupSetQuickList, &v) == 0 && !ids.empty();
}
