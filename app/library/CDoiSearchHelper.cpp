/*
 * Looks up a record by DOI in two stages: a database search that proposes candidates, then a check
 * of each candidate's own DOI field. GetMatchingRecord runs both stages for one entry of m_dois
 * after another and stops at the first record that passes. The field check goes through
 * CDoiFieldHelper, so labels and letter case in the record do not matter. If room is asked for,
 * the record's attachment links are also counted against the database's limit.
 */
#include "app/library/CDoiSearchHelper.h"

#include "HVServices/FieldIds.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IPdfCollection.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/CDoiFieldHelper.h"
#include "pf/TextConversion.h"

CDoiSearchHelper::CDoiSearchHelper(HVServices::IDatabase* database, HVServices::IStringList* dois)
    : m_database(database) {
  (void)ParseDoiList(dois);
}

CDoiSearchHelper::~CDoiSearchHelper() = default;

// Replaces the earlier list, in the order given and with duplicates kept. An entry must have "10."
// at its very start, so "doi:10.1000/x" is dropped; labels are not stripped here.
bool CDoiSearchHelper::ParseDoiList(HVServices::IStringList* dois) {
  m_dois.clear();
  if (!dois) return false;
  for (std::uint32_t i = 0; i < dois->size(); ++i) {
    const char* item = dois->item(static_cast<std::int32_t>(i));
    const std::wstring doi = pf::utf8ToWideReplacing(item ? item : "");
    if (doi.rfind(L"10.", 0) == 0) m_dois.push_back(doi);
  }
  return !m_dois.empty();
}

bool CDoiSearchHelper::GetMatchingRecord(HVServices::IRecordList** found, bool needsRoom) {
  if (!found) return false;
  // Cleared before the other tests, so that a search that finds nothing leaves *found null and not
  // a stale list.
  if (*found) {
    (*found)->Release();
    *found = nullptr;
  }
  if (!m_database) return false;
  for (const std::wstring& doi : m_dois) {
    Ovalith::CBasePtr<HVServices::IRecordList> candidates;
    if (!DoFulltextDoiSearch(doi, candidates.Out())) continue;
    // Candidates that all fail do not end the search; the next DOI still gets its turn.
    if (FilterFulltextMatches(candidates.get(), doi, found, needsRoom)) return true;
  }
  return false;
}

// Needs a non-null m_database, which GetMatchingRecord has tested. False covers a failed search as
// well as an empty result, and *candidates is then left untouched.
bool CDoiSearchHelper::DoFulltextDoiSearch(const std::wstring& doi,
                                           HVServices::IRecordList** candidates) {
  Common::SearchSpec spec;
  Common::SearchTerm term;
  term.value = doi;
  term.fieldName = L"DOI";
  term.fieldID = HVServices::Fields::kDoi;
  spec.terms.push_back(term);
  std::string query;
  if (!spec.make_xml_query(query)) return false;
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  if (m_database->Search(query.c_str(), nullptr, list.Out()) != 0 || !list || list->GetCount() < 1)
    return false;
  *candidates = list.Detach();
  return true;
}

bool CDoiSearchHelper::FilterFulltextMatches(HVServices::IRecordList* candidates,
                                             const std::wstring& doi,
                                             HVServices::IRecordList** found, bool needsRoom) {
  for (std::int64_t i = 0; i < candidates->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (candidates->GetRecordKey(i, key.Out()) != 0 || !key) continue;
    if (!RecordMatchesDoi(key->c_str(), doi)) continue;
    if (needsRoom && !RecordCanAcceptRelativeAttachment(key->c_str())) continue;
    Ovalith::CBasePtr<HVServices::IRecordList> one;
    // The result is a copy of the candidate list, emptied and given the one key. If building it
    // fails, the remaining candidates of this DOI are given up.
    if (candidates->Copy(one.Out()) != 0 || one->RemoveAll() != 0 ||
        one->AddRecordKey(key->c_str()) != 0)
      return false;
    *found = one.Detach();
    return true;
  }
  return false;
}

bool CDoiSearchHelper::RecordMatchesDoi(const char* recordId, const std::wstring& doi) {
  Refloom::IRecordParser* parser = GetRecordParser();
  Ovalith::CBasePtr<Refloom::IParsedRecord> record;
  Ovalith::CBasePtr<HVServices::IWideString> field;
  if (!parser || parser->OpenRecord(m_database, recordId, record.Out()) != 0 ||
      record->GetFieldText(HVServices::Fields::kDoi, field.Out()) != 0 || !field)
    return false;
  // The field may hold several DOIs on separate lines; a match with one of them is enough.
  const CDoiFieldHelper helper(field->c_str());
  return helper.IsMatch(doi);
}

bool CDoiSearchHelper::RecordCanAcceptRelativeAttachment(const char* recordId) {
  Refloom::IRecordParser* parser = GetRecordParser();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<Refloom::IParsedRecord> record;
  Ovalith::CBasePtr<HVServices::IWideString> links;
  Ovalith::CBasePtr<Refloom::IPdfCollection> files;
  std::int32_t limit = 0;
  if (!parser || !extension || parser->OpenRecord(m_database, recordId, record.Out()) != 0 ||
      record->GetFieldText(HVServices::Fields::kFileAttachments, links.Out()) != 0 ||
      extension->GetPdfCollection(m_database, files.Out()) != 0 || !files ||
      files->GetLinkLimit(&limit) != 0)
    return false;
  std::int32_t count = 0;
  bool inLink = false;
  // Counts runs of characters between line breaks, so blank lines and the two characters of "\r\n"
  // add nothing: "a\r\nb" counts 2. A missing field text counts 0.
  for (const wchar_t* c = links && links->c_str() ? links->c_str() : L""; *c; ++c) {
    const bool separator = *c == L'\r' || *c == L'\n';
    if (!separator && !inLink) ++count;
    inLink = !separator;
  }
  // Strictly less, because one more link has to fit: with a limit of 2, one link passes and two do
  // not.
  return count < limit;
}
