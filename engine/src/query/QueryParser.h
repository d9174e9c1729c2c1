#pragma once

#include <string>
#include <string_view>

#include "engine/src/query/QueryModel.h"
#include "engine/src/storage/Status.h"

namespace OZ::Query {

// Reads an "OZQuery" document: the options, the flat query
// ('Field' COMPARISON [value]) joined left to right by connectors, and the
// structured copy's field ids when present.
class QueryParser {
 public:
  static Store::Status parse(std::string_view xml, ParsedQuery& out);
  // The flat query alone, as it reads after the document's XML parsing.
  static Store::Status parseFlat(std::wstring_view flat, ParsedQuery& out);
  // The comparison a name stands for, upper or lower case; false when none.
  static bool comparisonFor(std::wstring_view name, Comparison& out);
};

}  // namespace OZ::Query
