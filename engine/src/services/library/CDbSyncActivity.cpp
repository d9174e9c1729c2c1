/*
 * Carries the sync activity log between callers and the store. A CSyncActivityList holds entries
 * in memory only: a caller fills one with AddActivity and gives it to AddActivities, which passes
 * it on to the library, and QueryActivity returns stored entries in the same kind of list.
 * Changing a list therefore does nothing to the log until it goes through AddActivities.
 */
#include "engine/src/services/library/CDbSyncActivity.h"

#include <utility>

#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/ResultCodes.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/groups/CGroupIdList.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/Library.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Store::ActivityEntry;

namespace {

// Fetched anew on each call, so that no library pointer is held between calls. A result other than
// zero means lib must not be used.
HVResult activityStoreOf(CDatabase* database, OZ::Store::Library*& lib) {
  lib = nullptr;
  if (!database) return CEngineCall::Fail(HVServices::kErrGeneric, "The library is closed.");
  return database->Store(lib);
}

// A caller who passes null goes without the list. Otherwise an empty vector gives an empty list
// and not a null pointer.
void giveActivityList(const std::vector<std::string>& items, HVServices::IStringList** out) {
  if (!out) return;
  auto* made = CGroupIdList::Create(items);
  made->AddRef();
  *out = made;
}

}  // namespace

CSyncActivityList* CSyncActivityList::Create(std::vector<ActivityEntry> entries) {
  return new CSyncActivityList(std::move(entries));
}

// Signed, so that GetItem can compare it with its signed index directly.
std::int64_t CSyncActivityList::Count() noexcept {
  return static_cast<std::int64_t>(m_entries.size());
}

// Adds one entry with at most one guid and one name. Null or empty texts are left out, so an entry
// can have a count of 5 and no guids; uid is not kept. The entry is complete before it is pushed,
// so a failure on the way leaves the list as it was.
HVResult CSyncActivityList::AddActivity(const char* uid, const char* objectGuid,
                                        ActivityItemType objectType, ActivityItemAction action,
                                        std::uint64_t date, const char* userFullName,
                                        std::uint64_t usn, std::uint64_t count,
                                        const char* name) noexcept {
  (void)uid;
  return CEngineCall::Run([&]() -> HVResult {
    ActivityEntry entry;
    entry.type = static_cast<std::uint32_t>(objectType);
    entry.action = static_cast<std::uint32_t>(action);
    entry.dateMs = date;
    entry.user = userFullName ? userFullName : "";
    entry.usn = usn;
    entry.count = count;
    if (objectGuid && *objectGuid) entry.guids.emplace_back(objectGuid);
    if (name && *name) entry.names.emplace_back(name);
    m_entries.push_back(std::move(entry));
    return HVServices::kNoError;
  });
}

HVResult CSyncActivityList::GetItem(std::int64_t index, HVServices::IStringList** guids,
                                    ActivityItemType* objectType, ActivityItemAction* action,
                                    std::uint64_t* date, HVServices::IString** userFullName,
                                    std::uint64_t* count, HVServices::IStringList** names,
                                    std::uint64_t* usn) noexcept {
  // Cleared before the index is checked, so a caller finds null, not an old pointer, after a bad
  // index too.
  if (guids) *guids = nullptr;
  if (names) *names = nullptr;
  if (userFullName) *userFullName = nullptr;
  if (index < 0 || index >= Count())
    return CEngineCall::Fail(HVServices::kErrMemory, "No activity entry at that index.");
  return CEngineCall::Run([&]() -> HVResult {
    const ActivityEntry& entry = m_entries[static_cast<std::size_t>(index)];
    // Comes first because it can return an error, and at this point no list has been made for the
    // caller yet.
    if (userFullName)
      if (HVResult rc = CEngineCall::SetString(userFullName, entry.user)) return rc;
    giveActivityList(entry.guids, guids);
    giveActivityList(entry.names, names);
    if (objectType) *objectType = static_cast<ActivityItemType>(entry.type);
    if (action) *action = static_cast<ActivityItemAction>(entry.action);
    if (date) *date = entry.dateMs;
    if (count) *count = entry.count;
    if (usn) *usn = entry.usn;
    return HVServices::kNoError;
  });
}

CDbSyncActivity::CDbSyncActivity(CDatabase* database) : m_database(database) {}

CDbSyncActivity* CDbSyncActivity::Create(CDatabase* database) {
  return new CDbSyncActivity(database);
}

// Works without an open library, as the new list has no tie to one.
HVResult CDbSyncActivity::CreateActivityList(ISyncActivityList** list) noexcept {
  if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
  *list = nullptr;
  return CEngineCall::Run([&]() -> HVResult {
    auto* made = CSyncActivityList::Create();
    made->AddRef();
    *list = made;
    return HVServices::kNoError;
  });
}

// An entry that GetItem refuses is left out and the rest go on: of three entries with the second
// refused, the first and third are stored. The lines are gathered first and reach the store in one
// add.
HVResult CDbSyncActivity::AddActivities(ISyncActivityList* list) noexcept {
  if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No activity list.");
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = activityStoreOf(m_database.get(), lib)) return rc;
    // Any list will do, ours or the program's: its entries are read through the interface.
    std::vector<ActivityEntry> lines;
    const std::int64_t n = list->Count();
    for (std::int64_t i = 0; i < n; ++i) {
      // Declared inside the loop, so the objects of one entry are let go before the next is read.
      Ovalith::CBasePtr<HVServices::IStringList> guids, names;
      Ovalith::CBasePtr<HVServices::IString> user;
      ActivityItemType type{};
      ActivityItemAction action{};
      ActivityEntry line;
      if (list->GetItem(i, guids.Out(), &type, &action, &line.dateMs, user.Out(), &line.count,
                        names.Out(), &line.usn) != 0)
        continue;
      line.type = static_cast<std::uint32_t>(type);
      line.action = static_cast<std::uint32_t>(action);
      // Both tests are needed: the list may give no user, and a std::string must not be assigned a
      // null pointer.
      if (user && user->c_str()) line.user = user->c_str();
      for (HVServices::IStringList* from : {guids.get(), names.get()}) {
        if (!from) continue;
        // One loop serves both lists and tells them apart by address. Null was skipped just
        // before, so a missing guid list cannot be confused with a missing name list.
        auto& to = from == guids.get() ? line.guids : line.names;
        for (std::uint32_t k = 0; k < from->size(); ++k)
          if (const char* text = from->item(static_cast<std::int32_t>(k)); text && *text)
            to.emplace_back(text);
      }
      lines.push_back(std::move(line));
    }
    return CEngineCall::Result(OZ::Store::SyncActivity(*lib).add(lines));
  });
}

HVResult CDbSyncActivity::Trim(std::uint32_t keep) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = activityStoreOf(m_database.get(), lib)) return rc;
    return CEngineCall::Result(OZ::Store::SyncActivity(*lib).trim(keep));
  });
}

// The masks are applied by the store. Finding no match is a success with an empty list, and the
// list is a copy that later additions to the log do not change.
HVResult CDbSyncActivity::QueryActivity(std::uint32_t typeMask, std::uint32_t actionMask,
                                        ISyncActivityList** list) noexcept {
  if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
  *list = nullptr;
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = activityStoreOf(m_database.get(), lib)) return rc;
    std::vector<ActivityEntry> entries;
    if (HVResult rc =
            CEngineCall::Result(OZ::Store::SyncActivity(*lib).query(typeMask, actionMask, entries)))
      return rc;
    auto* made = CSyncActivityList::Create(std::move(entries));
    made->AddRef();
    *list = made;
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
