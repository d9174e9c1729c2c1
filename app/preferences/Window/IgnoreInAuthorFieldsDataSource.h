#pragma once

#include <vector>

#include "app/preferences/Window/WordListDataSource.h"

// The sorting panel's list of words skipped at the start of an author.
class IgnoreInAuthorFieldsDataSource : public WordListDataSource {
 public:
  void setDefaultAuthorList();
  void loadCurrentAuthorList();
  // A new engine list of the rows; saveCurrentSortingList stores it with the titles'.
  Ovalith::CBasePtr<HVServices::IWideStringList> saveCurrentAuthorList() const {
    return writeList();
  }
  const std::vector<pf::String>& getCurrentAuthorList() const { return m_words; }
  // Stores both stop lists in one engine call.
  static void saveCurrentSortingList(HVServices::IWideStringList* authors,
                                     HVServices::IWideStringList* titles);

 private:
  Ovalith::CBasePtr<HVServices::IWideStringList> m_pAuthorStopList, m_pDefaultAuthorStopList;
};
