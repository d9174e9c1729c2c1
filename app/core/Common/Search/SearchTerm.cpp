/*
 * Builds a default search term, joined by AND and comparing Any Field with Contains, its names
 * taken from the CSearchOps table.
 */
#include "app/core/Common/Search/SearchTerm.h"

#include "app/core/Common/Search/CSearchOps.h"

namespace Common {

SearchTerm::SearchTerm()
    : booleanOp(CSearchOps::kAnd), comparison(CSearchOps::kContains), fieldID(0) {
  CSearchOps ops;
  ops.get_string(CSearchOps::kAnd, booleanName);
  ops.get_string(CSearchOps::kAnyField, fieldName);
  ops.get_string(CSearchOps::kContains, comparisonName);
}

SearchTerm::SearchTerm(const SearchTerm& other) = default;

}  // namespace Common
