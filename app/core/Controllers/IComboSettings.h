#pragma once

#include <cstdint>
#include <string>

#include "app/core/Controllers/ISettings.h"

namespace Controller {

// The settings of a pop-up whose items its controller lists: the window side asks for the
// items one by one. Index -1 is the pop-up's cue item. Reference counted.
class IComboSettings : public ISettings {
 public:
  virtual std::int64_t GetCount() noexcept = 0;
  virtual std::int64_t GetIndent(std::int64_t index) noexcept = 0;
  virtual bool GetName(std::int64_t index, std::wstring& name) noexcept = 0;
  virtual std::int64_t GetIcon(std::int64_t index) noexcept = 0;
  virtual bool IsBolded(std::int64_t index) noexcept = 0;
  virtual bool IsCueText(std::int64_t index) noexcept = 0;
  virtual std::int64_t GetSelection() noexcept = 0;
};

}  // namespace Controller
