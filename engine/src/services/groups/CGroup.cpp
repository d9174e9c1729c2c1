/*
 * Presents one group of a library as a record list. Members keeps the group's record numbers
 * together with the library generation they were read at, and reads them again once that
 * generation has moved on. Membership changes go through Change, which writes to the GroupStore
 * and marks the kept numbers as stale. Sorting affects only the kept numbers, so its order is lost
 * at the next reload. Lists passed in are first reduced to record numbers of this library.
 */
#include "engine/src/services/groups/CGroup.h"

#include <algorithm>
#include <optional>

#include "engine/src/groups/GroupStore.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CLibrarySession.h"
#include "engine/src/services/library/CRecordList.h"
#include "engine/src/services/query/QueryCalls.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordList.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Groups::GroupStore;
using OZ::Store::RecNo;

namespace {

// Selects the store call in Change.
enum How { kAdd, kRemove, kReplace };

}  // namespace

CGroup* CGroup::Create(CDatabase& database, std::int64_t id) {
  // The caller receives a bare pointer and has to take charge of the object.
  return new CGroup(database, id);
}

CGroup::CGroup(CDatabase& database, std::int64_t id) : m_database(&database), m_id(id) {}

CGroup::~CGroup() = default;

// The pointer handed back refers to m_members itself, so it is good only until the next reload or
// sort; callers that need the numbers longer must copy them. It is null on failure.
HVResult CGroup::Members(const std::vector<RecNo>*& members) {
  members = nullptr;
  OZ::Store::Library* lib = nullptr;
  if (HVResult rc = m_database->Store(lib)) return rc;
  // Numbers read at generation 12 are used again while the library is at 12 and read anew once it
  // is at 13.
  if (m_generation != lib->generation()) {
    std::vector<RecNo> read;
    if (HVResult rc =
            CEngineCall::Result(GroupStore(*lib).members(m_id, m_database->Scope(), read)))
      return rc;
    // Numbers and generation are set together and only after a good read, so a failed one leaves
    // the earlier pair matching.
    m_members = std::move(read);
    m_generation = lib->generation();
  }
  members = &m_members;
  return HVServices::kNoError;
}

// Uses the kept numbers, in their sorted order if they were sorted, when they are current.
// Otherwise the members come straight from the store and are not kept, which spares a large group
// the extra copy.
HVResult CGroup::EachMember(const std::function<void(RecNo)>& take) {
  OZ::Store::Library* lib = nullptr;
  if (HVResult rc = m_database->Store(lib)) return rc;
  if (m_generation == lib->generation()) {
    for (RecNo recno : m_members)
      take(recno);
    return HVServices::kNoError;
  }
  return CEngineCall::Result(GroupStore(*lib).eachMember(m_id, m_database->Scope(), take));
}

HVResult CGroup::Bits(std::optional<OZ::Store::RecordBits>& bits) {
  bits.reset();
  std::uint32_t handle = 0;
  if (HVResult rc = m_database->ListHandle(m_database->IsTrashView(), handle)) return rc;
  OZ::Store::Library* lib = nullptr;
  if (HVResult rc = m_database->Store(lib)) return rc;
  RecNo highest = 0;
  if (m_generation == lib->generation()) {
    // The kept numbers may be in a sort order, so the last is not always the highest: for 3, 9, 4
    // the answer is 9. An empty group leaves it at 0.
    if (!m_members.empty()) highest = *std::max_element(m_members.begin(), m_members.end());
  } else if (HVResult rc = CEngineCall::Result(GroupStore(*lib).highestMember(m_id, highest))) {
    return rc;
  }
  OZ::Store::RecordBits made(handle, highest);
  // A set that is not usable is still handed back, without members, so callers have to ask
  // usable() before they rely on it.
  if (made.usable())
    if (HVResult rc = EachMember([&](RecNo recno) { (void)made.add(recno); })) return rc;
  bits = std::move(made);
  return HVServices::kNoError;
}

// Keeps the record numbers whose handle belongs to this library's session. Others are dropped and,
// if the caller passed a flag, reported through it; a null flag means they do not matter.
HVResult CGroup::NumbersOf(HVServices::IRecordList* other, std::vector<RecNo>& recnos,
                           bool* foreign) {
  recnos.clear();
  if (foreign) *foreign = false;
  OZ::Store::RecordList list;
  if (HVResult rc = CRecordList::ToNative(other, list)) return rc;
  for (const OZ::Store::RecordRef& ref : list.items()) {
    if (m_database->Session().OwnsHandle(ref.db))
      recnos.push_back(ref.recno);
    else if (foreign)
      *foreign = true;
  }
  return HVServices::kNoError;
}

HVResult CGroup::Change(const std::vector<RecNo>& recnos, int how) {
  OZ::Store::Library* lib = nullptr;
  if (HVResult rc = m_database->Store(lib)) return rc;
  GroupStore store(*lib);
  // Any value other than kAdd and kRemove replaces the whole membership.
  const OZ::Store::Status status = how == kAdd      ? store.addMembers(m_id, recnos)
                                   : how == kRemove ? store.removeMembers(m_id, recnos)
                                                    : store.setMembers(m_id, recnos);
  // Done whatever the status, so the next Members call reads the store again even after a change
  // that failed.
  m_generation = -1;
  return CEngineCall::Result(status);
}

std::int64_t CGroup::GetCount() noexcept {
  const std::vector<RecNo>* members = nullptr;
  // A failure also counts as 0, so this result alone does not tell an empty group from one that
  // could not be read.
  if (CEngineCall::Run([&] { return Members(members); }) || !members) return 0;
  return static_cast<std::int64_t>(members->size());
}

HVResult CGroup::GetRecordKey(std::int64_t index, HVServices::IString** key) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!key) return CEngineCall::Fail(HVServices::kErrNullParameter, "No key out.");
    *key = nullptr;
    const std::vector<RecNo>* members = nullptr;
    if (HVResult rc = Members(members)) return rc;
    // Positions start at 0: with three members, 0 to 2 are valid and 3 fails.
    if (index < 0 || static_cast<std::size_t>(index) >= members->size())
      return CEngineCall::Fail(HVServices::kErrMemory, "The group has no record at position " +
                                                           std::to_string(index) + ".");
    return CEngineCall::SetString(
        key, OZ::Store::RecordList::keyOf(
                 {m_database->Handle(), (*members)[static_cast<std::size_t>(index)]}));
  });
}

HVResult CGroup::GetRecordDatabase(const char* key, HVServices::IDatabase** database) noexcept {
  return m_database->Session().Service().GetDatabaseForKey(key, database);
}

HVResult CGroup::SortRecords(const char* sortXml) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    const std::vector<RecNo>* members = nullptr;
    if (HVResult rc = Members(members)) return rc;
    // Sorts a copy, so a failed sort leaves the kept order as it was.
    std::vector<RecNo> sorted = *members;
    if (HVResult rc = QueryCalls::SortNumbers(*m_database, sortXml, sorted)) return rc;
    // The order holds until the library changes; a group keeps no order of its own.
    m_members = std::move(sorted);
    return HVServices::kNoError;
  });
}

HVResult CGroup::AddRecordKey(const char* key) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    RecNo recno = 0;
    if (HVResult rc = m_database->NumberOf(key, recno)) return rc;
    return Change({recno}, kAdd);
  });
}

HVResult CGroup::CopyRange(std::int64_t first, std::int64_t count,
                           HVServices::IRecordList** copy) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!copy) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *copy = nullptr;
    const std::vector<RecNo>* members = nullptr;
    if (HVResult rc = Members(members)) return rc;
    std::vector<RecNo> part;
    // A negative start or a count below 1 gives an empty list rather than an error, and the range
    // is cut at the end: with five members, first 3 and count 10 copy positions 3 and 4.
    if (first >= 0 && count > 0) {
      for (std::int64_t i = first;
           i < first + count && i < static_cast<std::int64_t>(members->size()); ++i)
        part.push_back((*members)[static_cast<std::size_t>(i)]);
    }
    return m_database->MakeList(part, m_database->IsTrashView(), copy);
  });
}

HVResult CGroup::RemoveAll() noexcept {
  // Replacing the members with an empty set clears the group in one store call.
  return CEngineCall::Run([&] { return Change({}, kReplace); });
}

HVResult CGroup::AppendList(HVServices::IRecordList* other) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    std::vector<RecNo> recnos;
    bool foreign = false;
    if (HVResult rc = NumbersOf(other, recnos, &foreign)) return rc;
    // Checked before anything is written, so a single record from another library refuses the
    // whole list.
    if (foreign)
      return CEngineCall::Fail(HVServices::kErrMemory,
                               "A group can only hold records of its own library.");
    return Change(recnos, kAdd);
  });
}

HVResult CGroup::Union(HVServices::IRecordList* other) noexcept {
  return AppendList(other);
}

HVResult CGroup::Copy(HVServices::IRecordList** copy) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!copy) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *copy = nullptr;
    std::uint32_t handle = 0;
    if (HVResult rc = m_database->ListHandle(m_database->IsTrashView(), handle)) return rc;
    // Built as the members are read: a group of a million members read into a list of
    // numbers first and then copied is megabytes faulted in anew for each copy.
    OZ::Store::RecordList list;
    if (HVResult rc = EachMember([&](RecNo recno) { list.append({handle, recno}); })) return rc;
    return m_database->MakeList(std::move(list), copy);
  });
}

// Works out what to remove instead of writing the common part: with members 1, 2, 3, 4 and a list
// of 2, 4, 9, it removes 1 and 3. Records of other libraries are ignored, as they cannot be
// members. A list with no record of this library empties the group.
HVResult CGroup::Intersect(HVServices::IRecordList* other) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    std::vector<RecNo> keep;
    if (HVResult rc = NumbersOf(other, keep, nullptr)) return rc;
    // Needed by the binary search below.
    std::sort(keep.begin(), keep.end());
    const std::vector<RecNo>* members = nullptr;
    if (HVResult rc = Members(members)) return rc;
    std::vector<RecNo> leave;
    for (RecNo recno : *members)
      if (!std::binary_search(keep.begin(), keep.end(), recno)) leave.push_back(recno);
    // With nothing to remove the store is left alone, which also keeps the current sort order.
    return leave.empty() ? HVServices::kNoError : Change(leave, kRemove);
  });
}

HVResult CGroup::Difference(HVServices::IRecordList* other) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    std::vector<RecNo> leave;
    // No flag is passed: records of another library cannot be in the group, so there is nothing to
    // remove for them.
    if (HVResult rc = NumbersOf(other, leave, nullptr)) return rc;
    return leave.empty() ? HVServices::kNoError : Change(leave, kRemove);
  });
}

HVResult CGroup::RemoveList(HVServices::IRecordList* other) noexcept {
  return Difference(other);
}

HVResult CGroup::RemoveRecordKey(const char* key) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    RecNo recno = 0;
    if (HVResult rc = m_database->NumberOf(key, recno)) return rc;
    return Change({recno}, kRemove);
  });
}

HVResult CGroup::GetID(HVServices::IString** id) noexcept {
  // Needs no library access, as the number was fixed when the object was made.
  return CEngineCall::Run([&] { return CEngineCall::SetString(id, std::to_string(m_id)); });
}

HVResult CGroup::GetName(HVServices::IString** name) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    OZ::Groups::GroupInfo info;
    // Read from the store on each call; unlike the members, the name is not kept here.
    if (HVResult rc = CEngineCall::Result(GroupStore(*lib).info(m_id, info))) return rc;
    return CEngineCall::SetString(name, info.name);
  });
}

HVResult CGroup::GetType(std::int32_t* type) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!type) return CEngineCall::Fail(HVServices::kErrNullParameter, "No type out.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    OZ::Groups::GroupInfo info;
    if (HVResult rc = CEngineCall::Result(GroupStore(*lib).info(m_id, info))) return rc;
    *type = info.type;
    return HVServices::kNoError;
  });
}

HVResult CGroup::SetName(const char* name) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!name) return CEngineCall::Fail(HVServices::kErrNullParameter, "No name.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    // Does not go through Change, so the kept members stay in use unless the library's generation
    // moves.
    return CEngineCall::Result(GroupStore(*lib).rename(m_id, name));
  });
}

HVResult CGroup::GetProperty(const char* name, HVServices::IString** value) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!name || !value) return CEngineCall::Fail(HVServices::kErrNullParameter, "No name.");
    *value = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    std::string text;
    if (HVResult rc = CEngineCall::Result(GroupStore(*lib).property(m_id, name, text))) return rc;
    return CEngineCall::SetString(value, text);
  });
}

HVResult CGroup::SetProperty(const char* name, const char* value) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!name) return CEngineCall::Fail(HVServices::kErrNullParameter, "No name.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    // A null value reaches the store as an empty optional, which keeps it distinct from an empty
    // string.
    std::optional<std::string> text;
    if (value) text = value;
    return CEngineCall::Result(GroupStore(*lib).setProperty(m_id, name, text));
  });
}

}  // namespace ozcore
