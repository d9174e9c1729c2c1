#pragma once

#include <cstdint>

namespace Ovalith {

// A word's place in a text: start and end (one past its last character).
struct TextOffsets {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// Whether the character at index belongs to a word: a letter, or (when
// contractions are allowed) a contractor with a letter on each side that is
// neither the first character nor the one at end - 1.
bool IsLetterOrContractor(const wchar_t* text, std::int64_t index, std::int64_t end,
                          bool allowContractions);

// The word at or after position within the first end characters; false when
// there is none.
bool NextWordOffset(const wchar_t* text, std::int64_t end, std::int64_t position,
                    TextOffsets& offsets, bool allowContractions);

}  // namespace Ovalith
