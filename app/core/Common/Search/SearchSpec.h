#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/Common/Search/SearchTerm.h"

namespace Common {

// One search of a library as the user builds it: criteria joined left to right
// by their connectors, and the search options. The engine receives it as an
// "OZQuery" document holding the options and the flat query.
class SearchSpec {
 public:
  // What the search controller does with the records found; never written.
  enum Action : std::int32_t {
    kSearchWholeLibrary = 0,
    kAddToShowing = 1,
    kSearchShowing = 2,
    kOmitFromShowing = 3,
  };

  SearchSpec();
  virtual ~SearchSpec();
  SearchSpec(const SearchSpec&) = default;
  SearchSpec& operator=(const SearchSpec&) = default;

  void clear();
  bool empty() const { return terms.empty(); }

  // Appends the flat query: "(((t1) OR (t2)) AND (t3))", each term written as
  // 'field' COMPARISON [value]. Terms without a value take part only with "Is".
  void flatten_query(std::wstring& output) const;
  // Appends the query document; false, with nothing written, when the flat
  // query is empty.
  bool make_xml_query(std::wstring& output) const;
  // The same in UTF-8; the output is only written on success.
  bool make_xml_query(std::string& output) const;
  // Appends the document around a flat query, with `extra` after the flat
  // query element.
  bool build_xml(const std::wstring& flatQuery, std::wstring& output,
                 const std::wstring* extra = nullptr) const;

  // The escaping of values inside the flat query. The document's XML parser
  // undoes part of it; decode undoes the rest, so decode of the parsed text of
  // encode(v) is v again, for every v.
  static std::wstring encode(const std::wstring& value);
  static std::wstring decode(const std::wstring& parsed);
  // Names (fields, comparisons, connectors) are escaped like values, and
  // their quotation marks as well, which would otherwise end the field name.
  static std::wstring encode_name(const std::wstring& name);

  bool operator==(const SearchSpec& other) const = default;

  std::vector<SearchTerm> terms;
  std::int32_t action = kSearchWholeLibrary;
  bool bMatchCase = false;
  bool bMatchWholeWords = false;
  bool bUseIndexes = false;
  bool bSearchRemote = false;
  bool bRecNumOptional = false;

 protected:
  // Whether a term goes into the queries: it has a value, or compares with "Is".
  static bool _takes_part(const SearchTerm& term);
};

}  // namespace Common
