#pragma once

#include <cstdint>
#include <string>

#include "Ovalith/IBase.h"

namespace Controller {

// The settings object a controller hands to the window side for one part of
// its window: the part's codes and its display strings. Reference counted.
class ISettings : public Ovalith::IBase {
 public:
  virtual bool GetLabel(std::wstring& label) noexcept = 0;
  virtual bool GetDimensions(std::int64_t& width, std::int64_t& height) noexcept = 0;
  virtual bool GetPartCodes(std::int64_t& part, std::int64_t& subPart) noexcept = 0;
  virtual std::int64_t GetResourceID(std::int64_t first, std::int64_t second) noexcept = 0;
  virtual bool GetDisplayString(std::int64_t id, std::wstring& text) noexcept = 0;
};

}  // namespace Controller
