#pragma once

#include <memory>

#include "HVServices/ISearchRun.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "engine/src/query/SlicedSearch.h"

namespace ozcore {

class CDatabase;

// A search of one library (or its trash) that the application runs a slice at a time. It
// holds its database object; a step after the library closed fails.
class CSearchRun : public Ovalith::CBaseObject<HVServices::ISearchRun> {
 public:
  // A new object with a count of 0.
  static CSearchRun* Create(CDatabase& database, std::unique_ptr<OZ::Query::SlicedSearch> search);

  HVServices::HVResult Step(std::int64_t microseconds, bool* done) noexcept override;
  HVServices::HVResult GetResult(HVServices::IRecordList** found) noexcept override;

  // The search itself, for tests.
  OZ::Query::SlicedSearch& Search() { return *m_search; }

 protected:
  ~CSearchRun() override;

 private:
  CSearchRun(CDatabase& database, std::unique_ptr<OZ::Query::SlicedSearch> search);

  Ovalith::CBasePtr<CDatabase> m_database;
  std::unique_ptr<OZ::Query::SlicedSearch> m_search;
};

}  // namespace ozcore
