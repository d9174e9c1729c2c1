#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "app/sync/Sync/CSyncChunk.h"
#include "formats/transfer/ITransferDetails.h"

class CGetRecordData;

// What the report of a call (CSyncTask::Run) reads of the call's results in the bag. A
// reader answers false when the reply lacks what the report needs: the call then fails
// rather than reporting what the bag held before.
namespace SyncResults {

// The bag's text under a key; empty when it has none.
std::string Text(Transfer::ITransferDetails* details, const char* key);
std::wstring Wide(Transfer::ITransferDetails* details, const wchar_t* key);
// The bag's number under a key (every digit of 64 bits); 0 when it has none.
std::int64_t Number(Transfer::ITransferDetails* details, const char* key);

// The account's sync state (kGetSyncState).
struct State {
  std::int64_t fullSyncBefore = 0;
  std::int64_t recoverySyncBefore = 0;
  std::int64_t updateCount = 0;
};
State ReadState(Transfer::ITransferDetails* details);

// A sync chunk (kGetFilteredSyncChunk): its high USN becomes the bag's after-USN for the
// next one. False for a chunk without its high USN, which would be asked for again, and for
// one that ends at or below where it began short of the account's count, which would be
// asked for again without end.
bool TakeChunk(Transfer::ITransferDetails* details);

// The item a store call made or changed: its GUID and USN, and the local id the bag holds
// under the call's id key.
struct Stored {
  std::string guid;
  std::string usn;
  std::string id;
};
// Before a store call: the USN of an earlier reply is forgotten, so that only this reply
// can give one.
void ForgetStored(Transfer::ITransferDetails* details);
// After it: false without the USN, and for a made item without its GUID.
bool ReadStored(Transfer::ITransferDetails* details, const char* idKey, bool made, Stored& stored);
// Each record of the bag's map that the service stored (kCreateReference,
// kUpdateReference), in key order, with its record id. False when the bag has no map or
// the service stored a record not: the stored ones are handed on first all the same, since
// they exist on the service.
bool EachStoredRecord(Transfer::ITransferDetails* details,
                      const std::function<void(const Stored&)>& each);
// The same of a map the reply was read into, once the call is over.
bool EachStoredRecord(const std::map<std::string, CGetRecordData>& records,
                      const std::function<void(const Stored&)>& each);

// The comment record of a comment call (Transfer::kComment); null without one.
CSyncChunk::CommentItem* CommentOf(Transfer::ITransferDetails* details);
// A comment sent (kCreateComments, kUpdateComments): before the call the record's USN, and
// for a new comment its GUID, are emptied; after it, false unless the reply gave them. The
// id is the bag's record id (Transfer::akOZRecID).
void ForgetSentComment(Transfer::ITransferDetails* details, bool made);
bool ReadSentComment(Transfer::ITransferDetails* details, bool made, Stored& stored);

}  // namespace SyncResults
