/*
 * Collects notices as runs in a pending list, moves them to a ready queue on commit and expands
 * them again when they are taken. The pending count is in notices, not runs, so a rollback mark
 * can fall inside a run.
 */
#include "engine/src/storage/ChangeQueue.h"

#include <algorithm>
#include <utility>

namespace OZ::Store {

bool ChangeQueue::extends(const Run& run, const ChangeNotice& notice) {
  if (!notice.touchesRecords()) return false;
  ChangeNotice next = run.first;
  next.recno += static_cast<RecNo>(run.count);
  // A run starting at record 5 with count 3 covers 5 to 7, so only an otherwise equal notice for 8
  // extends it.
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
    // With runs of 5 and 4 pending and a mark of 7, the last run loses 2 and the first stays
    // whole.
    const std::size_t drop = std::min(last.count, pendingCount_ - mark);
    last.count -= drop;
    pendingCount_ -= drop;
    if (last.count == 0) pending_.pop_back();
  }
}

void ChangeQueue::commit() {
  ready_.insert(ready_.end(), pending_.begin(), pending_.end());
  pending_.clear();
  pendingCount_ = 0;
}

std::vector<ChangeNotice> ChangeQueue::takeReady(std::size_t limit) {
  std::size_t count = 0;
  for (const Run& run : ready_) {
    count += run.count;
    if (count >= limit) break;
  }
  count = std::min(count, limit);
  std::vector<ChangeNotice> out;
  out.reserve(count);
  while (out.size() < count) {
    Run& run = ready_.front();
    const std::size_t take = std::min(run.count, count - out.size());
    for (std::size_t i = 0; i < take; ++i) {
      out.push_back(run.first);
      out.back().recno += static_cast<RecNo>(i);
    }
    run.count -= take;
    // What is left stays in front: taking 3 from a run of 5 at record 10 leaves 2 at record 13.
    run.first.recno += static_cast<RecNo>(take);
    if (run.count == 0) ready_.pop_front();
  }
  return out;
}

void ChangeQueue::clear() {
  pending_.clear();
  pendingCount_ = 0;
  ready_.clear();
}

}  // namespace OZ::Store
