#include "formats/wt/OZRecord.h"

#include "pf/TextConversion.h"

namespace WT {

CStyledString OZRecord::GetField(int fieldID) {
  return fields_[fieldID];
}

void OZRecord::SetField(int fieldID, const CStyledString& value) {
  fields_[fieldID] = value;
}

bool OZRecord::IsEmpty() const {
  for (const auto& [id, value] : fields_) {
    if (id != 2 && !value.IsEmpty()) return false;
  }
  return true;
}

bool OZRecord::IsAuthorField(int fieldID) {
  return fieldID == 4 || fieldID == 14 || fieldID == 24 || fieldID == 57 || fieldID == 60;
}

int MapFieldOZtoGlobal(int fieldID) {
  if (fieldID == 16386) return 2;
  if (fieldID == 56) return kFieldTimestamp;
  if (fieldID >= 1 && fieldID <= 65) return fieldID;
  return 0;
}

int LocalToGlobal(int fieldID) {
  if (fieldID < 0x4000 || fieldID == 16386) return MapFieldOZtoGlobal(fieldID);
  return fieldID;
}

namespace {

std::string RecordFieldUtf8(OZRecord& record, int fieldID) {
  return pf::wideToUtf8Replacing(record.GetField(fieldID).text);
}

}  // namespace

std::string GetRecordTimestamp(OZRecord& record) {
  return RecordFieldUtf8(record, MapFieldOZtoGlobal(56));
}

int GetRecordKeys(OZRecord& record, std::vector<RecordKey>& keys) {
  const std::string timestamp = GetRecordTimestamp(record);
  RecordKey desktop{"OZ", RecordFieldUtf8(record, kFieldForeignLibrary),
                    RecordFieldUtf8(record, kFieldForeignKey), timestamp};
  if (!desktop.key.empty()) keys.push_back(std::move(desktop));
  RecordKey online{"OZWeb", RecordFieldUtf8(record, kFieldOnlineLibrary),
                   RecordFieldUtf8(record, kFieldOnlineKey), timestamp};
  if (!online.key.empty()) keys.push_back(std::move(online));
  return 0;
}

}  // namespace WT
