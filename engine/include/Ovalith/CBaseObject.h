#pragma once

#include <cstdint>
#include <utility>

namespace Ovalith {

// Reference counting for an object that implements an engine-style interface:
// `class X : public Ovalith::CBaseObject<HVServices::IRuleCallback>` or
// `Ovalith::CBaseObject<SomeImp>`. A new object has a count of 0; its creator
// or the receiver takes the first reference. Not atomic: main thread only.
template <class T>
class CBaseObject : public T {
 public:
  template <class... Args>
  explicit CBaseObject(Args&&... args) : T(std::forward<Args>(args)...) {}

  std::int64_t AddRef() noexcept override { return ++m_refCount; }

  std::int64_t Release() noexcept override {
    const std::int64_t count = --m_refCount;
    if (count == 0) delete this;
    return count;
  }

  // The current count, for tests and diagnostics.
  std::int64_t RefCount() const noexcept { return m_refCount; }

 protected:
  ~CBaseObject() override = default;

 private:
  std::int64_t m_refCount = 0;
};

}  // namespace Ovalith
