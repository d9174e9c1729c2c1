// The readers of the sync service's replies: what each takes out of a successful reply,
// and where it puts it.
#include <cwchar>
#include <cwctype>
#include <stdexcept>

#include "Refloom/IDbSyncActivity.h"
#include "app/sync/Sync/OZWebSync.h"
#include "app/sync/Sync/gSOAP/ReferenceOnTheWire.h"
#include "app/sync/Sync/gSOAP/XrpcMessages.h"
#include "formats/webcall/error/CSoapException.h"
#include "pf/TextConversion.h"

namespace OZWebSync {

namespace {

using Transfer::ITransferDetails;

const fn* okFunction(const response& reply) {
  const fn* first = FirstFunction(reply);
  return IsOK(first) ? first : nullptr;
}

ITransferDetails& bagFor(ITransferDetails* details) {
  if (!details) throw Transfer::errNoSuchKey;
  return *details;
}

void store(ITransferDetails* details, const wchar_t* key, const std::wstring& value) {
  Transfer::ThrowOnError(bagFor(details).SetInfo(key, value.c_str()));
}

std::string narrow(const std::wstring& text) {
  return pf::wideToUtf8Replacing(text);
}

// A reply that answered "OK" but lacks what the call exists for: taking it for success
// would leave the values of an earlier call in the bag.
[[noreturn]] void failIncomplete() {
  throw CSoapException(SoapError::kFault, "", "The online sync service sent an incomplete reply.");
}

std::int64_t signedNumber(const std::wstring& text) {
  return static_cast<std::int64_t>(std::wcstoll(text.c_str(), nullptr, 10));
}

// An unsigned number that must begin with a digit; 0 otherwise.
std::uint64_t unsignedNumber(const std::wstring& text) {
  if (text.empty() || !std::iswdigit(static_cast<wint_t>(text[0]))) return 0;
  return static_cast<std::uint64_t>(std::wcstoull(text.c_str(), nullptr, 10));
}

// Stores the values of a map whose names the table lists, under their keys.
struct NamedKey {
  const char* name;
  const wchar_t* key;
};

bool storeNamed(ITransferDetails* details, const map* values, const NamedKey* table,
                std::size_t count, const char* required = nullptr) {
  bool sawRequired = false;
  if (!values) return false;
  for (const val* value : values->val_) {
    const std::string& name = NameOf(value);
    for (std::size_t i = 0; i < count; ++i) {
      if (name != table[i].name) continue;
      store(details, table[i].key, value->__item);
      if (required && name == required) sawRequired = true;
      break;
    }
  }
  return sawRequired;
}

// A file or figure of a reference: its GUID and its item.
void readResource(const map& resource, std::string& guid, CSyncChunk::FileItem& item) {
  for (const val* value : resource.val_) {
    const std::string& name = NameOf(value);
    if (name == "guid")
      guid = narrow(value->__item);
    else if (name == "name")
      item.name = value->__item;
    else if (name == "size")
      item.size = value->__item;
    else if (name == "checksum")
      item.checksum = value->__item;
    else if (name == "updateSequenceNum")
      item.updateSequenceNum = narrow(value->__item);
    else if (name == "updated")
      item.updated = signedNumber(value->__item);
  }
}

void readResources(const list& resources, CGetRecordData& record, bool figures) {
  for (const map* resource : resources.map_) {
    if (!resource) continue;
    std::string guid;
    CSyncChunk::FileItem item;
    readResource(*resource, guid, item);
    if (figures)
      record.SetFigureInfo(guid, item);
    else
      record.SetFileInfo(guid, item);
  }
}

// The comments a reference lists: each map names one by its GUID, with its USN and
// times; the texts come with getComments.
void readComments(const list& comments, CGetRecordData& record) {
  for (const map* comment : comments.map_) {
    if (!comment) continue;
    CSyncChunk::CommentItem item;
    for (const val* value : comment->val_) {
      const std::string& name = NameOf(value);
      if (name == "guid")
        item.guid = value->__item;
      else if (name == "updateSequenceNum")
        item.updateSequenceNum = narrow(value->__item);
      else if (name == "updated")
        item.updated = signedNumber(value->__item);
      else if (name == "created")
        item.created = signedNumber(value->__item);
    }
    record.SetCommentInfo(narrow(item.guid), item);
  }
}

void readGroupGuids(const list& groups, CGetRecordData& record) {
  for (const val* value : groups.val_)
    if (value) record.SetGroupGuids(narrow(value->__item));
}

// The state values that a reference carries in a getReferences reply and in a chunk.
bool readReferenceValue(const std::string& name, const std::wstring& text, CGetRecordData& record) {
  if (name == "guid")
    record.SetGuid(narrow(text));
  else if (name == "updated")
    record.SetUpdated(text);
  else if (name == "created")
    record.SetCreated(text);
  else if (name == "deleted")
    record.SetDeleted(narrow(text));
  else if (name == "readStatus")
    record.SetHasBeenRead(text);
  else if (name == "updateSequenceNum")
    record.SetUpdateSequenceNum(narrow(text));
  else if (name == "userRating")
    record.SetUserRating(text);
  else if (name == "ratingUpdatedTimestamp")
    record.SetRatingUpdatedTimestamp(text);
  else if (name == "groupMembershipUpdatedTimestamp")
    record.SetGroupMembershipUpdatedTimestamp(text);
  else if (name == "readStatusUpdatedTimestamp")
    record.SetReadStatusUpdatedTimestamp(text);
  else if (name == "trashUpdatedTimestamp")
    record.SetTrashUpdatedTimestamp(text);
  else
    return false;
  return true;
}

void readChunkGroup(const map& values, CGetRecordData& item) {
  for (const val* value : values.val_) {
    const std::string& name = NameOf(value);
    const std::wstring& text = value->__item;
    if (name == "guid")
      item.SetGuid(narrow(text));
    else if (name == "name")
      item.SetName(narrow(text));
    else if (name == "updateSequenceNum")
      item.SetUpdateSequenceNum(narrow(text));
    else if (name == "parentGuid")
      item.SetParentGuid(narrow(text));
    else if (name == "isShared")
      item.SetIsShared(text);
    else if (name == "created")
      item.SetCreated(text);
    else if (name == "updated")
      item.SetUpdated(text);
    else if (name == "spec")
      item.SetSpec(narrow(text));
    else if (name == "type")
      item.SetType(narrow(text));
  }
}

void readChunkGroupSet(const map& values, CGetRecordData& item) {
  for (const val* value : values.val_) {
    const std::string& name = NameOf(value);
    const std::wstring& text = value->__item;
    if (name == "guid")
      item.SetGuid(narrow(text));
    else if (name == "position")
      item.SetPosition(narrow(text));
    else if (name == "name")
      item.SetName(narrow(text));
    else if (name == "updateSequenceNum")
      item.SetUpdateSequenceNum(narrow(text));
    else if (name == "created")
      item.SetCreated(text);
    else if (name == "updated")
      item.SetUpdated(text);
  }
}

void readChunkReference(const map& values, CGetRecordData& item) {
  for (const val* value : values.val_) {
    if (!value) continue;
    if (NameOf(value) == "biblioContentUpdated")
      item.SetBiblioContentUpdated(value->__item);
    else
      readReferenceValue(NameOf(value), value->__item, item);
  }
  for (const list* lists : values.list_) {
    if (!lists) continue;
    const std::string& name = NameOf(lists);
    if (name == "figureResource") {
      readResources(*lists, item, true);
    } else if (name == "fileResources") {
      readResources(*lists, item, false);
    } else if (name == "comments") {
      readComments(*lists, item);
    } else if (name == "groupGuids") {
      readGroupGuids(*lists, item);
    } else if (name == "foreignKeys") {
      for (const map* keys : lists->map_) {
        if (!keys) continue;
        std::wstring refloomDb, refloomRecord, ozwDb, ozwRecord;
        for (const val* key : keys->val_) {
          const std::string& keyName = NameOf(key);
          if (keyName == "refloomDbId")
            refloomDb = key->__item;
          else if (keyName == "refloomRecordId")
            refloomRecord = key->__item;
          else if (keyName == "ozwDbId")
            ozwDb = key->__item;
          else if (keyName == "ozwRecordId")
            ozwRecord = key->__item;
        }
        item.SetForeignKeysForRecord(refloomDb, refloomRecord, ozwDb, ozwRecord);
      }
    } else if (name == "biblioContent") {
      // A content list without its map is a malformed reply.
      const map* biblio = lists->map_.at(0);
      if (biblio) ParseBiblioContent(*biblio, item);
    }
  }
}

CGetRecordData newItem(SyncChunkType type) {
  CGetRecordData item;
  item.SetType(type);
  return item;
}

// A read-only value is true only as exactly "1".
bool readOnlyValue(const std::wstring& text) {
  return text == L"1";
}

}  // namespace

void AuthenticateComplete(ITransferDetails* details, const response& reply) {
  const fn* result = okFunction(reply);
  if (!result) return;
  bool token = false;
  if (result->map_) {
    for (const val* value : result->map_->val_) {
      const std::string& name = NameOf(value);
      if (name == "currentTime") {
        store(details, Transfer::kCurrentTime, value->__item);
      } else if (name == "expiration") {
        store(details, Transfer::kExpiration, value->__item);
      } else if (name == "authenticationToken") {
        store(details, Transfer::kAuthToken, value->__item);
        token = !value->__item.empty();
      }
    }
  }
  // Without a token of its own the reply would leave an older one in the address.
  if (!token) failIncomplete();
  std::string server;
  std::string authToken;
  Transfer::ThrowOnError(Transfer::GetString(bagFor(details), Transfer::akServer, server));
  Transfer::ThrowOnError(Transfer::GetString(bagFor(details), Transfer::akAuthToken, authToken));
  const std::string url = server + "&authToken=" + authToken;
  Transfer::ThrowOnError(
      bagFor(details).SetInfo(Transfer::akFileAttachmentsXRPCServiceUrl, url.c_str()));
}

void GetSyncStateComplete(ITransferDetails* details, const response& reply) {
  static constexpr NamedKey kSyncState[] = {
      {"currentTime", Transfer::kSyncCurrentTime},
      {"readOnly", Transfer::kReadOnly},
      {"fullSyncBefore", Transfer::kFullSyncBefore},
      {"recoverySyncBefore", Transfer::kRecoverySyncBefore},
      {"updateCount", Transfer::kSyncUpdateCount},
  };
  if (const fn* result = okFunction(reply))
    storeNamed(details, result->map_, kSyncState, std::size(kSyncState));
}

void GetAccountInfoComplete(ITransferDetails* details, const response& reply) {
  static constexpr NamedKey kAccount[] = {{"uid", Transfer::kUID}};
  const fn* result = okFunction(reply);
  if (!result) return;
  // The user id names the account's library in later requests: a stale one must not stay.
  if (!storeNamed(details, result->map_, kAccount, std::size(kAccount), "uid")) failIncomplete();
}

void GetReferencesComplete(const response& reply, CGetRecordDataMap* records) {
  const fn* result = okFunction(reply);
  if (!result || !result->list_ || !records) return;
  for (const map* reference : result->list_->map_) {
    if (!reference) continue;
    CGetRecordData record;
    for (const val* value : reference->val_)
      if (value) readReferenceValue(NameOf(value), value->__item, record);
    for (const list* lists : reference->list_) {
      if (!lists) continue;
      const std::string& name = NameOf(lists);
      if (name == "figureResource") {
        readResources(*lists, record, true);
      } else if (name == "fileResources") {
        readResources(*lists, record, false);
      } else if (name == "groupGuids") {
        readGroupGuids(*lists, record);
      } else if (name == "biblioContent") {
        if (!lists->map_.empty() && lists->map_.front())
          ParseBiblioContent(*lists->map_.front(), record);
      }
    }
    std::string guid;
    if (record.GetGuid(guid)) records->emplace(guid, record);
  }
}

void GetCurrentUsageComplete(ITransferDetails* details, const response& reply) {
  static constexpr NamedKey kUsage[] = {
      {"referenceLimit", Transfer::kReferenceLimit},
      {"referenceCount", Transfer::kReferenceCount},
      {"resourceCount", Transfer::kResourceCount},
      {"referenceCountRemaining", Transfer::kReferenceCountRemaining},
      {"resourceByteLimit", Transfer::kResourceByteLimit},
      {"resourceByteCount", Transfer::kResourceByteCount},
      {"resourceByteCountRemaining", Transfer::kResourceByteCountRemaining},
      {"groupLimit", Transfer::kGroupLimit},
      {"groupCount", Transfer::kGroupCount},
      {"groupCountRemaining", Transfer::kGroupCountRemaining},
      {"groupSetLimit", Transfer::kGroupSetLimit},
      {"groupSetCount", Transfer::kGroupSetCount},
      {"groupSetCountRemaining", Transfer::kGroupSetCountRemaining},
      {"isResourceStorageUnlimited", Transfer::kIsResourceStorageUnlimited},
  };
  if (const fn* result = okFunction(reply))
    storeNamed(details, result->map_, kUsage, std::size(kUsage));
}

void GetFilteredSyncChunkComplete(ITransferDetails* details, const response& reply,
                                  SyncChunkQueue* chunks) {
  const fn* result = okFunction(reply);
  if (!result) return;
  // A chunk without its high USN would make the caller ask for the same chunk again
  // without end.
  static constexpr NamedKey kChunk[] = {{"chunkHighUSN", Transfer::kChunkHighUSN}};
  if (!storeNamed(details, result->map_, kChunk, std::size(kChunk), "chunkHighUSN"))
    failIncomplete();
  SyncChunkQueue ignored;
  SyncChunkQueue& queue = chunks ? *chunks : ignored;
  for (const list* items : result->map_->list_) {
    if (!items) continue;
    const std::string& name = NameOf(items);
    if (name == "groups" || name == "groupsets" || name == "references") {
      const SyncChunkType type = name == "groups"      ? kChunkGroup
                                 : name == "groupsets" ? kChunkGroupSet
                                                       : kChunkReference;
      for (const map* values : items->map_) {
        if (!values) continue;
        CGetRecordData item = newItem(type);
        if (type == kChunkGroup)
          readChunkGroup(*values, item);
        else if (type == kChunkGroupSet)
          readChunkGroupSet(*values, item);
        else
          readChunkReference(*values, item);
        queue.push_back(item);
      }
    } else if (name == "expungedGroups" || name == "expungedGroupSets") {
      for (const val* value : items->val_) {
        if (!value) continue;
        CGetRecordData item =
            newItem(name == "expungedGroups" ? kChunkExpungedGroup : kChunkExpungedGroupSet);
        item.SetGuid(narrow(value->__item));
        queue.push_back(item);
      }
    } else if (name == "expungedReferences") {
      if (items->val_.empty()) continue;
      CGetRecordData item = newItem(kChunkExpungedReferences);
      for (const val* value : items->val_)
        if (value) item.SetGuids(narrow(value->__item));
      queue.push_back(item);
    } else if (name == "expungedFileResources" || name == "expungedFigureResources" ||
               name == "expungedComments") {
      // Deleted files, figures and comments are applied before anything else of the chunk.
      for (const val* value : items->val_) {
        if (!value) continue;
        CGetRecordData item = newItem(name == "expungedFileResources"     ? kChunkExpungedFile
                                      : name == "expungedFigureResources" ? kChunkExpungedFigure
                                                                          : kChunkExpungedComment);
        item.SetGuid(narrow(value->__item));
        queue.push_front(item);
      }
    }
  }
}

void StoreReferencesComplete(ITransferDetails* details, const response& reply,
                             CGetRecordDataMap* records) {
  if (!records || records->empty()) return;
  // The n-th function of the reply answers for the n-th record; extra functions answer
  // for nothing. A record whose function did not succeed keeps its GUID and USN, which
  // tells the caller it was not stored.
  std::size_t stored = 0;
  if (reply.fn_) {
    auto record = records->begin();
    for (const fn* result : *reply.fn_) {
      if (record == records->end()) break;
      if (IsOK(result) && result->map_ && !result->map_->val_.empty()) {
        for (const val* value : result->map_->val_) {
          const std::string& name = NameOf(value);
          if (name == "guid") {
            record->second.SetGuid(narrow(value->__item));
            store(details, Transfer::kReferenceGUID, value->__item);
          } else if (name == "updateSequenceNum") {
            record->second.SetUpdateSequenceNum(narrow(value->__item));
            store(details, Transfer::kUpdateSequenceNum, value->__item);
          }
        }
        ++stored;
      }
      ++record;
    }
  }
  if (stored == 0) failIncomplete();
}

namespace {

void createComplete(ITransferDetails* details, const response& reply, const NamedKey* table,
                    std::size_t count, const char* usnName) {
  const fn* result = okFunction(reply);
  if (!result) return;
  bool guid = false;
  bool usn = false;
  if (result->map_) {
    for (const val* value : result->map_->val_) {
      const std::string& name = NameOf(value);
      for (std::size_t i = 0; i < count; ++i) {
        if (name != table[i].name) continue;
        store(details, table[i].key, value->__item);
        guid = guid || name == "guid";
        usn = usn || name == usnName;
        break;
      }
    }
  }
  // The new item's GUID and USN are what the caller records: a reply without them must
  // not leave the previous call's in the bag for it.
  if (!guid || !usn) failIncomplete();
}

}  // namespace

void CreateGroupComplete(ITransferDetails* details, const response& reply) {
  static constexpr NamedKey kGroup[] = {{"guid", Transfer::kGUID},
                                        {"parentGuid", Transfer::kParentGUID},
                                        {"updateSequenceNum", Transfer::kUpdateSequenceNum}};
  createComplete(details, reply, kGroup, std::size(kGroup), "updateSequenceNum");
}

void CreateGroupSetComplete(ITransferDetails* details, const response& reply) {
  static constexpr NamedKey kGroupSet[] = {{"guid", Transfer::kGUID},
                                           {"parentGuid", Transfer::kParentGUID},
                                           {"name", Transfer::kGroupSetName},
                                           {"updateSequenceNum", Transfer::kUpdateSequenceNum}};
  createComplete(details, reply, kGroupSet, std::size(kGroupSet), "updateSequenceNum");
}

void CreateFileResourceComplete(ITransferDetails* details, const response& reply) {
  static constexpr NamedKey kFile[] = {{"guid", Transfer::kGUID},
                                       {"name", Transfer::kFileName},
                                       {"referenceGuid", Transfer::kReferenceGUID},
                                       {"updateSequenceNumber", Transfer::kUpdateSequenceNum}};
  createComplete(details, reply, kFile, std::size(kFile), "updateSequenceNumber");
}

void CreateFigureResourceComplete(ITransferDetails* details, const response& reply) {
  static constexpr NamedKey kFigure[] = {{"guid", Transfer::kGUID},
                                         {"name", Transfer::kFigureName},
                                         {"referenceGuid", Transfer::kReferenceGUID},
                                         {"updateSequenceNumber", Transfer::kUpdateSequenceNum}};
  createComplete(details, reply, kFigure, std::size(kFigure), "updateSequenceNumber");
}

void UpdateSequenceNumComplete(ITransferDetails* details, const response& reply) {
  const fn* result = okFunction(reply);
  if (!result) return;
  if (!result->val_) failIncomplete();
  store(details, Transfer::kUpdateSequenceNum, result->val_->__item);
}

void UpdateFigureResourceComplete(ITransferDetails* details, const response& reply) {
  UpdateSequenceNumComplete(details, reply);
}

void GetActivityFeedComplete(ITransferDetails* details, const response& reply) {
  auto* activities = OptionalPointer<Refloom::IDbSyncActivity::ISyncActivityList>(
      bagFor(details), Transfer::kActivityList);
  if (!activities) return;
  const fn* result = okFunction(reply);
  if (!result) return;
  static constexpr NamedKey kFeed[] = {{"lowUSN", Transfer::kLowUSN},
                                       {"highUSN", Transfer::kHighUSN},
                                       {"activityCount", Transfer::kActivityCount}};
  // Paging goes on from the high USN: a page without it would be asked for again.
  if (!storeNamed(details, result->map_, kFeed, std::size(kFeed), "highUSN")) failIncomplete();
  const map* feed = result->map_;
  if (feed->list_.empty() || NameOf(feed->list_.front()) != "activityFeed") return;
  static constexpr struct {
    const wchar_t* text;
    Refloom::IDbSyncActivity::ActivityItemType type;
  } kTypes[] = {{L"REFERENCE", Refloom::IDbSyncActivity::kActivityReference},
                {L"FIGURE_RESOURCE", Refloom::IDbSyncActivity::kActivityFigure},
                {L"FILE_RESOURCE", Refloom::IDbSyncActivity::kActivityFile},
                {L"GROUP", Refloom::IDbSyncActivity::kActivityGroup},
                {L"GROUPSET", Refloom::IDbSyncActivity::kActivityGroupSet},
                {L"GROUP_SMART", Refloom::IDbSyncActivity::kActivitySmartGroup},
                {L"GROUP_COMBO", Refloom::IDbSyncActivity::kActivityCombinedGroup},
                {L"MEMBER", Refloom::IDbSyncActivity::kActivityMember}};
  static constexpr struct {
    const wchar_t* text;
    Refloom::IDbSyncActivity::ActivityItemAction action;
  } kActions[] = {{L"CREATE", Refloom::IDbSyncActivity::kActionCreate},
                  {L"UPDATE", Refloom::IDbSyncActivity::kActionUpdate},
                  {L"DELETE", Refloom::IDbSyncActivity::kActionDelete},
                  {L"EXPUNGE", Refloom::IDbSyncActivity::kActionDelete},
                  {L"MOVE_TRASH", Refloom::IDbSyncActivity::kActionMoveToTrash},
                  {L"ACCEPT", Refloom::IDbSyncActivity::kActionAccept},
                  {L"RESTORE", Refloom::IDbSyncActivity::kActionRestore}};
  for (const map* entry : feed->list_.front()->map_) {
    if (!entry || entry->val_.empty()) continue;
    std::string uid, objectGuid, userFullName, name;
    auto type = static_cast<Refloom::IDbSyncActivity::ActivityItemType>(0);
    auto action = static_cast<Refloom::IDbSyncActivity::ActivityItemAction>(0);
    std::uint64_t date = 0, usn = 0, count = 0;
    for (const val* value : entry->val_) {
      const std::string& valueName = NameOf(value);
      const std::wstring& text = value->__item;
      if (valueName == "uid") {
        uid = narrow(text);
      } else if (valueName == "object_guid") {
        objectGuid = narrow(text);
      } else if (valueName == "object_type") {
        for (const auto& known : kTypes)
          if (text == known.text) type = known.type;
      } else if (valueName == "action") {
        for (const auto& known : kActions)
          if (text == known.text) action = known.action;
      } else if (valueName == "date") {
        date = unsignedNumber(text);
      } else if (valueName == "user_full_name") {
        userFullName = narrow(text);
      } else if (valueName == "usn") {
        usn = unsignedNumber(text);
      } else if (valueName == "count") {
        count = unsignedNumber(text);
      } else if (valueName == "name") {
        name = narrow(text);
      }
    }
    (void)activities->AddActivity(uid.c_str(), objectGuid.c_str(), type, action, date,
                                  userFullName.c_str(), usn, count, name.c_str());
  }
}

void GetCommentsComplete(ITransferDetails* details, const response& reply) {
  const fn* result = okFunction(reply);
  if (!result || !result->list_) return;
  for (const map* values : result->list_->map_) {
    if (!values || values->val_.empty()) continue;
    auto& comment = RequiredPointer<CSyncChunk::CommentItem>(bagFor(details), Transfer::kComment);
    for (const val* value : values->val_) {
      const std::string& name = NameOf(value);
      if (name == "guid")
        comment.guid = value->__item;
      else if (name == "updateSequenceNumber")
        comment.updateSequenceNum = narrow(value->__item);
      else if (name == "comment")
        comment.comment = value->__item;
      else if (name == "styleRun")
        comment.styleRun = value->__item;
      else if (name == "updated")
        comment.updated = signedNumber(value->__item);
      else if (name == "created")
        comment.created = signedNumber(value->__item);
    }
  }
}

void GetRetractionWatchComplete(ITransferDetails* details, const response& reply) {
  auto* notices = OptionalPointer<Transfer::RetractionWatch::NoticeList>(
      bagFor(details), Transfer::RetractionWatch::kRetractions);
  if (!notices) return;
  const fn* result = okFunction(reply);
  if (!result || !result->map_) return;
  for (const list* data : result->map_->list_) {
    if (!data || NameOf(data) != "data") continue;
    for (const map* notice : data->map_) {
      if (!notice) continue;
      Transfer::RetractionWatch::Notice item;
      for (const val* value : notice->val_)
        if (value) item[NameOf(value)] = narrow(value->__item);
      for (const list* reasons : notice->list_) {
        if (!reasons || NameOf(reasons) != "reason" || reasons->val_.empty()) continue;
        std::wstring joined;
        for (const val* reason : reasons->val_)
          if (reason) joined += reason->__item + L"\r";
        item["reason"] = narrow(joined);
      }
      notices->push_back(item);
    }
  }
}

void GetRetractionWatchStatusComplete(ITransferDetails* details, const response& reply) {
  static constexpr NamedKey kStatus[] = {
      {"total", Transfer::RetractionWatch::kRetractionWatchTotal},
      {"highUsn", Transfer::RetractionWatch::kHighUSN}};
  if (const fn* result = okFunction(reply))
    storeNamed(details, result->map_, kStatus, std::size(kStatus));
}

namespace {

template <class Map>
void readSharedItems(const response& reply, Map* items, const char* ownerName, const char* idName,
                     const char* nameName) {
  const fn* result = okFunction(reply);
  if (!result || !result->list_ || !items) return;
  for (const map* values : result->list_->map_) {
    if (!values) continue;
    SharedItem item;
    for (const val* value : values->val_) {
      const std::string& name = NameOf(value);
      if (name == ownerName)
        item.owner = value->__item;
      else if (name == idName)
        item.id = value->__item;
      else if (nameName && name == nameName)
        item.name = value->__item;
      else if (name == "readOnly")
        item.readOnly = readOnlyValue(value->__item);
    }
    if (!item.id.empty()) items->emplace(item.id, item);
  }
}

}  // namespace

void ListSharedLibrariesComplete(const response& reply, SharedLibraryMap* libraries) {
  readSharedItems(reply, libraries, "owner", "library_id", nullptr);
}

void ListSharedGroupsComplete(const response& reply, SharedGroupMap* groups) {
  readSharedItems(reply, groups, "sharerEmail", "guid", "name");
}

void GetLibraryDetailsComplete(ITransferDetails* details, const response& reply,
                               SharedUserList* users) {
  const fn* result = okFunction(reply);
  if (!result || !result->list_ || result->list_->map_.empty() || !users) return;
  const map* library = result->list_->map_.front();
  if (!library) return;
  for (const val* value : library->val_) {
    if (NameOf(value) != "maxSeats") continue;
    Transfer::ThrowOnError(
        bagFor(details).SetInfo(Transfer::kMaxSeats, signedNumber(value->__item)));
  }
  for (const list* people : library->list_) {
    const std::string& name = NameOf(people);
    const bool members = name == "memberList";
    if (!members && name != "inviteList") continue;
    for (const map* person : people->map_) {
      if (!person) continue;
      SharedLibraryUser user;
      user.member = members;
      for (const val* value : person->val_) {
        const std::string& valueName = NameOf(value);
        if (valueName == (members ? "display_name" : "invitee_email"))
          user.email = value->__item;
        else if (valueName == "token")
          user.token = value->__item;
        else if (valueName == "readOnly")
          user.readOnly = readOnlyValue(value->__item);
      }
      users->push_back(user);
    }
  }
}

void GetSharedGroupDetailsComplete(const response& reply, SharedUserList* users) {
  const fn* result = okFunction(reply);
  if (!result || !result->map_ || !users) return;
  const map* group = result->map_;
  std::wstring guid;
  for (const val* value : group->val_)
    if (NameOf(value) == "guid") guid = value->__item;
  if (group->list_.empty() || !group->list_.front() || group->list_.front()->map_.empty()) return;
  for (const list* members : group->list_) {
    if (!members || NameOf(members) != "members") continue;
    for (const map* member : members->map_) {
      if (!member) continue;
      SharedLibraryUser user;
      user.token = guid;
      for (const val* value : member->val_) {
        const std::string& name = NameOf(value);
        if (name == "shareeEmail")
          user.email = value->__item;
        else if (name == "readOnly")
          user.readOnly = readOnlyValue(value->__item);
      }
      users->push_back(user);
    }
  }
}

}  // namespace OZWebSync
