#pragma once

#include <map>
#include <string>
#include <vector>

#include "HVServices/Types.h"
#include "app/core/Records/OZRecord.h"
#include "app/sync/Sync/CSyncChunk.h"

class CStyledString;
class CStyleRunDocument;

namespace Refloom {
class IParsedRecord;
}

// One reference as the sync exchanges it: its sync state, its bibliographic content and
// the style-run document that carries the character styles of its fields. A value;
// copies share nothing.
class CGetRecordData : public CSyncChunk {
 public:
  CGetRecordData() = default;
  CGetRecordData(const CGetRecordData&) = default;
  CGetRecordData& operator=(const CGetRecordData&) = default;

  // The field's plain text, with the characters that XML does not allow as spaces (also
  // when empty); true when not empty.
  bool GetField(HVServices::FieldID field, std::wstring& value) const;
  // The field's lines; true when there are any.
  bool GetField(HVServices::FieldID field, std::vector<std::wstring>& lines) const;
  // Replaces the field with text without styles.
  void SetField(HVServices::FieldID field, const std::wstring& value);
  // Joins the lines with carriage returns (none before the first non-empty text).
  void SetField(HVServices::FieldID field, const std::vector<std::wstring>& lines);
  void SetReferenceType(HVServices::ReferenceTypeID typeId) { m_content.SetReferenceType(typeId); }
  HVServices::ReferenceTypeID GetReferenceType() const { return m_content.GetReferenceType(); }
  void SetStyleRun(const std::wstring& document) { m_styleRun = document; }
  // Copies the style-run document; true when it is not empty.
  bool GetStyleRun(std::wstring& document) const;
  // Removes every field and the style runs (the type and the dates stay), and clears the
  // sync state.
  void Clear();

  // Writes the reference into an engine record: its type, then every field with its
  // styles. A style-run document that does not parse leaves every field plain; nothing
  // is ever left out. Always true.
  bool GetParsedRecord(Refloom::IParsedRecord* record) const;
  // Takes the reference from an engine record. Always true.
  bool SetParsedRecord(Refloom::IParsedRecord* record);
  // Whether the bibliographic content (plain texts and the type) differs from the local
  // record's.
  bool IsBiblioContentUpdated(Refloom::IParsedRecord* local) const;
  // Whether the record's field cannot be read or differs from the text.
  static bool IsFieldDiff(HVServices::FieldID field, Refloom::IParsedRecord* record,
                          const std::wstring& text);
  // Replaces, in place, the characters that XML 1.0 does not allow by spaces.
  static void StripNonValidXMLCharacters(std::wstring& text);

  // The style-run document of an engine record's fields; true when it has at least one
  // field, and only then is the output replaced.
  static bool SetParseStyleRun(Refloom::IParsedRecord* record, std::wstring& document);
  // Writes one field into an engine record with the styles the parsed document has for it
  // (plain without a document).
  static void GetParseStyleRun(HVServices::FieldID field, const CStyleRunDocument* document,
                               Refloom::IParsedRecord* record, const std::wstring& plain);
  // Appends a text with the styles the document has for a field name (comments use
  // "comment").
  static void GetParseStyleRun(const std::wstring& fieldName, CStyledString& styled,
                               const std::wstring& document, const std::wstring& plain);
  // The style-run document of one styled text under a field name; true when the text has
  // a styled run, and only then is the output replaced.
  static bool SetParseStyleRun(const std::wstring& fieldName, const CStyledString& styled,
                               std::wstring& document);

  const OZRecord& Content() const { return m_content; }

 private:
  OZRecord m_content;
  std::wstring m_styleRun;
};

// The record map of the reference calls, keyed by text (record id or GUID).
using CGetRecordDataMap = std::map<std::string, CGetRecordData>;
