#include "app/sync/Sync/CSyncChunk.h"

#include <algorithm>
#include <cwchar>
#include <stdexcept>

#include "HVServices/FieldIds.h"
#include "app/sync/Sync/SyncRecordFields.h"

namespace {

std::int64_t leadingNumber(const std::wstring& text) {
  return static_cast<std::int64_t>(std::wcstoll(text.c_str(), nullptr, 10));
}

template <class Text>
bool copyWhenSet(const Text& member, Text& out) {
  if (member.empty()) return false;
  out = member;
  return true;
}

template <class Map>
bool copyWhenFilled(const Map& member, Map& out) {
  if (member.empty()) return false;
  out = member;
  return true;
}

// Wire group types and the engine's group kinds.
constexpr char kWireGroupRules[] = "2";
constexpr char kWireGroupCombined[] = "3";
constexpr std::int32_t kGroupKindPlain = 3;
constexpr std::int32_t kGroupKindRules = 4;
constexpr std::int32_t kGroupKindCombined = 8;

}  // namespace

void CSyncChunk::SetGuids(const std::string& value) {
  if (!value.empty()) guids.push_back(value);
}

void CSyncChunk::SetFileInfo(const std::string& resourceGuid, const FileItem& item) {
  if (!resourceGuid.empty()) files.emplace(resourceGuid, item);
}

void CSyncChunk::SetFigureInfo(const std::string& resourceGuid, const FigureItem& item) {
  if (!resourceGuid.empty()) figures.emplace(resourceGuid, item);
}

void CSyncChunk::SetCommentInfo(const std::string& commentGuid, const CommentItem& item) {
  if (!commentGuid.empty()) comments.emplace(commentGuid, item);
}

void CSyncChunk::SetForeignKeysForRecord(const std::wstring& refloomDb,
                                         const std::wstring& refloomRecord,
                                         const std::wstring& ozwDb, const std::wstring& ozwRecord) {
  if (!refloomDb.empty()) foreignKeys.refloomDbId = refloomDb;
  if (!refloomRecord.empty()) foreignKeys.refloomRecordId = refloomRecord;
  if (!ozwDb.empty()) foreignKeys.ozwDbId = ozwDb;
  if (!ozwRecord.empty()) foreignKeys.ozwRecordId = ozwRecord;
}

bool CSyncChunk::GetID(std::string& value) const {
  value = id;
  return !id.empty();
}

bool CSyncChunk::GetGuid(std::string& value) const {
  return copyWhenSet(guid, value);
}
bool CSyncChunk::GetUpdateSequenceNum(std::string& value) const {
  return copyWhenSet(updateSequenceNum, value);
}
bool CSyncChunk::GetParentGuid(std::string& value) const {
  return copyWhenSet(parentGuid, value);
}
bool CSyncChunk::GetName(std::string& value) const {
  return copyWhenSet(name, value);
}
bool CSyncChunk::GetSpec(std::string& value) const {
  return copyWhenSet(spec, value);
}
bool CSyncChunk::GetHasBeenRead(std::wstring& value) const {
  return copyWhenSet(hasBeenRead, value);
}
bool CSyncChunk::GetUserRating(std::wstring& value) const {
  return copyWhenSet(userRating, value);
}

bool CSyncChunk::GetGuids(std::string& value, std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= guids.size())
    throw std::out_of_range("CSyncChunk::GetGuids");
  value = guids[static_cast<std::size_t>(index)];
  return true;
}

bool CSyncChunk::GetFileInfo(FileMap& value) const {
  return copyWhenFilled(files, value);
}
bool CSyncChunk::GetFigureInfo(FigureMap& value) const {
  return copyWhenFilled(figures, value);
}
bool CSyncChunk::GetCommentInfo(CommentMap& value) const {
  return copyWhenFilled(comments, value);
}

bool CSyncChunk::GetForeignKeysForRecord(ForeignKeyList& value) const {
  if (foreignKeys.refloomDbId.empty() || foreignKeys.refloomRecordId.empty()) return false;
  value = foreignKeys;
  return true;
}

std::int64_t CSyncChunk::GetUpdated() const {
  return leadingNumber(updated);
}
std::int64_t CSyncChunk::GetRatingUpdatedTimestamp() const {
  return leadingNumber(ratingUpdatedTimestamp);
}
std::int64_t CSyncChunk::GetGroupMembershipUpdatedTimestamp() const {
  return leadingNumber(groupMembershipUpdatedTimestamp);
}
std::int64_t CSyncChunk::GetReadStatusUpdatedTimestamp() const {
  return leadingNumber(readStatusUpdatedTimestamp);
}
std::int64_t CSyncChunk::GetTrashUpdatedTimestamp() const {
  return leadingNumber(trashUpdatedTimestamp);
}
std::int64_t CSyncChunk::GetUpdateSequenceNum() const {
  return static_cast<std::int64_t>(std::strtoll(updateSequenceNum.c_str(), nullptr, 10));
}

std::int32_t CSyncChunk::GetGroupType() const {
  if (groupType == kWireGroupRules) return kGroupKindRules;
  if (groupType == kWireGroupCombined) return kGroupKindCombined;
  return kGroupKindPlain;
}

bool CSyncChunk::GetParsedMetaData(Refloom::IParsedRecord* record) const {
  if (!hasBeenRead.empty()) SetPlainField(record, HVServices::Fields::kRead, hasBeenRead);
  if (!userRating.empty()) SetPlainField(record, HVServices::Fields::kRating, userRating);
  return true;
}

void CSyncChunk::Clear() {
  id.clear();
  guid.clear();
  updated.clear();
  created.clear();
  hasBeenRead.clear();
  updateSequenceNum.clear();
  parentGuid.clear();
  isShared.clear();
  name.clear();
  groupType.clear();
  biblioContentUpdated.clear();
  spec.clear();
  deleted.clear();
  userRating.clear();
  ratingUpdatedTimestamp.clear();
  groupMembershipUpdatedTimestamp.clear();
  readStatusUpdatedTimestamp.clear();
  trashUpdatedTimestamp.clear();
  guids.clear();
  foreignKeys = ForeignKeyList();
  files.clear();
  figures.clear();
}

void CSyncChunk::SetMultiple(const std::wstring& text, std::vector<std::wstring>& lines) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(L'\r', start);
    if (end == std::wstring::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      return;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

bool CSyncChunk::operator==(const std::string& otherGuid) const {
  switch (type) {
    case kChunkExpungedReferences:
      return std::find(guids.begin(), guids.end(), otherGuid) != guids.end();
    case kChunkReference:
      return guid == otherGuid || figures.count(otherGuid) != 0 || files.count(otherGuid) != 0;
    default:
      return guid == otherGuid;
  }
}
