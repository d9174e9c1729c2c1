#include "engine/src/storage/ChangeQueue.h"

#include <utility>

namespace OZ::Store {

void ChangeQueue::add(const ChangeNotice& notice) {
  // A repeat of the notice just before it says nothing new.
  if (!pending_.empty() && pending_.back() == notice) return;
  pending_.push_back(notice);
}

void ChangeQueue::rollbackTo(std::size_t mark) {
  if (mark < pending_.size()) pending_.resize(mark);
}

void ChangeQueue::commit() {
  if (ready_.empty()) {
    ready_ = std::move(pending_);
  } else {
    ready_.insert(ready_.end(), pending_.begin(), pending_.end());
  }
  pending_.clear();
}

std::vector<ChangeNotice> ChangeQueue::takeReady() {
  return std::exchange(ready_, {});
}

void ChangeQueue::clear() {
  pending_.clear();
  ready_.clear();
}

}  // namespace OZ::Store
