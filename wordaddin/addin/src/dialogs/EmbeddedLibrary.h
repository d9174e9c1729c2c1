#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/link/IServer.h"
#include "formats/wt/RecordKey.h"
#include "wordaddin/document/CEmbeddedLibraryRecord.h"

namespace WT {
class IDocument;
}

// A document's embedded library: the records its citations carry, without duplicates, and
// beside them the document's bibliography categories, stored in the document variable
// "OZ.ReferenceGroups" by the records' keys. Group 0 holds every record, group 1 those in
// no category, the later groups are the categories in the bibliography's order.
namespace CocoaDialogs {

class CEmbeddedLibraryDatabase;
class CEmbeddedLibraryRecordSet;

// A heading's tab, carriage return and line feed as "^t", "^p" and "^l", and back.
std::wstring EncodeEscapeSequences(const std::wstring& text);
std::wstring DecodeEscapeSequences(const std::wstring& text);

struct CReferenceGroup {
  bool m_editable = false;
  std::int32_t m_kind = 1;  // 0 as a category title, 1 as a category heading
  std::wstring m_name;
  std::int32_t m_alignment = -1;
  std::shared_ptr<CEmbeddedLibraryRecordSet> m_records;
};

class CEmbeddedLibraryDatabase : public std::enable_shared_from_this<CEmbeddedLibraryDatabase> {
 public:
  static std::shared_ptr<CEmbeddedLibraryDatabase> Create();

  void LoadEmbeddedLibrary(WT::IDocument* document);
  void AppendRecord(const std::string& recordXML);
  void EliminateDuplicates();
  void LoadReferenceGroups(WT::IDocument* document);
  bool StoreReferenceGroups(WT::IDocument* document);
  void StoreUserDefinedReferenceGroups(WT::IDocument* document,
                                       const std::vector<CReferenceGroup>& groups);
  bool LoadUserDefinedReferenceGroups(WT::IDocument* document,
                                      std::vector<CReferenceGroup>& groups);
  void InitAllReferencesReferenceGroup(std::vector<CReferenceGroup>& groups);
  void InitUnassignedReferencesReferenceGroup(std::vector<CReferenceGroup>& groups);
  void InitDefaultUserDefinedReferenceGroups(std::vector<CReferenceGroup>& groups);
  bool RecordForKey(const WT::RecordKey& key, WT::RecordID& id) const;
  const CReferenceGroup* FindReferenceGroupContainingRecord(WT::RecordID id) const;
  // False for an id outside the library.
  bool GetRow(WT::RecordID id, WT::RecordSetRow& row) const;
  const CEmbeddedLibraryRecord* GetRecord(WT::RecordID id) const;
  CEmbeddedLibraryRecord* GetRecord(WT::RecordID id);
  std::uint32_t GetRecordCount() const { return static_cast<std::uint32_t>(m_records.size()); }
  void Sort(int column, bool ascending);

  std::vector<CReferenceGroup>& Groups() { return m_groups; }
  const std::vector<CReferenceGroup>& Groups() const { return m_groups; }
  std::shared_ptr<CEmbeddedLibraryRecordSet> NewRecordSet();

 private:
  CEmbeddedLibraryDatabase() = default;
  std::vector<CEmbeddedLibraryRecord> m_records;
  std::vector<CReferenceGroup> m_groups;
};

// Records of an embedded library, by their ids, each at most once; a set whose library is
// gone is empty.
class CEmbeddedLibraryRecordSet : public WT::IRecordSet {
 public:
  explicit CEmbeddedLibraryRecordSet(std::weak_ptr<CEmbeddedLibraryDatabase> database)
      : m_database(std::move(database)) {}

  std::int32_t GetCount() override { return static_cast<std::int32_t>(m_ids.size()); }
  WT::RecordSetRow GetRow(std::int32_t index) override;
  std::vector<WT::RecordSetRow> GetRange(std::int32_t first, std::int32_t last) override;
  std::int32_t Find(std::int32_t first, std::int32_t column, const CString& text) override;
  void Sort(std::int32_t column, bool ascending) override;
  CString GetDatabase(WT::RecordID id) override;
  WT::Citation GetCitation(WT::RecordID id) override;
  std::vector<CStyledString> GetPreview(WT::RecordID id) override;
  WT::Figure GetFigure(WT::RecordID) override { return {}; }
  std::int32_t HasRetractedRecords() override { return 0; }
  WT::RetractionInfo GetRetractionInfo(WT::RecordID) override { return {}; }
  std::shared_ptr<CEmbeddedLibraryRecordSet> Search(const std::wstring& query);

  void AddRecord(WT::RecordID id);
  void RemoveRecord(WT::RecordID id);
  bool ContainsRecord(WT::RecordID id) const;
  void AddRecordSet(const CEmbeddedLibraryRecordSet& other);
  void RemoveRecordSet(const CEmbeddedLibraryRecordSet& other);
  const std::vector<WT::RecordID>& Ids() const { return m_ids; }
  WT::RecordID IdAt(std::int32_t index) const;

 private:
  std::weak_ptr<CEmbeddedLibraryDatabase> m_database;
  std::vector<WT::RecordID> m_ids;
  std::int32_t m_sortColumn = 0;
  bool m_ascending = true;
};

// The sort key of a record for a column (1 year, 2 title, 3 type, 4 category, else author)
// and the comparison of two keys: column 1 by the leading number, the others by the
// locale's collation.
std::wstring RecordSortKey(const CEmbeddedLibraryDatabase& database, WT::RecordID id, int column);
bool CompareRecordSetSortKeys(const std::wstring& a, const std::wstring& b, int column,
                              bool ascending);

}  // namespace CocoaDialogs
