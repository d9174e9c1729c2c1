#include "engine/src/storage/ChangeQueue.h"

#include <algorithm>
#include <utility>

namespace OZ::Store {

bool ChangeQueue::extends(const Run& run, const ChangeNotice& notice) {
  if (!notice.touchesRecords()) return false;
  ChangeNotice next = run.first;
  next.recno += static_cast<RecNo>(run.count);
  return next == notice;
}

void ChangeQueue::add(const ChangeNotice& notice) {
  if (!pending_.empty()) {
    Run& last = pending_.back();
    // A repeat of the notice just before it says nothing new.
    ChangeNotice previous = last.first;
    previous.recno += static_cast<RecNo>(last.count - 1);
    if (previous == notice) return;
    if (extends(last, notice)) {
      ++last.count;
      ++pendingCount_;
      return;
    }
  }
  pending_.push_back({notice, 1});
  ++pendingCount_;
}

void ChangeQueue::rollbackTo(std::size_t mark) {
  while (pendingCount_ > mark && !pending_.empty()) {
    Run& last = pending_.back();
    const std::size_t drop = std::min(last.count, pendingCount_ - mark);
    last.count -= drop;
    pendingCount_ -= drop;
    if (last.count == 0) pending_.pop_back();
  }
}

void ChangeQueue::commit() {
  if (ready_.empty()) {
    ready_ = std::move(pending_);
  } else {
    ready_.insert(ready_.end(), pending_.begin(), pending_.end());
  }
  pending_.clear();
  pendingCount_ = 0;
}

std::vector<ChangeNotice> ChangeQueue::takeReady() {
  std::size_t count = 0;
  for (const Run& run : ready_)
    count += run.count;
  std::vector<ChangeNotice> out;
  out.reserve(count);
  for (const Run& run : ready_)
    for (std::size_t i = 0; i < run.count; ++i) {
      out.push_back(run.first);
      out.back().recno += static_cast<RecNo>(i);
    }
  ready_.clear();
  return out;
}

void ChangeQueue::clear() {
  pending_.clear();
  pendingCount_ = 0;
  ready_.clear();
}

}  // namespace OZ::Store
