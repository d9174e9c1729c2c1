/*
 * Holds a table's words in an array that stands between two engine calls. readList fills the array
 * from an engine list; the table, addNewItem and removeItemAt then work on the array alone.
 * writeList copies the rows into a new engine list and returns it, so an edit reaches the engine
 * only if the caller passes that list on.
 */
#include "app/preferences/Window/WordListDataSource.h"

#include "app/core/Services/EngineServices.h"
#include "app/preferences/Window/PrefsEngineCalls.h"
#include "foundation/Common/TextRule.h"

namespace {

// The service, with a reference of the call's own.
Ovalith::CBasePtr<Refloom::IWordListService> WordLists() {
  Refloom::IWordListService* service = GetWordListService();
  // Throws when there is no service, so callers get a pointer they can use without a check.
  if (!service) PrefsFailOnError(HVServices::kErrNotImplemented);
  return Ovalith::CBasePtr<Refloom::IWordListService>(service);
}

}  // namespace

long WordListDataSource::numberOfRowsInTableView(pf::TableView&) {
  return static_cast<long>(m_words.size());
}

pf::Value WordListDataSource::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                      pf::TableColumn&, long row) {
  if (row < 0 || row >= static_cast<long>(m_words.size())) return pf::Value();
  return pf::Value(m_words[static_cast<std::size_t>(row)].utf8().value_or(""));
}

void WordListDataSource::addNewItem(const pf::String& word) {
  m_words.push_back(word);
}

void WordListDataSource::removeItemAt(long row) {
  if (row < 0 || row >= static_cast<long>(m_words.size())) return;
  m_words.erase(m_words.begin() + row);
}

void WordListDataSource::readList(Getter get,
                                  Ovalith::CBasePtr<HVServices::IWideStringList>& into) {
  Ovalith::CBasePtr<Refloom::IWordListService> service = WordLists();
  Ovalith::CBasePtr<HVServices::IWideStringList> list;
  PrefsFailOnError(((*service).*get)(list.Out()));
  // A call that reports success but hands back no list counts as a failure too.
  if (!list) PrefsFailOnError(HVServices::kErrGeneric);
  // Filled aside and moved into the members after the loop, so a throw above leaves the old list
  // and the old words in step.
  std::vector<pf::String> words;
  for (std::uint32_t i = 0; i < list->size(); ++i) {
    const wchar_t* word = list->item(static_cast<std::int32_t>(i));
    // A null or unconvertible item becomes an empty string rather than being skipped, which keeps
    // row i equal to item i.
    words.push_back(pf::String::fromWide(word ? word : L"").value_or(pf::String()));
  }
  into = std::move(list);
  m_words = std::move(words);
}

Ovalith::CBasePtr<HVServices::IWideStringList> WordListDataSource::writeList() const {
  Ovalith::CBasePtr<Refloom::IWordListService> service = WordLists();
  Ovalith::CBasePtr<HVServices::IWideStringList> list;
  PrefsFailOnError(service->CreateWordList(list.Out()));
  if (!list) PrefsFailOnError(HVServices::kErrGeneric);
  for (const pf::String& word : m_words)
    list->push_back(Common::WideText(word).c_str());
  return list;
}
