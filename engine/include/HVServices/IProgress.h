#pragma once

#include <cstdint>

#include "Ovalith/IBase.h"

namespace HVServices {

// Progress of a long engine operation. The bool answers tell the operation to
// go on (true) or to stop because the user cancelled (false).
class IProgress : public Ovalith::IBase {
 public:
  virtual void BeginProgress(std::int32_t min, std::int32_t max,
                             const wchar_t* prompt) noexcept = 0;
  virtual void BeginProgressNoCancel(std::int32_t min, std::int32_t max,
                                     const wchar_t* prompt) noexcept = 0;
  // True unless the run was cancelled.
  virtual bool EndProgress() noexcept = 0;
  virtual bool IncrementProgress() noexcept = 0;
  virtual bool UpdateProgress(std::int32_t value) noexcept = 0;
  virtual bool CheckProgress() noexcept = 0;
};

}  // namespace HVServices
