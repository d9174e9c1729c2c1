#pragma once

#include <memory>
#include <vector>

#include "HVServices/Types.h"
#include "engine/src/storage/FieldIds.h"

namespace HVServices {
class IGroups;
class IRecordList;
class ISearchRun;
}  // namespace HVServices

namespace OZ::Store {
class RefTypeTable;
}

namespace ozcore {

class CDatabase;
class CRecordList;

// The engine calls that search, sort and hand out groups, for the library and
// record-list objects to forward to: IDatabase slots 20 and 27, IRecordList
// slot 7.
class QueryCalls {
 public:
  // An "OZQuery" over the database's records (the library's or its trash's),
  // within a list when one is given: records of other libraries in it are
  // left out. The records found come in record-number order.
  static HVServices::HVResult Search(CDatabase& database, const char* queryXml,
                                     HVServices::IRecordList* within,
                                     HVServices::IRecordList** found) noexcept;
  // The same search as a run that the caller steps a slice at a time.
  static HVServices::HVResult StartSearch(CDatabase& database, const char* queryXml,
                                          HVServices::IRecordList* within,
                                          HVServices::ISearchRun** run) noexcept;
  // Sorts a list by a "recordlist_sort" order; the list may span libraries.
  static HVServices::HVResult Sort(CRecordList& list, const char* sortXml) noexcept;
  // Sorts record numbers of one library.
  static HVServices::HVResult SortNumbers(CDatabase& database, const char* sortXml,
                                          std::vector<OZ::Store::RecNo>& recnos);
  static HVServices::HVResult Groups(CDatabase& database, HVServices::IGroups** groups) noexcept;

  // The user's reference-type table (field labels, type names), or null
  // before the engine has one.
  static std::shared_ptr<const OZ::Store::RefTypeTable> CurrentTypes();
};

}  // namespace ozcore
