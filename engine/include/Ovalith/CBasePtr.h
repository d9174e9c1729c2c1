#pragma once

#include <cstddef>
#include <utility>

namespace Ovalith {

// Owning pointer to an engine-style object: holds one reference. Assigning
// another object adds a reference to it before releasing the old one, so
// assigning an object to itself is safe.
template <class T>
class CBasePtr {
 public:
  CBasePtr() noexcept = default;
  CBasePtr(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
  // Takes a reference of its own to p.
  explicit CBasePtr(T* p) noexcept : m_p(p) {
    if (m_p) m_p->AddRef();
  }
  CBasePtr(const CBasePtr& other) noexcept : CBasePtr(other.m_p) {}
  CBasePtr(CBasePtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  ~CBasePtr() { reset(); }

  CBasePtr& operator=(const CBasePtr& other) noexcept { return *this = other.m_p; }
  CBasePtr& operator=(CBasePtr&& other) noexcept {
    if (this != &other) {
      reset();
      m_p = std::exchange(other.m_p, nullptr);
    }
    return *this;
  }
  CBasePtr& operator=(T* p) noexcept {
    if (p != m_p) {
      if (p) p->AddRef();
      T* old = std::exchange(m_p, p);
      if (old) old->Release();
    }
    return *this;
  }
  CBasePtr& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }

  // Takes over a reference that the caller already owns (an out-parameter's).
  void Attach(T* p) noexcept {
    T* old = std::exchange(m_p, p);
    if (old) old->Release();
  }
  // Gives up the reference without releasing it.
  [[nodiscard]] T* Detach() noexcept { return std::exchange(m_p, nullptr); }

  // For an engine out-parameter: releases what is held and hands out the slot,
  // which the callee fills with one reference that this pointer then owns.
  [[nodiscard]] T** Out() noexcept {
    reset();
    return &m_p;
  }

  void reset() noexcept {
    T* old = std::exchange(m_p, nullptr);
    if (old) old->Release();
  }

  T* get() const noexcept { return m_p; }
  T* operator->() const noexcept { return m_p; }
  T& operator*() const noexcept { return *m_p; }
  explicit operator bool() const noexcept { return m_p != nullptr; }

  friend bool operator==(const CBasePtr& a, const CBasePtr& b) noexcept { return a.m_p == b.m_p; }
  friend bool operator==(const CBasePtr& a, const T* b) noexcept { return a.m_p == b; }

 private:
  T* m_p = nullptr;
};

}  // namespace Ovalith
