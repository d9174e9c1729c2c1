#pragma once

#include <cstdint>

namespace Ovalith {

// Root of every interface that crosses between the application and the engine.
// Slots: 0 and 1 the destructor pair, 2 AddRef, 3 Release, own methods from 4.
// Counts are not atomic: engine objects live on the main thread. No method of
// any interface lets an exception out, hence noexcept throughout.
class IBase {
 protected:
  // Declared first: the destructor pair takes slots 0 and 1. Objects go through
  // Release, never through delete by their users.
  virtual ~IBase() = default;

 public:
  // Both return the new count. Release deletes the object when the count
  // reaches 0 (engine singletons never reach it).
  virtual std::int64_t AddRef() noexcept = 0;
  virtual std::int64_t Release() noexcept = 0;
};

}  // namespace Ovalith
