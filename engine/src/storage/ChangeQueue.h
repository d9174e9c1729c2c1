#pragma once

#include <cstddef>
#include <vector>

#include "engine/src/storage/ChangeNotice.h"

namespace OZ::Store {

// Notices made inside a transaction wait here; they become ready when the
// outermost transaction commits and vanish with a rollback.
class ChangeQueue {
 public:
  void add(const ChangeNotice& notice);
  std::size_t mark() const { return pending_.size(); }
  void rollbackTo(std::size_t mark);
  void commit();
  bool hasReady() const { return !ready_.empty(); }
  std::vector<ChangeNotice> takeReady();
  void clear();

 private:
  std::vector<ChangeNotice> pending_;
  std::vector<ChangeNotice> ready_;
};

}  // namespace OZ::Store
