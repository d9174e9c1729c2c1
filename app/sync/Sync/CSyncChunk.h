#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Refloom {
class IParsedRecord;
}

// The kinds of item that the service and the sync controller exchange. The values are
// fixed.
enum SyncChunkType : std::int32_t {
  kChunkGroup = 0,
  kChunkGroupSet = 1,
  kChunkExpungedGroup = 2,
  kChunkExpungedGroupSet = 3,
  kChunkReference = 4,
  kChunkExpungedReferences = 5,
  kChunkExpungedComment = 6,
  kChunkExpungedFile = 7,
  kChunkExpungedFigure = 8,
};

// The sync state of one item as the service and the sync controller exchange it: a group,
// a group set, a reference (always a CGetRecordData) or the GUIDs of deleted items. A
// value with accessors; "UTF-8" members are 8-bit UTF-8 text, the others wide text as it
// came.
class CSyncChunk {
 public:
  // Where a reference came from: the desktop library and record, the web library and
  // record.
  struct ForeignKeyList {
    std::wstring refloomDbId;
    std::wstring refloomRecordId;
    std::wstring ozwDbId;
    std::wstring ozwRecordId;
  };
  // A file attachment or figure; its GUID is the key it is kept under.
  struct FileItem {
    std::wstring name;
    std::wstring checksum;
    std::string updateSequenceNum;
    std::int64_t updated = 0;
    std::wstring size;
  };
  using FigureItem = FileItem;
  struct CommentItem {
    std::wstring guid;
    std::wstring comment;
    std::int64_t created = 0;
    std::int64_t updated = 0;
    std::wstring styleRun;
    std::string updateSequenceNum;
  };
  using FileMap = std::map<std::string, FileItem>;
  using FigureMap = std::map<std::string, FigureItem>;
  using CommentMap = std::map<std::string, CommentItem>;

  CSyncChunk() = default;
  virtual ~CSyncChunk() = default;
  CSyncChunk(const CSyncChunk&) = default;
  CSyncChunk& operator=(const CSyncChunk&) = default;

  void SetID(const std::string& value) { id = value; }
  void SetType(SyncChunkType value) { type = value; }
  // The wire type of a group: "1", "2" or "3".
  void SetType(const std::string& value) { groupType = value; }
  void SetGuid(const std::string& value) { guid = value; }
  void SetUpdateSequenceNum(const std::string& value) { updateSequenceNum = value; }
  void SetParentGuid(const std::string& value) { parentGuid = value; }
  void SetName(const std::string& value) { name = value; }
  void SetPosition(const std::string& value) { position = value; }
  void SetSpec(const std::string& value) { spec = value; }
  void SetDeleted(const std::string& value) { deleted = value; }
  void SetUpdated(const std::wstring& value) { updated = value; }
  void SetCreated(const std::wstring& value) { created = value; }
  void SetHasBeenRead(const std::wstring& value) { hasBeenRead = value; }
  void SetIsShared(const std::wstring& value) { isShared = value; }
  void SetBiblioContentUpdated(const std::wstring& value) { biblioContentUpdated = value; }
  void SetUserRating(const std::wstring& value) { userRating = value; }
  void SetRatingUpdatedTimestamp(const std::wstring& value) { ratingUpdatedTimestamp = value; }
  void SetGroupMembershipUpdatedTimestamp(const std::wstring& value) {
    groupMembershipUpdatedTimestamp = value;
  }
  void SetReadStatusUpdatedTimestamp(const std::wstring& value) {
    readStatusUpdatedTimestamp = value;
  }
  void SetTrashUpdatedTimestamp(const std::wstring& value) { trashUpdatedTimestamp = value; }
  // Both append to the one GUID list; an empty GUID adds nothing.
  void SetGuids(const std::string& value);
  void SetGroupGuids(const std::string& value) { SetGuids(value); }
  // Adds the item under a new, non-empty GUID; an existing entry stays.
  void SetFileInfo(const std::string& resourceGuid, const FileItem& item);
  void SetFigureInfo(const std::string& resourceGuid, const FigureItem& item);
  // The first entry of a GUID stays; an empty GUID adds nothing.
  void SetCommentInfo(const std::string& commentGuid, const CommentItem& item);
  // Each non-empty text replaces its key.
  void SetForeignKeysForRecord(const std::wstring& refloomDb, const std::wstring& refloomRecord,
                               const std::wstring& ozwDb, const std::wstring& ozwRecord);

  // Copies id even when empty; true when it is not.
  bool GetID(std::string& value) const;
  // These copy the member and answer true only when it is not empty.
  bool GetGuid(std::string& value) const;
  bool GetUpdateSequenceNum(std::string& value) const;
  bool GetParentGuid(std::string& value) const;
  bool GetName(std::string& value) const;
  bool GetSpec(std::string& value) const;
  bool GetHasBeenRead(std::wstring& value) const;
  bool GetUserRating(std::wstring& value) const;
  // The GUID list's entry; an index outside it is std::out_of_range.
  bool GetGuids(std::string& value, std::int32_t index) const;
  bool GetGroupGuids(std::string& value, std::int32_t index) const {
    return GetGuids(value, index);
  }
  std::int32_t GetSizeGroupGuids() const { return static_cast<std::int32_t>(guids.size()); }
  std::int32_t GetSizeFileGuids() const { return static_cast<std::int32_t>(files.size()); }
  std::int32_t GetSizeFigureGuids() const { return static_cast<std::int32_t>(figures.size()); }
  std::int32_t GetSizeComments() const { return static_cast<std::int32_t>(comments.size()); }
  // Replace the output's content with a copy when there are entries.
  bool GetFileInfo(FileMap& value) const;
  bool GetFigureInfo(FigureMap& value) const;
  bool GetCommentInfo(CommentMap& value) const;
  // Only when both desktop keys are there.
  bool GetForeignKeysForRecord(ForeignKeyList& value) const;
  // Times and the USN as signed 64-bit decimal numbers; 0 without a leading number.
  std::int64_t GetUpdated() const;
  std::int64_t GetRatingUpdatedTimestamp() const;
  std::int64_t GetGroupMembershipUpdatedTimestamp() const;
  std::int64_t GetReadStatusUpdatedTimestamp() const;
  std::int64_t GetTrashUpdatedTimestamp() const;
  std::int64_t GetUpdateSequenceNum() const;
  bool GetIsShared() const { return isShared == L"1"; }
  bool GetDeleted() const { return deleted == "1"; }
  bool GetBiblioContentUpdated() const { return biblioContentUpdated == L"1"; }
  // The engine's group kind: wire "2" is 4, "3" is 8, anything else 3.
  std::int32_t GetGroupType() const;
  SyncChunkType GetType() const { return type; }
  // Writes the read status (field 71) and the rating (field 72) that are not empty.
  bool GetParsedMetaData(Refloom::IParsedRecord* record) const;

  void ClearFile(const std::string& resourceGuid) { files.erase(resourceGuid); }
  void ClearFigure(const std::string& resourceGuid) { figures.erase(resourceGuid); }
  void ClearComment(const std::string& commentGuid) { comments.erase(commentGuid); }
  // Empties everything but the kind, the position and the comments.
  void Clear();

  // Appends the lines of a text (separated by carriage returns): an empty line between two
  // returns counts, a trailing return adds nothing, an empty text nothing.
  static void SetMultiple(const std::wstring& text, std::vector<std::wstring>& lines);

  // Whether the item names that GUID: a deleted reference of a kind-5 item, a reference or
  // one of its resources, or the item itself.
  bool operator==(const std::string& otherGuid) const;

 protected:
  std::string id;
  SyncChunkType type = kChunkGroup;
  std::string guid;
  std::wstring updated;
  std::wstring created;
  std::wstring hasBeenRead;
  std::string updateSequenceNum;
  std::string parentGuid;
  std::wstring isShared;
  std::string name;
  std::string position;
  std::string groupType;
  std::wstring biblioContentUpdated;
  std::string spec;
  std::string deleted;
  std::wstring userRating;
  std::wstring ratingUpdatedTimestamp;
  std::wstring groupMembershipUpdatedTimestamp;
  std::wstring readStatusUpdatedTimestamp;
  std::wstring trashUpdatedTimestamp;
  std::vector<std::string> guids;
  ForeignKeyList foreignKeys;
  FileMap files;
  FigureMap figures;
  CommentMap comments;
};
