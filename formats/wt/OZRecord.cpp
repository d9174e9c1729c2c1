/*
 * Keeps a reference's fields in a map by field id, translates ids between two numberings, and
 * reads a record's identity out of the map. The key functions read through GetField, which may add
 * entries, so they need a record they can change.
 */
#include "formats/wt/OZRecord.h"

#include "pf/TextConversion.h"

namespace WT {

using HVServices::Fields;

CStyledString OZRecord::GetField(FieldID fieldID) {
  // Reading an absent id adds it, so HasField answers true afterwards; ask HasField first where
  // absent and empty differ.
  return fields_[fieldID];
}

void OZRecord::SetField(FieldID fieldID, const CStyledString& value) {
  fields_[fieldID] = value;
}

bool OZRecord::IsEmpty() const {
  for (const auto& [id, value] : fields_) {
    if (id != Fields::kRecordNumber && !value.IsEmpty()) return false;
  }
  return true;
}

bool OZRecord::IsAuthorField(FieldID fieldID) {
  return fieldID == Fields::kAuthor || fieldID == Fields::kSecondaryAuthor ||
         fieldID == Fields::kTertiaryAuthor || fieldID == Fields::kSubsidiaryAuthor ||
         fieldID == Fields::kTranslatedAuthor;
}

namespace {

// Ids of the product's numbering that the online service numbers otherwise.
constexpr int kProductAddedDate = 56;
constexpr int kProductRecordNumber = 16386;  // the template's record-number item

}  // namespace

int MapFieldOZtoGlobal(int fieldID) {
  if (fieldID == kProductRecordNumber) return Fields::kRecordNumber;
  // Must come before the range test, which would pass 56 through unchanged.
  if (fieldID == kProductAddedDate) return Fields::kAdded;
  if (fieldID >= 1 && fieldID <= 65) return fieldID;
  return 0;
}

int LocalToGlobal(int fieldID) {
  // 16386 is 0x4002, above the limit, so it needs its own test; 0x4001 stays 0x4001, while 70
  // becomes 0.
  if (fieldID < 0x4000 || fieldID == kProductRecordNumber) return MapFieldOZtoGlobal(fieldID);
  return fieldID;
}

namespace {

std::string RecordFieldUtf8(OZRecord& record, HVServices::FieldID fieldID) {
  return pf::wideToUtf8Replacing(record.GetField(fieldID).text);
}

}  // namespace

std::string GetRecordTimestamp(OZRecord& record) {
  return RecordFieldUtf8(record, MapFieldOZtoGlobal(kProductAddedDate));
}

// Keys already in the vector stay, and the desktop key goes in before the online one.
int GetRecordKeys(OZRecord& record, std::vector<RecordKey>& keys) {
  const std::string timestamp = GetRecordTimestamp(record);
  RecordKey desktop{"OZ", RecordFieldUtf8(record, Fields::kForeignDbId),
                    RecordFieldUtf8(record, Fields::kForeignKey), timestamp};
  if (!desktop.key.empty()) keys.push_back(std::move(desktop));
  RecordKey online{"OZWeb", RecordFieldUtf8(record, kFieldOnlineLibrary),
                   RecordFieldUtf8(record, kFieldOnlineKey), timestamp};
  if (!online.key.empty()) keys.push_back(std::move(online));
  return 0;
}

}  // namespace WT
