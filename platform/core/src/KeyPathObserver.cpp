#include "pf/KeyPathObserver.h"

namespace pf {

KeyPathObserver::KeyPathObserver(Object* root, const std::string& keyPath, Handler handler)
    : root_(root), handler_(std::move(handler)) {
  std::size_t start = 0;
  while (start <= keyPath.size()) {
    std::size_t end = keyPath.find('.', start);
    if (end == std::string::npos) end = keyPath.size();
    keys_.push_back(keyPath.substr(start, end - start));
    start = end + 1;
  }
  bind();
}

KeyPathObserver::~KeyPathObserver() {
  invalidate();
}

void KeyPathObserver::invalidate() {
  for (auto& link : links_)
    link->invalidate();
  links_.clear();
  root_.reset();
}

void KeyPathObserver::bind() {
  for (auto& link : links_)
    link->invalidate();
  links_.clear();
  Ref<Object> current = root_.lock();
  Weak<KeyPathObserver> self(this);
  for (std::size_t i = 0; i < keys_.size() && current; ++i) {
    auto* observable = dynamic_cast<KeyObservable*>(current.get());
    if (!observable) break;
    links_.push_back(observable->observeKey(keys_[i], [self] {
      if (KeyPathObserver* me = self.get()) me->changed();
    }));
    if (i + 1 < keys_.size()) current = observable->valueForKey(keys_[i]).objectValue();
  }
}

void KeyPathObserver::changed() {
  bind();
  // A copy: the handler may end this observer.
  Handler handler = handler_;
  if (handler) handler(value());
}

Value KeyPathObserver::value() const {
  Ref<Object> current = root_.lock();
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    auto* observable = dynamic_cast<KeyObservable*>(current.get());
    if (!observable) return {};
    Value v = observable->valueForKey(keys_[i]);
    if (i + 1 == keys_.size()) return v;
    current = v.objectValue();
  }
  return {};
}

}  // namespace pf
