#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/webcall/error/CSoapException.h"
#include "formats/wt/FormatSpec.h"

// What the online library's calls carry: the format request written from a FormatSpec,
// the search response read into record texts, and the texts around them.
namespace WT {

// One record of a search response, rebuilt as text.
using CXMLString = std::wstring;
using SearchResponse = std::vector<CXMLString>;

// A citation whose record text is not one well-formed "record" element: a record kept in a
// document could otherwise close its element and add others to the request around it.
class RecordXmlRefused : public std::runtime_error {
 public:
  explicit RecordXmlRefused(std::size_t place)
      : std::runtime_error("a citation's record is not one record element"), m_place(place) {}
  // The citation's place in the list it came in, from 1.
  std::size_t Place() const { return m_place; }

 private:
  std::size_t m_place;
};

// A citation's record text (UTF-8) as a request carries it: one record element, or nothing
// for a citation without one. Throws RecordXmlRefused with the place given otherwise.
std::string RequestRecord(const CString& mdl, std::size_t place);

// The REQUEST document of a FormatSpec (UTF-8, no whitespace); throws RecordXmlRefused for a
// citation whose record is not one record element.
std::string StoreXML(const FormatSpec& spec);
// Appends one text per "record" inside "records" (inside any "xml"); false when the text is
// not well-formed (the records read before stay).
bool LoadXML(const std::string& text, SearchResponse& response);

// The escaped line breaks with their indentation between two tags removed.
std::string FilterXMLFormatting(const std::string& xml);
std::wstring FilterXMLFormatting(const std::wstring& xml);

// Splits a search text into terms: blanks, commas, tabs and line feeds part them; a quoted
// phrase is one term in straight double quotes.
class QueryTerms {
 public:
  explicit QueryTerms(const std::wstring& text) : m_text(text) {}
  const wchar_t* first() { return next(); }
  const wchar_t* next();
  static std::wstring RemoveQuotes(const std::wstring& term);
  static wchar_t GetCloseQuote(wchar_t open);

 private:
  const std::wstring& m_text;
  std::size_t m_position = 0;
  std::wstring m_term;
};

// The online query of a search text: "+term" per term (a term starting with "#" dropped),
// with "*" after each unquoted term when wildcard is set.
std::string MakeOZWebQuery(const std::wstring& text, bool wildcard);
// Appends a term to a query: a blank between terms, quotes around a term with a blank,
// comma, tab or line feed.
void AppendTerm(std::wstring& query, const std::wstring& term);

// The user's message for a failed online call.
std::wstring TranslateErrorMessage(const CSoapException& error);

}  // namespace WT
