#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pf/Notification.h"
#include "pf/NotificationObservation.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Selector.h"
#include "pf/Value.h"
#include "pf/Weak.h"

namespace pf {

// Posts notifications to observers on the posting thread, synchronously, in the order
// the observers were added. Delivery walks a snapshot: an observer removed during a post
// is skipped, one added waits for the next post. Observers are held weakly: a dead one is
// skipped and forgotten. Thread-safe; callbacks run outside the centre's lock.
//
// An empty name matches every name; a null object matches every object.
class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // The current runtime's centre.
  static NotificationCenter& defaultCenter();

  // observer's action selector gets the notification (as an object argument).
  void addObserver(Object* observer, const Selector& selector, const std::string& name,
                   const Value& object = {});
  // handler runs while observer lives; removeObserver(observer) ends it.
  void addObserver(Object* observer, const std::string& name, const Value& object, Handler handler);
  // handler runs while the returned token lives.
  [[nodiscard]] Ref<NotificationObservation> observe(const std::string& name, const Value& object,
                                                     Handler handler);

  void removeObserver(const Object* observer);
  void removeObserver(const Object* observer, const std::string& name, const Value& object = {});

  void post(const Ref<Notification>& n);
  void post(const std::string& name, const Value& object = {}, const Value& userInfo = {});

  std::size_t observerCount() const;

 private:
  struct Entry {
    Weak<Object> observer;
    Selector selector;
    Handler handler;
    std::string name;
    Value object;
    std::atomic<bool> removed{false};
  };
  void add(std::shared_ptr<Entry> e);

  mutable std::mutex lock_;
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace pf
