#pragma once

#include <cstdint>
#include <functional>

#include "app/core/Common/Search/SearchSpec.h"

// What the list toolbar asks of the search of its reference list: counts and state of
// an online search, its pause, resume and cancel, and fetching a range of its records.
class LibraryListSearch {
 public:
  // Asked while records are fetched: given the number found, the first and last record
  // numbers to fetch and a flag; false stops.
  using RangeFunction =
      std::function<bool(std::int64_t found, std::int64_t& first, std::int64_t& last, bool& flag)>;

  // Operations ValidateOperation knows.
  static constexpr std::int64_t kPauseOperation = 10;
  static constexpr std::int64_t kResumeOperation = 11;

  virtual ~LibraryListSearch() = default;

  // Only while an online search runs (or is paused).
  virtual bool IsRunning() = 0;
  virtual bool HasExecutedSearch() = 0;
  // The records asked for in the current retrieval and those still to come.
  virtual std::int64_t RecordsRequested() = 0;
  virtual std::int64_t RecordsRemaining() = 0;
  // The number the server reported as found, and the number in the list now.
  virtual std::int64_t DisplayedRecordsFound() = 0;
  virtual std::int64_t RecordsDisplayed() = 0;
  virtual bool ValidateOperation(std::int64_t operation) = 0;
  virtual void OnCancel() = 0;
  virtual void OnPause() = 0;
  virtual void OnResume() = 0;
  virtual Common::SearchSpec RemoteSearchSpec() = 0;
  // Fetches online records in the range the function answers; the search makes and ends
  // its own progress.
  virtual void SearchRemote(const Common::SearchSpec& spec, const RangeFunction& range) = 0;
};
