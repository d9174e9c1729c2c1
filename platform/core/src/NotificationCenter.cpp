/*
 * Keeps a locked list of observer entries and delivers each posted notification to the entries
 * whose name and object filters match. Registration stores either a selector or a handler beside a
 * weak reference to the observer. Posting copies the matching entries under the lock and calls
 * them after releasing it, so a callback can add, remove or post again without deadlock. The
 * removed flag lives in the shared entry, which is how a removal reaches a post already under way.
 */
#include "pf/NotificationCenter.h"

#include <algorithm>

#include "pf/Runtime.h"

namespace pf {

NotificationCenter& NotificationCenter::defaultCenter() {
  return Runtime::current().notificationCenter();
}

void NotificationCenter::add(std::shared_ptr<Entry> e) {
  std::lock_guard g(lock_);
  // Forget observers that died since the last change.
  std::erase_if(entries_, [](const std::shared_ptr<Entry>& x) {
    return x->removed.load() || x->observer.expired();
  });
  entries_.push_back(std::move(e));
}

void NotificationCenter::addObserver(Object* observer, const Selector& selector,
                                     const std::string& name, const Value& object) {
  if (!observer) return;
  auto e = std::make_shared<Entry>();
  e->observer = observer;
  e->selector = selector;
  e->name = name;
  e->object = object;
  add(std::move(e));
}

void NotificationCenter::addObserver(Object* observer, const std::string& name, const Value& object,
                                     Handler handler) {
  if (!observer) return;
  auto e = std::make_shared<Entry>();
  e->observer = observer;
  e->handler = std::move(handler);
  e->name = name;
  e->object = object;
  add(std::move(e));
}

// The token itself is the registered observer. Entries refer to observers weakly, so delivery
// stops once the caller drops the last reference to the token.
Ref<NotificationObservation> NotificationCenter::observe(const std::string& name,
                                                         const Value& object, Handler handler) {
  auto token = make<NotificationObservation>();
  addObserver(token.get(), name, object, std::move(handler));
  return token;
}

void NotificationCenter::removeObserver(const Object* observer) {
  std::lock_guard g(lock_);
  std::erase_if(entries_, [&](const std::shared_ptr<Entry>& e) {
    if (!e->observer.refersTo(observer)) return false;
    e->removed = true;
    return true;
  });
}

// An empty name or a null object acts as a wildcard: a name with a null object removes that
// observer's entries for the name, whatever object they filter on.
void NotificationCenter::removeObserver(const Object* observer, const std::string& name,
                                        const Value& object) {
  std::lock_guard g(lock_);
  std::erase_if(entries_, [&](const std::shared_ptr<Entry>& e) {
    if (!e->observer.refersTo(observer)) return false;
    if (!name.empty() && e->name != name) return false;
    if (!object.isNull() && !(e->object == object)) return false;
    e->removed = true;
    return true;
  });
}

void NotificationCenter::post(const std::string& name, const Value& object, const Value& userInfo) {
  post(Notification::make(name, object, userInfo));
}

void NotificationCenter::post(const Ref<Notification>& n) {
  if (!n) return;
  std::vector<std::shared_ptr<Entry>> snapshot;
  {
    std::lock_guard g(lock_);
    for (auto& e : entries_) {
      if (!e->name.empty() && e->name != n->name()) continue;
      if (!e->object.isNull() && !(e->object == n->object())) continue;
      snapshot.push_back(e);
    }
  }
  bool sawDead = false;
  for (auto& e : snapshot) {
    // An earlier callback in this loop, or another thread, may have removed the entry since the
    // snapshot was taken.
    if (e->removed.load()) continue;
    // The strong reference keeps the observer alive for the whole callback.
    Ref<Object> observer = e->observer.lock();
    if (!observer) {
      sawDead = true;
      continue;
    }
    if (e->handler) {
      e->handler(*n);
    } else {
      observer->performAction(e->selector, Value(n));
    }
  }
  if (sawDead) {
    std::lock_guard g(lock_);
    std::erase_if(entries_, [](const std::shared_ptr<Entry>& x) { return x->observer.expired(); });
  }
}

// Counts live entries rather than distinct observers, so an object registered twice adds two.
std::size_t NotificationCenter::observerCount() const {
  std::lock_guard g(lock_);
  return std::count_if(entries_.begin(), entries_.end(), [](const std::shared_ptr<Entry>& e) {
    return !e->removed.load() && !e->observer.expired();
  });
}

}  // namespace pf
