/*
 * Keeps found records with the fields a result list shows, sorts and searches them, and matches
 * search texts against the citations of a document. A record reads its fields once, when it is
 * appended; Sort then writes a key into each record, and Find does a binary search on those keys,
 * so Find needs a preceding Sort on the same column with nothing appended since.
 * EliminateDuplicates relies on Sort too, to bring equal records together. The embedded searches
 * pass each citation's record through IsMatch and append those that match.
 */
#include "wordaddin/online/OnlineResults.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwctype>
#include <memory>

#include "formats/link/AddinEventHandler.h"
#include "formats/wt/NotificationManager.h"
#include "formats/wt/RecordXml.h"
#include "pf/Collation.h"
#include "pf/TextCase.h"
#include "pf/TextConversion.h"
#include "wordaddin/online/OnlinePayloads.h"

namespace WT {

namespace {

// Without a line break find_first_of gives npos, and substr then returns the whole text.
std::wstring firstParagraph(const std::wstring& text) {
  return text.substr(0, text.find_first_of(L"\r\n"));
}

std::wstring lowered(const std::wstring& text) {
  return pf::lowercased(text);
}

bool partsWords(wchar_t c) {
  return std::iswspace(static_cast<wint_t>(c)) || std::iswpunct(static_cast<wint_t>(c));
}

// The leading number of a key as the year column compares it: cut to 32 bits.
std::int32_t leadingYear(const std::wstring& key) {
  errno = 0;
  // Reading stops at the first character that is no digit, and a key without a leading number
  // gives 0, which sorts before the positive years. Only the low 32 bits count: 4294967297
  // compares as 1.
  const long long value = std::wcstoll(key.c_str(), nullptr, 10);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Made on the first call and kept, so a later change of the default locale has no effect on it.
// May be null, which collated handles.
const icu::Collator* localeCollator() {
  static const std::unique_ptr<icu::Collator> collator =
      pf::makeCollator(icu::Locale::getDefault(), {});
  return collator.get();
}

// Without a collator, or when it gives no order, the plain character order decides, so sorting
// still works.
int collated(const std::wstring& a, const std::wstring& b) {
  if (const icu::Collator* collator = localeCollator())
    if (const std::optional<int> order = pf::collate(*collator, a, b)) return *order;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

constexpr const char* kForeignKeysTag = "<foreign-keys>";

bool hasForeignKeys(const OZWebRecord& record) {
  return record.m_xml.find(kForeignKeysTag) != std::string::npos;
}

// The column's own field leads and the others follow to settle ties. Column 4 serves
// EliminateDuplicates: equal record numbers end up next to each other, then by database and
// foreign keys.
std::wstring sortKeyOf(const OZWebRecord& record, std::int32_t column) {
  switch (column) {
    case 1:
      return MakeSortKey(record.m_year + L"\n" + record.m_author + L"\n" + record.m_title);
    case 2:
      return MakeSortKey(record.m_title + L"\n" + record.m_author + L"\n" + record.m_year);
    case 4:
      return MakeSortKey(record.m_recNumber + L"\n" + std::to_wstring(record.m_database) + L"\n" +
                         (hasForeignKeys(record) ? L"1" : L"0"));
    default:
      return MakeSortKey(record.m_author + L"\n" + record.m_year + L"\n" + record.m_title);
  }
}

// An occurrence of the term in the field that stands at a word's start (and, unless it is a
// prefix, at the word's end).
bool containsWord(const std::wstring& field, const std::wstring& term, bool prefix) {
  // In "concat cats" the term cat fails at 3, inside a word, and at 7, where an s follows; as a
  // prefix it is accepted at 7. The search resumes one character on, so overlapping occurrences
  // are tried too. The term must not be empty.
  for (std::size_t at = field.find(term); at != std::wstring::npos; at = field.find(term, at + 1)) {
    if (at > 0 && !partsWords(field[at - 1])) continue;
    const std::size_t end = at + term.size();
    if (!prefix && end < field.size() && !partsWords(field[end])) continue;
    return true;
  }
  return false;
}

bool searchEmbedded(const std::wstring& text, OZWebRecordSet& records, IMDLSink* sink,
                    bool sharedGroups) {
  if (!sink) return false;
  bool appended = false;
  for (const Citation& citation : sink->GetCitations()) {
    // Each search takes only its own kind of citation, so the two together cover the list without
    // adding one twice.
    if ((citation.SharedGroups != 0) != sharedGroups) continue;
    const std::string xml = pf::wideToUtf8Replacing(citation.MDL.View());
    if (xml.empty() || !IsMatch(text, xml)) continue;
    records.AppendRecord(xml.c_str(), kEmbeddedLibrary);
    appended = true;
  }
  return appended;
}

}  // namespace

OZWebRecord::OZWebRecord(const char* recordXml, OZWebDatabaseID database)
    : m_database(database), m_xml(FilterXMLFormatting(std::string(recordXml ? recordXml : ""))) {
  // The result of reading is ignored: a record whose text can't be read is still kept, with
  // whatever fields were filled.
  OZRecord fields;
  (void)LoadXML(m_xml, fields);
  m_author = firstParagraph(fields.GetField(HVServices::Fields::kAuthor).text);
  m_year = fields.GetField(HVServices::Fields::kYear).text;
  m_title = firstParagraph(fields.GetField(HVServices::Fields::kTitle).text);
  m_refType = fields.GetReferenceType();
  m_recNumber = fields.GetField(HVServices::Fields::kRecordNumber).text;
}

// Descending order swaps the operands instead of negating the result, so equal keys stay equal, as
// the standard sort and search require. The year column compares numbers alone.
bool CompareSortKeys::operator()(const std::wstring& a, const std::wstring& b) const {
  if (column == 1) {
    const std::int32_t left = leadingYear(a);
    const std::int32_t right = leadingYear(b);
    return ascending ? left < right : right < left;
  }
  return ascending ? collated(a, b) < 0 : collated(b, a) < 0;
}

// Added at the end without a sort key, whatever the current order; the answer is always 0.
std::int32_t OZWebRecordSet::AppendRecord(const char* recordXml, OZWebDatabaseID database) {
  m_records.emplace_back(recordXml, database);
  return 0;
}

void OZWebRecordSet::GetRow(std::int32_t row, RecordSetRow& value) const {
  // The row is not checked, so it must be from 0 to below the number of records. The id is the row
  // itself and names another record after the next Sort.
  const OZWebRecord& record = m_records[static_cast<std::size_t>(row)];
  value.id = RecordID(static_cast<std::uint32_t>(row));
  value.Columns[0] = CString(record.m_author.c_str());
  value.Columns[1] = CString(record.m_year.c_str());
  value.Columns[2] = CString(record.m_title.c_str());
}

void OZWebRecordSet::Sort(std::int32_t column, bool ascending) {
  // Each key is made once per sort, not once per comparison.
  for (OZWebRecord& record : m_records)
    record.m_sortKey = sortKeyOf(record, column);
  // Find reads the direction from here, since its caller passes only the column.
  m_sortColumn = column;
  m_ascending = ascending;
  const CompareSortKeys compare{column, ascending};
  // A stable sort keeps records with equal keys, such as those of the same year, in their previous
  // order.
  std::stable_sort(m_records.begin(), m_records.end(),
                   [&compare](const OZWebRecord& a, const OZWebRecord& b) {
                     return compare(a.m_sortKey, b.m_sortKey);
                   });
}

// Gives the first row that does not come before the text, not necessarily a match; when all rows
// come before it, the result is the number of records, which is no valid row.
std::int32_t OZWebRecordSet::Find(std::int32_t /*ignored*/, std::int32_t column,
                                  const std::wstring& text) const {
  const std::wstring key = lowered(text);
  const CompareSortKeys compare{column, m_ascending};
  const auto found =
      std::lower_bound(m_records.begin(), m_records.end(), key,
                       [&compare](const OZWebRecord& record, const std::wstring& wanted) {
                         return compare(record.m_sortKey, wanted);
                       });
  return static_cast<std::int32_t>(found - m_records.begin());
}

void OZWebRecordSet::EliminateDuplicates() {
  // The set stays in this order afterwards, so a caller showing another column must sort again.
  Sort(4, true);
  std::vector<OZWebRecord> kept;
  kept.reserve(m_records.size());
  for (OZWebRecord& record : m_records) {
    // Comparing with the last kept record is enough because the sort put candidates side by side.
    // Only a record of the embedded library is ever dropped.
    if (!kept.empty() && record.m_database == kEmbeddedLibrary &&
        hasForeignKeys(record) == hasForeignKeys(kept.back()) && record.IsDuplicate(kept.back()))
      continue;
    kept.push_back(std::move(record));
  }
  m_records = std::move(kept);
}

// Every term must occur in some field, though not all in the same one. A text without usable terms
// matches any record that can be read.
bool IsMatch(const std::wstring& text, const std::string& recordXml) {
  OZRecord record;
  if (!LoadXML(recordXml, record)) return false;
  std::vector<std::wstring> fields;
  for (const auto& [id, value] : record.Fields())
    fields.push_back(lowered(value.text));
  QueryTerms terms(text);
  for (const wchar_t* raw = terms.first(); raw; raw = terms.next()) {
    std::wstring term = QueryTerms::RemoveQuotes(raw);
    if (term.empty() || term.front() == L'#') continue;
    term = lowered(term);
    // The term fox* is cut to fox and also finds foxes; a lone * leaves nothing and is passed
    // over.
    const bool prefix = term.back() == L'*';
    if (prefix) term.pop_back();
    if (term.empty()) continue;
    if (std::none_of(fields.begin(), fields.end(),
                     [&](const std::wstring& field) { return containsWord(field, term, prefix); }))
      return false;
  }
  return true;
}

bool SearchEmbeddedLibrary(const std::wstring& text, OZWebRecordSet& records, IMDLSink* sink) {
  return searchEmbedded(text, records, sink, false);
}

bool SearchEmbeddedLibrary_SharedGroups(const std::wstring& text, OZWebRecordSet& records,
                                        IMDLSink* sink) {
  return searchEmbedded(text, records, sink, true);
}

}  // namespace WT
