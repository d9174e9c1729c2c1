#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

#include "pf/Object.h"

namespace pf {

struct ObjectAccess {
  static detail::ObjectControl* control(const Object* o) noexcept { return o->control_; }
};

// A strong reference to a pf::Object (or a class derived from it).
template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  // Retains p. Only objects from pf::make are ever deleted by their last Ref.
  explicit Ref(T* p) noexcept : p_(p) {
    if (p_) p_->retain();
  }
  Ref(const Ref& o) noexcept : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& o)
  noexcept : Ref(static_cast<T*>(o.get())) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(Ref<U>&& o)
  noexcept : p_(static_cast<T*>(o.detach())) {}
  ~Ref() {
    if (p_) p_->release();
  }

  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  void reset() noexcept { Ref().swap(*this); }
  void swap(Ref& o) noexcept { std::swap(p_, o.p_); }

  // Gives up the reference without releasing it.
  [[nodiscard]] T* detach() noexcept { return std::exchange(p_, nullptr); }
  // Takes over a reference already counted for the caller.
  static Ref adopt(T* p) noexcept {
    Ref r;
    r.p_ = p;
    return r;
  }

  template <class U>
  bool operator==(const Ref<U>& o) const noexcept {
    return static_cast<const Object*>(p_) == static_cast<const Object*>(o.get());
  }
  bool operator==(const T* o) const noexcept { return p_ == o; }
  bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

// Makes a managed object: the last Ref to it deletes it.
template <class T, class... A>
Ref<T> make(A&&... args) {
  static_assert(std::is_base_of_v<Object, T>, "pf::make builds pf::Object classes");
  T* p = new T(std::forward<A>(args)...);
  ObjectAccess::control(p)->managed.store(true, std::memory_order_release);
  return Ref<T>(p);
}

// A Ref to the same object as another class, or null when it is not one.
template <class U, class T>
Ref<U> cast(const Ref<T>& r) noexcept {
  return Ref<U>(dynamic_cast<U*>(r.get()));
}

}  // namespace pf

template <class T>
struct std::hash<pf::Ref<T>> {
  std::size_t operator()(const pf::Ref<T>& r) const noexcept {
    return std::hash<const void*>()(static_cast<const pf::Object*>(r.get()));
  }
};
