#pragma once

#include <string>
#include <vector>

#include "pf/Notification.h"
#include "pf/Ref.h"

namespace pf {

class Runtime;

// Posting styles and coalescing, with the platform's values.
enum class PostingStyle : int { WhenIdle = 1, ASAP = 2, Now = 3 };
enum NotificationCoalescing : unsigned {
  CoalesceNone = 0,
  CoalesceOnName = 1,
  CoalesceOnSender = 2,
};

// Notifications posted later by the main run loop: "as soon as possible" ones after the
// sources of the current pass (so after the event being handled), "when idle" ones when
// the loop is about to wait; each only in its modes (default mode unless given). A
// notification matching one already queued (by the coalescing mask) is dropped, so the
// queued one stays. Main thread only.
class NotificationQueue {
 public:
  explicit NotificationQueue(Runtime& rt) : rt_(rt) {}
  NotificationQueue(const NotificationQueue&) = delete;
  NotificationQueue& operator=(const NotificationQueue&) = delete;

  // The current runtime's queue.
  static NotificationQueue& defaultQueue();

  void enqueue(const Ref<Notification>& n, PostingStyle style,
               unsigned coalesce = CoalesceOnName | CoalesceOnSender,
               std::vector<std::string> modes = {});
  // Removes queued notifications matching n by the mask.
  void dequeueMatching(const Notification& n, unsigned coalesce);

  // Run loop side: posts the queued notifications of a style whose modes include mode;
  // true when any posted.
  bool postQueued(PostingStyle style, const std::string& mode);
  bool hasQueued(PostingStyle style, const std::string& mode) const;
  std::size_t queuedCount() const { return queued_.size(); }
  void clear() { queued_.clear(); }

 private:
  struct Queued {
    Ref<Notification> notification;
    PostingStyle style;
    std::vector<std::string> modes;
  };
  static bool matches(const Notification& a, const Notification& b, unsigned coalesce);

  Runtime& rt_;
  std::vector<Queued> queued_;
};

}  // namespace pf
