#include "pf/KeyObservable.h"

#include <algorithm>

namespace pf {

KeyObservable::~KeyObservable() = default;

Ref<KeyObservation> KeyObservable::observeKey(const std::string& key, Handler handler) {
  const std::uint64_t id = nextId_++;
  observers_.push_back({id, key, std::make_shared<Handler>(std::move(handler))});
  return make<KeyObservation>(*this, id);
}

void KeyObservable::didChange(const std::string& key) {
  std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> snapshot;
  for (const auto& e : observers_)
    if (e.key == key) snapshot.emplace_back(e.id, e.handler);
  // The object may go during a handler; only a weak reference is consulted.
  Weak<KeyObservable> self(this);
  for (const auto& [id, handler] : snapshot) {
    KeyObservable* alive = self.get();
    if (!alive) return;
    const auto& list = alive->observers_;
    const bool still =
        std::any_of(list.begin(), list.end(), [id = id](const Entry& e) { return e.id == id; });
    if (still && *handler) (*handler)();
  }
}

void KeyObservable::removeObserver(std::uint64_t id) {
  std::erase_if(observers_, [id](const Entry& e) { return e.id == id; });
}

KeyObservation::~KeyObservation() {
  invalidate();
}

void KeyObservation::invalidate() {
  if (KeyObservable* target = target_.get()) target->removeObserver(id_);
  target_.reset();
}

}  // namespace pf
