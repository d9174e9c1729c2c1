#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "app/library/controllers/sync/SyncLibrary.h"

class CGetRecordData;
class CSyncChunk;
class SyncGroupRules;

namespace HVServices {
class IGroup;
class IGroupSet;
}  // namespace HVServices

// The library's groups and group sets as sync sees them: the server's groups and sets
// applied (made, renamed, given their rules and their set, deleted), the custom groups a
// reference is in, and what a group is sent with (its kind, name and set). Group sets live
// in the group controller's store: their requests go to it on the bus. Used by the
// receiving and the sending of items and by the conflict handling.
class SyncGroups {
 public:
  using GroupSetPtr = Ovalith::CBasePtr<HVServices::IGroupSet>;

  SyncGroups(SyncLibrary& library, SyncGroupRules& rules) : m_library(library), m_rules(rules) {}

  // A run begins: the sets not on the server yet are looked up afresh.
  void BeginRun() { m_newSets = nullptr; }

  // A server group or set: the tracked one is updated, else one is made.
  void Apply(const CGetRecordData& item);
  void ApplySet(const CGetRecordData& item);
  // A group or set the server deleted goes here too; false when the library refused.
  bool Expunge(const SyncLibrary::ItemPtr& tracked);
  bool ExpungeSet(const SyncLibrary::ItemPtr& tracked);
  // The local set of that name not on the server yet, so that a first run takes the
  // server's set for it rather than making a second one.
  bool MatchNewSet(const std::wstring& name, std::string& setId);
  // A group this library made gets the icons of an unshared group.
  static void ClearIcons(HVServices::IGroup* group);

  // The custom groups a reference is in.
  bool GroupsOf(const std::string& recordId, std::vector<std::string>& ids);
  // The same for many references at once, by record id; one in no group has no entry.
  bool GroupsOf(const std::vector<std::string>& recordIds,
                std::map<std::string, std::vector<std::string>>& ids);
  // The reference joins the groups the server item names, after leaving the synced groups
  // it was in; a deleted reference only leaves.
  bool SetMembership(const CGetRecordData& item, const std::string& recordId);

  // What a group is sent with.
  // The group's kind; 1 for a group that cannot be found.
  std::int32_t Kind(const std::string& groupId);
  // False for no such group or one without a name.
  bool Name(const std::string& groupId, std::string& name);
  // The GUID of the set the group is in; false when it is in none the server knows.
  bool Parent(const std::string& groupId, std::string& guid);
  // The set's name, from the group controller.
  bool SetName(const std::string& setId, std::wstring& name);

  // Group sets of the library.
  bool SetFromId(const std::string& setId, GroupSetPtr& set);
  bool SetFromGuid(const std::string& guid, GroupSetPtr& set);
  // 0 when the list cannot be read.
  long SetCount();

 private:
  bool make(const CGetRecordData& item);
  bool update(const CGetRecordData& item, const SyncLibrary::ItemPtr& tracked);
  bool makeSet(const CGetRecordData& item);
  bool updateSet(const CGetRecordData& item, const SyncLibrary::ItemPtr& tracked);
  // The group joins the server item's set, or leaves its sets when the item names none.
  bool putInSet(const CGetRecordData& item, const std::string& groupId);
  bool takeOutOfSets(const std::string& groupId);
  bool leaveGroups(const std::string& recordId);
  bool addToGroup(const std::string& groupId, const std::string& recordId);
  static void setIcons(const CSyncChunk& item, HVServices::IGroup* group);

  // The group controller's set requests.
  bool setMembers(const std::string& setId, std::vector<std::string>& ids);
  bool renameSet(const std::string& setId, const std::wstring& name);
  bool addToSet(const std::string& setId, const std::string& groupId);
  bool removeFromSet(const std::string& setId, const std::string& groupId);
  bool createSet(const std::wstring& name, std::int64_t index, std::string& setId);
  bool removeSet(const std::string& setId);
  bool setIds(std::vector<std::string>& ids);

  SyncLibrary& m_library;
  SyncGroupRules& m_rules;
  SyncLibrary::CursorPtr m_newSets;
};
