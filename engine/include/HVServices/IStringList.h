#pragma once

#include <cstdint>

#include "Ovalith/IBase.h"

namespace HVServices {

// An ordered list of 8-bit strings (UTF-8). The list owns copies.
class IStringList : public Ovalith::IBase {
 public:
  // Appends a copy; when memory runs out nothing is appended.
  virtual void push_back(const char* text) noexcept = 0;
  virtual std::uint32_t size() noexcept = 0;
  // Valid until the list changes; the caller keeps the index below size().
  virtual const char* item(std::int32_t index) noexcept = 0;
};

}  // namespace HVServices
