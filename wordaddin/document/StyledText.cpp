/*
 * Writes styled strings into ranges, text first and fonts second. An insertion sets the text, an
 * optional style and the base font over the whole range, then walks the runs and lays a font from
 * a map made for that call over each run with attributes. Positions are tracked twice, in
 * characters of the string and in the word processor's units. The other functions empty, read or
 * measure text and ranges, and one spans a field from mark to mark.
 */
#include "wordaddin/document/StyledText.h"

#include "pf/word/ComError.h"
#include "wordaddin/document/AddinContext.h"

namespace WT {

// Run length is left out of the key, so runs differing only in length share a font. The base font
// is not in it either: one map must serve one base font.
bool CFontMap::KeyLess::operator()(const CStyleRunElement& a, const CStyleRunElement& b) const {
  if (a.face != b.face) return a.face < b.face;
  if (a.size != b.size) return a.size < b.size;
  return a.FontName() < b.FontName();
}

pf::word::Font CFontMap::GetFont(const CStyleRunElement& run, const pf::word::Font& base) {
  auto found = fonts_.find(run);
  if (found != fonts_.end()) return found->second;
  pf::word::Font font = base.duplicate();
  if (!run.FontName().empty()) font.setName(ToWord(run.FontName()));
  if (run.size != 0) font.setSize(run.size);
  if (run.face & kStyleBold) font.setBold(true);
  if (run.face & kStyleItalic) font.setItalic(true);
  if (run.face & kStyleUnderline) font.setUnderline(1);
  if (run.face & kStyleSmallCaps) font.setSmallCaps(true);
  // Superscript wins when both bits are set.
  if (run.face & kStyleSuperscript)
    font.setSuperscript(true);
  else if (run.face & kStyleSubscript)
    font.setSubscript(true);
  fonts_.emplace(run, font);
  return font;
}

// Where wchar_t has 16 bits, a surrogate pair already counts as two elements, so the sum comes out
// the same.
std::int32_t WordLength(std::wstring_view text) {
  std::int32_t n = 0;
  for (wchar_t c : text)
    n += static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
  return n;
}

namespace {
bool RunHasAttributes(const CStyleRunElement& run) {
  return !run.FontName().empty() || run.size != 0 || run.face != 0;
}
}  // namespace

void InsertStyledTextEx(const pf::word::RangePtr& range, const CStyledString& text,
                        const pf::word::Font& baseFont,
                        const std::shared_ptr<pf::word::Style>& style) {
  range->setText(ToWord(text.text));
  if (text.IsEmpty()) return;
  if (style) {
    // Direct formatting would hide the style, so it goes first; the base font set below then lies
    // over the style.
    ClearFormatting(range);
    range->setStyle(*style);
  }
  const std::int32_t s = range->start();
  range->setFont(baseFont);
  auto d = range->duplicate();
  CFontMap fonts;
  std::int32_t p = s;
  int c = 0;  // characters of the styled string walked so far
  for (int k = 0; k < text.runs.GetSize(); ++k) {
    const CStyleRunElement& run = text.runs[k];
    // A run may claim more than the text holds: with 5 characters, 3 of them walked and a run of
    // 4, only 2 are taken. A length of 0 ends the walk.
    const int length = std::min<int>(run.length, text.GetLength() - c);
    if (length <= 0) break;
    // Positions count the word processor's units: a character beyond U+FFFF takes two.
    const std::int32_t units = WordLength(std::wstring_view(text.text).substr(
        static_cast<std::size_t>(c), static_cast<std::size_t>(length)));
    if (RunHasAttributes(run)) {
      d->setRange(p, p + units);
      d->setFont(fonts.GetFont(run, baseFont));
    }
    p += units;
    c += length;
  }
}

void InsertStyledText(const pf::word::RangePtr& range, const CStyledString& text,
                      const pf::word::Font& baseFont,
                      const std::shared_ptr<pf::word::Style>& style) {
  InsertStyledTextEx(range, text, baseFont, style);
}

void InsertStyledText(const pf::word::RangePtr& range, const CStyledString& text) {
  InsertStyledTextEx(range, text, GetFirstFont(range), nullptr);
}

pf::word::Font GetFirstFont(const pf::word::RangePtr& range) {
  auto d = range->duplicate();
  d->collapse(pf::word::Collapse::Start);
  return d->font().duplicate();
}

void ClearDisplayText(const pf::word::RangePtr& range) {
  range->setText(u"");
  if (range->start() < range->end()) range->remove();
}

void ClearFormatting(const pf::word::RangePtr& range) {
  range->font().reset();
  range->setBold(false);
  range->setItalic(false);
  range->setUnderline(0);
}

std::u16string GetSafeText(const pf::word::RangePtr& range) {
  return pf::word::com::required(range)->text();
}

pf::word::RangePtr MakeFieldRange(const pf::word::FieldPtr& field) {
  const pf::word::FieldKind kind = pf::word::com::required(field)->kind();
  auto code = field->code();
  // Hot and warm fields have a result behind the code, so the end comes from there: code 11 to 20
  // and a result ending at 30 give 10 to 31. Other kinds give 10 to 21.
  if (kind == pf::word::FieldKind::Hot || kind == pf::word::FieldKind::Warm) {
    const std::int32_t end = field->result()->end();
    code->setRange(code->start() - 1, end + 1);
  } else {
    code->setRange(code->start() - 1, code->end() + 1);
  }
  return code;
}

}  // namespace WT
