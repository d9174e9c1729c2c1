/*
 * Creates, finds, sorts and deletes the groups of one library for callers that know them by text
 * ids. A call checks its pointers, turns id text into a number, gets the library from the database
 * object and runs a GroupStore operation on it. Numbers found go back as text through handOut, and
 * groups go back as CGroup objects that carry only the database and the id. Methods that depend on
 * the view, such as GetGroupIdsOfRecord, also pass on the database's scope.
 */
#include "engine/src/services/groups/CGroups.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/src/groups/GroupStore.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/groups/CGroup.h"
#include "engine/src/services/groups/CGroupIdList.h"
#include "engine/src/services/groups/CGroupSets.h"
#include "engine/src/services/groups/CGroups.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/RecordList.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Groups::GroupStore;

namespace {

// Adds the error codes to GroupStore::parseId: null text is kErrNullParameter, unreadable text is
// kErrNoProperty. Success means only that the text is a readable id, not that the group exists.
HVResult parseId(const char* text, std::int64_t& id) {
  if (!text) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group id.");
  if (!GroupStore::parseId(text, id))
    return CEngineCall::Fail(HVServices::kErrNoProperty,
                             std::string("There is no group \"") + text + "\".");
  return HVServices::kNoError;
}

// Turns group numbers into a list of decimal strings in the same order and gives the caller its
// one reference. `out` must not be null; the callers check it before they do any work.
HVResult handOut(std::vector<std::int64_t> ids, HVServices::IStringList** out) {
  std::vector<std::string> items;
  items.reserve(ids.size());
  for (std::int64_t id : ids)
    items.push_back(std::to_string(id));
  CGroupIdList* list = CGroupIdList::Create(std::move(items));
  list->AddRef();
  *out = list;
  return HVServices::kNoError;
}

}  // namespace

CGroups* CGroups::Create(CDatabase& database) {
  return new CGroups(database);
}

CGroups::CGroups(CDatabase& database) : m_database(&database) {}

CGroups::~CGroups() = default;

HVResult CGroups::CreateGroup(const char* name, std::int32_t type, HVServices::IRecordList* records,
                              HVServices::IGroup** group) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // `group` is optional: with null the group is still created, but its id is not reported.
    if (group) *group = nullptr;
    if (!name) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group name.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    std::vector<OZ::Store::RecNo> recnos;
    // The record numbers are worked out before anything is created, so a list that cannot be read
    // leaves no half-made group. A null list creates a group with no members.
    if (records) {
      if (HVResult rc = m_database->NumbersOf(records, recnos)) return rc;
    }
    std::int64_t id = 0;
    if (HVResult rc = CEngineCall::Result(GroupStore(*lib).create(name, type, recnos, id)))
      return rc;
    if (group) {
      CGroup* made = CGroup::Create(*m_database, id);
      made->AddRef();
      *group = made;
    }
    return HVServices::kNoError;
  });
}

HVResult CGroups::DeleteGroup(const char* groupId) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    std::int64_t id = 0;
    // The id is parsed before the library is asked for, so bad text fails without touching the
    // store.
    if (HVResult rc = parseId(groupId, id)) return rc;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    return CEngineCall::Result(GroupStore(*lib).remove(id));
  });
}

HVResult CGroups::GetGroupIdsByName(const char* name, std::int32_t type,
                                    HVServices::IStringList** ids) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!ids || !name) return CEngineCall::Fail(HVServices::kErrNullParameter, "No name or list.");
    *ids = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    std::vector<std::int64_t> found;
    // The search can find several groups, as one name and type need not be unique, which is why
    // the answer is a list.
    if (HVResult rc = CEngineCall::Result(GroupStore(*lib).idsByName(name, type, found))) return rc;
    return handOut(std::move(found), ids);
  });
}

HVResult CGroups::GetGroupCount(std::int32_t type, std::int64_t* count) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!count) return CEngineCall::Fail(HVServices::kErrNullParameter, "No count out.");
    *count = 0;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    // The store counts straight into the caller's variable, which was set to 0 above in case the
    // library cannot be had.
    return CEngineCall::Result(GroupStore(*lib).count(type, *count));
  });
}

HVResult CGroups::GetGroup(const char* groupId, HVServices::IGroup** group) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!group) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group out.");
    *group = nullptr;
    std::int64_t id = 0;
    if (HVResult rc = parseId(groupId, id)) return rc;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    // Read only to learn whether the group can be found; the content is dropped. Without this step
    // any readable number would yield a CGroup, and the error would come up only when it was used.
    OZ::Groups::GroupInfo info;
    if (HVResult rc = CEngineCall::Result(GroupStore(*lib).info(id, info))) return rc;
    CGroup* found = CGroup::Create(*m_database, id);
    found->AddRef();
    *group = found;
    return HVServices::kNoError;
  });
}

HVResult CGroups::GetGroupIds(std::int32_t type, bool inStoreOrder,
                              HVServices::IStringList** ids) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!ids) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *ids = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    std::vector<std::int64_t> found;
    if (HVResult rc = CEngineCall::Result(GroupStore(*lib).ids(type, found))) return rc;
    // With the store giving 4, 7, 9, `inStoreOrder` returns "4", "7", "9" and its absence returns
    // "9", "7", "4".
    if (!inStoreOrder) std::reverse(found.begin(), found.end());
    return handOut(std::move(found), ids);
  });
}

HVResult CGroups::GetGroupIdsOfRecord(const char* recordKey, std::int32_t type,
                                      HVServices::IStringList** ids) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!ids || !recordKey)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No record key or list.");
    *ids = nullptr;
    OZ::Store::RecordRef ref;
    // The handle is compared only after the key was parsed, as `ref` means nothing before that.
    // The check is needed because only the record number goes on to the store, and the same number
    // in another library is a different record.
    if (!OZ::Store::RecordList::parseKey(recordKey, ref) || ref.db != m_database->Handle())
      return CEngineCall::Fail(HVServices::kErrNoProperty,
                               std::string("Not a record of this library: ") + recordKey + ".");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    std::vector<std::int64_t> found;
    if (HVResult rc = CEngineCall::Result(
            GroupStore(*lib).groupsOf(ref.recno, type, m_database->Scope(), found)))
      return rc;
    return handOut(std::move(found), ids);
  });
}

HVResult CGroups::GetGroupSetRecordList(const char* setId,
                                        HVServices::IRecordList** records) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!records) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *records = nullptr;
    if (!setId) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group set id.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    std::vector<OZ::Store::RecNo> recnos;
    if (HVResult rc =
            CEngineCall::Result(GroupStore(*lib).setMembers(setId, m_database->Scope(), recnos)))
      return rc;
    // Members are looked up in the database's scope, and the new list is told whether this is the
    // trash view, so the two must come from the same database object.
    return m_database->MakeList(recnos, m_database->IsTrashView(), records);
  });
}

// Sorts group ids by name and keeps entries that are not readable ids. Those travel through the
// sort as -1 and get their text back afterwards from the input list. For "7", "x", "3", null the
// numbers are 7, -1, 3, -1; if group 3 sorts first, the result is "3", "7", "x", "".
HVResult CGroups::SortGroupIds(HVServices::IStringList* ids, bool reversed,
                               HVServices::IStringList** sorted) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!ids || !sorted) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list.");
    *sorted = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    std::vector<std::int64_t> numbers;
    // Read once, so that the loop here and the search for unknown entries below stop at the same
    // place.
    const std::uint32_t count = ids->size();
    for (std::uint32_t i = 0; i < count; ++i) {
      const char* text = ids->item(static_cast<std::int32_t>(i));
      std::int64_t id = -1;
      // Ids that name no group keep their place at the end.
      if (!text || !GroupStore::parseId(text, id)) id = -1;
      numbers.push_back(id);
    }
    if (HVResult rc = CEngineCall::Result(GroupStore(*lib).sortByName(numbers, reversed)))
      return rc;
    std::vector<std::string> items;
    // Cursor into the input list, shared by all -1 entries. It only moves forward, so each
    // unreadable text is passed on once.
    std::size_t unknown = 0;
    for (std::int64_t id : numbers) {
      if (id >= 0) {
        // Readable ids are written anew from the number, not copied from the input text.
        items.push_back(std::to_string(id));
      } else {
        // Unknown entries are passed on as they came, in their order.
        while (unknown < count) {
          const char* text = ids->item(static_cast<std::int32_t>(unknown++));
          std::int64_t parsed = -1;
          // Must be the same test that gave -1 above, or the number of texts found would not match
          // the number of -1 entries. In the example the first -1 skips "7" and takes "x"; the
          // second goes on at "3" and takes the null, which leaves as an empty string.
          if (!text || !GroupStore::parseId(text, parsed)) {
            items.emplace_back(text ? text : "");
            break;
          }
        }
      }
    }
    CGroupIdList* list = CGroupIdList::Create(std::move(items));
    list->AddRef();
    *sorted = list;
    return HVServices::kNoError;
  });
}

HVResult CGroups::GetGroupSets(HVServices::IGroupSets** sets) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!sets) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group sets out.");
    // The library is not opened here, so a library that cannot be had shows up only when the
    // returned object is used.
    CGroupSets* made = CGroupSets::Create(*m_database);
    made->AddRef();
    *sets = made;
    return HVServices::kNoError;
  });
}

HVResult CGroups::StoreGroup(const char* groupId) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    std::int64_t id = 0;
    if (HVResult rc = parseId(groupId, id)) return rc;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    // Every change is written when it is made; only the group must exist.
    OZ::Groups::GroupInfo info;
    // The lookup's result is the answer and its content is dropped; nothing is written.
    return CEngineCall::Result(GroupStore(*lib).info(id, info));
  });
}

}  // namespace ozcore
