/*
 * Declares an in-memory list of activity entries and the activity feed of one library. The two
 * work together through the list interface: the feed makes lists for a caller to fill, takes a
 * filled list to add, and gives a list back as a query's answer. The feed keeps a counted pointer
 * to its database, while a list holds its own entries and names no database.
 */
#pragma once

#include <vector>

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDbSyncActivity.h"
#include "engine/src/storage/SyncActivity.h"

namespace ozcore {

class CDatabase;

// A list of activity entries held in memory: a feed's lines as they arrive, or the
// entries a query found.
class CSyncActivityList : public Ovalith::CBaseObject<Refloom::IDbSyncActivity::ISyncActivityList> {
 public:
  using ActivityItemType = Refloom::IDbSyncActivity::ActivityItemType;
  using ActivityItemAction = Refloom::IDbSyncActivity::ActivityItemAction;

  // With no argument the list starts empty, ready for AddActivity; a query's entries can be passed
  // in whole.
  static CSyncActivityList* Create(std::vector<OZ::Store::ActivityEntry> entries = {});

  std::int64_t Count() noexcept override;
  HVServices::HVResult AddActivity(const char* uid, const char* objectGuid,
                                   ActivityItemType objectType, ActivityItemAction action,
                                   std::uint64_t date, const char* userFullName, std::uint64_t usn,
                                   std::uint64_t count, const char* name) noexcept override;
  // An entry goes in with one objectGuid and one name, but comes out with lists of guids and
  // names, so callers must be ready for an item with several.
  HVServices::HVResult GetItem(std::int64_t index, HVServices::IStringList** guids,
                               ActivityItemType* objectType, ActivityItemAction* action,
                               std::uint64_t* date, HVServices::IString** userFullName,
                               std::uint64_t* count, HVServices::IStringList** names,
                               std::uint64_t* usn) noexcept override;

 private:
  // Private, so that lists are made through Create. The vector is taken by value and moved, which
  // saves copying a long result.
  explicit CSyncActivityList(std::vector<OZ::Store::ActivityEntry> entries)
      : m_entries(std::move(entries)) {}

  std::vector<OZ::Store::ActivityEntry> m_entries;
};

// One library's activity feed, over OZ::Store::SyncActivity.
class CDbSyncActivity : public Ovalith::CBaseObject<Refloom::IDbSyncActivity> {
 public:
  static CDbSyncActivity* Create(CDatabase* database);

  HVServices::HVResult CreateActivityList(ISyncActivityList** list) noexcept override;
  HVServices::HVResult AddActivities(ISyncActivityList* list) noexcept override;
  HVServices::HVResult Trim(std::uint32_t keep) noexcept override;
  HVServices::HVResult QueryActivity(std::uint32_t typeMask, std::uint32_t actionMask,
                                     ISyncActivityList** list) noexcept override;

 private:
  explicit CDbSyncActivity(CDatabase* database);

  Ovalith::CBasePtr<CDatabase> m_database;
};

}  // namespace ozcore
