#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/src/storage/ChangeNotice.h"

namespace OZ::Store {

// Notices made inside a transaction wait here; they become ready when the
// outermost transaction commits and vanish with a rollback. A run of notices that
// differ only in consecutive record numbers (a large import's created records) is
// kept as its first notice and a count, and handed out a bounded slice at a time:
// a million created records are never a million notices in memory at once.
class ChangeQueue {
 public:
  void add(const ChangeNotice& notice);
  // How many notices wait, to roll back to.
  std::size_t mark() const { return pendingCount_; }
  void rollbackTo(std::size_t mark);
  void commit();
  bool hasReady() const { return !ready_.empty(); }
  // The oldest ready notices, at most `limit` of them.
  std::vector<ChangeNotice> takeReady(std::size_t limit = SIZE_MAX);
  void clear();

 private:
  struct Run {
    ChangeNotice first;
    std::size_t count = 1;
  };
  static bool extends(const Run& run, const ChangeNotice& notice);

  std::vector<Run> pending_;
  std::size_t pendingCount_ = 0;
  std::deque<Run> ready_;
};

}  // namespace OZ::Store
