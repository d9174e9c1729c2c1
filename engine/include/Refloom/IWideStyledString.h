#pragma once

#include <cstdint>

#include "Ovalith/IBase.h"

class CStyledString;

namespace Refloom {

// A styled wide string handed to the engine (a replacement text, for example).
class IWideStyledString : public Ovalith::IBase {
 public:
  // One style run as the engine reads it.
  struct RunAttributes {
    std::int32_t length = 0;
    wchar_t fontName[64] = {};  // always terminated
    std::uint16_t style = 0;    // the run's style bits masked with 0x67
    std::uint16_t size = 0;
  };

  virtual const wchar_t* c_str() noexcept = 0;
  virtual std::int64_t length() noexcept = 0;
  virtual std::int32_t count_style_runs() noexcept = 0;
  // A string without runs reports one default run at index 0.
  virtual bool get_style_run(std::int32_t index, RunAttributes* attributes) noexcept = 0;
  // Replaces text and runs by copies.
  virtual void assign(const CStyledString& text) noexcept = 0;
};

}  // namespace Refloom
