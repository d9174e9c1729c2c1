#pragma once

#include "OZWebSyncH.h"
#include "app/sync/Sync/CSyncSoapProxy.h"

namespace Transfer {
class ITransferDetails;
}
class SyncKeptConnection;

// The web calls of the sync service, one row each: the function's name on the wire, the
// writer of its request, the reader of its reply and the container of the bag the reader
// fills. A row is the call's only declaration: the connection sends a row's request
// (syncSoapBinding::Send), the worker runs it on the global queue (CSyncSoapWorker::Do),
// Start makes the call, and callers name the row (OZWebSync::kExpungeResource).
//
// The rows are defined beside their writers: gSOAP/AccountRequests.cpp for "UserStore",
// "SharedLibrary", "ActivityFeed" and "RetractionWatch", gSOAP/ReferenceStoreRequests.cpp for
// "ReferenceStore". Their readers are in SyncReplyReaders.cpp (OZWebSync.h).
namespace OZWebSync {

// Reads its inputs from the call's bag (a required one that is missing throws
// Transfer::error before anything is sent), posts the request named `wireName` on the
// context and fills the reply: 0, or the transport's code. An error reply throws
// CSoapException 12.
using Writer = int (*)(struct soap* soap, Transfer::ITransferDetails* details, response& reply,
                       const char* wireName);
// Reads a reply into the bag, or into the caller's container (the bag's pointer value under
// the row's container key, null for a row without one). Runs on the main queue before the
// caller's completion; it raises Transfer::error when the bag refuses a value and
// CSoapException 12 when the reply lacks what it must carry.
using Reader = void (*)(Transfer::ITransferDetails* details, const response& reply,
                        void* container);

// How Start makes a call.
enum class Policy {
  // One request on a connection of its own.
  plain,
  // The sign-in: a token with more than an hour left is kept (onDone at once, nothing
  // sent); an older one is renewed (kRefreshAuthentication), and a failed renewal is
  // followed by one full sign-in on the same connection, whose error alone reaches onError;
  // without a token, a full sign-in.
  signIn,
};

struct Call {
  const char* wireName;
  Writer write;
  Reader read = nullptr;
  // The bag's key of the container the reader fills; a call whose bag lacks it is not made.
  const wchar_t* container = nullptr;
  Policy policy = Policy::plain;
  // Empties the container before the request goes out, so that it holds this reply only.
  void (*empty)(void* container) = nullptr;
};

// Whether the call only reads (its function is a "get" or a "list"): it changes nothing on
// the service, so that a request lost with a kept connection may be sent again.
bool Repeatable(const Call& call);

// Makes the call on the main thread with the call's bag (which the caller keeps, and
// leaves alone, until a handler has run). The call gets a connection of its own and runs its
// request on the global queue; on the main queue the row's reader fills the bag or the
// container and onDone runs, or onError runs with the call's error. The returned pointer
// lets the caller cancel the call (CloseConnection on its worker); it is empty when nothing
// was started: the container is missing, or a kept token needed no request.
//
// A reply that reports no success, or lacks what its reader must have, fails the call
// (CSoapException 12); so does an error reply of any operation. A reader that fails
// otherwise ends the call with code 6.
SyncServerPtr Start(const Call& call, Transfer::ITransferDetails* details, DoneHandler onDone,
                    ErrorHandler onError);
// The same call on the run's kept connection (SyncKeptConnection), which a cancel reaches
// only through CancelAll; false when nothing was started (the container is missing). With
// `started`, the connection the call runs on. A reply that arrives once the connection's
// owner has gone is not read, and no handler runs for it.
bool Start(const std::shared_ptr<SyncKeptConnection>& connection, const Call& call,
           Transfer::ITransferDetails* details, DoneHandler onDone, ErrorHandler onError,
           SyncServerPtr* started = nullptr);

// Reader rows over the readers' own shapes (OZWebSync.h).
template <void (*Read)(Transfer::ITransferDetails*, const response&)>
void ReadIntoBag(Transfer::ITransferDetails* details, const response& reply, void*) {
  Read(details, reply);
}
template <class T, void (*Read)(const response&, T*)>
void ReadInto(Transfer::ITransferDetails*, const response& reply, void* container) {
  Read(reply, static_cast<T*>(container));
}
template <class T, void (*Read)(Transfer::ITransferDetails*, const response&, T*)>
void ReadIntoWithBag(Transfer::ITransferDetails* details, const response& reply, void* container) {
  Read(details, reply, static_cast<T*>(container));
}

template <class T>
void EmptyContainer(void* container) {
  static_cast<T*>(container)->clear();
}

// UserStore.
extern const Call kAuthenticate;
extern const Call kRefreshAuthentication;
extern const Call kGetAccountInfo;

// SharedLibrary.
extern const Call kInviteMembers;
extern const Call kListSharedLibraries;
extern const Call kGetLibraryDetails;
extern const Call kReinviteMember;
extern const Call kRevokeMember;
extern const Call kUpdateSharedLibraryPermission;
extern const Call kGetSharedGroupDetails;
extern const Call kShareGroup;
extern const Call kListSharedGroups;
extern const Call kRevokeGroupMember;
extern const Call kUpdateSharedGroupPermission;

// ActivityFeed and RetractionWatch.
extern const Call kGetActivityFeed;
extern const Call kGetRetractionWatchStatus;
extern const Call kGetRetractionWatch;

// ReferenceStore: the account's state and sync chunks.
extern const Call kGetSyncState;
extern const Call kGetCurrentUsage;
extern const Call kGetFilteredSyncChunk;
// References by GUID, and references sent: one function per record of the bag's map.
extern const Call kGetReferences;
extern const Call kCreateReference;
extern const Call kUpdateReference;
extern const Call kExpungeReferences;
// Groups and group sets.
extern const Call kCreateGroup;
extern const Call kUpdateGroup;
extern const Call kExpungeGroup;
extern const Call kCreateGroupSet;
extern const Call kUpdateGroupSet;
extern const Call kExpungeGroupSet;
// File attachments and figures. A download's data land in the file named by the GUID in the
// download folder (DownloadPath); an upload sends the bag's file.
extern const Call kGetFileResourceData;
extern const Call kGetFigureResourceData;
extern const Call kCreateFileResource;
extern const Call kUpdateFileResource;
extern const Call kCreateFigureResource;
extern const Call kUpdateFigureResource;
extern const Call kExpungeResource;
// Comments: a new or changed one is the comment record under Transfer::kComment, whose GUID
// and USN the reply then gives (read as getComments replies are); deleted ones are the
// GUIDs under Transfer::kGUIDs.
extern const Call kGetComments;
extern const Call kCreateComments;
extern const Call kUpdateComments;
extern const Call kExpungeComments;

}  // namespace OZWebSync
