#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

// Style bits of a run. 0x0010 and the bits above 0x0040 carry no meaning and
// are passed through unchanged.
enum : std::uint16_t {
  kStyleBold = 0x0001,
  kStyleItalic = 0x0002,
  kStyleUnderline = 0x0004,
  kStyleSmallCaps = 0x0008,
  kStyleSuperscript = 0x0020,
  kStyleSubscript = 0x0040,
};

// One style run of a styled string: a plain record copied byte for byte. Its font name is
// held once for every run that has it: a formatted bibliography holds runs by the hundred
// thousand and names by the handful.
struct CStyleRunElement {
  static constexpr std::size_t kFontNameCapacity = 64;  // 63 characters and the terminator

  std::int32_t length = 0;   // characters covered
  std::uint16_t face = 0;    // style bits
  std::uint16_t size = 0;    // points; 0 is the renderer's base size
  std::uint8_t charSet = 0;  // 0 is the default character set
  // Set through SetFontName: the name's one copy, kept while the program runs (equal names
  // are the same copy); null is the base font.
  const wchar_t* sharedFontName = nullptr;

  // The name up to its terminator.
  std::wstring_view FontName() const;
  // Takes at most 63 characters, stopping at a NUL; equal names share their one copy, so
  // that equal names are equal records.
  void SetFontName(std::wstring_view name);

  // Style bits, size, character set and font name (case included) all equal.
  bool SameStyle(const CStyleRunElement& other) const;
  bool IsPlain() const;
};

static_assert(std::is_trivially_copyable_v<CStyleRunElement>);

// The same style and the same length.
bool operator==(const CStyleRunElement& a, const CStyleRunElement& b);
inline bool operator!=(const CStyleRunElement& a, const CStyleRunElement& b) {
  return !(a == b);
}
