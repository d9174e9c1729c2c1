/*
 * Carries out searches, sorts and group requests for a CDatabase or a CRecordList. A search gets
 * the open library from the database, is narrowed to the numbers of a given list, and either runs
 * at once or becomes a CSearchRun; a sort goes through RecordSorter. Out pointers are set to null
 * before the work starts, so a failed call leaves no stale object behind.
 */
#include "engine/src/services/query/QueryCalls.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "HVServices/ServiceIds.h"
#include "engine/src/query/QueryEvaluator.h"
#include "engine/src/query/RecordSorter.h"
#include "engine/src/query/SlicedSearch.h"
#include "engine/src/query/SortOrder.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/groups/CGroups.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CLibrarySession.h"
#include "engine/src/services/library/CRecordList.h"
#include "engine/src/services/library/CReferenceTypeService.h"
#include "engine/src/services/query/CSearchRun.h"
#include "engine/src/storage/RefTypeTable.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Store::RecNo;

// Gives null when the extension is absent or of another class. Callers pass on only the bare
// address from types.get(), so they must keep the returned shared pointer in a local for as long
// as that address is in use.
std::shared_ptr<const OZ::Store::RefTypeTable> QueryCalls::CurrentTypes() {
  auto* types = dynamic_cast<CReferenceTypeService*>(
      CRequest::Shared().GetExtension(HVServices::ExtensionID::kReferenceType));
  return types ? types->Table() : nullptr;
}

// The numbers of the list's records of this library, sorted, each once.
static HVResult searchLimit(CDatabase& database, HVServices::IRecordList* within,
                            std::vector<RecNo>& limit) {
  OZ::Store::RecordList list;
  if (HVResult rc = CRecordList::ToNative(within, list)) return rc;
  for (const OZ::Store::RecordRef& ref : list.items())
    if (database.Session().OwnsHandle(ref.db)) limit.push_back(ref.recno);
  // std::unique removes only equal neighbours, so the sort has to come first. A list with 7, 3 and
  // 7 of this library and 5 of another leaves 3, 7.
  std::sort(limit.begin(), limit.end());
  limit.erase(std::unique(limit.begin(), limit.end()), limit.end());
  return HVServices::kNoError;
}

HVResult QueryCalls::Search(CDatabase& database, const char* queryXml,
                            HVServices::IRecordList* within,
                            HVServices::IRecordList** found) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!found) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *found = nullptr;
    if (!queryXml) return CEngineCall::Fail(HVServices::kErrNullParameter, "No query.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = database.Store(lib)) return rc;
    std::vector<RecNo> limit;
    if (within) {
      if (HVResult rc = searchLimit(database, within, limit)) return rc;
    }
    const auto types = CurrentTypes();
    OZ::Query::QueryEvaluator evaluator(*lib, types.get());
    OZ::Query::RecSet records;
    // A null limit stands for no list, an empty one for a list without records of this library.
    // Passing null for the latter would widen the search to all records.
    if (HVResult rc = CEngineCall::Result(
            evaluator.run(queryXml, database.Scope(), within ? &limit : nullptr, records)))
      return rc;
    return database.MakeList(records, database.IsTrashView(), found);
  });
}

HVResult QueryCalls::StartSearch(CDatabase& database, const char* queryXml,
                                 HVServices::IRecordList* within,
                                 HVServices::ISearchRun** run) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!run) return CEngineCall::Fail(HVServices::kErrNullParameter, "No search out.");
    *run = nullptr;
    if (!queryXml) return CEngineCall::Fail(HVServices::kErrNullParameter, "No query.");
    OZ::Store::Library* lib = nullptr;
    // lib is not used further; the call makes a search on a closed library fail now instead of at
    // its first step.
    if (HVResult rc = database.Store(lib)) return rc;
    // Keeps the same distinction as in Search: unset for no list, set but empty for a list without
    // records of this library.
    std::optional<std::vector<RecNo>> limit;
    if (within) {
      limit.emplace();
      if (HVResult rc = searchLimit(database, within, *limit)) return rc;
    }
    auto search = std::make_unique<OZ::Query::SlicedSearch>(database.Scope(), std::move(limit));
    if (HVResult rc = CEngineCall::Result(search->start(queryXml))) return rc;
    // Create returns an object with a count of 0, so the AddRef below makes the one reference the
    // caller owns.
    CSearchRun* made = CSearchRun::Create(database, std::move(search));
    made->AddRef();
    *run = made;
    return HVServices::kNoError;
  });
}

// Neither wrapped in CEngineCall::Run nor noexcept, unlike Search and Sort, so whatever is thrown
// in here passes on to the caller.
HVResult QueryCalls::SortNumbers(CDatabase& database, const char* sortXml,
                                 std::vector<RecNo>& recnos) {
  if (!sortXml) return CEngineCall::Fail(HVServices::kErrNullParameter, "No sort order.");
  OZ::Store::Library* lib = nullptr;
  if (HVResult rc = database.Store(lib)) return rc;
  const auto types = CurrentTypes();
  return CEngineCall::Result(OZ::Query::RecordSorter::sort(sortXml, *lib, types.get(), recnos));
}

HVResult QueryCalls::Sort(CRecordList& list, const char* sortXml) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!sortXml) return CEngineCall::Fail(HVServices::kErrNullParameter, "No sort order.");
    OZ::Query::SortOrder order;
    if (HVResult rc = CEngineCall::Result(OZ::Query::SortOrder::parse(sortXml, order))) return rc;
    // Works on a copy. The list itself is replaced only after the sorter succeeded, so a failed
    // sort leaves it as it was.
    std::vector<OZ::Store::RecordRef> records = list.List().items();
    CDatabaseService& service = list.Service();
    // The records name their library by handle. Null tells the sorter that the library is unknown
    // or not open.
    auto libraryOf = [&service](std::uint32_t handle) -> OZ::Store::Library* {
      CDatabase* database = service.DatabaseForHandle(handle);
      OZ::Store::Library* lib = nullptr;
      if (!database || database->Store(lib)) return nullptr;
      return lib;
    };
    const auto types = CurrentTypes();
    OZ::Query::RecordSorter sorter(order, types.get());
    if (HVResult rc = CEngineCall::Result(sorter.sort(records, libraryOf))) return rc;
    OZ::Store::RecordList sorted;
    for (const OZ::Store::RecordRef& ref : records)
      sorted.append(ref);
    list.List() = std::move(sorted);
    return HVServices::kNoError;
  });
}

HVResult QueryCalls::Groups(CDatabase& database, HVServices::IGroups** groups) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!groups) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group store out.");
    *groups = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = database.Store(lib)) return rc;
    CGroups* store = CGroups::Create(database);
    store->AddRef();
    *groups = store;
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
