#pragma once

#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IStringList.h"

// Finds the reference of a library that carries one of a PDF's DOIs. The DOIs
// are tried in their order (a PDF names its own first, others' after), each
// searched for alone, so that a reference holding any one of them is found; a
// candidate counts only when its DOI field really holds the DOI.
class CDoiSearchHelper {
 public:
  // The database is not owned; the caller keeps it open while this is used.
  CDoiSearchHelper(HVServices::IDatabase* database, HVServices::IStringList* dois);
  virtual ~CDoiSearchHelper();

  // Keeps the entries that begin with "10."; true when one was kept.
  bool ParseDoiList(HVServices::IStringList* dois);
  // A new list holding the one matching reference; with `needsRoom` only a
  // reference that can take one more file attachment. Any list passed in is
  // released first.
  bool GetMatchingRecord(HVServices::IRecordList** found, bool needsRoom);

  bool DoFulltextDoiSearch(const std::wstring& doi, HVServices::IRecordList** candidates);
  bool FilterFulltextMatches(HVServices::IRecordList* candidates, const std::wstring& doi,
                             HVServices::IRecordList** found, bool needsRoom);
  bool RecordMatchesDoi(const char* recordId, const std::wstring& doi);
  bool RecordCanAcceptRelativeAttachment(const char* recordId);

  const std::vector<std::wstring>& DOIs() const { return m_dois; }

 private:
  HVServices::IDatabase* m_database;
  std::vector<std::wstring> m_dois;
};
