/*
 * Holds notifications until postQueued is called with their posting style and a run loop mode they
 * accept, then hands them to the notification center. Duplicates are merged on entry by comparing
 * name, sender or both. No lock guards the queue, so it belongs to the main thread, and enqueue
 * reports a fault elsewhere.
 */
#include "pf/NotificationQueue.h"

#include <algorithm>

#include "pf/NotificationCenter.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"

namespace pf {

NotificationQueue& NotificationQueue::defaultQueue() {
  return Runtime::current().notificationQueue();
}

// With both flags set, name and sender must both agree; two notifications of one name from
// different senders then stay separate.
bool NotificationQueue::matches(const Notification& a, const Notification& b, unsigned coalesce) {
  if (coalesce == CoalesceNone) return false;
  if ((coalesce & CoalesceOnName) && a.name() != b.name()) return false;
  if ((coalesce & CoalesceOnSender) && !(a.object() == b.object())) return false;
  return true;
}

void NotificationQueue::enqueue(const Ref<Notification>& n, PostingStyle style, unsigned coalesce,
                                std::vector<std::string> modes) {
  if (!rt_.isMainThread()) rt_.reportFault("NotificationQueue::enqueue off the main thread");
  if (!n) return;
  if (style == PostingStyle::Now) {
    // The immediate post stands in for matching queued ones, so these are dropped first and
    // observers aren't told twice.
    dequeueMatching(*n, coalesce);
    rt_.notificationCenter().post(n);
    return;
  }
  // A match is kept whatever its style and modes, and the new notification is discarded.
  for (auto& q : queued_)
    if (matches(*q.notification, *n, coalesce)) return;  // the queued one stays
  if (modes.empty()) modes.push_back(RunLoop::Default);
  queued_.push_back({n, style, std::move(modes)});
}

void NotificationQueue::dequeueMatching(const Notification& n, unsigned coalesce) {
  std::erase_if(queued_, [&](const Queued& q) { return matches(*q.notification, n, coalesce); });
}

// Applies the same test as postQueued but leaves the queue untouched.
bool NotificationQueue::hasQueued(PostingStyle style, const std::string& mode) const {
  auto& loop = rt_.mainRunLoop();
  return std::any_of(queued_.begin(), queued_.end(), [&](const Queued& q) {
    return q.style == style && loop.inModes(q.modes, mode);
  });
}

bool NotificationQueue::postQueued(PostingStyle style, const std::string& mode) {
  auto& loop = rt_.mainRunLoop();
  std::vector<Ref<Notification>> due;
  std::erase_if(queued_, [&](const Queued& q) {
    if (q.style != style || !loop.inModes(q.modes, mode)) return false;
    due.push_back(q.notification);
    return true;
  });
  // Taken off the queue before posting, so an observer may queue the same name again.
  for (auto& n : due)
    rt_.notificationCenter().post(n);
  return !due.empty();
}

}  // namespace pf
