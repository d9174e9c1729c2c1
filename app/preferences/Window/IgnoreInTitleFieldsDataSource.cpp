/*
 * Loads the engine's default or current title stop list into the rows through the base class's
 * reader.
 */
#include "app/preferences/Window/IgnoreInTitleFieldsDataSource.h"

void IgnoreInTitleFieldsDataSource::setDefaultTitleList() {
  readList(&Refloom::IWordListService::GetDefaultTitleStopList, m_pDefaultTitleStopList);
}

void IgnoreInTitleFieldsDataSource::loadCurrentTitleList() {
  readList(&Refloom::IWordListService::GetTitleStopList, m_pTitleStopList);
}
