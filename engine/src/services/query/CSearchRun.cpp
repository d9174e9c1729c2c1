/*
 * Runs a SlicedSearch in steps whose length the caller sets. Step is called until it sets done,
 * and only then does GetResult turn the records found into a list; both go through the CDatabase
 * held here.
 */
#include "engine/src/services/query/CSearchRun.h"

#include <chrono>
#include <utility>

#include "HVServices/ResultCodes.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/query/QueryCalls.h"

namespace ozcore {

using HVServices::HVResult;

CSearchRun* CSearchRun::Create(CDatabase& database,
                               std::unique_ptr<OZ::Query::SlicedSearch> search) {
  return new CSearchRun(database, std::move(search));
}

CSearchRun::CSearchRun(CDatabase& database, std::unique_ptr<OZ::Query::SlicedSearch> search)
    : m_database(&database), m_search(std::move(search)) {}

CSearchRun::~CSearchRun() = default;

HVResult CSearchRun::Step(std::int64_t microseconds, bool* done) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!done) return CEngineCall::Fail(HVServices::kErrNullParameter, "No answer out.");
    *done = false;
    // The library and the type table are fetched anew for each step, since either may have changed
    // or gone since the last one. A negative time counts as 0.
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    const auto types = QueryCalls::CurrentTypes();
    if (HVResult rc = CEngineCall::Result(m_search->step(
            *lib, types.get(), std::chrono::microseconds(std::max<std::int64_t>(0, microseconds)),
            *done)))
      return rc;
    return HVServices::kNoError;
  });
}

HVResult CSearchRun::GetResult(HVServices::IRecordList** found) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!found) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *found = nullptr;
    // Asking early fails with kErrBusy and leaves the list null; the run can still be stepped on.
    if (!m_search->done())
      return CEngineCall::Fail(HVServices::kErrBusy, "The search is still running.");
    return m_database->MakeList(m_search->found(), m_database->IsTrashView(), found);
  });
}

}  // namespace ozcore
