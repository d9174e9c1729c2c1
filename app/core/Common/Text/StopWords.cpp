/*
 * Looks up words and phrases in stop-word lists by collation, so the current StSetLocale scope
 * affects what matches. Both searches are linear and compare equal lengths only.
 */
#include "app/core/Common/Text/StopWords.h"

#include "app/core/Common/Text/StSetLocale.h"
#include "app/core/Common/Text/TextOffsets.h"

namespace Ovalith {

std::vector<std::wstring> gAuthorStopWordH;
std::vector<std::wstring> gTitleStopWordH;
std::vector<std::wstring> gChangeCaseStopWordH;
std::vector<std::wstring> gArticleStopWordH;
std::vector<std::wstring> gHeadlineStopWordH;

bool IsStopWord(const wchar_t* word, std::int64_t length, const std::vector<std::wstring>& list,
                bool caseSensitive) {
  for (const std::wstring& entry : list) {
    // Forms that collate equal but differ in length do not match, such as a composed accented
    // letter against its two-character form.
    if (static_cast<std::int64_t>(entry.size()) != length) continue;
    if (CompareText(word, entry.c_str(), length, length, caseSensitive) == 0) return true;
  }
  return false;
}

bool IsStopPhrase(const wchar_t* text, std::int64_t end, std::int64_t& position,
                  const std::vector<std::wstring>& list, bool caseSensitive,
                  bool allowContractions) {
  for (const std::wstring& entry : list) {
    const auto length = static_cast<std::int64_t>(entry.size());
    // An empty entry would match everywhere without moving on.
    if (length == 0 || position < 0 || position + length > end) continue;
    if (CompareText(text + position, entry.c_str(), length, length, caseSensitive) != 0) continue;
    const std::int64_t after = position + length;
    // Keeps an entry from matching the start of a longer word: "in" is refused in "inside" but
    // accepted in "in side". On a refusal position is unchanged and the next entry is tried.
    if (after == end || !IsLetterOrContractor(text, after, end, allowContractions)) {
      position = after;
      return true;
    }
  }
  return false;
}

}  // namespace Ovalith
