#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "pf/Ref.h"

namespace pf {

// A zeroing weak reference: it reads null once its object is gone. Delegates, targets,
// observers and owners are held this way, so a dead one is simply skipped.
//
// get() is for the thread that owns the object (normally the main thread); lock() gives
// a strong reference that keeps the object alive and is safe from any thread for
// objects made with pf::make.
template <class T>
class Weak {
 public:
  Weak() noexcept = default;
  Weak(std::nullptr_t) noexcept {}
  Weak(T* p) noexcept : ptr_(p), ctl_(p ? ObjectAccess::control(p) : nullptr) {
    if (ctl_) ctl_->addWeak();
  }
  template <class U>
  requires std::is_convertible_v<U*, T*> Weak(const Ref<U>& r)
  noexcept : Weak(static_cast<T*>(r.get())) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Weak(const Weak<U>& o)
  noexcept : ptr_(o.ptr_), ctl_(o.ctl_) {
    if (ctl_) ctl_->addWeak();
  }
  Weak(const Weak& o) noexcept : ptr_(o.ptr_), ctl_(o.ctl_) {
    if (ctl_) ctl_->addWeak();
  }
  Weak(Weak&& o) noexcept
      : ptr_(std::exchange(o.ptr_, nullptr)), ctl_(std::exchange(o.ctl_, nullptr)) {}
  ~Weak() {
    if (ctl_) ctl_->releaseWeak();
  }
  Weak& operator=(Weak o) noexcept {
    std::swap(ptr_, o.ptr_);
    std::swap(ctl_, o.ctl_);
    return *this;
  }

  // The object, or null when it is gone.
  T* get() const noexcept {
    if (!ctl_ || !ctl_->object.load(std::memory_order_acquire)) return nullptr;
    if (ctl_->managed.load(std::memory_order_acquire) &&
        ctl_->strong.load(std::memory_order_acquire) <= 0)
      return nullptr;
    return ptr_;
  }
  T* operator->() const noexcept { return get(); }
  explicit operator bool() const noexcept { return get() != nullptr; }
  bool expired() const noexcept { return get() == nullptr; }

  // A strong reference, or null when the object is gone.
  Ref<T> lock() const noexcept {
    if (!ctl_) return {};
    if (ctl_->managed.load(std::memory_order_acquire)) {
      long n = ctl_->strong.load(std::memory_order_acquire);
      while (n > 0) {
        if (ctl_->strong.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel))
          return Ref<T>::adopt(ptr_);
      }
      return {};
    }
    if (!ctl_->object.load(std::memory_order_acquire)) return {};
    return Ref<T>(ptr_);
  }

  void reset() noexcept { Weak().swap(*this); }
  void swap(Weak& o) noexcept {
    std::swap(ptr_, o.ptr_);
    std::swap(ctl_, o.ctl_);
  }

  // Identity, also after the object is gone.
  bool refersTo(const Object* o) const noexcept {
    return ctl_ && o && ctl_ == ObjectAccess::control(o);
  }
  template <class U>
  bool operator==(const Weak<U>& o) const noexcept {
    return ctl_ == o.ctl_;
  }

 private:
  template <class>
  friend class Weak;
  T* ptr_ = nullptr;
  detail::ObjectControl* ctl_ = nullptr;
};

}  // namespace pf
