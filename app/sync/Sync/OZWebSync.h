#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app/sync/Sync/CGetRecordData.h"
#include "app/sync/Sync/CSyncSoapProxy.h"
#include "formats/transfer/ITransferDetails.h"
#include "formats/transfer/SharedItem.h"
#include "formats/transfer/SharedLibraryUser.h"

class CSoapException;

// The sync service's client: one entry point per operation, called on the main thread with
// the call's bag (which the caller keeps, and leaves alone, until a handler has run).
// Each call gets a connection of its own and runs its request on the global queue; on the
// main queue the operation's reader fills the bag or the caller's container and onDone
// runs, or onError runs with the call's error. The returned pointer lets the caller
// cancel the call (CloseConnection on its worker); it is empty when nothing was started.
//
// A reply that reports no success, or lacks what its reader must have, fails the call
// (CSoapException 12); so does an error reply of any operation. A reader that fails
// otherwise ends the call with code 6.
namespace OZWebSync {

// The containers that pointer values of the bag name.
using SharedLibraryMap = std::map<std::wstring, SharedItem>;
using SharedGroupMap = std::map<std::wstring, SharedItem>;
using SharedUserList = std::vector<SharedLibraryUser>;
using SyncChunkQueue = std::deque<CGetRecordData>;
using CommentItem = CSyncChunk::CommentItem;

// Signs in: a token with more than an hour left is kept (onDone at once, nothing sent);
// an older one is renewed, and a failed renewal is followed by one full sign-in, whose
// error alone reaches onError; without a token, a full sign-in. Afterwards every request
// of the bag goes to the server address with the token.
SyncServerPtr Authenticate(Transfer::ITransferDetails* details, DoneHandler onDone,
                           ErrorHandler onError);
SyncServerPtr GetSyncState(Transfer::ITransferDetails* details, DoneHandler onDone,
                           ErrorHandler onError);
SyncServerPtr GetAccountInfo(Transfer::ITransferDetails* details, DoneHandler onDone,
                             ErrorHandler onError);
SyncServerPtr GetCurrentUsage(Transfer::ITransferDetails* details, DoneHandler onDone,
                              ErrorHandler onError);

// Sharing. Those that fill a container start nothing (and run no handler) when the bag
// lacks the container's key.
SyncServerPtr InviteMembers(Transfer::ITransferDetails* details, DoneHandler onDone,
                            ErrorHandler onError);
SyncServerPtr ListSharedLibraries(Transfer::ITransferDetails* details, DoneHandler onDone,
                                  ErrorHandler onError);
SyncServerPtr GetLibraryDetails(Transfer::ITransferDetails* details, DoneHandler onDone,
                                ErrorHandler onError);
SyncServerPtr ReinviteMember(Transfer::ITransferDetails* details, DoneHandler onDone,
                             ErrorHandler onError);
SyncServerPtr RevokeMember(Transfer::ITransferDetails* details, DoneHandler onDone,
                           ErrorHandler onError);
SyncServerPtr UpdateSharedLibraryPermission(Transfer::ITransferDetails* details, DoneHandler onDone,
                                            ErrorHandler onError);
SyncServerPtr GetSharedGroupDetails(Transfer::ITransferDetails* details, DoneHandler onDone,
                                    ErrorHandler onError);
SyncServerPtr ShareGroup(Transfer::ITransferDetails* details, DoneHandler onDone,
                         ErrorHandler onError);
SyncServerPtr ListSharedGroups(Transfer::ITransferDetails* details, DoneHandler onDone,
                               ErrorHandler onError);
SyncServerPtr RevokeGroupMember(Transfer::ITransferDetails* details, DoneHandler onDone,
                                ErrorHandler onError);
SyncServerPtr UpdateSharedGroupPermission(Transfer::ITransferDetails* details, DoneHandler onDone,
                                          ErrorHandler onError);

// The reference store.
SyncServerPtr GetReferences(Transfer::ITransferDetails* details, DoneHandler onDone,
                            ErrorHandler onError);
SyncServerPtr GetFilteredSyncChunk(Transfer::ITransferDetails* details, DoneHandler onDone,
                                   ErrorHandler onError);
SyncServerPtr CreateReference(Transfer::ITransferDetails* details, DoneHandler onDone,
                              ErrorHandler onError);
SyncServerPtr UpdateReference(Transfer::ITransferDetails* details, DoneHandler onDone,
                              ErrorHandler onError);
SyncServerPtr CreateGroup(Transfer::ITransferDetails* details, DoneHandler onDone,
                          ErrorHandler onError);
SyncServerPtr CreateGroupSet(Transfer::ITransferDetails* details, DoneHandler onDone,
                             ErrorHandler onError);
SyncServerPtr UpdateGroup(Transfer::ITransferDetails* details, DoneHandler onDone,
                          ErrorHandler onError);
SyncServerPtr UpdateGroupSet(Transfer::ITransferDetails* details, DoneHandler onDone,
                             ErrorHandler onError);
SyncServerPtr ExpungeReferences(Transfer::ITransferDetails* details, DoneHandler onDone,
                                ErrorHandler onError);
SyncServerPtr ExpungeGroup(Transfer::ITransferDetails* details, DoneHandler onDone,
                           ErrorHandler onError);
SyncServerPtr ExpungeGroupSet(Transfer::ITransferDetails* details, DoneHandler onDone,
                              ErrorHandler onError);
SyncServerPtr ExpungeResource(Transfer::ITransferDetails* details, DoneHandler onDone,
                              ErrorHandler onError);
// The data land in the file named by the GUID in the download folder (DownloadPath).
SyncServerPtr GetFileResourceData(Transfer::ITransferDetails* details, DoneHandler onDone,
                                  ErrorHandler onError);
SyncServerPtr GetFigureResourceData(Transfer::ITransferDetails* details, DoneHandler onDone,
                                    ErrorHandler onError);
SyncServerPtr CreateFigureResource(Transfer::ITransferDetails* details, DoneHandler onDone,
                                   ErrorHandler onError);
SyncServerPtr CreateFileResource(Transfer::ITransferDetails* details, DoneHandler onDone,
                                 ErrorHandler onError);
SyncServerPtr UpdateFigureResource(Transfer::ITransferDetails* details, DoneHandler onDone,
                                   ErrorHandler onError);
SyncServerPtr UpdateFileResource(Transfer::ITransferDetails* details, DoneHandler onDone,
                                 ErrorHandler onError);

// Activity, comments and retraction notices.
SyncServerPtr GetActivityFeed(Transfer::ITransferDetails* details, DoneHandler onDone,
                              ErrorHandler onError);
SyncServerPtr GetComments(Transfer::ITransferDetails* details, DoneHandler onDone,
                          ErrorHandler onError);
// Comments sent: a new or changed one is the comment record under Transfer::kComment,
// whose GUID and USN the reply then gives (read as getComments replies are); deleted ones
// are the GUIDs under Transfer::kGUIDs.
SyncServerPtr CreateComments(Transfer::ITransferDetails* details, DoneHandler onDone,
                             ErrorHandler onError);
SyncServerPtr UpdateComments(Transfer::ITransferDetails* details, DoneHandler onDone,
                             ErrorHandler onError);
SyncServerPtr ExpungeComments(Transfer::ITransferDetails* details, DoneHandler onDone,
                              ErrorHandler onError);
SyncServerPtr GetRetractionWatch(Transfer::ITransferDetails* details, DoneHandler onDone,
                                 ErrorHandler onError);
SyncServerPtr GetRetractionWatchStatus(Transfer::ITransferDetails* details, DoneHandler onDone,
                                       ErrorHandler onError);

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
