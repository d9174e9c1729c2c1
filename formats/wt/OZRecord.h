#pragma once

#include <map>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "formats/wt/RecordKey.h"
#include "foundation/Common/CStyledString.h"

namespace WT {

// A reference as the add-in reads it from record XML: its type and its fields
// by the engine's field id (HVServices/FieldIds.h).
class OZRecord {
 public:
  using FieldID = HVServices::FieldID;

  // A copy of the field; an absent field is entered empty.
  CStyledString GetField(FieldID fieldID);
  void SetField(FieldID fieldID, const CStyledString& value);
  bool HasField(FieldID fieldID) const { return fields_.count(fieldID) != 0; }
  // No field but the record number holds text.
  bool IsEmpty() const;

  int GetReferenceType() const { return type_; }
  void SetReferenceType(int type) { type_ = type; }
  const std::wstring& GetReferenceTypeName() const { return typeName_; }
  void SetReferenceTypeName(std::wstring name) { typeName_ = std::move(name); }

  const std::map<FieldID, CStyledString>& Fields() const { return fields_; }

  static bool IsAuthorField(FieldID fieldID);

 private:
  int type_ = 0;
  std::wstring typeName_;
  std::map<FieldID, CStyledString> fields_;
};

// The online library's record keys, in fields of its own numbering (which the engine's
// catalogue does not use for them). A record's desktop key is in the engine's foreign-key
// fields (Fields::kForeignKey, kForeignDbId), its timestamp in Fields::kAdded.
inline constexpr HVServices::FieldID kFieldOnlineKey = 53;
inline constexpr HVServices::FieldID kFieldOnlineLibrary = 54;

// The online service's global field id of a field id of the product: ids 1 to 65
// map one to one except 56 (the added date); the template's record-number item
// (16386) gives the record number; others give 0.
int MapFieldOZtoGlobal(int fieldID);
// Ids below 0x4000 and 16386 through MapFieldOZtoGlobal; others unchanged.
int LocalToGlobal(int fieldID);

// The record's timestamp field as UTF-8.
std::string GetRecordTimestamp(OZRecord& record);
// Appends the record's desktop key ("OZ") and online key ("OZWeb"), each only
// when its key field is not empty. Returns 0.
int GetRecordKeys(OZRecord& record, std::vector<RecordKey>& keys);

}  // namespace WT
