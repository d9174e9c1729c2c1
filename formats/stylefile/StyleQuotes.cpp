/*
 * Takes backquotes out of a text, puts them back, and tells which characters stood between them.
 * The three functions share one list of positions, which must stay in ascending order for the
 * arithmetic to hold.
 */
#include "formats/stylefile/StyleQuotes.h"

#include <algorithm>

namespace Ovalith {

namespace {

constexpr wchar_t kBackquote = L'`';
constexpr std::size_t kMaxHidden = 4;

}  // namespace

void HideQuotes(CStyledString& text, std::vector<std::uint16_t>& positions) {
  positions.clear();
  // Going backwards, a removal does not shift the characters still to be visited: "a`b`c" becomes
  // "abc" with positions 2 and 4.
  for (int i = text.GetLength() - 1; i >= 0; --i) {
    if (text.text[static_cast<std::size_t>(i)] != kBackquote) continue;
    if (positions.size() == kMaxHidden) break;
    positions.insert(positions.begin(), static_cast<std::uint16_t>(i + 1));
    text.Delete(i, 1);
  }
}

void ShowQuotes(CStyledString& text, const std::vector<std::uint16_t>& positions) {
  // Ascending order matters: inserting at 2 gives "a`bc", which makes 4 the right place for the
  // next.
  for (std::uint16_t p : positions) {
    if (p == 0 || p - 1 > text.GetLength()) continue;
    const wchar_t quote[] = {kBackquote, 0};
    text.Insert(p - 1, quote, 1);
  }
}

std::vector<bool> QuotedCharacters(std::size_t length,
                                   const std::vector<std::uint16_t>& positions) {
  std::vector<bool> quoted(length, false);
  // Where each hidden backquote stood in the kept text: before the character at that index.
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // Subtracting the i quotes before it turns positions 2 and 4 into indexes 1 and 2, so just "b"
    // of "abc" is quoted.
    if (positions[i] == 0 || static_cast<std::size_t>(positions[i]) - 1 < i) continue;
    at.push_back(std::min<std::size_t>(static_cast<std::size_t>(positions[i]) - 1 - i, length));
  }
  for (std::size_t i = 0; i < at.size(); i += 2) {
    const std::size_t end = i + 1 < at.size() ? at[i + 1] : length;
    for (std::size_t c = at[i]; c < end; ++c)
      quoted[c] = true;
  }
  return quoted;
}

}  // namespace Ovalith
