#include "engine/src/format/TemplateRenderer.h"

#include "formats/stylefile/StyleQuotes.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/src/format/PageRange.h"
#include "engine/src/format/PlainText.h"
#include "engine/src/format/TextCase.h"
#include "engine/src/storage/VolumePart.h"
#include "engine/src/storage/WordListStore.h"
#include "formats/stylefile/StyleFieldNumbers.h"

namespace OZ::Format {

namespace {

using namespace Ovalith::StyleFields;
using Ovalith::GroupList;
using Ovalith::GroupRec;
using Ovalith::FieldIDs::kBibliographyNumber;
using Ovalith::FieldIDs::kCitation;
using Ovalith::FieldIDs::kCitedPages;
using Ovalith::FieldIDs::kNewParagraph;
using Ovalith::FieldIDs::kNoField;
using Ovalith::FieldIDs::kNone;
using Ovalith::FieldIDs::kRecordNumber;
using Ovalith::FieldIDs::kReferenceType;
using Ovalith::FieldIDs::kTab;

namespace LocalTypes = Ovalith::LocalTypes;

// The item's character style laid over the value's own: italic turns roman inside an
// italic item (a species name in an italic title), every other face bit is added.
CStyledString WithItemStyle(CStyledString value, const Ovalith::TextStyle& style) {
  const auto face = static_cast<std::uint16_t>(style.face & ~Ovalith::TextStyle::kItemMarks);
  for (int i = 0; i < value.runs.GetSize(); ++i) {
    CStyleRunElement& run = value.runs[i];
    run.face = static_cast<std::uint16_t>(((run.face ^ (face & kStyleItalic)) & kStyleItalic) |
                                          ((run.face | face) & ~kStyleItalic));
    if (style.size > 0) run.size = static_cast<std::uint16_t>(std::min<int>(style.size, 255));
    if (!style.fontName.empty()) {
      run.SetFontName(style.fontName);
      run.charSet = style.charset;
    }
  }
  return value;
}

bool IsSentenceEnd(wchar_t c) {
  return c == L'.' || c == L'?' || c == L'!';
}

bool IsSeparator(wchar_t c) {
  return c == L'.' || c == L',' || c == L';' || c == L':';
}

wchar_t OpenerOf(wchar_t close) {
  return close == L')' ? L'(' : close == L']' ? L'[' : 0;
}

CStyledString WithoutFirst(const CStyledString& s, int n) {
  return s.Mid(n, s.GetLength() - n);
}

std::wstring Lowered(const std::wstring& text) {
  std::wstring lower(text);
  for (wchar_t& c : lower)
    c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
  return lower;
}

// The office a patent's kind ("U.S. patent", "European patent request") or its country names,
// by the code the offices print before their numbers; empty when neither names one.
std::wstring PatentOffice(const std::wstring& kind, const std::wstring& country) {
  const auto names = [](const std::wstring& lower, const std::wstring& w) {
    for (std::size_t at = lower.find(w); at != std::wstring::npos; at = lower.find(w, at + 1)) {
      const bool startsWord = at == 0 || !std::iswalpha(static_cast<std::wint_t>(lower[at - 1]));
      const std::size_t end = at + w.size();
      const bool endsWord =
          end == lower.size() || !std::iswalpha(static_cast<std::wint_t>(lower[end]));
      if (startsWord && (endsWord || w.back() == L'.')) return true;
    }
    return false;
  };
  static const struct {
    const wchar_t* code;
    std::initializer_list<const wchar_t*> words;
  } kOffices[] = {
      {L"US", {L"u.s.", L"us", L"usa", L"united states", L"american"}},
      {L"EP", {L"european", L"europe"}},
      {L"DE", {L"german", L"germany"}},
      {L"FR", {L"french", L"france"}},
      {L"GB", {L"british", L"uk", L"u.k.", L"united kingdom", L"great britain"}},
      {L"CA", {L"canadian", L"canada"}},
      {L"JP", {L"japanese", L"japan"}},
      {L"WO", {L"world", L"wipo"}},
  };
  // A list of countries (biblatex's location of a patent) names where it holds, not who
  // issued it.
  const std::wstring place = country.find(L';') == std::wstring::npos ? Lowered(country) : L"";
  const std::wstring lowerKind = Lowered(kind);
  // The kind speaks first: a European patent may be of an applicant in Germany.
  for (const std::wstring* text : {&lowerKind, &place})
    for (const auto& office : kOffices)
      for (const wchar_t* w : office.words)
        if (names(*text, w)) return office.code;
  return {};
}

bool DigitsOnly(const std::wstring& text) {
  return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring::npos;
}

// A patent's number as the office prints it: a U.S. number's digits grouped by threes
// ("5,668,842"), as APA 10.4, CMOS and Citing Medicine cite it; with its office's code before
// it where the style asks ("US 5,668,842", "CA 2980165"), as Citing Medicine writes it.
// Other offices' digits and numbers with letters stay as entered.
std::wstring PatentNumber(const std::wstring& number, const std::wstring& office, bool withCode) {
  std::wstring out = number;
  if (office == L"US" && number.size() >= 4 && number.size() <= 12 && number.front() != L'0' &&
      DigitsOnly(number)) {
    out.clear();
    for (std::size_t i = 0; i < number.size(); ++i) {
      if (i > 0 && (number.size() - i) % 3 == 0) out += L',';
      out += number[i];
    }
  }
  // A number in digits (grouped or not) has no code of its own yet.
  if (withCode && !office.empty() &&
      number.find_first_not_of(L"0123456789,") == std::wstring::npos &&
      std::iswdigit(static_cast<std::wint_t>(number.front())))
    out = office + L" " + out;
  return out;
}

// Citing Medicine names the United States and the United Kingdom in a patent's kind, not
// "U.S." or "British": "United States patent".
std::wstring SpelledPatentKind(const std::wstring& kind) {
  static const struct {
    const wchar_t* abbreviated;
    const wchar_t* spelled;
  } kNames[] = {{L"U.S.A. ", L"United States "},   {L"U.S. ", L"United States "},
                {L"USA ", L"United States "},      {L"US ", L"United States "},
                {L"American ", L"United States "}, {L"U.K. ", L"United Kingdom "},
                {L"UK ", L"United Kingdom "},      {L"British ", L"United Kingdom "}};
  for (const auto& n : kNames)
    if (kind.starts_with(n.abbreviated)) return n.spelled + kind.substr(std::wcslen(n.abbreviated));
  return kind;
}

// Appends a piece so that the punctuation of items around an empty field does not pile
// up: an entry starts with no separator; a period after a sentence's end, a comma after a
// comma, a separator or a space right after an opening bracket, and a space after a space
// are dropped; a closing bracket right after its opener takes the opener away.
void AppendPiece(CStyledString& out, CStyledString piece) {
  if (piece.IsEmpty()) return;
  if (out.IsEmpty()) {
    while (!piece.IsEmpty() && (IsSeparator(piece.text.front()) || piece.text.front() == L' '))
      piece = WithoutFirst(piece, 1);
    if (!piece.IsEmpty()) out = piece;
    return;
  }
  std::size_t end = out.text.size();
  while (end > 0 && out.text[end - 1] == L' ')
    --end;
  const wchar_t last = end > 0 ? out.text[end - 1] : 0;
  // A period inside closing quotation marks ends the sentence too: «“Title.” ».
  std::size_t quoted = end;
  while (quoted > 0 && (out.text[quoted - 1] == 0x201D || out.text[quoted - 1] == 0x2019 ||
                        out.text[quoted - 1] == L'"'))
    --quoted;
  const wchar_t lastInside = quoted > 0 ? out.text[quoted - 1] : 0;
  if (piece.text.front() == L'.' && (IsSentenceEnd(last) || IsSentenceEnd(lastInside)))
    piece = WithoutFirst(piece, 1);
  // Nor a comma: a title that took the author's place brings its own («“Title,” »).
  if (!piece.IsEmpty() && piece.text.front() == L',' && (last == L',' || lastInside == L','))
    piece = WithoutFirst(piece, 1);
  // A comma or semicolon after a finished sentence (a period and a space) belonged to an
  // item that printed nothing.
  if (!piece.IsEmpty() && (piece.text.front() == L',' || piece.text.front() == L';') &&
      last == L'.' && end < out.text.size()) {
    piece = WithoutFirst(piece, 1);
    while (!piece.IsEmpty() && piece.text.front() == L' ')
      piece = WithoutFirst(piece, 1);
  }
  if (last == L'(' || last == L'[') {
    while (!piece.IsEmpty() &&
           (piece.text.front() == L',' || piece.text.front() == L';' || piece.text.front() == L' '))
      piece = WithoutFirst(piece, 1);
    if (!piece.IsEmpty() && OpenerOf(piece.text.front()) == last) {
      // Nothing stood between the brackets: neither is written, nor the space before them.
      std::size_t cut = end - 1;
      while (cut > 0 && out.text[cut - 1] == L' ')
        --cut;
      out = out.Left(static_cast<int>(cut));
      piece = WithoutFirst(piece, 1);
      AppendPiece(out, piece);
      return;
    }
  }
  if (!piece.IsEmpty() && piece.text.front() == L' ' && !out.IsEmpty() && out.text.back() == L' ')
    piece = WithoutFirst(piece, 1);
  if (!piece.IsEmpty()) out += piece;
}

bool IsChoiceChar(wchar_t c) {
  return u_isalnum(static_cast<UChar32>(c)) || c == L'.';
}

// Periods and commas inside closing quotation marks.
void PunctuationInsideQuotes(CStyledString& text) {
  std::wstring& s = text.text;
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    // A single mark closing a quotation inside a quoted title: «‘Spot Sign’.”».
    const bool inner = s[i] == 0x2019 && i + 2 < s.size() && s[i + 2] == 0x201D;
    const bool quote = s[i] == 0x201D || s[i] == L'"' || inner;
    if (quote && (s[i + 1] == L'.' || s[i + 1] == L',')) std::swap(s[i], s[i + 1]);
  }
}

// A quotation inside a title that the style sets in double quotation marks takes single ones.
void InnerQuotesSingle(CStyledString& value) {
  std::wstring& s = value.text;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0x201C)
      s[i] = 0x2018;
    else if (s[i] == 0x201D)
      s[i] = 0x2019;
    else if (s[i] == L'"') {
      const bool opens = i == 0 || u_isspace(static_cast<UChar32>(s[i - 1])) || s[i - 1] == L'(' ||
                         s[i - 1] == L'[';
      s[i] = opens ? 0x2018 : 0x2019;
    }
  }
}

std::wstring JoinLines(std::wstring_view text) {
  std::wstring out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) {
      if (!out.empty()) out += L"; ";
      out += text.substr(start, end - start);
    }
    start = end + 1;
  }
  return out;
}

bool IsNumber(const std::wstring& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Digits, with the hyphens, slashes and commas that join numbers: "123", "99-02", "12/3".
bool IsNumeral(std::wstring_view s) {
  const auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  return !s.empty() && digit(s.front()) && digit(s.back()) &&
         std::all_of(s.begin(), s.end(), [&](wchar_t c) {
           return digit(c) || c == L'-' || c == L'\u2013' || c == L'/' || c == L',';
         });
}

// "2" is the 2nd edition.
std::wstring Ordinal(const std::wstring& number) {
  if (!IsNumber(number) || number.size() > 4) return number;
  const long n = std::wcstol(number.c_str(), nullptr, 10);
  const wchar_t* suffix = L"th";
  if (n % 100 < 11 || n % 100 > 13) {
    if (n % 10 == 1) suffix = L"st";
    if (n % 10 == 2) suffix = L"nd";
    if (n % 10 == 3) suffix = L"rd";
  }
  return std::to_wstring(n) + suffix;
}

// An English ordinal written as a word alone, in numerals: "Second" is the 2nd edition, as
// the manuals write editions ("2nd ed."); other text stays as entered.
std::wstring OrdinalOfWord(const std::wstring& text) {
  static const wchar_t* const kWords[] = {L"first",      L"second",     L"third",    L"fourth",
                                          L"fifth",      L"sixth",      L"seventh",  L"eighth",
                                          L"ninth",      L"tenth",      L"eleventh", L"twelfth",
                                          L"thirteenth", L"fourteenth", L"fifteenth"};
  const std::wstring lower = Lowered(text);
  for (std::size_t i = 0; i < std::size(kWords); ++i)
    if (lower == kWords[i]) return Ordinal(std::to_wstring(i + 1));
  return text;
}

struct NumericDate {
  std::wstring year;
  int month = 0;
  int day = 0;
};

// A date written in numbers, year first: 2023, 2023-06, 2023-06-12, 2023/06/12/.
std::optional<NumericDate> ParseNumericDate(const std::wstring& text) {
  std::vector<std::wstring> parts(1);
  for (wchar_t c : text) {
    if (c == L'-' || c == L'/') {
      parts.emplace_back();
    } else if (c >= L'0' && c <= L'9') {
      parts.back() += c;
    } else if (c != L' ') {
      return std::nullopt;
    }
  }
  while (!parts.empty() && parts.back().empty())
    parts.pop_back();
  if (parts.empty() || parts.size() > 3 || parts[0].size() != 4) return std::nullopt;
  NumericDate date{parts[0]};
  if (parts.size() > 1) {
    if (!IsNumber(parts[1])) return std::nullopt;
    date.month = static_cast<int>(std::wcstol(parts[1].c_str(), nullptr, 10));
    if (date.month < 1 || date.month > 12) return std::nullopt;
  }
  if (parts.size() > 2) {
    if (!IsNumber(parts[2])) return std::nullopt;
    date.day = static_cast<int>(std::wcstol(parts[2].c_str(), nullptr, 10));
    if (date.day < 1 || date.day > 31) return std::nullopt;
  }
  return date;
}

const wchar_t* MonthName(int month, bool abbreviated) {
  static const wchar_t* const kLong[] = {L"January",   L"February", L"March",    L"April",
                                         L"May",       L"June",     L"July",     L"August",
                                         L"September", L"October",  L"November", L"December"};
  static const wchar_t* const kShort[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                          L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
  return (abbreviated ? kShort : kLong)[month - 1];
}

// A date in numbers in words: "June 12" (the year is the Year field's), "June 12, 2023",
// "June 2023"; the medical form "Jun 12", "2023 Jun 12". Other text stays as entered.
std::wstring DateInWords(const std::wstring& text, bool withYear, bool medical) {
  const std::optional<NumericDate> date = ParseNumericDate(text);
  if (!date) return text;
  std::wstring monthDay;
  if (date->month > 0) monthDay = MonthName(date->month, medical);
  if (date->month > 0 && date->day > 0) monthDay += L" " + std::to_wstring(date->day);
  if (!withYear) return monthDay;
  if (medical) return monthDay.empty() ? date->year : date->year + L" " + monthDay;
  if (monthDay.empty()) return date->year;
  return monthDay + (date->day > 0 ? L", " : L" ") + date->year;
}

// A month named by a word of at least three letters, with or without its period: "Mar",
// "march", "Sept."; 0 for any other word.
int NamedMonth(std::wstring_view word) {
  if (!word.empty() && word.back() == L'.') word.remove_suffix(1);
  if (word.size() < 3) return 0;
  for (int month = 1; month <= 12; ++month) {
    const std::wstring_view name = MonthName(month, false);
    if (word.size() <= name.size() &&
        std::equal(word.begin(), word.end(), name.begin(),
                   [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); }))
      return month;
  }
  return 0;
}

// Months of one issue ("Jan.-March", "Jul-Sep", "January/February") named as the style
// writes them: abbreviated and joined by a hyphen in the medical form ("Jan-Mar"), in full
// and joined by an en dash, or by the slash that joins them, otherwise.
std::optional<std::wstring> MonthSpan(const std::wstring& text, bool medical) {
  std::vector<int> months;
  bool slash = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    while (i < text.size() && (std::iswalpha(text[i]) || text[i] == L'.'))
      ++i;
    const int month = NamedMonth(std::wstring_view(text).substr(start, i - start));
    if (month == 0) return std::nullopt;
    months.push_back(month);
    std::size_t separators = 0;
    while (i < text.size() && (text[i] == L'-' || text[i] == L'/' || text[i] == 0x2013 ||
                               text[i] == 0x2014 || text[i] == L' ')) {
      slash = slash || text[i] == L'/';
      separators += text[i] != L' ' ? 1 : 0;
      ++i;
    }
    if (i < text.size() && separators == 0) return std::nullopt;
  }
  if (months.size() < 2) return std::nullopt;
  std::wstring out;
  for (int month : months) {
    if (!out.empty()) out += medical ? L"-" : slash ? L"/" : L"\u2013";
    out += MonthName(month, medical);
  }
  return out;
}

// The month of a date in words, "March" for "2019-03-12", "Mar" or "Mar 12", "July–September"
// for "Jul-Sep"; text that names no month ("Spring") stays as entered.
std::wstring MonthInWords(const std::wstring& text) {
  if (const std::optional<NumericDate> date = ParseNumericDate(text))
    return date->month > 0 ? MonthName(date->month, false) : L"";
  if (std::optional<std::wstring> span = MonthSpan(text, false)) return *span;
  std::size_t end = 0;
  while (end < text.size() && std::iswalpha(text[end]))
    ++end;
  if (end < text.size() && (text[end] == L'-' || text[end] == L'/')) return text;
  const int month = NamedMonth(std::wstring_view(text).substr(0, end));
  return month > 0 ? MonthName(month, false) : text;
}

// The reference is in English, or says nothing of its language.
bool InEnglish(const FormatRecord& record) {
  constexpr std::int32_t kLanguageField = 52;
  std::wstring language(record.Text(kLanguageField));
  for (wchar_t& c : language)
    c = static_cast<wchar_t>(std::towlower(c));
  return language.empty() || language.rfind(L"en", 0) == 0 || language == L"american" ||
         language == L"british";
}

// No letter of another script than the Latin one (Greek, Cyrillic and on).
bool LatinScript(const std::wstring& text) {
  return std::none_of(text.begin(), text.end(),
                      [](wchar_t c) { return c >= 0x0370 && u_isalpha(static_cast<UChar32>(c)); });
}

// An edition written with its word: "Second edition", "2nd Edition", "3rd ed.".
bool NamesItsEdition(const std::wstring& text) {
  const std::wstring lower = Lowered(text);
  return lower.find(L"edition") != std::wstring::npos ||
         (lower.size() >= 3 && lower.compare(lower.size() - 3, 3, L"ed.") == 0);
}

// A volume's part in the style's words: CMOS's "vol. 7, pt. 2"; where the volume's item
// is marked for headline style, APA's and Citing Medicine's "Vol. 7, Pt. 2". The mark
// capitalizes the part's word only: a volume keeps the form it is given ("iii", "A").
std::wstring VolumeWithPart(const std::wstring& volume, bool capital) {
  const Store::VolumeAndPart v = Store::SplitVolumePart(volume);
  if (v.part.empty()) return volume;
  return v.volume + (capital ? L", Pt. " : L", pt. ") + v.part;
}

}  // namespace

TemplateRenderer::TemplateRenderer(const CompiledStyle& style)
    : m_style(style.Style()), m_lists(Store::WordListStore::current()) {
  if (const Ovalith::GroupList* cite =
          CompiledStyle::TemplateFor(m_style.citation.templates, Ovalith::kGenericTemplate))
    m_authorDate = std::any_of(cite->begin(), cite->end(),
                               [](const GroupRec& item) { return item.fieldId == kYear; });
  m_medicalDates = m_style.bibliography.authorFormat.firstAuthorFormat == 2;
}

TemplateRenderer::~TemplateRenderer() = default;

CStyledString TemplateRenderer::ChooseNumber(const CStyledString& text,
                                             const std::vector<std::uint16_t>& quotes,
                                             bool plural) {
  if (text.text.find(L'^') == std::wstring::npos) return text;
  CStyledString out = text;
  std::vector<bool> quoted = Ovalith::QuotedCharacters(out.text.size(), quotes);
  // The runs around a "^" are its own letters outside quoted text.
  auto choice = [&](std::size_t i) { return !quoted[i] && IsChoiceChar(out.text[i]); };
  std::size_t at = out.text.size();
  while (at > 0) {
    --at;
    if (out.text[at] != L'^' || quoted[at]) continue;
    std::size_t start = at;
    while (start > 0 && choice(start - 1))
      --start;
    std::size_t end = at + 1;
    while (end < out.text.size() && choice(end))
      ++end;
    const std::size_t from = plural ? start : at;
    const std::size_t count = plural ? at + 1 - start : end - at;
    // A form that is a whole word leaves one space where it stood: " ^No. " is " " or " No. ".
    const std::size_t wordEnd = from + count;
    const bool word = from > 0 && out.text[from - 1] == L' ' && wordEnd < out.text.size() &&
                      out.text[wordEnd] == L' ';
    const std::size_t removed = count + (word ? 1 : 0);
    out.Delete(static_cast<int>(from), static_cast<int>(removed));
    quoted.erase(quoted.begin() + static_cast<std::ptrdiff_t>(from),
                 quoted.begin() + static_cast<std::ptrdiff_t>(from + removed));
    at = start;
  }
  return out;
}

bool TemplateRenderer::IsPeriodical(const FormatRecord& record) const {
  switch (record.LocalType()) {
    case 0:   // journal article
    case 9:   // electronic article
    case 11:  // magazine article
    case 12:  // newspaper article
      return true;
    default:
      return false;
  }
}

CStyledString TemplateRenderer::Title(const EntryContext& context, std::int32_t field) const {
  const FormatRecord& record = *context.record;
  std::optional<CStyledString> value = record.TitleField(field);
  if (!value && field == kShortTitle && context.shortTitleFallback)
    value = record.TitleField(kTitle);
  if (!value) return {};
  if (field == kSecondaryTitle && IsPeriodical(record)) {
    TextCase::ClearCaseMarks(*value);
    const Ovalith::JournalAbbRec& journal = m_style.journalNames;
    const bool applies = !journal.articlesOnly || record.LocalType() == LocalTypes::kJournalArticle;
    // An abbreviated form: the abbreviation the reference carries (its Alternate Title, as
    // PubMed's TA, RIS's J2, BibTeX's shortjournal give it), until term lists are read.
    if (applies && journal.format >= 2)
      if (std::optional<CStyledString> abbreviation = record.Field(kAlternateTitle))
        value = std::move(abbreviation);
    if (applies && journal.stripPeriods) {
      for (std::size_t i = value->text.size(); i-- > 0;)
        if (value->text[i] == L'.') value->Delete(static_cast<int>(i), 1);
    }
    return *value;
  }
  // The secondary title is a title of its own only for a part of a book or of
  // proceedings (the book's, the proceedings') and for a book (its series). A style's
  // capitalization is English's: a work in another language keeps the capitals it is
  // written with, which are its own.
  const std::int16_t type = record.LocalType();
  if ((field != kSecondaryTitle || type == LocalTypes::kBookSection ||
       type == LocalTypes::kConferencePaper || type == LocalTypes::kBook ||
       type == LocalTypes::kEditedBook) &&
      InEnglish(record))
    TextCase::ApplyTitleCapitalization(*value, context.titleCapitalization, m_lists.get());
  TextCase::ClearCaseMarks(*value);
  return *value;
}

bool TemplateRenderer::TitleLeads(const EntryContext& context) const {
  const std::int16_t format = m_style.anonymousWorks.authorFormat;
  return (format == 1 || (format == 5 && context.record->TranslatorsOnlyField() == 0)) &&
         context.record->Names(kAuthor).empty() && !context.omitAuthor &&
         !context.authorReplacement;
}

std::int32_t TemplateRenderer::TranslatorsLead(const EntryContext& context) const {
  if (m_style.anonymousWorks.authorFormat != 5) return 0;
  return context.record->TranslatorsOnlyField();
}

CStyledString TemplateRenderer::Authors(const EntryContext& context) const {
  if (context.omitAuthor) return {};
  if (context.authorReplacement) return *context.authorReplacement;
  const FormatRecord& record = *context.record;
  const std::vector<PersonName>& names = record.Names(kAuthor);
  CStyledString out;
  if (!names.empty()) {
    out = NameListFormatter(*context.authorFormat).Format(names, context.authorOptions);
  } else {
    switch (m_style.anonymousWorks.authorFormat) {
      case 1:
        out = Title(context, record.ListedTitleField());
        break;
      case 2:
        out = Title(context, kSecondaryTitle);
        break;
      case 3:
        out = m_style.anonymousWorks.anonymousText;
        break;
      case 4: {
        const std::int32_t field =
            record.Has(kSecondaryAuthor) ? kSecondaryAuthor : kSubsidiaryAuthor;
        out = NameListFormatter(*context.authorFormat)
                  .Format(record.Names(field), context.authorOptions);
        break;
      }
      // A work without authors and editors under its translators, with their role, as CMOS
      // lists it ("Vizedom, Monika B., and Gabrielle L. Caffee, trans."); else its title.
      case 5:
        if (const std::int32_t translators = record.TranslatorsOnlyField()) {
          out = NameListFormatter(*context.authorFormat)
                    .Format(record.Names(translators), context.authorOptions);
          // The role is the entry's and the full note's; a citation names them alone.
          if (context.authorFormat == &m_style.bibliography.authorFormat ||
              context.authorFormat == &m_style.footnote.authorFormat)
            out = out + L", trans.";
        } else {
          out = Title(context, record.ListedTitleField());
        }
        break;
      default:
        break;
    }
  }
  if (context.titleAfterAuthor > 0 && !out.IsEmpty()) {
    EntryContext shortTitle = context;
    shortTitle.shortTitleFallback = true;
    CStyledString title = Title(shortTitle, context.titleAfterAuthor == 2 ? kShortTitle : kTitle);
    if (!title.IsEmpty()) {
      if (context.titleAfterAuthor == 3) title = CStyledString(L"\u201C") + title + L"\u201D";
      out = out + L", " + title;
    }
  }
  return out;
}

bool TemplateRenderer::IsPlural(std::int32_t fieldId, const EntryContext& context) const {
  const FormatRecord& record = *context.record;
  if (fieldId == kPages) return PagesArePlural(record.Text(kPages));
  if (fieldId == kCitedPages) return PagesArePlural(context.citedPages);
  if (fieldId == kNumberOfVolumes)
    return std::wcstol(record.Text(fieldId).data(), nullptr, 10) > 1;  // the text ends in a null
  // A report's or patent's number in digits takes the label a code of letters carries in
  // itself: "Report No. 99-02", "Report FRMP-22".
  if (fieldId == kIsbn) return IsNumeral(record.Text(fieldId));
  if (const StyleField* f = FindStyleField(fieldId); f && f->names)
    return record.Names(fieldId).size() > 1;
  return false;
}

std::optional<CStyledString> TemplateRenderer::Value(std::int32_t fieldId,
                                                     const EntryContext& context) const {
  const FormatRecord& record = *context.record;
  auto nonEmpty = [](CStyledString s) -> std::optional<CStyledString> {
    if (s.IsEmpty()) return std::nullopt;
    return s;
  };
  switch (fieldId) {
    case kReferenceType:
      return nonEmpty(Plain(record.TypeName()));
    case kCitation:
      return nonEmpty(context.citation);
    case kBibliographyNumber:
      return context.number > 0
                 ? nonEmpty(Plain(std::to_wstring(context.number) + context.numberLetter))
                 : std::nullopt;
    case kRecordNumber:
      return nonEmpty(Plain(std::to_wstring(record.RecordNumber())));
    case kTab:
      return Plain(L"\t");
    case kNewParagraph:
      return Plain(L"\r");
    case kCitedPages:
      return nonEmpty(Plain(FormatPages(context.citedPages, m_style.pageNumberFormat)));
    case kAuthor:
      return nonEmpty(Authors(context));
    case kYear: {
      if (context.omitYear) return std::nullopt;
      std::wstring year(record.Text(kYear));
      // Author-date styles cite an undated work as "n.d.", and tell such works apart as
      // "n.d.-a", "n.d.-b", or in the other form "n.d.a", "n.d.b".
      if (year.empty()) {
        if (!m_authorDate) return std::nullopt;
        const wchar_t* joint = m_style.citation.undatedLetterForm == 1 ? L"" : L"-";
        return Plain(L"n.d." + (context.yearLetter.empty() ? L"" : joint + context.yearLetter));
      }
      if (context.twoDigitYear && year.size() == 4) year = year.substr(2);
      return Plain(year + context.yearLetter);
    }
    case kOriginalPublication: {
      // The year a work first appeared, as author-date citations and entries write it
      // ("1959/1997"): the field's first year; a field that names none ("Wiley") is no
      // date to cite. Other styles write the field as entered.
      if (!m_authorDate) break;
      const std::wstring_view text = record.Text(kOriginalPublication);
      for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
        const auto digit = [&](std::size_t k) { return text[k] >= L'0' && text[k] <= L'9'; };
        if (digit(i) && digit(i + 1) && digit(i + 2) && digit(i + 3) && (i == 0 || !digit(i - 1)) &&
            (i + 4 == text.size() || !digit(i + 4)))
          return Plain(std::wstring(text.substr(i, 4)));
      }
      return std::nullopt;
    }
    case kEdition: {
      std::optional<CStyledString> edition = record.Field(kEdition);
      if (edition && IsNumber(edition->text)) return Plain(Ordinal(edition->text));
      if (edition) {
        const std::wstring numbered = OrdinalOfWord(edition->text);
        if (numbered != edition->text) return Plain(numbered);
      }
      return edition;
    }
    case kDate:
    case kAccessDate: {
      const std::wstring text(record.Text(fieldId));
      // A journal's issue is dated by its month or season: a day on an article's record is
      // its release online, which the issue does not carry.
      if (fieldId == kDate && !m_medicalDates && record.LocalType() == LocalTypes::kJournalArticle)
        return nonEmpty(Plain(MonthInWords(text)));
      if (fieldId == kDate)
        if (std::optional<std::wstring> span = MonthSpan(text, m_medicalDates)) return Plain(*span);
      if (!ParseNumericDate(text)) break;
      return nonEmpty(Plain(DateInWords(text, fieldId == kAccessDate, m_medicalDates)));
    }
    case kIsbn:
      if (record.LocalType() == LocalTypes::kPatent && !record.Text(kIsbn).empty())
        return Plain(PatentNumber(std::wstring(record.Text(kIsbn)),
                                  PatentOffice(std::wstring(record.Text(kTypeOfWork)),
                                               std::wstring(record.Text(kPlacePublished))),
                                  m_medicalDates));
      break;
    case kPublisher:
      // Citing Medicine lists a patent's assignees as it lists names, between commas, since
      // a semicolon parts them from the inventors: "Vale R, inventor; A Ltd., B AG, assignee".
      if (m_medicalDates && record.LocalType() == LocalTypes::kPatent) {
        std::wstring assignees = JoinLines(record.Text(kPublisher));
        for (std::size_t at = assignees.find(L"; "); at != std::wstring::npos;
             at = assignees.find(L"; ", at + 2))
          assignees.replace(at, 2, L", ");
        return nonEmpty(Plain(assignees));
      }
      break;
    case kTypeOfWork:
      if (m_medicalDates && record.LocalType() == LocalTypes::kPatent)
        return nonEmpty(Plain(SpelledPatentKind(std::wstring(record.Text(kTypeOfWork)))));
      break;
    case kPages:
      return nonEmpty(
          Plain(FormatPages(std::wstring(record.Text(kPages)), m_style.pageNumberFormat)));
    case kTitle:
    case kTertiaryTitle:
      // The title in the author's place is not written again.
      if (TitleLeads(context) && record.ListedTitleField() == fieldId) return std::nullopt;
      return nonEmpty(Title(context, fieldId));
    case kSecondaryTitle:
      if (context.sourceReplacement) return *context.sourceReplacement;
      // APA 10.4 names the office that issued a patent as its source. A record tells it
      // only by the Published Source; a patent of the U.S. office, which its kind or
      // country names, needs none.
      if (m_authorDate && record.LocalType() == LocalTypes::kPatent &&
          record.Text(kSecondaryTitle).empty() &&
          PatentOffice(std::wstring(record.Text(kTypeOfWork)),
                       std::wstring(record.Text(kPlacePublished))) == L"US")
        return Plain(L"U.S. Patent and Trademark Office");
      return nonEmpty(Title(context, kSecondaryTitle));
    case kShortTitle:
    case kTranslatedTitle:
      return nonEmpty(Title(context, fieldId));
    default:
      break;
  }
  if (const StyleField* f = FindStyleField(fieldId); f && f->names) {
    const std::vector<PersonName>& names = record.Names(fieldId);
    if (names.empty()) return std::nullopt;
    return NameListFormatter(*context.editorFormat).Format(names);
  }
  std::optional<CStyledString> value = record.Field(fieldId);
  if (value && value->text.find_first_of(L"\r\n") != std::wstring::npos)
    return Plain(JoinLines(value->text));
  return value;
}

const GroupList& TemplateRenderer::Substituted(const GroupList& items, const EntryContext& context,
                                               GroupList& made) const {
  const Ovalith::FieldSubstitutions* subs = context.substitutions;
  if (!subs) return items;
  const FormatRecord& record = *context.record;
  const auto holds = [](const GroupList& list, std::int32_t field) {
    return std::any_of(list.begin(), list.end(),
                       [field](const GroupRec& g) { return g.fieldId == field; });
  };
  // Most entries take none: the template is copied only for one that does.
  const GroupList* out = &items;
  const auto replace = [&](std::int32_t field, const GroupList& with) {
    if (!holds(*out, field)) return;
    GroupList result;
    for (const GroupRec& item : *out) {
      if (item.fieldId == field)
        result.insert(result.end(), with.begin(), with.end());
      else
        result.push_back(item);
    }
    made = std::move(result);
    out = &made;
  };
  if (subs->volumePagesEnabled && !record.Has(kVolume) && !record.Has(kPages))
    replace(kPages, subs->volumePagesGroups);
  if (subs->pmcidEnabled && !record.Has(kPmcid)) replace(kPmcid, subs->pmcidGroups);
  if (subs->doiEnabled && !record.Has(kDoi)) replace(kDoi, subs->doiGroups);
  if (subs->editorTranslatorEnabled) {
    const auto editor = std::find_if(out->begin(), out->end(), [](const GroupRec& g) {
      return g.fieldId == kEditor || g.fieldId == kSecondaryAuthor;
    });
    const auto translator = std::find_if(
        out->begin(), out->end(), [](const GroupRec& g) { return g.fieldId == kTranslator; });
    if (editor != out->end() && translator != out->end()) {
      const std::wstring_view editors = record.Text(editor->fieldId);
      if (!editors.empty() && editors == record.Text(kTranslator)) {
        const std::size_t first =
            static_cast<std::size_t>(std::min(editor, translator) - out->begin());
        const std::size_t second =
            static_cast<std::size_t>(std::max(editor, translator) - out->begin());
        if (out != &made) made = *out;
        out = &made;
        made.erase(made.begin() + static_cast<std::ptrdiff_t>(second));
        made.erase(made.begin() + static_cast<std::ptrdiff_t>(first));
        made.insert(made.begin() + static_cast<std::ptrdiff_t>(first),
                    subs->editorTranslatorGroups.begin(), subs->editorTranslatorGroups.end());
      }
    }
  }
  return *out;
}

CStyledString TemplateRenderer::Render(const GroupList& template_,
                                       const EntryContext& context) const {
  return RenderAfter(CStyledString(), template_, context);
}

CStyledString TemplateRenderer::RenderAfter(CStyledString before, const GroupList& template_,
                                            const EntryContext& context) const {
  GroupList substituted;
  const GroupList& items = Substituted(template_, context, substituted);
  CStyledString out = std::move(before);
  bool previousPrinted = true;
  // A condition holds for the linked items that follow it.
  bool conditionFails = false;
  // The year's letter ("2004a") is the first year's: a year written again after a date is
  // the date's.
  std::optional<EntryContext> laterYears;
  bool yearPrinted = false;
  // A title in the author's place takes the parenthesis that follows it in the template
  // along: "The rites of passage (M. B. Vizedom, Trans.). (1960)."
  std::size_t withTitleFrom = items.size(), withTitleTo = items.size();
  const std::int32_t listed = context.record->ListedTitleField();
  const std::int32_t translatorsLead = TranslatorsLead(context);
  // A title in the author's place that follows the author in the template brings its own
  // punctuation: the author's is what stood between the two ("Title (Leeds: …", not
  // "Title, (Leeds: …").
  bool titleNextToAuthor = false;
  if (TitleLeads(context)) {
    for (std::size_t index = 0; index + 1 < items.size(); ++index)
      if (items[index].fieldId == kAuthor && items[index + 1].fieldId == listed)
        titleNextToAuthor = true;
  }
  if (TitleLeads(context)) {
    const auto isLiteral = [](const GroupRec& g) {
      return g.fieldId == kNone || g.fieldId == kNoField;
    };
    const auto title = std::find_if(items.begin(), items.end(),
                                    [&](const GroupRec& g) { return g.fieldId == listed; });
    if (title != items.end() && title + 1 != items.end() && isLiteral(title[1]) &&
        title[1].prefix.text.rfind(L" (", 0) == 0) {
      const auto close = std::find_if(title + 2, items.end(), [&](const GroupRec& g) {
        return isLiteral(g) && g.prefix.text == L")";
      });
      if (close != items.end()) {
        withTitleFrom = static_cast<std::size_t>(title + 1 - items.begin());
        withTitleTo = static_cast<std::size_t>(close - items.begin()) + 1;
      }
    }
  }
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (index >= withTitleFrom && index < withTitleTo) continue;
    const GroupRec& given = items[index];
    if (!given.linked) conditionFails = false;
    if (given.linked && conditionFails) continue;
    // Translators in the author's place are not named again after the title.
    if (translatorsLead != 0 && given.fieldId == translatorsLead) {
      previousPrinted = false;
      continue;
    }
    // The item's marks shape what it prints; WithItemStyle lays none of them on the text.
    const GroupRec& item = given;
    const auto marks = static_cast<std::int16_t>(item.style.face & Ovalith::TextStyle::kItemMarks);
    if (marks & (Ovalith::TextStyle::kCondition | Ovalith::TextStyle::kConditionEmpty)) {
      const bool has = item.fieldId != kNone && item.fieldId != kNoField &&
                       Value(item.fieldId, context).has_value();
      const bool holds = (marks & Ovalith::TextStyle::kCondition) ? has : !has;
      conditionFails = !holds;
      previousPrinted = holds;
      continue;
    }
    const int itemCase = (marks & Ovalith::TextStyle::kCaseMask) >> Ovalith::TextStyle::kCaseShift;
    const bool literal = item.fieldId == kNone || item.fieldId == kNoField;
    if (literal) {
      if (item.linked && !previousPrinted) continue;  // stays unprinted with its neighbour
      AppendPiece(out, ChooseNumber(item.prefix, item.prefixQuotes, false));
      AppendPiece(out, ChooseNumber(item.suffix, item.suffixQuotes, false));
      previousPrinted = true;
      continue;
    }
    if (item.fieldId == kYear && yearPrinted && !laterYears) {
      laterYears = context;
      laterYears->yearLetter.clear();
    }
    const EntryContext& itemContext = item.fieldId == kYear && yearPrinted ? *laterYears : context;
    std::optional<CStyledString> value;
    if (itemCase == 0) {
      value = Value(item.fieldId, itemContext);
    } else {
      // The item's own capitalization: the text as entered, then in its case.
      EntryContext asEntered = itemContext;
      asEntered.titleCapitalization = 0;
      value = Value(item.fieldId, asEntered);
      // Headline style is English's: a work in another language keeps the capitals of its
      // own ("Zeitschrift für Meereskunde").
      if (value && itemCase == 2 && item.fieldId != kVolume && InEnglish(*context.record) &&
          LatinScript(value->text))
        TextCase::HeadlineCase(*value, m_lists.get());
      if (value && itemCase == 3) TextCase::SentenceCase(*value, true, m_lists.get());
    }
    // A title in the author's place is written as the template writes the title: in its
    // quotation marks or italics.
    if (value && item.fieldId == kAuthor && TitleLeads(context)) {
      const auto title = std::find_if(items.begin(), items.end(),
                                      [&](const GroupRec& g) { return g.fieldId == listed; });
      if (title != items.end())
        value = ChooseNumber(title->prefix, title->prefixQuotes, false) +
                WithItemStyle(*value, title->style) +
                ChooseNumber(title->suffix, title->suffixQuotes, false);
      if (withTitleFrom < withTitleTo)
        value = RenderAfter(std::move(*value),
                            GroupList(items.begin() + static_cast<std::ptrdiff_t>(withTitleFrom),
                                      items.begin() + static_cast<std::ptrdiff_t>(withTitleTo)),
                            context);
    }
    if (!value) {
      previousPrinted = false;
      continue;
    }
    // An edition that names itself ("Second edition", "2nd Edition") takes no "ed." after it.
    const CStyledString* itemSuffix = &item.suffix;
    CStyledString withoutEd;
    if (item.fieldId == kEdition && item.suffixQuotes.empty() && NamesItsEdition(value->text) &&
        item.suffix.text.rfind(L" ed.", 0) == 0) {
      withoutEd = item.suffix;
      withoutEd.Delete(0, withoutEd.GetLength() == 4 ? 4 : 3);
      itemSuffix = &withoutEd;
    }
    if (item.fieldId == kVolume && !Store::SplitVolumePart(value->text).part.empty())
      value = Plain(VolumeWithPart(value->text, itemCase == 2));
    if (!item.prefix.text.empty() && item.prefix.text.back() == 0x201C) InnerQuotesSingle(*value);
    const bool plural = IsPlural(item.fieldId, context);
    AppendPiece(out, ChooseNumber(item.prefix, item.prefixQuotes, plural));
    AppendPiece(out, WithItemStyle(*value, item.style));
    CStyledString suffix = ChooseNumber(*itemSuffix, item.suffixQuotes, plural);
    // A title in the names' place names no editor: the role after the names ("(Ed.)",
    // ", ed.") is left out, the punctuation that closes it kept.
    if (item.fieldId == kAuthor && titleNextToAuthor) {
      suffix = CStyledString();
    } else if (item.fieldId == kAuthor && TitleLeads(context)) {
      const auto role = std::find_if(suffix.text.rbegin(), suffix.text.rend(), [](wchar_t c) {
        return c == L')' || std::iswalpha(static_cast<std::wint_t>(c));
      });
      if (role != suffix.text.rend()) {
        const int kept = static_cast<int>(role - suffix.text.rbegin());
        suffix = suffix.Mid(suffix.GetLength() - kept, kept);
      }
    }
    // A month alone joins the year after it without a comma ("March 2001"), a day with one
    // ("March 2, 2001").
    if (item.fieldId == kDate && suffix.text == L", " && !value->text.empty() &&
        std::iswalpha(static_cast<std::wint_t>(value->text.back())))
      suffix = CStyledString(L" ");
    AppendPiece(out, suffix);
    previousPrinted = true;
    if (item.fieldId == kYear) yearPrinted = true;
  }
  if (m_style.punctuationLanguage == 1) PunctuationInsideQuotes(out);
  return out;
}

}  // namespace OZ::Format
