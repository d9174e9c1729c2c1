#include "formats/stylefile/StyleQuotes.h"

namespace Ovalith {

namespace {

constexpr wchar_t kBackquote = L'`';
constexpr std::size_t kMaxHidden = 4;

}  // namespace

void HideQuotes(CStyledString& text, std::vector<std::uint16_t>& positions) {
  positions.clear();
  for (int i = text.GetLength() - 1; i >= 0; --i) {
    if (text.text[static_cast<std::size_t>(i)] != kBackquote) continue;
    if (positions.size() == kMaxHidden) break;
    positions.insert(positions.begin(), static_cast<std::uint16_t>(i + 1));
    text.Delete(i, 1);
  }
}

void ShowQuotes(CStyledString& text, const std::vector<std::uint16_t>& positions) {
  for (std::uint16_t p : positions) {
    if (p == 0 || p - 1 > text.GetLength()) continue;
    const wchar_t quote[] = {kBackquote, 0};
    text.Insert(p - 1, quote, 1);
  }
}

}  // namespace Ovalith
