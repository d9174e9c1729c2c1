#pragma once

#include "app/preferences/Window/WordListDataSource.h"

// The change-case panel's list: the words whose letter case a change of case keeps, kept
// in order ignoring case.
class ChangeCaseDataSource : public WordListDataSource {
 public:
  void setDefaultCaseList();
  void loadCurrentCaseList();
  // Stores the rows as the engine's case list.
  void saveCurrentCaseList();
  // Appends, then sorts ignoring case.
  void addNewItem(const pf::String& word) override;

 private:
  Ovalith::CBasePtr<HVServices::IWideStringList> m_pCaseStopList, m_pDefaultCaseStopList;
};
