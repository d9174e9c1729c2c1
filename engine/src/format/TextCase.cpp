#include "engine/src/format/TextCase.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/src/storage/StyledText.h"
#include "engine/src/storage/WordListStore.h"
#include "foundation/Common/TextCase.h"

namespace OZ::Format::TextCase {

namespace {

using Ovalith::TextCase::HasInnerCapital;
using Ovalith::TextCase::SetLetterCase;
using Word = Ovalith::TextCase::WordSpan;

bool IsWordChar(wchar_t c) {
  return u_isalnum(static_cast<UChar32>(c)) || c == L'\'' || c == 0x2019 || c == L'.';
}

bool IsApostrophe(wchar_t c) {
  return c == L'\'' || c == 0x2019;
}

// A word starts at a letter or digit: a single quotation mark before it opens a quotation
// ("the 'ghost' within") or stands for letters left out ("'tis").
bool NextTitleWord(const std::wstring& text, std::int64_t position, Word& word) {
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t i = position;
  while (i < length && (!IsWordChar(text[static_cast<std::size_t>(i)]) ||
                        IsApostrophe(text[static_cast<std::size_t>(i)])))
    ++i;
  const std::int64_t start = i;
  while (i < length && IsWordChar(text[static_cast<std::size_t>(i)]))
    ++i;
  if (i == start) return false;
  word = {start, i};
  return true;
}

std::vector<Word> Words(const std::wstring& text) {
  std::vector<Word> words;
  Word w;
  for (std::int64_t at = 0; NextTitleWord(text, at, w); at = w.end)
    words.push_back(w);
  return words;
}

// The word before `at` ends a sentence with its period: "AS154.", "methods."; not an
// initial ("J."), an abbreviation of two letters ("Dr.", "vs.") or one with periods inside
// ("U.S.").
bool EndsSentence(const std::wstring& text, std::int64_t at) {
  if (at < 0 || text[static_cast<std::size_t>(at)] != L'.') return false;
  std::int64_t start = at;
  while (start > 0 && IsWordChar(text[static_cast<std::size_t>(start - 1)]))
    --start;
  const std::wstring_view word(text.data() + start, static_cast<std::size_t>(at - start));
  return word.size() > 2 && word.find(L'.') == std::wstring_view::npos && word != L"etc";
}

// "1st", "22nd", "3rd", "4th".
bool IsOrdinal(std::wstring_view word) {
  std::size_t digits = 0;
  while (digits < word.size() && word[digits] >= L'0' && word[digits] <= L'9')
    ++digits;
  if (digits == 0 || word.size() != digits + 2) return false;
  std::wstring end(word.substr(digits));
  for (wchar_t& c : end)
    c = static_cast<wchar_t>(u_tolower(static_cast<UChar32>(c)));
  return end == L"st" || end == L"nd" || end == L"rd" || end == L"th";
}

// The word starts a title, a subtitle or a sentence: nothing but other characters than
// ":?!—" stand between it and the word before, or that word ends a sentence, or there is none.
bool StartsTitleClause(const std::wstring& text, const Word& w) {
  for (std::int64_t i = w.start - 1; i >= 0; --i) {
    const wchar_t c = text[static_cast<std::size_t>(i)];
    if (IsApostrophe(c) && (i == 0 || !IsWordChar(text[static_cast<std::size_t>(i - 1)]))) continue;
    if (IsWordChar(c)) return EndsSentence(text, i);
    if (c == L':' || c == L'?' || c == L'!' || c == 0x2014) return true;
  }
  return true;
}

// Articles, coordinating conjunctions and prepositions of any length ("about", "between" as
// "of"); words as often adjectives or adverbs as prepositions ("past", "near", "down") are
// left out, as the rule keeps those capitalized.
constexpr std::array<std::wstring_view, 66> kMinorWords = {
    L"a",      L"an",         L"the",     L"and",     L"but",        L"or",        L"nor",
    L"for",    L"so",         L"yet",     L"as",      L"at",         L"by",        L"in",
    L"of",     L"off",        L"on",      L"per",     L"to",         L"up",        L"via",
    L"vs.",    L"with",       L"from",    L"into",    L"onto",       L"than",      L"about",
    L"above",  L"across",     L"after",   L"against", L"along",      L"alongside", L"amid",
    L"amidst", L"among",      L"amongst", L"around",  L"atop",       L"before",    L"behind",
    L"below",  L"beneath",    L"beside",  L"besides", L"between",    L"beyond",    L"despite",
    L"during", L"except",     L"over",    L"through", L"throughout", L"toward",    L"towards",
    L"under",  L"underneath", L"unlike",  L"until",   L"unto",       L"upon",      L"versus",
    L"within", L"without",    L"circa"};

// "et al." is a Latin phrase, lower case wherever it stands but first.
bool InEtAl(const std::wstring& text, const Word& w) {
  auto lower = [&](const Word& x) {
    std::wstring out =
        text.substr(static_cast<std::size_t>(x.start), static_cast<std::size_t>(x.end - x.start));
    for (wchar_t& c : out)
      c = static_cast<wchar_t>(u_tolower(static_cast<UChar32>(c)));
    return out;
  };
  auto isAl = [&](const Word& x) { return lower(x) == L"al." || lower(x) == L"al"; };
  auto spaceBetween = [&](const Word& a, const Word& b) {
    for (std::int64_t i = a.end; i < b.start; ++i)
      if (text[static_cast<std::size_t>(i)] != L' ' && text[static_cast<std::size_t>(i)] != 0xA0)
        return false;
    return b.start > a.end;
  };
  Word other;
  if (lower(w) == L"et")
    return NextTitleWord(text, w.end, other) && isAl(other) && spaceBetween(w, other);
  if (!isAl(w) || w.start < 3) return false;
  // The word before: "et" and a space.
  std::int64_t start = w.start - 1;
  while (start > 0 && (text[static_cast<std::size_t>(start)] == L' ' ||
                       text[static_cast<std::size_t>(start)] == 0xA0))
    --start;
  std::int64_t begin = start;
  while (begin > 0 && IsWordChar(text[static_cast<std::size_t>(begin - 1)]))
    --begin;
  const Word before{begin, start + 1};
  return lower(before) == L"et" && spaceBetween(before, w);
}

// A title's headline style: articles, conjunctions and prepositions stay small inside
// it, its first word, the first of a subtitle and its last word are capitalized.
class TitleHeadline final : public Ovalith::TextCase::HeadlineRules {
 public:
  bool NextWord(const std::wstring& text, std::int64_t position, Word& word) const override {
    if (!NextTitleWord(text, position, word)) return false;
    m_latin = InEtAl(text, word);
    return true;
  }
  bool StartsClause(const std::wstring& text, const Word& word) const override {
    return StartsTitleClause(text, word);
  }
  // The last word of the title or of a part before a colon, a question or exclamation mark
  // or a dash ("Mars and Beyond: A History").
  bool EndsClause(const std::wstring& text, const Word& word) const override {
    Word next;
    if (m_latin && word.start > 0) return false;
    if (!NextTitleWord(text, word.end, next)) return true;
    // The second element of a compound ("Mark-up:") keeps its own rule.
    if (word.start > 0 && text[static_cast<std::size_t>(word.start - 1)] == L'-') return false;
    for (std::int64_t i = word.end; i < next.start; ++i) {
      const wchar_t c = text[static_cast<std::size_t>(i)];
      if (c == L':' || c == L'?' || c == L'!' || c == 0x2014) return true;
    }
    return false;
  }
  bool IsMinor(std::wstring_view word) const override {
    if (m_latin) return true;
    std::wstring lower(word);
    for (wchar_t& c : lower)
      c = static_cast<wchar_t>(u_tolower(static_cast<UChar32>(c)));
    for (std::wstring_view m : kMinorWords)
      if (lower == m) return true;
    return false;
  }
  Force Forcing() const override { return Force::kFirstLetter; }

 private:
  mutable bool m_latin = false;
};

bool IsUpper(wchar_t c) {
  return u_isupper(static_cast<UChar32>(c));
}

// Every letter a capital: an acronym or a roman numeral ("XIX", "V").
bool AllCapitals(const std::wstring& text, const Word& w) {
  bool any = false;
  for (std::int64_t i = w.start; i < w.end; ++i) {
    const wchar_t c = text[static_cast<std::size_t>(i)];
    if (!u_isalpha(static_cast<UChar32>(c))) continue;
    if (!IsUpper(c)) return false;
    any = true;
  }
  return any;
}

// Words of the user's case list take the list's letter case: the letters are compared
// without case, so every character keeps its place and the style runs stay where they are.
// Only a word every letter of which may change is touched.
template <class MayChange>
void KeepListedWords(std::wstring& text, const Store::WordLists* lists,
                     const MayChange& mayChange) {
  std::shared_ptr<const Store::WordLists> current;
  if (!lists) lists = (current = Store::WordListStore::current()).get();
  if (lists->caseWords.empty()) return;
  for (const Word& w : Words(text)) {
    const auto length = static_cast<std::size_t>(w.end - w.start);
    const auto start = static_cast<std::size_t>(w.start);
    bool free = true;
    for (std::size_t i = 0; free && i < length; ++i)
      free = mayChange(start + i);
    if (!free) continue;
    for (const std::wstring& listed : lists->caseWords) {
      if (listed.size() != length) continue;
      bool same = true;
      for (std::size_t i = 0; same && i < length; ++i)
        same = u_foldCase(static_cast<UChar32>(text[start + i]), U_FOLD_CASE_DEFAULT) ==
               u_foldCase(static_cast<UChar32>(listed[i]), U_FOLD_CASE_DEFAULT);
      if (!same) continue;
      text.replace(start, length, listed);
      break;
    }
  }
}

void KeepListedWords(std::wstring& text, const Store::WordLists* lists) {
  KeepListedWords(text, lists, [](std::size_t) { return true; });
}

using Store::StyleRun;

// The case marks of every character; empty when the text carries none.
std::vector<std::uint16_t> CaseMarks(const CStyledString& s) {
  std::vector<std::uint16_t> marks;
  bool any = false;
  for (int r = 0; r < s.runs.GetSize(); ++r)
    any = any || (s.runs[r].face & StyleRun::kCaseMarks) != 0;
  if (!any) return marks;
  marks.reserve(s.text.size());
  for (int r = 0; r < s.runs.GetSize(); ++r)
    marks.insert(marks.end(), static_cast<std::size_t>(s.runs[r].length),
                 static_cast<std::uint16_t>(s.runs[r].face & StyleRun::kCaseMarks));
  marks.resize(s.text.size(), 0);
  return marks;
}

// Changes a title's case and puts back the letters that braces protect.
template <class Change>
void KeepingProtected(CStyledString& s, const Change& change) {
  const std::vector<std::uint16_t> marks = CaseMarks(s);
  const std::wstring before = s.text;
  change(s);
  if (marks.empty() || s.text.size() != before.size()) return;
  for (std::size_t i = 0; i < marks.size(); ++i)
    if (marks[i] & StyleRun::kCaseProtected) s.text[i] = before[i];
}

bool IsSentenceWordChar(wchar_t c) {
  return u_isalnum(static_cast<UChar32>(c)) || c == L'\'' || c == 0x2019 || c == L'.';
}

// Capitalized at its first letter only: "Rivers", "Darwin's", "S"; not "R94" or "McKay".
bool FirstLetterOnly(const std::wstring& text, std::size_t start, std::size_t end) {
  if (!IsUpper(text[start])) return false;
  for (std::size_t i = start + 1; i < end; ++i)
    if (IsUpper(text[i]) || u_isdigit(static_cast<UChar32>(text[i]))) return false;
  return true;
}

// A capital sentence style keeps in a title-cased title: a letter alone that is no article,
// a name or numeral ("in S", "Part I", "vitamin D"), and a month beside its day or year
// ("July 27, 2003", "March 2001"), a proper noun.
bool KeepsItsCapital(const std::wstring& text, std::size_t start, std::size_t end) {
  if (end == start + 1) return text[start] != L'A';
  static constexpr std::wstring_view kMonths[] = {
      L"January", L"February", L"March",     L"April",   L"May",      L"June",
      L"July",    L"August",   L"September", L"October", L"November", L"December"};
  const std::wstring_view word = std::wstring_view(text).substr(start, end - start);
  if (std::find(std::begin(kMonths), std::end(kMonths), word) == std::end(kMonths)) return false;
  std::size_t after = end;
  while (after < text.size() && text[after] == L' ')
    ++after;
  std::size_t before = start;
  while (before > 0 && text[before - 1] == L' ')
    --before;
  return (after < text.size() && u_isdigit(static_cast<UChar32>(text[after]))) ||
         (before > 0 && before < start && u_isdigit(static_cast<UChar32>(text[before - 1])));
}

}  // namespace

void ApplyTitleCapitalization(CStyledString& title, int code, const Store::WordLists* lists) {
  if (code == 1) KeepingProtected(title, [lists](CStyledString& s) { HeadlineCase(s, lists); });
  if (code == 2) ConventionSentenceCase(title, lists);
  ClearCaseMarks(title);
}

void ConventionSentenceCase(CStyledString& s, const Store::WordLists* lists) {
  const std::vector<std::uint16_t> marks = CaseMarks(s);
  if (marks.empty()) return;
  std::wstring& text = s.text;
  auto changeable = [&](std::size_t i) {
    return (marks[i] & StyleRun::kTitleCased) && !(marks[i] & StyleRun::kCaseProtected);
  };
  bool sentenceStart = true;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsSentenceWordChar(text[i])) {
      if (text[i] == L'?' || text[i] == L'!' || text[i] == L':') sentenceStart = true;
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && IsSentenceWordChar(text[i]))
      ++i;
    const bool letter = u_isalpha(static_cast<UChar32>(text[start]));
    if (letter && changeable(start)) {
      if (sentenceStart)
        SetLetterCase(text, start, true);
      else if (FirstLetterOnly(text, start, i) && !KeepsItsCapital(text, start, i))
        SetLetterCase(text, start, false);
    }
    // An ordinal's period ("the 3rd. annual workshop") ends no sentence, nor does "et al.".
    sentenceStart =
        text[i - 1] == L'.' && !IsOrdinal(std::wstring_view(text).substr(start, i - 1 - start)) &&
        !InEtAl(text, Word{static_cast<std::int64_t>(start), static_cast<std::int64_t>(i)});
  }
  KeepListedWords(text, lists, changeable);
}

void ClearCaseMarks(CStyledString& s) {
  for (int r = 0; r < s.runs.GetSize(); ++r)
    s.runs[r].face = static_cast<std::uint16_t>(s.runs[r].face & ~StyleRun::kCaseMarks);
  // Neighbours that now look alike become one run.
  CStyledString merged;
  int at = 0;
  for (int r = 0; r < s.runs.GetSize(); ++r) {
    merged.AddStyledText(s.text.data() + at, s.runs[r].length, s.runs[r]);
    at += s.runs[r].length;
  }
  if (at == static_cast<int>(s.text.size())) s = std::move(merged);
}

void HeadlineCase(CStyledString& s, const Store::WordLists* lists) {
  Ovalith::TextCase::HeadlineCase(s, TitleHeadline());
  KeepListedWords(s.text, lists);
}

void SentenceCase(CStyledString& s, bool shortToo, const Store::WordLists* lists) {
  std::wstring& text = s.text;
  const std::vector<Word> words = Words(text);
  std::size_t candidates = 0;
  std::size_t capitalized = 0;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const wchar_t first = text[static_cast<std::size_t>(words[i].start)];
    if (!u_isalpha(static_cast<UChar32>(first))) continue;
    ++candidates;
    if (IsUpper(first)) ++capitalized;
  }
  // Headline style: at least three words in five capitalized after the first, and more
  // than two of them, since a short title's capitals are as likely its proper nouns.
  const bool headline = (candidates > 2 && capitalized * 5 >= candidates * 3) ||
                        (shortToo && candidates > 0 && capitalized == candidates);
  for (const Word& w : words) {
    const auto first = static_cast<std::size_t>(w.start);
    if (!u_isalpha(static_cast<UChar32>(text[first]))) continue;
    if (StartsTitleClause(text, w)) {
      if (!HasInnerCapital(text, w)) SetLetterCase(text, first, true);
      continue;
    }
    if (headline && !HasInnerCapital(text, w) && !AllCapitals(text, w))
      SetLetterCase(text, first, false);
  }
  KeepListedWords(text, lists);
}

void UpperCase(CStyledString& s) {
  for (std::size_t i = 0; i < s.text.size(); ++i)
    SetLetterCase(s.text, i, true);
}

void CapitalizeWords(CStyledString& s) {
  for (const Word& w : Words(s.text))
    SetLetterCase(s.text, static_cast<std::size_t>(w.start), true);
}

}  // namespace OZ::Format::TextCase
