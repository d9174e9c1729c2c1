#pragma once

#include <cstdint>
#include <string>

#include "app/core/Common/Search/CSearchOps.h"
#include "app/core/Common/Search/SearchSpec.h"

namespace search_test {

// A term as the search window makes one: "Contains" and "AND" unless told otherwise.
inline Common::SearchTerm term(const std::wstring& field, const std::wstring& value,
                               std::int32_t comparison = Common::CSearchOps::kContains,
                               const std::wstring& comparisonName = L"Contains",
                               std::int32_t op = Common::CSearchOps::kAnd,
                               const std::wstring& opName = L"AND") {
  Common::SearchTerm t;
  t.fieldName = field;
  t.value = value;
  t.comparison = comparison;
  t.comparisonName = comparisonName;
  t.booleanOp = op;
  t.booleanName = opName;
  return t;
}

}  // namespace search_test
