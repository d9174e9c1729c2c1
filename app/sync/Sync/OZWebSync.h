#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app/sync/Sync/CGetRecordData.h"
#include "app/sync/Sync/CSyncSoapProxy.h"
#include "app/sync/Sync/SyncCalls.h"
#include "formats/transfer/ITransferDetails.h"
#include "formats/transfer/SharedItem.h"
#include "formats/transfer/SharedLibraryUser.h"

class CSoapException;

// The sync service's client: its calls are the rows of SyncCalls.h, made with
// OZWebSync::Start; here are the containers their readers fill, the readers, and where
// downloads land.
namespace OZWebSync {

// The containers that pointer values of the bag name.
using SharedLibraryMap = std::map<std::wstring, SharedItem>;
using SharedGroupMap = std::map<std::wstring, SharedItem>;
using SharedUserList = std::vector<SharedLibraryUser>;
using SyncChunkQueue = std::deque<CGetRecordData>;
using CommentItem = CSyncChunk::CommentItem;

// Where a download of that GUID lands for the current runtime; empty when there is no
// download folder or the GUID is no plain name.
std::filesystem::path DownloadPath(const std::string& guid);

// The readers, run on the main queue before onDone. Each raises Transfer::error when the
// bag refuses a value, and CSoapException 12 when the reply lacks what it must carry.
void AuthenticateComplete(Transfer::ITransferDetails* details, const response& reply);
void GetSyncStateComplete(Transfer::ITransferDetails* details, const response& reply);
void GetAccountInfoComplete(Transfer::ITransferDetails* details, const response& reply);
void GetReferencesComplete(const response& reply, CGetRecordDataMap* records);
void GetCurrentUsageComplete(Transfer::ITransferDetails* details, const response& reply);
void GetFilteredSyncChunkComplete(Transfer::ITransferDetails* details, const response& reply,
                                  SyncChunkQueue* chunks);
void StoreReferencesComplete(Transfer::ITransferDetails* details, const response& reply,
                             CGetRecordDataMap* records);
void CreateGroupComplete(Transfer::ITransferDetails* details, const response& reply);
void CreateGroupSetComplete(Transfer::ITransferDetails* details, const response& reply);
void CreateFileResourceComplete(Transfer::ITransferDetails* details, const response& reply);
void CreateFigureResourceComplete(Transfer::ITransferDetails* details, const response& reply);
void UpdateSequenceNumComplete(Transfer::ITransferDetails* details, const response& reply);
void UpdateFigureResourceComplete(Transfer::ITransferDetails* details, const response& reply);
void GetActivityFeedComplete(Transfer::ITransferDetails* details, const response& reply);
void GetCommentsComplete(Transfer::ITransferDetails* details, const response& reply);
void GetRetractionWatchComplete(Transfer::ITransferDetails* details, const response& reply);
void GetRetractionWatchStatusComplete(Transfer::ITransferDetails* details, const response& reply);
void ListSharedLibrariesComplete(const response& reply, SharedLibraryMap* libraries);
void ListSharedGroupsComplete(const response& reply, SharedGroupMap* groups);
void GetLibraryDetailsComplete(Transfer::ITransferDetails* details, const response& reply,
                               SharedUserList* users);
void GetSharedGroupDetailsComplete(const response& reply, SharedUserList* users);

}  // namespace OZWebSync
