#pragma once

#include <set>
#include <string>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"

// Which records of a list the clipboard still names, so that deleting them
// keeps what a later paste needs. The clipboard registers the record keys it
// holds; until it does, no record is on the clipboard.
class CDatabaseScrapQuery {
 public:
  explicit CDatabaseScrapQuery(HVServices::IDatabase* database) : m_database(database) {}

  // Splits the list into the records on the clipboard and the rest; 0 or an
  // engine code.
  HVServices::HVResult QueryRecordsOnScrap(HVServices::IRecordList* list,
                                           Ovalith::CBasePtr<HVServices::IRecordList>& onScrap,
                                           Ovalith::CBasePtr<HVServices::IRecordList>& rest);
  // True when the query fails or any record of the list is on the clipboard.
  bool QueryAnyRecordsOnScrap(HVServices::IRecordList* list);

  // The record keys the clipboard holds now (replaced at each copy).
  static void SetRecordsOnScrap(std::set<std::string> keys);

 private:
  HVServices::IDatabase* m_database;
};
