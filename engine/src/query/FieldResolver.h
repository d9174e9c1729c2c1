#pragma once

#include <string>
#include <vector>

#include "engine/src/query/QueryModel.h"
#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {
class RefTypeTable;
}

namespace OZ::Query {

// Which fields a criterion searches.
struct FieldSelection {
  bool anyField = false;  // every field of the word index
  bool fileText = false;  // the text of the record's attached PDF files
  Store::FieldId field = 0;
};

// Finds a criterion's field: "Any Field", "Any Field + PDF" (also the text of
// attached PDF files), "PDF Text" (only that text), then a label of the current
// reference-type table, then a label of the shipped table, then the id of the
// query's structured copy.
class FieldResolver {
 public:
  explicit FieldResolver(const Store::RefTypeTable* current);

  Store::Status resolve(const QueryTerm& term, FieldSelection& out) const;
  // Fields that hold the record's own data rather than text of the word index.
  static bool isSearchable(Store::FieldId id);

 private:
  bool byLabel(const Store::RefTypeTable& table, const std::wstring& folded,
               Store::FieldId& out) const;

  const Store::RefTypeTable* current_;
};

}  // namespace OZ::Query
