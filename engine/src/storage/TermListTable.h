#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {

class Library;
class SqliteStatement;

// A library's term lists (authors, journals, keywords and the user's own).
struct TermListInfo {
  std::int64_t id = 0;
  std::string name;  // UTF-8
  int kind = 0;      // 0 plain, 1 authors, 2 journals
  std::int32_t delimBits = 0;
  std::string delims;  // custom delimiter characters, UTF-8
  std::int64_t termCount = 0;
};

namespace TermKind {
inline constexpr int kPlain = 0;
inline constexpr int kAuthors = 1;
inline constexpr int kJournals = 2;
}  // namespace TermKind

// One entry of a list: a term, or a journal's full name and its three
// abbreviations (empty when absent). `fold` is the form entries are ordered
// and looked up by (the caller's folding of the text, as UTF-8 bytes).
struct TermEntry {
  std::int64_t id = 0;
  std::string text;
  std::array<std::string, 3> abbreviations;
  std::string fold;
};

// The SQL side of the term lists. Writes run in the caller's transaction when
// there is one, else in their own.
class TermListTable {
 public:
  explicit TermListTable(Library& library) : lib_(library) {}

  // In their stored order.
  Status lists(std::vector<TermListInfo>& out);
  Status byId(std::int64_t id, TermListInfo& out);
  // kErrNoProperty when no list has the name.
  Status byName(std::string_view name, TermListInfo& out);
  // The list a field is linked to; kErrNoProperty when none is.
  Status linkedTo(FieldId field, TermListInfo& out);

  // kErrTermExists when a list has the name already.
  Status create(std::string_view name, int kind, std::int64_t& id);
  Status remove(std::int64_t id);
  Status rename(std::int64_t id, std::string_view name);
  Status setDelimiters(std::int64_t id, std::int32_t bits, std::string_view delims);

  // The fields linked to a list, in their linking order.
  Status linkedFields(std::int64_t id, std::vector<FieldId>& out);
  // Links a field to this list alone, after the fields it has already.
  Status link(std::int64_t id, FieldId field);
  Status unlink(FieldId field);

  // Term ids in the list's entry order (by fold, then text).
  Status orderedIds(std::int64_t listId, std::vector<std::int64_t>& out);
  // Every entry in entry order.
  Status entries(std::int64_t listId, std::vector<TermEntry>& out);
  Status entry(std::int64_t listId, std::int64_t termId, TermEntry& out);
  // The entry whose text is exactly `text`; kErrNoProperty when none.
  Status findText(std::int64_t listId, std::string_view text, TermEntry& out);
  // The entries whose fold lies in [from, to) (to empty: no upper bound), in entry order.
  Status foldRange(std::int64_t listId, std::string_view from, std::string_view to,
                   std::size_t limit, std::vector<TermEntry>& out);
  // The number of entries ordered before (fold, text).
  Status rowOf(std::int64_t listId, std::string_view fold, std::string_view text,
               std::int64_t& row);

  Status insert(std::int64_t listId, TermEntry& entry);
  Status setAbbreviations(std::int64_t listId, const TermEntry& entry);
  Status removeTerms(std::int64_t listId, const std::vector<std::int64_t>& termIds);

 private:
  Status readInfo(const std::string& where, const std::function<void(SqliteStatement&)>& bind,
                  TermListInfo& out, const std::string& missing);
  Status run(const std::string& sql, const std::function<void(SqliteStatement&)>& bind,
             const char* what);
  Status readEntries(const std::string& sql, const std::function<void(SqliteStatement&)>& bind,
                     std::vector<TermEntry>& out);

  Library& lib_;
};

}  // namespace OZ::Store
