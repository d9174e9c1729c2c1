#pragma once

#include <cstdint>
#include <string>

namespace Common {

// One criterion of a search: a field, a comparison and a value, joined to the
// criteria before it by a boolean connector.
struct SearchTerm {
  // The default criterion: "AND", "Any Field", "Contains", no value.
  SearchTerm();
  SearchTerm(const SearchTerm& other);
  SearchTerm& operator=(const SearchTerm& other) = default;

  bool operator==(const SearchTerm& other) const = default;

  std::int32_t booleanOp;       // connector to the terms before: 20000 AND ... 20003 OMIT
  std::wstring booleanName;     // the connector as written into the queries
  std::wstring value;           // the text searched for
  std::wstring fieldName;       // the field as named in the queries
  std::wstring comparisonName;  // the comparison as named in the queries
  std::int32_t comparison;      // 20005 Contains, 20006 Is, ...
  std::int32_t fieldID;         // the field's id; 0 when it goes by its name
};

}  // namespace Common
