#pragma once

#include <vector>

#include "app/preferences/Window/WordListDataSource.h"

// The sorting panel's list of words skipped at the start of a title.
class IgnoreInTitleFieldsDataSource : public WordListDataSource {
 public:
  void setDefaultTitleList();
  void loadCurrentTitleList();
  Ovalith::CBasePtr<HVServices::IWideStringList> saveCurrentTitleList() const {
    return writeList();
  }
  const std::vector<pf::String>& getCurrentTitleList() const { return m_words; }

 private:
  Ovalith::CBasePtr<HVServices::IWideStringList> m_pTitleStopList, m_pDefaultTitleStopList;
};
