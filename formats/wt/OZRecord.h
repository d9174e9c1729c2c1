#pragma once

#include <map>
#include <string>
#include <vector>

#include "formats/wt/RecordKey.h"
#include "foundation/Common/CStyledString.h"

namespace WT {

// A reference as the add-in reads it from record XML: its type and its fields
// by field id.
class OZRecord {
 public:
  // A copy of the field; an absent field is entered empty.
  CStyledString GetField(int fieldID);
  void SetField(int fieldID, const CStyledString& value);
  bool HasField(int fieldID) const { return fields_.count(fieldID) != 0; }
  // No field but the record number (2) holds text.
  bool IsEmpty() const;

  int GetReferenceType() const { return type_; }
  void SetReferenceType(int type) { type_ = type; }
  const std::wstring& GetReferenceTypeName() const { return typeName_; }
  void SetReferenceTypeName(std::wstring name) { typeName_ = std::move(name); }

  const std::map<int, CStyledString>& Fields() const { return fields_; }

  static bool IsAuthorField(int fieldID);

 private:
  int type_ = 0;
  std::wstring typeName_;
  std::map<int, CStyledString> fields_;
};

// The field ids the record keys are read from.
inline constexpr int kFieldForeignKey = 0x5005;      // the record's id in its library
inline constexpr int kFieldForeignLibrary = 0x5006;  // the library's id
inline constexpr int kFieldOnlineKey = 53;
inline constexpr int kFieldOnlineLibrary = 54;
inline constexpr int kFieldTimestamp = 68;

// The online service's global field id of a field id of the product: ids 1 to 65
// map one to one except 56 (the added date, 68); 16386 gives 2; others give 0.
int MapFieldOZtoGlobal(int fieldID);
// Ids below 0x4000 and 16386 through MapFieldOZtoGlobal; others unchanged.
int LocalToGlobal(int fieldID);

// The record's timestamp field as UTF-8.
std::string GetRecordTimestamp(OZRecord& record);
// Appends the record's desktop key ("OZ") and online key ("OZWeb"), each only
// when its key field is not empty. Returns 0.
int GetRecordKeys(OZRecord& record, std::vector<RecordKey>& keys);

}  // namespace WT
