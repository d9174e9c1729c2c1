#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Ovalith {

// The process's stop-word lists, empty at start. The change-case rules read
// gChangeCaseStopWordH (words and phrases whose case never changes) and
// gHeadlineStopWordH (small words headline style keeps in lower case).
extern std::vector<std::wstring> gAuthorStopWordH;
extern std::vector<std::wstring> gTitleStopWordH;
extern std::vector<std::wstring> gChangeCaseStopWordH;
extern std::vector<std::wstring> gArticleStopWordH;
extern std::vector<std::wstring> gHeadlineStopWordH;

// Whether the list holds an entry of exactly that length that compares equal
// to the word (collation, with or without case).
bool IsStopWord(const wchar_t* word, std::int64_t length, const std::vector<std::wstring>& list,
                bool caseSensitive);

// Whether an entry of the list matches the text at position and ends at end
// or before a character that is not part of a word; the first match in list
// order wins and position moves past it. Empty entries never match.
bool IsStopPhrase(const wchar_t* text, std::int64_t end, std::int64_t& position,
                  const std::vector<std::wstring>& list, bool caseSensitive,
                  bool allowContractions);

}  // namespace Ovalith
