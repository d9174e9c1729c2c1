#pragma once

#include <cstdint>
#include <string>

#include "foundation/Common/CStyledString.h"

namespace Ovalith {

// Fonts are stored as numbers from a small table with their name beside them.
struct PersistFont {
  std::int32_t number;
  const wchar_t* name;
  std::uint8_t charset;  // 2 marks a symbol font
};

// The table in order; its last entry (number 1, empty name) ends it.
extern const PersistFont fonts[8];

// The number of the first entry whose name equals the given one without regard to case;
// 1 when none does (the empty name included).
std::int32_t GetPersistFontNum(const std::wstring& name);
// Name and character set of the first entry with that number; the end entry (empty name,
// character set 0) for a number not in the table.
void GetPersistFontInfo(std::int32_t number, std::wstring& name, std::uint8_t& charset);
// "Plain Font" becomes the empty name; then a name is cut to 63 characters.
std::wstring TruncatePersistFontName(const std::wstring& name);

// The length-prefixed form of a text: its first character's code is the text's length,
// followed by the text; one plain run over the length character, then the text's runs.
CStyledString CToPStr(const CStyledString& text);
// The text of a length-prefixed form, unstyled: the length character is clamped to the
// characters that follow it, and an empty form gives the empty text.
CStyledString PToCStr(const CStyledString& stored);

}  // namespace Ovalith
