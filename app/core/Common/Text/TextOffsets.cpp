/*
 * Finds a word by applying one per-character test in both directions; passing a result's end back
 * as the next position walks the text word by word.
 */
#include "app/core/Common/Text/TextOffsets.h"

#include "app/core/Common/Text/CharacterClasses.h"

namespace Ovalith {

bool IsLetterOrContractor(const wchar_t* text, std::int64_t index, std::int64_t end,
                          bool allowContractions) {
  if (IsLetter(text, index)) return true;
  if (!allowContractions || !IsContractor(text[index])) return false;
  // Refusing both edges first keeps the neighbour reads below within the range.
  if (index <= 0 || index >= end - 1) return false;
  return IsLetter(text, index - 1) && IsLetter(text, index + 1);
}

bool NextWordOffset(const wchar_t* text, std::int64_t end, std::int64_t position,
                    TextOffsets& offsets, bool allowContractions) {
  if (position < 0) position = 0;
  if (position >= end) return false;
  std::int64_t start = position;
  if (IsLetterOrContractor(text, start, end, allowContractions)) {
    // A position inside a word backs up to its start: in "ab cd", position 4 gives 3 to 5, and so
    // does position 2 by skipping the space.
    while (start > 0 && IsLetterOrContractor(text, start - 1, end, allowContractions))
      --start;
  } else {
    while (start < end && !IsLetterOrContractor(text, start, end, allowContractions))
      ++start;
    if (start >= end) return false;
  }
  std::int64_t stop = start;
  while (stop < end && IsLetterOrContractor(text, stop, end, allowContractions))
    ++stop;
  offsets.start = start;
  offsets.end = stop;
  return stop > start;
}

}  // namespace Ovalith
