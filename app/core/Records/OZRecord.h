#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/Types.h"
#include "foundation/Common/CStyledString.h"
#include "pf/String.h"

namespace HVServices {
class IDatabase;
class IRecordList;
}  // namespace HVServices
namespace Refloom {
class IParsedRecord;
}

// The reference type that new records get; nothing in the system changes it.
extern HVServices::ReferenceTypeID gDefaultRefType;

// One reference as a value: its type, its two dates (seconds since 1970, 0 when
// not recorded) and its fields as styled text by field id.
class OZRecord {
 public:
  OZRecord();

  HVServices::ReferenceTypeID GetReferenceType() const { return m_type; }
  void SetReferenceType(HVServices::ReferenceTypeID type) { m_type = type; }
  void GetTimestamps(std::int64_t& added, std::int64_t& modified) const;
  void SetTimestamps(std::int64_t added, std::int64_t modified);

  // An absent field reads as an empty styled string.
  CStyledString GetField(HVServices::FieldID id) const;
  void SetField(HVServices::FieldID id, const CStyledString& value);
  // True when every field other than 2, 71, 72 and the foreign key has empty text.
  bool IsEmpty() const;
  // Removes every field; the type and the dates stay.
  void Clear();

  const std::map<HVServices::FieldID, CStyledString>& Fields() const { return m_fields; }

  friend bool operator==(const OZRecord& a, const OZRecord& b);
  friend bool operator!=(const OZRecord& a, const OZRecord& b) { return !(a == b); }

 private:
  HVServices::ReferenceTypeID m_type;
  std::int64_t m_added = 0;
  std::int64_t m_modified = 0;
  std::map<HVServices::FieldID, CStyledString> m_fields;
};

// Moving a record between a value and the engine. Engine failures go through
// HVServices::FailOnError, which reports them and throws the code.
void LoadParsedRecord(Refloom::IParsedRecord* parsed, OZRecord& record);
void StoreParsedRecord(Refloom::IParsedRecord* parsed, const OZRecord& record);
void LoadXML(const char* recordText, OZRecord& record);
void LoadXML(HVServices::IDatabase* database, const char* recordId, OZRecord& record);
void LoadXML(HVServices::IRecordList* list, std::int64_t position, OZRecord& record);
// The list's record with only the fields named, its type and its dates: for a reader that
// shows a few fields of many records. Its other fields are absent; each field named reads
// as the whole record's would.
void LoadRecordFields(HVServices::IRecordList* list, std::int64_t position,
                      const std::vector<HVServices::FieldID>& fields, OZRecord& record);
// The same for the records at many positions, read together: records[i] is the record at
// positions[i], empty where it could not be read (the others are read still).
void LoadRecordsFields(HVServices::IRecordList* list, const std::vector<std::int64_t>& positions,
                       const std::vector<HVServices::FieldID>& fields,
                       std::vector<std::optional<OZRecord>>& records);
// Stores into that record, or into a new one when the id is null or empty, and
// answers the id of the stored record; a caller saving a new record takes its
// id from here.
std::string StoreXML(HVServices::IDatabase* database, const char* recordId, const OZRecord& record,
                     bool updateTerms);

// Text functions on field values.
bool IsCheckableField(HVServices::FieldID id);
std::wstring FirstParagraph(const std::wstring& text);
std::wstring FirstAuthor(const std::wstring& authors);
pf::String FirstAuthor(const pf::String& authors);
std::wstring MultipleAuthors(const std::wstring& authors, int maxLength);
