/*
 * Fills the rows from the engine's default or current case list and writes them back as a new
 * list. The reading and writing are shared with the base class; what is added here is the sorted
 * order.
 */
#include "app/preferences/Window/ChangeCaseDataSource.h"

#include <algorithm>

#include "app/core/Services/EngineServices.h"
#include "app/preferences/Window/PrefsEngineCalls.h"
#include "foundation/Common/TextRule.h"
#include "pf/TextCase.h"

void ChangeCaseDataSource::setDefaultCaseList() {
  readList(&Refloom::IWordListService::GetDefaultCaseList, m_pDefaultCaseStopList);
}

void ChangeCaseDataSource::loadCurrentCaseList() {
  readList(&Refloom::IWordListService::GetCaseList, m_pCaseStopList);
}

void ChangeCaseDataSource::saveCurrentCaseList() {
  Ovalith::CBasePtr<HVServices::IWideStringList> list = writeList();
  Refloom::IWordListService* service = GetWordListService();
  // Has to stop the save here, since the next line calls through the service.
  if (!service) PrefsFailOnError(HVServices::kErrNotImplemented);
  PrefsFailOnError(service->SaveCaseList(list.get()));
}

void ChangeCaseDataSource::addNewItem(const pf::String& word) {
  WordListDataSource::addNewItem(word);
  // Being stable, the sort leaves words that differ only in case in the order they were added.
  std::stable_sort(m_words.begin(), m_words.end(), [](const pf::String& a, const pf::String& b) {
    return pf::lowercased(Common::WideText(a)) < pf::lowercased(Common::WideText(b));
  });
}
