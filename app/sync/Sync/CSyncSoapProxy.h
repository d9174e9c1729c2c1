#pragma once

#include <functional>
#include <memory>

#include "OZWebSyncH.h"
#include "app/sync/Sync/SyncConnection.h"
#include "formats/webcall/CAsyncSoapProxy.h"
#include "formats/webcall/CAsyncSoapWorker.h"
#include "formats/webcall/TSoapServer.h"

namespace Transfer {
class ITransferDetails;
}
class CSoapException;

namespace OZWebSync {
// The handlers of a call: its completion, its failure (with the call's bag), and the
// internal handler of a parsed reply, which runs the operation's reader and then the
// completion.
using DoneHandler = std::function<void()>;
using ErrorHandler = std::function<void(const CSoapException&, Transfer::ITransferDetails*)>;
using ReplyHandler = std::function<void(response&)>;
}  // namespace OZWebSync

class CSyncSoapProxy;
class CSyncSoapWorker;
using SyncServer = WebCall::TSoapServer<CSyncSoapProxy, CSyncSoapWorker>;
using SyncServerPtr = std::shared_ptr<SyncServer>;

class CSyncSoapWorker
    : public WebCall::CAsyncSoapWorker<CSyncSoapProxy, OZWebSoapServer<syncSoapBinding>> {
 public:
  using Operation = void (CSyncSoapWorker::*)(Transfer::ITransferDetails*, OZWebSync::response&);

  explicit CSyncSoapWorker(CSyncSoapProxy* proxy) : CAsyncSoapWorker(proxy) {}

  // Each runs its request writer on the call's connection, then raises the call's error:
  // 10000 once cancelled, whatever the request gave; otherwise the request's non-zero
  // code. A fault that the writer raises itself passes through.
  void DoGetSyncState(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoAuthenticate(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoRefreshAuthentication(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoInviteMembers(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoListSharedLibraries(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoGetLibraryDetails(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoReinviteMember(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoRevokeMember(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoUpdateSharedLibraryPermission(Transfer::ITransferDetails* details,
                                       OZWebSync::response& reply);
  void DoGetSharedGroupDetails(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoShareGroup(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoListSharedGroups(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoRevokeGroupMember(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoUpdateSharedGroupPermission(Transfer::ITransferDetails* details,
                                     OZWebSync::response& reply);
  void DoGetAccountInfo(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoGetCurrentUsage(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoGetReferences(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoGetFilteredSyncChunk(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoCreateReference(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoUpdateReference(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoCreateGroup(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoCreateGroupSet(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoUpdateGroup(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoUpdateGroupSet(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoExpungeReferences(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoExpungeGroup(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoExpungeGroupSet(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoExpungeResource(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoGetFileResourceData(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoGetFigureResourceData(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoCreateFigureResource(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoCreateFileResource(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoUpdateFigureResource(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoUpdateFileResource(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoGetActivityFeed(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoGetComments(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // Comments sent (SyncCommentCalls.cpp).
  void DoCreateComments(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoUpdateComments(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoExpungeComments(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoGetRetractionWatch(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  void DoGetRetractionWatchStatus(Transfer::ITransferDetails* details, OZWebSync::response& reply);

  // Background queue: runs the operation (again when a proxy asks for credentials and the
  // user gives them) and posts the reply or the error to the main queue.
  static void CallSoapFunction(Operation operation, SyncServerPtr server,
                               Transfer::ITransferDetails* details, OZWebSync::ReplyHandler onReply,
                               OZWebSync::ErrorHandler onError);

 private:
  void Finish(int result);
};

class CSyncSoapProxy : public WebCall::CAsyncSoapProxy<CSyncSoapWorker> {
 public:
  // The call is among the live ones while it lives.
  explicit CSyncSoapProxy(CSyncSoapWorker* worker);

  // One forwarder per operation: queues the worker's operation of the same name.
  void GetSyncState(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                    OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void Authenticate(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                    OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void RefreshAuthentication(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                             OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void InviteMembers(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                     OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void ListSharedLibraries(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                           OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void GetLibraryDetails(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                         OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void ReinviteMember(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                      OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void RevokeMember(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                    OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void UpdateSharedLibraryPermission(const SyncServerPtr& server,
                                     Transfer::ITransferDetails* details,
                                     OZWebSync::ReplyHandler onReply,
                                     OZWebSync::ErrorHandler onError);
  void GetSharedGroupDetails(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                             OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void ShareGroup(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                  OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void ListSharedGroups(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                        OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void RevokeGroupMember(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                         OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void UpdateSharedGroupPermission(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                                   OZWebSync::ReplyHandler onReply,
                                   OZWebSync::ErrorHandler onError);
  void GetAccountInfo(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                      OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void GetCurrentUsage(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                       OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void GetReferences(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                     OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void GetFilteredSyncChunk(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                            OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void CreateReference(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                       OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void UpdateReference(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                       OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void CreateGroup(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                   OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void CreateGroupSet(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                      OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void UpdateGroup(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                   OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void UpdateGroupSet(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                      OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void ExpungeReferences(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                         OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void ExpungeGroup(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                    OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void ExpungeGroupSet(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                       OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void ExpungeResource(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                       OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void GetFileResourceData(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                           OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void GetFigureResourceData(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                             OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void CreateFigureResource(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                            OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void CreateFileResource(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                          OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void UpdateFigureResource(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                            OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void UpdateFileResource(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                          OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void GetActivityFeed(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                       OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void GetComments(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                   OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  // Comments sent (SyncCommentCalls.cpp).
  void CreateComments(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                      OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void UpdateComments(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                      OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void ExpungeComments(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                       OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void GetRetractionWatch(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                          OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);
  void GetRetractionWatchStatus(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                                OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError);

  void DispatchAsync(CSyncSoapWorker::Operation operation, const SyncServerPtr& server,
                     Transfer::ITransferDetails* details, OZWebSync::ReplyHandler onReply,
                     OZWebSync::ErrorHandler onError);

  // Cancels every live call.
  static void CancelAll();
};
