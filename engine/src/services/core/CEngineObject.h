#pragma once

#include <cstdint>
#include <utility>

namespace ozcore {

// An engine service or extension: a singleton owned by the request, whose
// count never reaches 0 whatever pairs of AddRef and Release the application
// makes on it.
template <class I>
class CEngineObject : public I {
 public:
  template <class... Args>
  explicit CEngineObject(Args&&... args) : I(std::forward<Args>(args)...) {}
  ~CEngineObject() override = default;

  std::int64_t AddRef() noexcept override { return ++m_refCount; }
  std::int64_t Release() noexcept override { return m_refCount > 1 ? --m_refCount : 1; }

 private:
  std::int64_t m_refCount = 1;  // the request's own reference
};

}  // namespace ozcore
