#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/link/IServer.h"

namespace WT {

class IMDLSink;

// Where a result record comes from: the user's online library, or the embedded library of
// the document's own citations.
enum OZWebDatabaseID : std::int32_t { kOnlineLibrary = 0, kEmbeddedLibrary = 1 };

// One result of an online search.
class OZWebRecord {
 public:
  // Fields the record XML does not yield (also when it does not parse) stay empty.
  OZWebRecord(const char* recordXml, OZWebDatabaseID database);

  // The same record number (two empty ones are the same).
  bool IsDuplicate(const OZWebRecord& other) const { return m_recNumber == other.m_recNumber; }

  OZWebDatabaseID m_database;
  std::wstring m_author;
  std::wstring m_year;
  std::wstring m_title;
  std::int32_t m_refType = 0;
  std::wstring m_recNumber;
  std::string m_xml;
  std::wstring m_sortKey;
};

// One comparison run of a sort or a find: the column and the direction.
struct CompareSortKeys {
  std::int32_t column;
  bool ascending;
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};

// The records of one search with their order.
class OZWebRecordSet {
 public:
  std::int32_t AppendRecord(const char* recordXml, OZWebDatabaseID database);
  void GetRow(std::int32_t row, RecordSetRow& value) const;
  std::int32_t GetCount() const { return static_cast<std::int32_t>(m_records.size()); }
  const OZWebRecord& GetRecord(RecordID id) const { return m_records[id.number]; }
  // Column 1: year, 2: title, 4: record number and source; any other: author.
  void Sort(std::int32_t column, bool ascending);
  // The first row whose key does not sort before the text, in the order of the last sort by
  // that column; the count when there is none.
  std::int32_t Find(std::int32_t ignored, std::int32_t column, const std::wstring& text) const;
  // Drops the embedded-library copies of records the list already holds.
  void EliminateDuplicates();

 private:
  std::vector<OZWebRecord> m_records;
  std::int32_t m_sortColumn = 0;
  bool m_ascending = true;
};

// Appends the records of the document's own citations (not from shared groups, or only
// those from shared groups) that match the search text; true when one was appended.
bool SearchEmbeddedLibrary(const std::wstring& text, OZWebRecordSet& records, IMDLSink* sink);
bool SearchEmbeddedLibrary_SharedGroups(const std::wstring& text, OZWebRecordSet& records,
                                        IMDLSink* sink);
// Whether every term of the search text stands as a word (or, ending in "*", begins one) in
// a field of the record.
bool IsMatch(const std::wstring& text, const std::string& recordXml);

}  // namespace WT
