/*
 * Reads one typed citation from left to right and fills a Citation from it. ParseUnformatted
 * handles a note itself; other text goes to a CitationParser, whose _ParseCit moves a single
 * cursor through prefix, author, year, id text, record number, suffix, pages and switches. The
 * parser records only offsets into the text, and ParseUnformatted copies the pieces out once the
 * parse has succeeded. The text must therefore stay unchanged until the copying is done.
 */
#include "wordaddin/addin/src/commands/CitationParser.h"

#include <climits>
#include <string>

#include "formats/wt/UnformattedSpec.h"
#include "foundation/Common/Preferences.h"

namespace WT {

namespace {

constexpr wchar_t kEscape = L'`';

bool IsWhite(wchar_t c) {
  return c == L'\t' || c == L'\n' || c == L'\r' || c == L' ';
}

// Only the first character of a configured mark counts; the fallback serves when the preference is
// empty.
wchar_t FirstOf(const CString& text, wchar_t fallback) {
  return text.IsEmpty() ? fallback : text.View()[0];
}

CString PieceOf(const wchar_t* text, const TextOffsetPair& piece) {
  if (piece.length <= 0) return {};
  return CString(std::wstring_view(text + piece.start, static_cast<std::size_t>(piece.length)));
}

}  // namespace

// The text is not copied, so the caller's buffer must outlive the parser.
CitationParser::CitationParser(const wchar_t* text, std::int32_t length)
    : text_(text), length_(length) {
  const UnformattedSpec syntax(false);
  close_ = FirstOf(syntax.m_closeDelimiter, L'}');
  prefixMarker_ = FirstOf(syntax.m_prefixMarker, L'\\');
  recNumMarker_ = FirstOf(syntax.m_recNumMarker, L'#');
}

void CitationParser::SkipWhite() {
  while (position_ < length_ && IsWhite(text_[position_]))
    ++position_;
}

// The remaining length is compared first, so a word longer than the rest of the text fails without
// reading past the end.
bool CitationParser::Matches(const wchar_t* word) const {
  const std::wstring_view w(word);
  if (static_cast<std::size_t>(length_ - position_) < w.size()) return false;
  return std::wstring_view(text_ + position_, w.size()) == w;
}

// Stops in front of the ending character without consuming it; the caller decides whether to step
// over it.
void CitationParser::_ParseString(TextOffsetPair& piece, bool raw) {
  if (!raw) SkipWhite();
  const std::int32_t start = position_;
  std::int32_t lastSolid = start;  // one past the last character that is not white space
  while (position_ < length_) {
    const wchar_t c = text_[position_];
    if (c == kEscape) {
      if (position_ + 1 >= length_) break;  // a final escape ends the piece
      // The escape and the character after it are taken as a pair, so an escaped comma or
      // semicolon does not end the piece.
      position_ += 2;
      // An escaped white-space character still counts as white space.
      if (!IsWhite(text_[position_ - 1])) lastSolid = position_;
      continue;
    }
    if (c == L';' || c == L'@' || c == close_) break;
    if (!raw && (c == L',' || c == recNumMarker_)) break;
    if (raw && c == prefixMarker_) break;
    ++position_;
    if (!IsWhite(c)) lastSolid = position_;
  }
  piece.start = start;
  // A field drops trailing white space, raw text keeps it: in "Smith , 2003" the author stops at
  // offset 6 but has length 5.
  piece.length = raw ? position_ - start : lastSolid - start;
  if (piece.length == 0) piece.start = 0;
}

// Without a marker the cursor goes back to where it was, so skipped white space still belongs to
// the suffix. With a marker the digits stay consumed even when the answer is false, as for "#0".
bool CitationParser::_ParseRecNum(std::int32_t& number) {
  const std::int32_t remembered = position_;
  number = 0;
  SkipWhite();
  if (At(position_) != recNumMarker_ || position_ >= length_) {
    position_ = remembered;
    return false;
  }
  ++position_;
  // Saturates rather than overflows: such a number names no record (none is that large).
  long long value = 0;
  bool tooLarge = false;
  while (position_ < length_ && text_[position_] >= L'0' && text_[position_] <= L'9') {
    value = value * 10 + (text_[position_] - L'0');
    if (value > INT_MAX) {
      tooLarge = true;
      // Pulling the value back keeps the next multiplication in range however many digits follow.
      // "#2147483647" is accepted, "#2147483648" gives 0.
      value = INT_MAX;
    }
    ++position_;
  }
  number = tooLarge ? 0 : static_cast<std::int32_t>(value);
  return number != 0;
}

// With the fallback marks, "see \Smith, 2003, #12 for more@45" gives prefix "see ", author
// "Smith", year "2003", no id text, record number 12, suffix " for more" and pages "45".
bool CitationParser::_ParseCit(CitRec& rec) {
  // 1. A prefix ends at the prefix marker.
  const std::int32_t remembered = position_;
  TextOffsetPair raw;
  _ParseString(raw, true);
  if (position_ < length_ && text_[position_] == prefixMarker_) {
    rec.prefix = raw;
    ++position_;
  } else {
    // No marker followed, so the text just scanned was no prefix and is read again as fields.
    position_ = remembered;
    SkipWhite();
  }
  // Takes one comma at most, so an empty field keeps its place: "Smith,,id7" has no year and the
  // id text "id7".
  auto skipComma = [this] {
    if (At(position_) == L',' && position_ < length_) ++position_;
  };
  _ParseString(rec.author, false);
  skipComma();
  _ParseString(rec.year, false);
  skipComma();
  _ParseString(rec.idText, false);
  skipComma();
  _ParseRecNum(rec.recNum);
  _ParseString(rec.suffix, true);
  if (At(position_) == L'@' && position_ < length_) {
    ++position_;
    _ParseString(rec.pages, true);
  }
  const struct {
    const wchar_t* text;
    bool CitRec::*flag;
  } switches[] = {{L"@author-year", &CitRec::authorYear},
                  {L"@hidden", &CitRec::hidden},
                  {L"@shared-groups", &CitRec::sharedGroups}};
  // Each switch is tried once, in table order, at the current position: "@45@hidden" gives pages
  // "45" and sets hidden.
  for (const auto& s : switches) {
    if (Matches(s.text)) {
      rec.*(s.flag) = true;
      position_ += static_cast<std::int32_t>(std::wstring_view(s.text).size());
    }
  }
  // In "#12 @45" the blank only separates the number from the pages and is not kept as a suffix.
  if (rec.recNum != 0 && rec.pages.length > 0 && rec.suffix.length > 0) {
    bool white = true;
    for (std::int32_t i = 0; i < rec.suffix.length; ++i)
      white = white && IsWhite(text_[rec.suffix.start + i]);
    if (white) rec.suffix = {};
  }
  // A prefix, suffix or pages alone do not identify a reference.
  return rec.author.length > 0 || rec.year.length > 0 || rec.recNum != 0 || rec.idText.length > 0;
}

bool ParseUnformatted(CString text, Citation& citation) {
  std::wstring s(text.View());
  const std::size_t first = s.find_first_not_of(L' ');
  s.erase(0, first == std::wstring::npos ? s.size() : first);
  const UnformattedSpec syntax(false);
  const std::wstring_view marker = syntax.m_notesMarker.View();
  // An empty marker would match every text and turn each citation into a note.
  if (!marker.empty() && std::wstring_view(s).substr(0, marker.size()) == marker) {
    citation.Note = CString(std::wstring_view(s).substr(marker.size()));
    return true;
  }
  CitationParser parser(s.c_str(), static_cast<std::int32_t>(s.size()));
  CitRec rec;
  if (!parser._ParseCit(rec)) return false;
  const wchar_t* t = s.c_str();
  // Author, year and id text lose their escapes here; prefix, suffix and pages keep them as typed.
  citation.Author = UnformattedSpec::UnescapeReserved(PieceOf(t, rec.author));
  citation.Year = UnformattedSpec::UnescapeReserved(PieceOf(t, rec.year));
  citation.IDText = UnformattedSpec::UnescapeReserved(PieceOf(t, rec.idText));
  citation.RecNum = rec.recNum != 0 ? CString(std::to_wstring(rec.recNum)) : CString();
  citation.Prefix = PieceOf(t, rec.prefix);
  citation.Suffix = PieceOf(t, rec.suffix);
  citation.Pages = PieceOf(t, rec.pages);
  // With the preference on, a part left out when typing is also left out of the display: "#12"
  // sets both exclusions.
  const bool omit = static_cast<bool>(Common::FormattingPrefs::bOmitAuthorYear);
  citation.ExcludeAuth = omit && citation.Author.IsEmpty() ? 1 : 0;
  citation.ExcludeYear = omit && citation.Year.IsEmpty() ? 1 : 0;
  citation.AuthorYear = rec.authorYear ? 1 : 0;
  citation.Hidden = rec.hidden ? 1 : 0;
  citation.SharedGroups = rec.sharedGroups ? 1 : 0;
  return true;
}

}  // namespace WT
