#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"

// Which records of a list the clipboard still names, so that deleting them
// keeps what a later paste needs. The window side installs a reader of the
// clipboard's record ids (the engine's id form), which the engine resolves for
// the library; without one, the clipboard registers the record keys it holds,
// and until it does no record is on the clipboard.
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
  // Reads the clipboard's record ids now; nothing when it holds none.
  using ClipboardIdsReader = std::function<std::optional<std::vector<std::uint8_t>>()>;
  static void SetClipboardIdsReader(ClipboardIdsReader reader);
  // True when the clipboard holds record ids at all, of any library.
  static bool AnyRecordsOnScrap();

 private:
  HVServices::IDatabase* m_database;
};
