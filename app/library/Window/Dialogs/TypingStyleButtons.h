#pragma once

#include <array>

namespace pf {
class Button;
}

// The typing-style buttons of a dialog's styled text, in the order of its style flags.
struct TypingStyleButtons {
  enum Style { kBold, kItalic, kUnderline, kPlain, kSuperscript, kSubscript, kStyleCount };
  using States = std::array<bool, kStyleCount>;
  using Row = std::array<pf::Button*, kStyleCount>;

  // Shows each button on or off as its style is; a button the window lacks is passed over.
  static void show(const Row& buttons, const States& on);
};
