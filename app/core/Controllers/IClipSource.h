#pragma once

#include <cstdint>
#include <vector>

#include "Ovalith/IBase.h"

namespace Controller {

// A drag, drop or paste as controllers see it: typed vectors of long integers.
// Types: 4 file names, 5 a group, 6 a group set, 7 and 8 the source of a
// reference drag. Reference counted.
class IClipSource : public Ovalith::IBase {
 public:
  virtual bool Get(std::int64_t type, std::vector<std::int64_t>* data) noexcept = 0;
  virtual bool Put(std::int64_t type, std::vector<std::int64_t>* data) noexcept = 0;
  virtual bool IsAvailable(std::int64_t type) noexcept = 0;
  virtual void SetDrag(std::int64_t type) noexcept = 0;
};

}  // namespace Controller
