/*
 * Loads the engine's default or current author stop list into the rows and stores the author and
 * title lists together.
 */
#include "app/preferences/Window/IgnoreInAuthorFieldsDataSource.h"

#include "app/core/Services/EngineServices.h"
#include "app/preferences/Window/PrefsEngineCalls.h"

void IgnoreInAuthorFieldsDataSource::setDefaultAuthorList() {
  readList(&Refloom::IWordListService::GetDefaultAuthorStopList, m_pDefaultAuthorStopList);
}

void IgnoreInAuthorFieldsDataSource::loadCurrentAuthorList() {
  readList(&Refloom::IWordListService::GetAuthorStopList, m_pAuthorStopList);
}

// Needs no rows of its own: the caller builds both lists first and passes them in, so one call
// stores the pair.
void IgnoreInAuthorFieldsDataSource::saveCurrentSortingList(HVServices::IWideStringList* authors,
                                                            HVServices::IWideStringList* titles) {
  Refloom::IWordListService* service = GetWordListService();
  if (!service) PrefsFailOnError(HVServices::kErrNotImplemented);
  PrefsFailOnError(service->SaveSortingStopLists(authors, titles));
}
