#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IRecordList;

// A search that runs a slice at a time (IDatabase::StartSearch), so that a long one never
// holds the main thread: the caller gives it a slice of time whenever it can spare one.
// Its answer is the one IDatabase::Search gives; a change to the library's records while
// it runs starts it again. Releasing it cancels it.
class ISearchRun : public Ovalith::IBase {
 public:
  // Searches on for about `microseconds`; `done` tells whether every record was searched.
  // Once done, a step checks that the records are as they were, and starts again if not.
  [[nodiscard]] virtual HVResult Step(std::int64_t microseconds, bool* done) noexcept = 0;
  // The records found, in record-number order; kErrBusy (busy) until the search is done.
  [[nodiscard]] virtual HVResult GetResult(IRecordList** found) noexcept = 0;
};

}  // namespace HVServices
