/*
 * Declares the object that stands for one term list, reached through the Refloom::ITermList
 * interface. It stores the database, the list's id and a cache of term ids by row, but not the
 * list's name or settings, which are fetched through Info when a call needs them. Row numbers
 * given out by one call are meant for the next ones, as long as the library does not change in
 * between. The private helpers build on each other: EntryAt and RowOf both get their ids from
 * Rows.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/ITermList.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/TermListTable.h"

namespace OZ::Store {
// A forward declaration is enough, as the class is used here only by reference.
class Library;
}

namespace ozcore {

class CReferenceTypeService;

// One term list of a library, named by its id: every call reads the library,
// so two objects of one list agree and a deleted list answers 23008.
class CTermList : public Ovalith::CBaseObject<Refloom::ITermList> {
 public:
  // The new object is returned without a reference being taken here; the caller must call AddRef,
  // as CTermLists::Hand does.
  static CTermList* Create(CDatabase* database, CReferenceTypeService* types, std::int64_t listId) {
    return new CTermList(database, types, listId);
  }

  HVServices::HVResult GetName(HVServices::IWideString** name) noexcept override;
  HVServices::HVResult SetName(const wchar_t* name) noexcept override;
  bool IsJournalList() noexcept override;
  bool IsAuthorList() noexcept override;
  HVServices::HVResult GetCustomDelimiters(HVServices::IWideString** delimiters) noexcept override;
  HVServices::HVResult SetCustomDelimiters(const wchar_t* delimiters) noexcept override;
  std::int16_t GetDelimiterBits() noexcept override;
  HVServices::HVResult SetDelimiterBits(std::int32_t bits) noexcept override;
  std::int64_t GetTermCount() noexcept override;
  HVServices::HVResult GetTerm(std::int64_t row, HVServices::IWideString** term) noexcept override;
  // Column 0 is the full name and 1 to 3 are the abbreviations; other columns are refused.
  HVServices::HVResult GetJournalTerm(std::int64_t row, std::int32_t column,
                                      HVServices::IWideString** term) noexcept override;
  bool CanAddTerm(const wchar_t* term) noexcept override;
  bool CanAddJournal(const wchar_t* full, const wchar_t* abbreviation1,
                     const wchar_t* abbreviation2, const wchar_t* abbreviation3) noexcept override;
  bool CanReplaceJournal(const wchar_t* full, const wchar_t* abbreviation1,
                         const wchar_t* abbreviation2,
                         const wchar_t* abbreviation3) noexcept override;
  HVServices::HVResult AddTerm(const wchar_t* term, std::int64_t* row) noexcept override;
  HVServices::HVResult AddJournal(const wchar_t* full, const wchar_t* abbreviation1,
                                  const wchar_t* abbreviation2, const wchar_t* abbreviation3,
                                  std::int64_t* row) noexcept override;
  HVServices::HVResult DeleteTerm(const wchar_t* term) noexcept override;
  HVServices::HVResult DeleteJournal(const wchar_t* full, const wchar_t* abbreviation1,
                                     const wchar_t* abbreviation2,
                                     const wchar_t* abbreviation3) noexcept override;
  // The rows must be strictly ascending, otherwise nothing is deleted.
  HVServices::HVResult DeleteTerms(std::uint64_t count,
                                   const std::uint64_t* rows) noexcept override;
  // The row is input and output: it must hold -1 or the last row found when the call is made.
  HVServices::HVResult FindTerm(const wchar_t* typed, std::int64_t* row,
                                HVServices::IWideString** term, bool* startsWith,
                                bool* exact) noexcept override;
  HVServices::HVResult ImportTerms(const wchar_t* path, std::int64_t* added,
                                   HVServices::IProgress* progress) noexcept override;
  HVServices::HVResult ExportTerms(const wchar_t* path,
                                   HVServices::IProgress* progress) noexcept override;
  HVServices::HVResult AddTermsFromRecords(HVServices::IRecordList* records,
                                           std::int16_t fieldCount, const std::int32_t* fieldIds,
                                           std::int64_t* added,
                                           HVServices::IProgress* progress) noexcept override;
  HVServices::HVResult LinkField(std::int32_t field) noexcept override;
  // The array needs room for as many fields as CTermLists::GetMaxLinkedFields returns.
  HVServices::HVResult GetLinkedFields(std::int16_t* count, std::int32_t* fields) noexcept override;
  bool IsLinkedForType(std::int32_t referenceType) noexcept override;

  // For the completion parser.
  CDatabase* Database() const { return m_database.get(); }
  std::int64_t ListId() const { return m_listId; }
  // The list as stored now, and its library.
  HVServices::HVResult Info(OZ::Store::Library*& lib, OZ::Store::TermListInfo& info);

 private:
  // Private, so that objects are made on the heap through Create, as reference counting needs.
  CTermList(CDatabase* database, CReferenceTypeService* types, std::int64_t listId)
      : m_database(database), m_types(types), m_listId(listId) {}
  // The term ids by row, read again when the library changed.
  HVServices::HVResult Rows(OZ::Store::Library& lib, const std::vector<std::int64_t>*& rows);
  // The row of the entry (fold, text) in entry order: the number of entries before it.
  HVServices::HVResult RowOf(OZ::Store::Library& lib, const std::string& fold,
                             const std::string& text, std::int64_t& row);
  // Reads the entry in a row through the cached ids; a row outside the list fails.
  HVServices::HVResult EntryAt(std::int64_t row, OZ::Store::TermEntry& entry);

  Ovalith::CBasePtr<CDatabase> m_database;
  // A plain pointer that holds no reference: it may be null, and otherwise the service must
  // outlive this object. Only IsLinkedForType uses it.
  CReferenceTypeService* m_types;
  std::int64_t m_listId;
  // The library generation that m_rows was read at; -1 means that the ids must be read again
  // before use.
  std::int64_t m_rowsGeneration = -1;
  // The index is the row and the value is the term's id, in entry order.
  std::vector<std::int64_t> m_rows;
};

}  // namespace ozcore
