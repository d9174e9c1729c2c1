#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

// Receives formatted text from the engine: per record OnBeginRecord, the runs
// through OnFormatText, then OnEndRecord, all before the engine's call returns.
// The cite operations serve manuscript formatting only.
class IFormatServiceCallback : public Ovalith::IBase {
 public:
  // The four style values of a run, one for one those of a style-run element.
  struct TextAttributes {
    wchar_t fontName[64] = {};  // terminated
    std::uint16_t style = 0;    // 0x01 bold, 0x02 italic, 0x04 underline, 0x08 small caps,
                                // 0x20 superscript, 0x40 subscript
    std::uint16_t size = 0;
    std::uint8_t charset = 0;
  };

  [[nodiscard]] virtual HVResult OnBeginRecord() noexcept = 0;
  [[nodiscard]] virtual HVResult OnFormatText(const wchar_t* text,
                                              const TextAttributes& attributes) noexcept = 0;
  [[nodiscard]] virtual HVResult OnEndRecord() noexcept = 0;
  [[nodiscard]] virtual HVResult OnBeginCite() noexcept { return 0; }
  [[nodiscard]] virtual HVResult OnFormatCite(const wchar_t* /*text*/,
                                              const TextAttributes& /*attributes*/) noexcept {
    return 0;
  }
  [[nodiscard]] virtual HVResult OnEndCite() noexcept { return 0; }
};

}  // namespace HVServices
