/*
 * Hands out and saves the formatter's three word lists: case words, author stop words and title
 * stop words. The getters wrap either the current or the default words in a new list object
 * through handOutWordList. The save methods clean the caller's lists with wordsOfList, put them
 * into a copy of the current set and replace the whole set in WordListStore. To go back to the
 * defaults, a caller gets a default list and saves it.
 */
#include "engine/src/services/library/CWordListService.h"

#include <string>
#include <vector>

#include "HVServices/IWideStringList.h"
#include "engine/src/services/attachments/CWideTextList.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/storage/WordListStore.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Store::WordLists;
using OZ::Store::WordListStore;

namespace {

// The reference added here belongs to the caller, who must release the list. On a null out nothing
// is created.
HVResult handOutWordList(const std::vector<std::wstring>& words,
                         HVServices::IWideStringList** out) {
  if (!out) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
  CWideTextList* list = CWideTextList::Create(words);
  list->AddRef();
  *out = list;
  return HVServices::kNoError;
}

// A list's words, its empty entries and repeats left out.
std::vector<std::wstring> wordsOfList(HVServices::IWideStringList& list) {
  std::vector<std::wstring> words;
  // Keeps the first of equal words and their order. The comparison is exact, so "The", "", "the",
  // "The" becomes "The", "the". Each word is compared with all those kept so far, so the time
  // grows with the square of the list's length.
  for (std::uint32_t i = 0; i < list.size(); ++i) {
    const wchar_t* w = list.item(static_cast<std::int32_t>(i));
    if (!w || !*w) continue;
    std::wstring word(w);
    bool seen = false;
    for (const std::wstring& had : words)
      seen = seen || had == word;
    if (!seen) words.push_back(std::move(word));
  }
  return words;
}

}  // namespace

// Gives an empty list.
HVResult CWordListService::CreateWordList(HVServices::IWideStringList** list) noexcept {
  return CEngineCall::Run([&]() -> HVResult { return handOutWordList({}, list); });
}

HVResult CWordListService::SaveCaseList(HVServices::IWideStringList* list) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list.");
    // The store replaces all three lists at once, so the work starts from a copy of the current
    // set; otherwise saving the case words would wipe both stop lists.
    WordLists lists = *WordListStore::current();
    lists.caseWords = wordsOfList(*list);
    return CEngineCall::Result(WordListStore::replace(lists));
  });
}

HVResult CWordListService::SaveSortingStopLists(HVServices::IWideStringList* authors,
                                                HVServices::IWideStringList* titles) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // Both lists are required even if only one has changed. An empty list is accepted and clears
    // that set of stop words.
    if (!authors || !titles) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list.");
    WordLists lists = *WordListStore::current();
    lists.authorStops = wordsOfList(*authors);
    lists.titleStops = wordsOfList(*titles);
    // One replace carries both lists, so they are saved together and the case words go back
    // unchanged.
    return CEngineCall::Result(WordListStore::replace(lists));
  });
}

HVResult CWordListService::GetAuthorStopList(HVServices::IWideStringList** list) noexcept {
  return CEngineCall::Run(
      [&]() -> HVResult { return handOutWordList(WordListStore::current()->authorStops, list); });
}

HVResult CWordListService::GetTitleStopList(HVServices::IWideStringList** list) noexcept {
  return CEngineCall::Run(
      [&]() -> HVResult { return handOutWordList(WordListStore::current()->titleStops, list); });
}

HVResult CWordListService::GetCaseList(HVServices::IWideStringList** list) noexcept {
  return CEngineCall::Run(
      [&]() -> HVResult { return handOutWordList(WordListStore::current()->caseWords, list); });
}

// Reads the defaults and leaves the store alone, so the current list stays in force until
// something is saved.
HVResult CWordListService::GetDefaultCaseList(HVServices::IWideStringList** list) noexcept {
  return CEngineCall::Run(
      [&]() -> HVResult { return handOutWordList(WordLists::defaults().caseWords, list); });
}

HVResult CWordListService::GetDefaultAuthorStopList(HVServices::IWideStringList** list) noexcept {
  return CEngineCall::Run(
      [&]() -> HVResult { return handOutWordList(WordLists::defaults().authorStops, list); });
}

HVResult CWordListService::GetDefaultTitleStopList(HVServices::IWideStringList** list) noexcept {
  return CEngineCall::Run(
      [&]() -> HVResult { return handOutWordList(WordLists::defaults().titleStops, list); });
}

}  // namespace ozcore
