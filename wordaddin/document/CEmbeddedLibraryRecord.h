#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/wt/RecordKey.h"

// One reference of a document's embedded library: what its citation carries as record XML,
// and the texts the embedded library lists, sorts and compares it by.
class CEmbeddedLibraryRecord {
 public:
  // From the reference's record XML (UTF-8); XML that does not read gives empty texts.
  explicit CEmbeddedLibraryRecord(std::string_view recordXML);

  // The same reference: the same author, year and title texts, and the same type.
  bool IsDuplicate(const CEmbeddedLibraryRecord& other) const {
    return m_author == other.m_author && m_year == other.m_year && m_title == other.m_title &&
           m_type == other.m_type;
  }

  std::wstring m_author;  // the first author's family name
  std::wstring m_year;
  std::wstring m_title;  // the title's first line
  std::wstring m_typeName;
  std::int32_t m_type = 0;
  WT::RecordKey m_key;     // "OZ", the library id and the record number
  std::string m_xml;       // the record XML as the citation carries it
  std::wstring m_sortKey;  // made by the last sort
};

namespace WT {

// The text before a first line break (unless the break is the first or last character);
// for an author cut before its first comma, or without one inside it before its first blank.
std::wstring FirstParagraph(const std::wstring& text);
std::wstring FirstAuthor(const std::wstring& authors);

}  // namespace WT
