#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Ovalith/IBase.h"

namespace HVServices {
class IString;
class IWideString;
}  // namespace HVServices

namespace Transfer {

// The outcome of a web call as the controllers act on it, and the result codes of the
// transfer bag. The values are fixed.
enum error : std::int32_t {
  errNone = 0,
  // The service does not know a group, set, reference or resource: run a recovery sync.
  errRecoverySync = 1,
  // The account must be registered first.
  errRegistration = 8,
  // The account may not change the library: revert local changes.
  errAccessDenied = 11,
  // The service could not be reached.
  errConnect = 12,
  // The service or the feature is not available.
  errUnavailable = 13,
  // Bag: no value under the key.
  errNoSuchKey = 14,
  // Bag: the value could not be delivered.
  errBadValue = 15,
  // Any other failure.
  errSync = 16,
  // The account's file storage is full.
  errStorageLimit = 17,
  // The call was cancelled.
  errCancelled = 18,
};

// A caller that cannot go on without a bag value raises the bag's result.
inline void ThrowOnError(std::int32_t result) {
  if (result != errNone) throw static_cast<error>(result);
}

class IDetails : public Ovalith::IBase {};

// The named values of one controller's web calls: text under text keys, whatever
// operation stored it (numbers as signed decimal text, pointers as the unsigned decimal
// text of their address). An 8-bit key or text is UTF-8 and addresses the same entry as
// its wide form. Results are the error values: 0, 14 (no such key) or 15 (the value
// could not be delivered).
//
// Not locked, and counted without atomics: the caller keeps a reference from starting a
// call until its handler has run, and leaves the bag alone in between, while the request
// writer reads it on a background queue.
class ITransferDetails : public IDetails {
 public:
  // A new string object with the value; the slot owns it (an object it held before is
  // released). 14 leaves the slot as it was.
  [[nodiscard]] virtual std::int32_t GetInfo(const char* key,
                                             HVServices::IString** value) noexcept = 0;
  [[nodiscard]] virtual std::int32_t GetInfo(const wchar_t* key,
                                             HVServices::IWideString** value) noexcept = 0;
  // The value's leading base-10 number; a text without one reads as 0.
  [[nodiscard]] virtual std::int32_t GetInfo(const wchar_t* key, std::int64_t& value) noexcept = 0;
  // The value's leading number as an address; the bag never owns what it points to.
  [[nodiscard]] virtual std::int32_t GetInfo(const wchar_t* key, void** value) noexcept = 0;
  virtual std::int32_t SetInfo(const char* key, const char* value) noexcept = 0;
  virtual std::int32_t SetInfo(const wchar_t* key, const wchar_t* value) noexcept = 0;
  virtual std::int32_t SetInfo(const wchar_t* key, void* value) noexcept = 0;
  virtual std::int32_t SetInfo(const wchar_t* key, std::int64_t value) noexcept = 0;
};

// A value as plain text, through the string getters: the bag's result, and the text
// only when it is 0.
[[nodiscard]] std::int32_t GetString(ITransferDetails& bag, const wchar_t* key,
                                     std::wstring& value);
[[nodiscard]] std::int32_t GetString(ITransferDetails& bag, const char* key, std::string& value);

// The key names: "key" and the name; the six keys of the account frame end in
// "RecordTransfer". The ak twins hold the same text for 8-bit callers.
inline constexpr wchar_t kActivityCount[] = L"keyActivityCount";
inline constexpr wchar_t kActivityList[] = L"keyActivityList";
inline constexpr wchar_t kAfterUSN[] = L"keyAfterUSN";
inline constexpr char akAfterUSN[] = "keyAfterUSN";
inline constexpr wchar_t kAuthToken[] = L"keyAuthTokenRecordTransfer";
inline constexpr char akAuthToken[] = "keyAuthTokenRecordTransfer";
inline constexpr wchar_t kBeforeUSN[] = L"keyBeforeUSN";
inline constexpr wchar_t kChunkHighUSN[] = L"keyChunkHighUSN";
inline constexpr char akChunkHighUSN[] = "keyChunkHighUSN";
inline constexpr wchar_t kComment[] = L"keyComment";
inline constexpr wchar_t kCurrentTime[] = L"keyCurrentTime";
inline constexpr char akCurrentTime[] = "keyCurrentTime";
inline constexpr wchar_t kEmail[] = L"keyEmail";
inline constexpr wchar_t kExcludeExpungedItems[] = L"keyExcludeExpungedItems";
inline constexpr wchar_t kExpiration[] = L"keyExpirationRecordTransfer";
inline constexpr wchar_t kExpungeLimit[] = L"keyExpungeLimit";
inline constexpr wchar_t kFigureName[] = L"keyFigureName";
inline constexpr wchar_t kFileAttachmentsXRPCServiceUrl[] = L"keyFileAttachmentsXRPCServiceUrl";
inline constexpr char akFileAttachmentsXRPCServiceUrl[] = "keyFileAttachmentsXRPCServiceUrl";
inline constexpr wchar_t kFileData[] = L"keyFileData";
inline constexpr wchar_t kFileName[] = L"keyFileName";
inline constexpr wchar_t kFullSyncBefore[] = L"keyFullSyncBefore";
inline constexpr char akFullSyncBefore[] = "keyFullSyncBefore";
inline constexpr wchar_t kGUID[] = L"keyGUID";
inline constexpr char akGUID[] = "keyGUID";
inline constexpr wchar_t kGUIDs[] = L"keyGUIDs";
inline constexpr wchar_t kGroupCount[] = L"keyGroupCount";
inline constexpr wchar_t kGroupCountRemaining[] = L"keyGroupCountRemaining";
inline constexpr wchar_t kGroupID[] = L"keyGroupID";
inline constexpr char akGroupID[] = "keyGroupID";
inline constexpr wchar_t kGroupLimit[] = L"keyGroupLimit";
inline constexpr wchar_t kGroupName[] = L"keyGroupName";
inline constexpr char akGroupName[] = "keyGroupName";
inline constexpr wchar_t kGroupSetCount[] = L"keyGroupSetCount";
inline constexpr wchar_t kGroupSetCountRemaining[] = L"keyGroupSetCountRemaining";
inline constexpr char akGroupSetID[] = "keyGroupSetID";
inline constexpr wchar_t kGroupSetLimit[] = L"keyGroupSetLimit";
inline constexpr wchar_t kGroupSetName[] = L"keyGroupSetName";
inline constexpr wchar_t kHighUSN[] = L"keyHighUSN";
inline constexpr wchar_t kIncludeGroupSets[] = L"keyIncludeGroupSets";
inline constexpr wchar_t kIncludeGroups[] = L"keyIncludeGroups";
inline constexpr wchar_t kIncludeReferences[] = L"keyIncludeReferences";
inline constexpr wchar_t kInviteList[] = L"keyInviteList";
inline constexpr wchar_t kInviteMessage[] = L"keyInviteMessage";
inline constexpr wchar_t kIsResourceStorageUnlimited[] = L"keyIsResourceStorageUnlimited";
inline constexpr wchar_t kLowUSN[] = L"keyLowUSN";
inline constexpr wchar_t kMaxEntries[] = L"keyMaxEntries";
inline constexpr wchar_t kMaxSeats[] = L"keyMaxSeats";
inline constexpr wchar_t kMessage[] = L"keyMessageRecordTransfer";
inline constexpr char akMessage[] = "keyMessageRecordTransfer";
inline constexpr char akOZRecID[] = "keyOZRecID";
inline constexpr wchar_t kParentGUID[] = L"keyParentGUID";
inline constexpr char akParentGUID[] = "keyParentGUID";
inline constexpr wchar_t kPassword[] = L"keyPasswordRecordTransfer";
inline constexpr char akPassword[] = "keyPasswordRecordTransfer";
inline constexpr wchar_t kProxy[] = L"keyProxy";
inline constexpr wchar_t kReadOnly[] = L"keyReadOnly";
inline constexpr wchar_t kRecordMap[] = L"keyRecordMap";
inline constexpr wchar_t kRecoverySyncBefore[] = L"keyRecoverySyncBefore";
inline constexpr char akRecoverySyncBefore[] = "keyRecoverySyncBefore";
inline constexpr wchar_t kReferenceCount[] = L"keyReferenceCount";
inline constexpr wchar_t kReferenceCountRemaining[] = L"keyReferenceCountRemaining";
inline constexpr wchar_t kReferenceGUID[] = L"keyReferenceGUID";
inline constexpr char akReferenceGUID[] = "keyReferenceGUID";
inline constexpr wchar_t kReferenceLimit[] = L"keyReferenceLimit";
inline constexpr wchar_t kResourceByteCount[] = L"keyResourceByteCount";
inline constexpr char akResourceByteCount[] = "keyResourceByteCount";
inline constexpr wchar_t kResourceByteCountRemaining[] = L"keyResourceByteCountRemaining";
inline constexpr char akResourceByteCountRemaining[] = "keyResourceByteCountRemaining";
inline constexpr wchar_t kResourceByteLimit[] = L"keyResourceByteLimit";
inline constexpr char akResourceByteLimit[] = "keyResourceByteLimit";
inline constexpr wchar_t kResourceCount[] = L"keyResourceCount";
inline constexpr wchar_t kServer[] = L"keyServerRecordTransfer";
inline constexpr char akServer[] = "keyServerRecordTransfer";
inline constexpr wchar_t kServerErrorCode[] = L"keyServerErrorCode";
inline constexpr char akServerErrorCode[] = "keyServerErrorCode";
inline constexpr wchar_t kSharedGroupMap[] = L"keySharedGroupMap";
inline constexpr wchar_t kSharedLibraryMap[] = L"keySharedLibraryMap";
inline constexpr wchar_t kSharedUserList[] = L"keySharedUserList";
inline constexpr wchar_t kSpec[] = L"keySpec";
inline constexpr char akSpec[] = "keySpec";
inline constexpr wchar_t kStartIndex[] = L"keyStartIndex";
inline constexpr wchar_t kSyncChunks[] = L"keySyncChunks";
inline constexpr wchar_t kSyncCurrentTime[] = L"keySyncCurrentTime";
inline constexpr char akSyncCurrentTime[] = "keySyncCurrentTime";
// When the sync run that the bag's calls belong to must be over: milliseconds of the
// process's steady clock; 0 (or none) outside a run.
inline constexpr wchar_t kSyncRunEnds[] = L"keySyncRunEnds";
inline constexpr wchar_t kSyncUpdateCount[] = L"keySyncUpdateCount";
inline constexpr char akSyncUpdateCount[] = "keySyncUpdateCount";
inline constexpr wchar_t kTeamGuid[] = L"keyTeamGuid";
inline constexpr char akTeamGuid[] = "keyTeamGuid";
inline constexpr wchar_t kToken[] = L"keyToken";
inline constexpr wchar_t kType[] = L"keyType";
inline constexpr wchar_t kUID[] = L"keyUID";
inline constexpr char akUID[] = "keyUID";
inline constexpr wchar_t kUpdateCount[] = L"keyUpdateCount";
inline constexpr char akUpdateCount[] = "keyUpdateCount";
inline constexpr wchar_t kUpdateSequenceNum[] = L"keyUpdateSequenceNum";
inline constexpr char akUpdateSequenceNum[] = "keyUpdateSequenceNum";
inline constexpr wchar_t kUser[] = L"keyUserRecordTransfer";
inline constexpr char akUser[] = "keyUserRecordTransfer";
inline constexpr wchar_t kWithContent[] = L"keyWithContent";

// Keys of the journal-matching client, which shares the bag.
inline constexpr wchar_t kCitations[] = L"keyCitations";
inline constexpr wchar_t kRequestID[] = L"keyRequestID";
inline constexpr char akRequestID[] = "keyRequestID";
inline constexpr wchar_t kJSONServer[] = L"keyJSONServer";
inline constexpr char akJSONServer[] = "keyJSONServer";
inline constexpr char akServiceURL[] = "keyServiceURL";
inline constexpr char akExpiration[] = "keyExpirationRecordTransfer";
inline constexpr char akErrorCode[] = "keyErrorCode";
// The account and service a stored token was issued for: a token is used for no other.
inline constexpr char akAuthTokenOwner[] = "keyAuthTokenOwner";

namespace RetractionWatch {
inline constexpr wchar_t kDOIs[] = L"keyDOIs";
inline constexpr wchar_t kHighUSN[] = L"keyHighUSN";
inline constexpr wchar_t kPMIDs[] = L"keyPMIDs";
inline constexpr wchar_t kRetractionWatchTotal[] = L"keyRetractionWatchTotal";
inline constexpr wchar_t kRetractions[] = L"keyRetractions";
// One notice: "id", "originalPaperDoi", "originalPaperPubmedId", "reason", "urls", and
// whatever else the service sends.
using Notice = std::map<std::string, std::string>;
using NoticeList = std::vector<Notice>;
}  // namespace RetractionWatch

}  // namespace Transfer
