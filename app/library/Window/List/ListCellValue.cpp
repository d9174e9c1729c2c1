/*
 * Turns a list cell into the value its table draws: plain UTF-8 text when no hit is marked,
 * otherwise an attributed string with coloured ranges. Highlights count wide characters while the
 * attributed string counts UTF-16 units, so each range is converted before it is applied.
 */
#include "app/library/Window/List/ListCellValue.h"

#include "app/core/Window/OZColorExtensions.h"
#include "pf/String.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Color.h"

namespace {

// The UTF-16 length of the first n characters of a wide text.
std::size_t listCellUnits(const std::wstring& text, std::size_t n) {
  return pf::String::fromWide(text.substr(0, n)).value_or(pf::String()).length();
}

}  // namespace

pf::Value ListCellValue::of(const OZListCell& cell) {
  const pf::String text = pf::String::fromWide(cell.text).value_or(pf::String());
  if (cell.highlights.empty()) return pf::Value(text.utf8().value_or(""));
  auto marked = pf::make<pf::AttributedString>(text);
  for (const auto& [offset, length] : cell.highlights) {
    if (offset >= cell.text.size()) continue;
    // With 32-bit wide characters, one outside the basic plane takes two units: placed before a
    // hit at offset 1, length 3, it moves the range to start 2, end 5.
    const std::size_t start = listCellUnits(cell.text, offset);
    const std::size_t end = listCellUnits(cell.text, offset + length);
    if (end <= start || end > text.length()) continue;
    const pf::Range hit{start, end - start};
    marked->addAttribute(pf::BackgroundColorAttributeName,
                         pf::Value(OZColorExtensions::ozTermHighlight()), hit);
    marked->addAttribute(pf::ForegroundColorAttributeName,
                         pf::Value(pf::Color::named("selectedTextColor")), hit);
  }
  return pf::Value(pf::Ref<pf::Object>(marked));
}
