#include "app/sync/Sync/CSyncSoapProxy.h"

#include "app/core/OZWeb/OZServicesBindings.h"
#include "formats/webcall/CLiveCalls.h"
#include "formats/webcall/error/CSoapException.h"
#include "pf/SecretString.h"

namespace {

// The live sync calls, for CancelAll.
WebCall::CLiveCalls& liveSyncCalls() {
  static auto* calls = new WebCall::CLiveCalls;  // never destroyed: calls may end late
  return *calls;
}

void wipe(std::string& text) {
  pf::wipeMemory(text.data(), text.size());
  text.clear();
}

}  // namespace

void CSyncSoapWorker::Finish(int result) {
  FailSoapError(result);
}

void CSyncSoapWorker::DoGetSyncState(Transfer::ITransferDetails* details,
                                     OZWebSync::response& reply) {
  Finish(m_connection.ns1__GetSyncState(details, reply));
}

void CSyncSoapWorker::DoAuthenticate(Transfer::ITransferDetails* details,
                                     OZWebSync::response& reply) {
  Finish(m_connection.ns1__Authenticate(details, reply));
}

void CSyncSoapWorker::DoRefreshAuthentication(Transfer::ITransferDetails* details,
                                              OZWebSync::response& reply) {
  Finish(m_connection.ns1__RefreshAuthentication(details, reply));
}

void CSyncSoapWorker::DoInviteMembers(Transfer::ITransferDetails* details,
                                      OZWebSync::response& reply) {
  Finish(m_connection.ns1__InviteMembers(details, reply));
}

void CSyncSoapWorker::DoListSharedLibraries(Transfer::ITransferDetails* details,
                                            OZWebSync::response& reply) {
  Finish(m_connection.ns1__ListSharedLibraries(details, reply));
}

void CSyncSoapWorker::DoGetLibraryDetails(Transfer::ITransferDetails* details,
                                          OZWebSync::response& reply) {
  Finish(m_connection.ns1__GetLibraryDetails(details, reply));
}

void CSyncSoapWorker::DoReinviteMember(Transfer::ITransferDetails* details,
                                       OZWebSync::response& reply) {
  Finish(m_connection.ns1__ReinviteMember(details, reply));
}

void CSyncSoapWorker::DoRevokeMember(Transfer::ITransferDetails* details,
                                     OZWebSync::response& reply) {
  Finish(m_connection.ns1__RevokeMember(details, reply));
}

void CSyncSoapWorker::DoUpdateSharedLibraryPermission(Transfer::ITransferDetails* details,
                                                      OZWebSync::response& reply) {
  Finish(m_connection.ns1__UpdateSharedLibraryPermission(details, reply));
}

void CSyncSoapWorker::DoGetSharedGroupDetails(Transfer::ITransferDetails* details,
                                              OZWebSync::response& reply) {
  Finish(m_connection.ns1__GetSharedGroupDetails(details, reply));
}

void CSyncSoapWorker::DoShareGroup(Transfer::ITransferDetails* details,
                                   OZWebSync::response& reply) {
  Finish(m_connection.ns1__ShareGroup(details, reply));
}

void CSyncSoapWorker::DoListSharedGroups(Transfer::ITransferDetails* details,
                                         OZWebSync::response& reply) {
  Finish(m_connection.ns1__ListSharedGroups(details, reply));
}

void CSyncSoapWorker::DoRevokeGroupMember(Transfer::ITransferDetails* details,
                                          OZWebSync::response& reply) {
  Finish(m_connection.ns1__RevokeGroupMember(details, reply));
}

void CSyncSoapWorker::DoUpdateSharedGroupPermission(Transfer::ITransferDetails* details,
                                                    OZWebSync::response& reply) {
  Finish(m_connection.ns1__UpdateSharedGroupPermission(details, reply));
}

void CSyncSoapWorker::DoGetAccountInfo(Transfer::ITransferDetails* details,
                                       OZWebSync::response& reply) {
  Finish(m_connection.ns1__GetAccountInfo(details, reply));
}

void CSyncSoapWorker::DoGetCurrentUsage(Transfer::ITransferDetails* details,
                                        OZWebSync::response& reply) {
  Finish(m_connection.ns1__GetCurrentUsage(details, reply));
}

void CSyncSoapWorker::DoGetReferences(Transfer::ITransferDetails* details,
                                      OZWebSync::response& reply) {
  Finish(m_connection.ns1__GetReferences(details, reply));
}

void CSyncSoapWorker::DoGetFilteredSyncChunk(Transfer::ITransferDetails* details,
                                             OZWebSync::response& reply) {
  Finish(m_connection.ns1__GetFilteredSyncChunk(details, reply));
}

void CSyncSoapWorker::DoCreateReference(Transfer::ITransferDetails* details,
                                        OZWebSync::response& reply) {
  Finish(m_connection.ns1__CreateReference(details, reply));
}

void CSyncSoapWorker::DoUpdateReference(Transfer::ITransferDetails* details,
                                        OZWebSync::response& reply) {
  Finish(m_connection.ns1__UpdateReference(details, reply));
}

void CSyncSoapWorker::DoCreateGroup(Transfer::ITransferDetails* details,
                                    OZWebSync::response& reply) {
  Finish(m_connection.ns1__CreateGroup(details, reply));
}

void CSyncSoapWorker::DoCreateGroupSet(Transfer::ITransferDetails* details,
                                       OZWebSync::response& reply) {
  Finish(m_connection.ns1__CreateGroupSet(details, reply));
}

void CSyncSoapWorker::DoUpdateGroup(Transfer::ITransferDetails* details,
                                    OZWebSync::response& reply) {
  Finish(m_connection.ns1__UpdateGroup(details, reply));
}

void CSyncSoapWorker::DoUpdateGroupSet(Transfer::ITransferDetails* details,
                                       OZWebSync::response& reply) {
  Finish(m_connection.ns1__UpdateGroupSet(details, reply));
}

void CSyncSoapWorker::DoExpungeReferences(Transfer::ITransferDetails* details,
                                          OZWebSync::response& reply) {
  Finish(m_connection.ns1__ExpungeReferences(details, reply));
}

void CSyncSoapWorker::DoExpungeGroup(Transfer::ITransferDetails* details,
                                     OZWebSync::response& reply) {
  Finish(m_connection.ns1__ExpungeGroup(details, reply));
}

void CSyncSoapWorker::DoExpungeGroupSet(Transfer::ITransferDetails* details,
                                        OZWebSync::response& reply) {
  Finish(m_connection.ns1__ExpungeGroupSet(details, reply));
}

void CSyncSoapWorker::DoExpungeResource(Transfer::ITransferDetails* details,
                                        OZWebSync::response& reply) {
  Finish(m_connection.ns1__ExpungeResource(details, reply));
}

void CSyncSoapWorker::DoGetFileResourceData(Transfer::ITransferDetails* details,
                                            OZWebSync::response& reply) {
  Finish(m_connection.ns1__GetFileResourceData(details, reply));
}

void CSyncSoapWorker::DoGetFigureResourceData(Transfer::ITransferDetails* details,
                                              OZWebSync::response& reply) {
  Finish(m_connection.ns1__GetFigureResourceData(details, reply));
}

void CSyncSoapWorker::DoCreateFigureResource(Transfer::ITransferDetails* details,
                                             OZWebSync::response& reply) {
  Finish(m_connection.ns1__CreateFigureResource(details, reply));
}

void CSyncSoapWorker::DoCreateFileResource(Transfer::ITransferDetails* details,
                                           OZWebSync::response& reply) {
  Finish(m_connection.ns1__CreateFileResource(details, reply));
}

void CSyncSoapWorker::DoUpdateFigureResource(Transfer::ITransferDetails* details,
                                             OZWebSync::response& reply) {
  Finish(m_connection.ns1__UpdateFigureResource(details, reply));
}

void CSyncSoapWorker::DoUpdateFileResource(Transfer::ITransferDetails* details,
                                           OZWebSync::response& reply) {
  Finish(m_connection.ns1__UpdateFileResource(details, reply));
}

void CSyncSoapWorker::DoGetActivityFeed(Transfer::ITransferDetails* details,
                                        OZWebSync::response& reply) {
  Finish(m_connection.ns1__GetActivityFeed(details, reply));
}

void CSyncSoapWorker::DoGetComments(Transfer::ITransferDetails* details,
                                    OZWebSync::response& reply) {
  Finish(m_connection.ns1__GetComments(details, reply));
}

void CSyncSoapWorker::DoGetRetractionWatch(Transfer::ITransferDetails* details,
                                           OZWebSync::response& reply) {
  Finish(m_connection.ns1__GetRetractionWatch(details, reply));
}

void CSyncSoapWorker::DoGetRetractionWatchStatus(Transfer::ITransferDetails* details,
                                                 OZWebSync::response& reply) {
  Finish(m_connection.ns1__GetRetractionWatchStatus(details, reply));
}

void CSyncSoapWorker::CallSoapFunction(Operation operation, SyncServerPtr server,
                                       Transfer::ITransferDetails* details,
                                       OZWebSync::ReplyHandler onReply,
                                       OZWebSync::ErrorHandler onError) {
  CSyncSoapWorker& worker = server->GetWorker();
  struct soap* soap = worker.m_connection.soap;
  CAsyncSoapWorker::CallSoapFunction(
      [&] {
        OZWebSync::response* reply = soap ? OZWebSync::soap_new_response(soap) : nullptr;
        OZWebSync::response empty;
        (worker.*operation)(details, reply ? *reply : empty);
        if (!reply) ::FailSoapError(SoapError::kNoContext, "", "");
        // The reply's data live in the connection's context: the closure keeps it alive
        // until the reply is read. A reader that fails ends the call as a failed one.
        DispatchTaskResponse([server, onReply, onError, reply, details] {
          try {
            if (onReply) onReply(*reply);
          } catch (const CSoapException& error) {
            if (onError) onError(error, details);
          } catch (...) {
            if (onError) onError(CSoapException(SoapError::kClientException, "", ""), details);
          }
        });
      },
      [onError, details](const CSoapException& error) {
        if (onError) onError(error, details);
      },
      // A proxy that asks for credentials the user then gives gets the whole request again.
      [&](const CSoapException& error) {
        if (!OZServicesBindings::IsProxyServerCredentialsError(error) || !soap) return false;
        std::string user;
        std::string password;
        if (!OZServicesBindings::GetProxyServerCredentials(user, password)) return false;
        worker.m_connection.Proxy().SetCredentials(soap, user, password);
        wipe(password);
        return true;
      });
}

CSyncSoapProxy::CSyncSoapProxy(CSyncSoapWorker* worker)
    : CAsyncSoapProxy(worker, &liveSyncCalls()) {}

void CSyncSoapProxy::CancelAll() {
  liveSyncCalls().CancelAll();
}

void CSyncSoapProxy::DispatchAsync(CSyncSoapWorker::Operation operation,
                                   const SyncServerPtr& server, Transfer::ITransferDetails* details,
                                   OZWebSync::ReplyHandler onReply,
                                   OZWebSync::ErrorHandler onError) {
  DispatchAsyncTask([operation, server, details, onReply = std::move(onReply),
                     onError = std::move(onError)]() mutable {
    CSyncSoapWorker::CallSoapFunction(operation, std::move(server), details, std::move(onReply),
                                      std::move(onError));
  });
}

void CSyncSoapProxy::GetSyncState(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                                  OZWebSync::ReplyHandler onReply,
                                  OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoGetSyncState, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::Authenticate(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                                  OZWebSync::ReplyHandler onReply,
                                  OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoAuthenticate, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::RefreshAuthentication(const SyncServerPtr& server,
                                           Transfer::ITransferDetails* details,
                                           OZWebSync::ReplyHandler onReply,
                                           OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoRefreshAuthentication, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::InviteMembers(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                                   OZWebSync::ReplyHandler onReply,
                                   OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoInviteMembers, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::ListSharedLibraries(const SyncServerPtr& server,
                                         Transfer::ITransferDetails* details,
                                         OZWebSync::ReplyHandler onReply,
                                         OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoListSharedLibraries, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::GetLibraryDetails(const SyncServerPtr& server,
                                       Transfer::ITransferDetails* details,
                                       OZWebSync::ReplyHandler onReply,
                                       OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoGetLibraryDetails, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::ReinviteMember(const SyncServerPtr& server,
                                    Transfer::ITransferDetails* details,
                                    OZWebSync::ReplyHandler onReply,
                                    OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoReinviteMember, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::RevokeMember(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                                  OZWebSync::ReplyHandler onReply,
                                  OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoRevokeMember, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::UpdateSharedLibraryPermission(const SyncServerPtr& server,
                                                   Transfer::ITransferDetails* details,
                                                   OZWebSync::ReplyHandler onReply,
                                                   OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoUpdateSharedLibraryPermission, server, details,
                std::move(onReply), std::move(onError));
}

void CSyncSoapProxy::GetSharedGroupDetails(const SyncServerPtr& server,
                                           Transfer::ITransferDetails* details,
                                           OZWebSync::ReplyHandler onReply,
                                           OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoGetSharedGroupDetails, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::ShareGroup(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                                OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoShareGroup, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::ListSharedGroups(const SyncServerPtr& server,
                                      Transfer::ITransferDetails* details,
                                      OZWebSync::ReplyHandler onReply,
                                      OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoListSharedGroups, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::RevokeGroupMember(const SyncServerPtr& server,
                                       Transfer::ITransferDetails* details,
                                       OZWebSync::ReplyHandler onReply,
                                       OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoRevokeGroupMember, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::UpdateSharedGroupPermission(const SyncServerPtr& server,
                                                 Transfer::ITransferDetails* details,
                                                 OZWebSync::ReplyHandler onReply,
                                                 OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoUpdateSharedGroupPermission, server, details,
                std::move(onReply), std::move(onError));
}

void CSyncSoapProxy::GetAccountInfo(const SyncServerPtr& server,
                                    Transfer::ITransferDetails* details,
                                    OZWebSync::ReplyHandler onReply,
                                    OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoGetAccountInfo, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::GetCurrentUsage(const SyncServerPtr& server,
                                     Transfer::ITransferDetails* details,
                                     OZWebSync::ReplyHandler onReply,
                                     OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoGetCurrentUsage, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::GetReferences(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                                   OZWebSync::ReplyHandler onReply,
                                   OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoGetReferences, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::GetFilteredSyncChunk(const SyncServerPtr& server,
                                          Transfer::ITransferDetails* details,
                                          OZWebSync::ReplyHandler onReply,
                                          OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoGetFilteredSyncChunk, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::CreateReference(const SyncServerPtr& server,
                                     Transfer::ITransferDetails* details,
                                     OZWebSync::ReplyHandler onReply,
                                     OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoCreateReference, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::UpdateReference(const SyncServerPtr& server,
                                     Transfer::ITransferDetails* details,
                                     OZWebSync::ReplyHandler onReply,
                                     OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoUpdateReference, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::CreateGroup(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                                 OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoCreateGroup, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::CreateGroupSet(const SyncServerPtr& server,
                                    Transfer::ITransferDetails* details,
                                    OZWebSync::ReplyHandler onReply,
                                    OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoCreateGroupSet, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::UpdateGroup(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                                 OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoUpdateGroup, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::UpdateGroupSet(const SyncServerPtr& server,
                                    Transfer::ITransferDetails* details,
                                    OZWebSync::ReplyHandler onReply,
                                    OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoUpdateGroupSet, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::ExpungeReferences(const SyncServerPtr& server,
                                       Transfer::ITransferDetails* details,
                                       OZWebSync::ReplyHandler onReply,
                                       OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoExpungeReferences, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::ExpungeGroup(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                                  OZWebSync::ReplyHandler onReply,
                                  OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoExpungeGroup, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::ExpungeGroupSet(const SyncServerPtr& server,
                                     Transfer::ITransferDetails* details,
                                     OZWebSync::ReplyHandler onReply,
                                     OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoExpungeGroupSet, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::ExpungeResource(const SyncServerPtr& server,
                                     Transfer::ITransferDetails* details,
                                     OZWebSync::ReplyHandler onReply,
                                     OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoExpungeResource, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::GetFileResourceData(const SyncServerPtr& server,
                                         Transfer::ITransferDetails* details,
                                         OZWebSync::ReplyHandler onReply,
                                         OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoGetFileResourceData, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::GetFigureResourceData(const SyncServerPtr& server,
                                           Transfer::ITransferDetails* details,
                                           OZWebSync::ReplyHandler onReply,
                                           OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoGetFigureResourceData, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::CreateFigureResource(const SyncServerPtr& server,
                                          Transfer::ITransferDetails* details,
                                          OZWebSync::ReplyHandler onReply,
                                          OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoCreateFigureResource, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::CreateFileResource(const SyncServerPtr& server,
                                        Transfer::ITransferDetails* details,
                                        OZWebSync::ReplyHandler onReply,
                                        OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoCreateFileResource, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::UpdateFigureResource(const SyncServerPtr& server,
                                          Transfer::ITransferDetails* details,
                                          OZWebSync::ReplyHandler onReply,
                                          OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoUpdateFigureResource, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::UpdateFileResource(const SyncServerPtr& server,
                                        Transfer::ITransferDetails* details,
                                        OZWebSync::ReplyHandler onReply,
                                        OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoUpdateFileResource, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::GetActivityFeed(const SyncServerPtr& server,
                                     Transfer::ITransferDetails* details,
                                     OZWebSync::ReplyHandler onReply,
                                     OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoGetActivityFeed, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::GetComments(const SyncServerPtr& server, Transfer::ITransferDetails* details,
                                 OZWebSync::ReplyHandler onReply, OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoGetComments, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::GetRetractionWatch(const SyncServerPtr& server,
                                        Transfer::ITransferDetails* details,
                                        OZWebSync::ReplyHandler onReply,
                                        OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoGetRetractionWatch, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::GetRetractionWatchStatus(const SyncServerPtr& server,
                                              Transfer::ITransferDetails* details,
                                              OZWebSync::ReplyHandler onReply,
                                              OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoGetRetractionWatchStatus, server, details, std::move(onReply),
                std::move(onError));
}
