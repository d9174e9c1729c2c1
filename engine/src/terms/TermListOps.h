#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/src/storage/RecordData.h"
#include "engine/src/storage/Status.h"
#include "engine/src/storage/TermListTable.h"
#include "engine/src/terms/TermText.h"

namespace OZ::Store {
class Library;
}

namespace OZ::Terms {

// A journal entry: the full name, then three abbreviations (empty when absent).
using JournalForms = std::array<std::wstring, 4>;

// What a term list does beyond its rows: adding and removing entries by their
// texts, gathering terms from records, files of terms. Journal lists keep one
// entry per full name; other lists one entry per exact text.
class TermListOps {
 public:
  using ProgressFn = std::function<bool(std::size_t done, std::size_t total)>;

  explicit TermListOps(Store::Library& library) : lib_(library), table_(library) {}

  Store::TermListTable& table() { return table_; }

  // Names lists take whole lines; so does a list linked to a names field.
  Store::Status isAuthorList(const Store::TermListInfo& list, bool& out);
  Store::Status splittingOf(const Store::TermListInfo& list, Splitting& out);
  // How a field's text divides into terms: as the list linked to it divides it, else as a
  // new list would (at semicolons and backslashes).
  Store::Status splittingOfField(Store::FieldId field, Splitting& out);

  // kErrTermExists when the list holds the text (the journal's full name) already;
  // kErrNullParameter when it is no term. `row` receives the new entry's row.
  Store::Status addTerm(const Store::TermListInfo& list, std::wstring_view text, std::int64_t* row);
  Store::Status addJournal(const Store::TermListInfo& list, const JournalForms& forms,
                           std::int64_t* row);
  static bool canAddJournal(const JournalForms& forms);
  // kErrNoProperty when no entry has exactly these texts.
  Store::Status deleteTerm(const Store::TermListInfo& list, std::wstring_view text);
  Store::Status deleteJournal(const Store::TermListInfo& list, const JournalForms& forms);

  // The terms of the fields of records that the list lacks; a journal list
  // reads its fields by position (full name, then the abbreviations).
  // With known (the texts the list holds, kept up to date here), a term the list holds
  // costs no query: what an update over many records needs.
  Store::Status addFromRecord(const Store::TermListInfo& list,
                              const std::vector<Store::FieldId>& fields,
                              const Store::RecordData& record, std::int64_t& added,
                              std::unordered_set<std::string>* known = nullptr);
  Store::Status addFromRecords(const Store::TermListInfo& list,
                               const std::vector<Store::FieldId>& fields,
                               const std::vector<Store::RecNo>& recnos, std::int64_t& added,
                               const ProgressFn& progress);
  // Every list from the fields linked to it: what storing a record does.
  Store::Status addFromRecordToAllLists(const Store::RecordData& record, std::int64_t& added);

  // One entry a line, UTF-8 (Windows Latin-1 is read when the bytes are not
  // UTF-8); journal lines "full:abbr1:abbr2:abbr3".
  Store::Status importFile(const Store::TermListInfo& list, const std::filesystem::path& path,
                           std::int64_t& added, const ProgressFn& progress);
  Store::Status exportFile(const Store::TermListInfo& list, const std::filesystem::path& path,
                           const ProgressFn& progress);

 private:
  Store::Status addJournalEntry(const Store::TermListInfo& list, const JournalForms& forms,
                                bool merge, std::int64_t& added, std::int64_t* row);

  Store::Library& lib_;
  Store::TermListTable table_;
};

}  // namespace OZ::Terms
