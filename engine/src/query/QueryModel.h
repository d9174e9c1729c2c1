#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace OZ::Query {

// The comparisons a search criterion can make.
enum class Comparison {
  Contains,
  Is,
  Less,
  LessOrEqual,
  Greater,
  GreaterOrEqual,
  FieldBegins,
  FieldEnds,
  WordBegins,
};

// Less, greater and their "or equal" forms: the comparisons that bound a range.
inline bool isRange(Comparison c) {
  return c == Comparison::Less || c == Comparison::LessOrEqual || c == Comparison::Greater ||
         c == Comparison::GreaterOrEqual;
}

// The options of an "OZQuery".
struct QueryOptions {
  bool matchCase = false;
  bool wholeWords = false;
  bool useIndexes = false;
  bool recNumOptional = false;
};

// One criterion as the flat query names it.
struct QueryTerm {
  std::wstring fieldName;
  Comparison comparison = Comparison::Contains;
  std::wstring value;
  int order = 0;  // 1 for the first criterion of the flat query
  // The field id of the structured copy, when the document carries one.
  bool hasStructuredField = false;
  std::int64_t structuredField = 0;
};

// The flat query as a tree: criteria joined left to right by AND, OR and NOT
// (OMIT is NOT).
struct QueryNode {
  enum class Kind { Term, And, Or, Not };
  Kind kind = Kind::Term;
  QueryTerm term;
  std::unique_ptr<QueryNode> left;
  std::unique_ptr<QueryNode> right;
};

struct ParsedQuery {
  QueryOptions options;
  std::unique_ptr<QueryNode> root;
};

}  // namespace OZ::Query
