#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Value.h"
#include "pf/Weak.h"

namespace pf {

class KeyObservation;

// An object whose properties can be observed by key. Its setters call
// didChange(key) after a change, and valueForKey(key) answers a property's
// present value (a pf::Object as a Ref), so that a KeyPathObserver can follow
// a path through several objects. Main thread only.
class KeyObservable : public Object {
 public:
  using Handler = std::function<void()>;

  KeyObservable() = default;
  // A copy is a new object: it has no observers.
  KeyObservable(const KeyObservable& o) : Object(o) {}
  KeyObservable& operator=(const KeyObservable&) { return *this; }
  ~KeyObservable() override;

  // The handler runs after each change of the key while the returned
  // observation lives (or until it is invalidated).
  [[nodiscard]] Ref<KeyObservation> observeKey(const std::string& key, Handler handler);
  // The property's value; null for a key the object does not have.
  virtual Value valueForKey(const std::string& key) const { return {}; }

  std::size_t keyObserverCount() const { return observers_.size(); }

 protected:
  // Tells the key's observers, in the order they started observing. An
  // observer removed meanwhile is skipped; one added meanwhile waits.
  void didChange(const std::string& key);

 private:
  friend class KeyObservation;
  struct Entry {
    std::uint64_t id;
    std::string key;
    std::shared_ptr<Handler> handler;
  };
  void removeObserver(std::uint64_t id);

  std::vector<Entry> observers_;
  std::uint64_t nextId_ = 1;
};

// One observation of a key; it ends when this object ends or is invalidated.
class KeyObservation : public Object {
 public:
  KeyObservation(KeyObservable& target, std::uint64_t id) : target_(&target), id_(id) {}
  ~KeyObservation() override;
  void invalidate();

 private:
  Weak<KeyObservable> target_;
  std::uint64_t id_;
};

}  // namespace pf
