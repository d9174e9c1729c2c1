#pragma once

#include <cstdint>

namespace pf::ole {

// A reference-counted object that a variant can hold (VT_UNKNOWN, VT_DISPATCH).
class Unknown {
 public:
  virtual std::uint32_t addRef() = 0;
  virtual std::uint32_t release() = 0;

 protected:
  virtual ~Unknown() = default;
};

}  // namespace pf::ole
