#include "engine/src/format/TextCase.h"

#include <unicode/uchar.h>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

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

bool NextTitleWord(const std::wstring& text, std::int64_t position, Word& word) {
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t i = position;
  while (i < length && !IsWordChar(text[static_cast<std::size_t>(i)]))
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

// The word starts a title or a subtitle: nothing but other characters than ":?!—" stand
// between it and the word before, or there is none.
bool StartsTitleClause(const std::wstring& text, const Word& w) {
  for (std::int64_t i = w.start - 1; i >= 0; --i) {
    const wchar_t c = text[static_cast<std::size_t>(i)];
    if (IsWordChar(c)) return false;
    if (c == L':' || c == L'?' || c == L'!' || c == 0x2014) return true;
  }
  return true;
}

constexpr std::array<std::wstring_view, 26> kMinorWords = {
    L"a",   L"an", L"the", L"and", L"but",  L"or",   L"nor",  L"for", L"so",
    L"yet", L"as", L"at",  L"by",  L"in",   L"of",   L"off",  L"on",  L"per",
    L"to",  L"up", L"via", L"vs.", L"with", L"from", L"into", L"than"};

// A title's headline style: articles, short conjunctions and prepositions stay small inside
// it, its first word, the first of a subtitle and its last word are capitalized.
class TitleHeadline final : public Ovalith::TextCase::HeadlineRules {
 public:
  bool NextWord(const std::wstring& text, std::int64_t position, Word& word) const override {
    return NextTitleWord(text, position, word);
  }
  bool StartsClause(const std::wstring& text, const Word& word) const override {
    return StartsTitleClause(text, word);
  }
  bool EndsClause(const std::wstring& text, const Word& word) const override {
    Word next;
    return !NextTitleWord(text, word.end, next);
  }
  bool IsMinor(std::wstring_view word) const override {
    std::wstring lower(word);
    for (wchar_t& c : lower)
      c = static_cast<wchar_t>(u_tolower(static_cast<UChar32>(c)));
    for (std::wstring_view m : kMinorWords)
      if (lower == m) return true;
    return false;
  }
  Force Forcing() const override { return Force::kFirstLetter; }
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
void KeepListedWords(std::wstring& text) {
  const std::shared_ptr<const Store::WordLists> lists = Store::WordListStore::current();
  if (lists->caseWords.empty()) return;
  for (const Word& w : Words(text)) {
    const auto length = static_cast<std::size_t>(w.end - w.start);
    const auto start = static_cast<std::size_t>(w.start);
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

}  // namespace

void ApplyTitleCapitalization(CStyledString& title, int code) {
  if (code == 1) HeadlineCase(title);
  if (code == 2) SentenceCase(title);
}

void HeadlineCase(CStyledString& s) {
  Ovalith::TextCase::HeadlineCase(s, TitleHeadline());
  KeepListedWords(s.text);
}

void SentenceCase(CStyledString& s, bool shortToo) {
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
  KeepListedWords(text);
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
