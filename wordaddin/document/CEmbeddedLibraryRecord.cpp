/*
 * Reads a record's XML once, at construction, and keeps the XML together with the few texts and
 * the key drawn from it. Author and title are cut down to their first paragraph, and the author
 * further to a single name.
 */
#include "wordaddin/document/CEmbeddedLibraryRecord.h"

#include "HVServices/FieldIds.h"
#include "formats/wt/OZRecord.h"
#include "formats/wt/RecordXml.h"
#include "pf/TextConversion.h"

namespace WT {

std::wstring FirstParagraph(const std::wstring& text) {
  const std::size_t end = text.find_first_of(L"\r\n");
  // Text that begins with a break, or whose first break is its last character, comes back whole.
  if (end == std::wstring::npos || end == 0 || end + 1 == text.size()) return text;
  return text.substr(0, end);
}

std::wstring FirstAuthor(const std::wstring& authors) {
  const std::wstring line = FirstParagraph(authors);
  const std::size_t comma = line.find(L',');
  // "Smith, J." gives "Smith". Without a usable comma the first blank cuts instead, so "Jane
  // Smith" gives "Jane".
  if (comma != std::wstring::npos && comma > 0 && comma + 1 < line.size())
    return line.substr(0, comma);
  const std::size_t blank = line.find(L' ');
  if (blank != std::wstring::npos) return line.substr(0, blank);
  return line;
}

}  // namespace WT

CEmbeddedLibraryRecord::CEmbeddedLibraryRecord(std::string_view recordXML) : m_xml(recordXML) {
  WT::OZRecord record;
  // A record that does not read is kept with empty texts.
  (void)WT::LoadXML(recordXML, record);
  using HVServices::Fields;
  m_author = WT::FirstAuthor(record.GetField(Fields::kAuthor).text);
  m_year = record.GetField(Fields::kYear).text;
  m_title = WT::FirstParagraph(record.GetField(Fields::kTitle).text);
  m_typeName = record.GetReferenceTypeName();
  m_type = record.GetReferenceType();
  m_key.app = "OZ";
  m_key.dbID = pf::wideToUtf8Replacing(record.GetField(Fields::kForeignDbId).text);
  m_key.key = pf::wideToUtf8Replacing(record.GetField(Fields::kForeignKey).text);
}
