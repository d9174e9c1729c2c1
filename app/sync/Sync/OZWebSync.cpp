#include "app/sync/Sync/OZWebSync.h"

#include <cmath>

#include "app/sync/Sync/SyncConnection.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "app/sync/Sync/gSOAP/XrpcMessages.h"
#include "pf/Clock.h"
#include "pf/Runtime.h"

namespace OZWebSync {

namespace {

using Transfer::ITransferDetails;
using Forwarder = void (CSyncSoapProxy::*)(const SyncServerPtr&, ITransferDetails*, ReplyHandler,
                                           ErrorHandler);

// A token is kept while it has more than this much time left.
constexpr std::int64_t kTokenReuseMargin = 3600000;  // milliseconds

SyncServerPtr start(Forwarder forwarder, ITransferDetails* details, ReplyHandler onReply,
                    ErrorHandler onError) {
  auto server = std::make_shared<SyncServer>();
  (server.get()->*forwarder)(server, details, std::move(onReply), std::move(onError));
  return server;
}

// A call whose reply has nothing to read, or whose reader needs the bag alone.
SyncServerPtr startReading(Forwarder forwarder, ITransferDetails* details, DoneHandler onDone,
                           ErrorHandler onError,
                           void (*reader)(ITransferDetails*, const response&)) {
  return start(
      forwarder, details,
      [details, onDone = std::move(onDone), reader](response& reply) {
        if (reader) reader(details, reply);
        if (onDone) onDone();
      },
      std::move(onError));
}

// The caller's container under a key; null when the bag has none, and then the call is
// not made.
template <class T>
T* destination(ITransferDetails* details, const wchar_t* key) {
  void* value = nullptr;
  if (!details || details->GetInfo(key, &value) != Transfer::errNone) return nullptr;
  return static_cast<T*>(value);
}

std::int64_t nowInSeconds() {
  return static_cast<std::int64_t>(
      std::floor(pf::Runtime::current().clock().now().secondsSince1970()));
}

ReplyHandler authenticationReader(ITransferDetails* details, DoneHandler onDone) {
  return [details, onDone = std::move(onDone)](response& reply) {
    AuthenticateComplete(details, reply);
    if (onDone) onDone();
  };
}

}  // namespace

SyncServerPtr Authenticate(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  std::wstring token;
  if (details && Transfer::GetString(*details, Transfer::kAuthToken, token) == Transfer::errNone &&
      !token.empty()) {
    std::int64_t expiry = 0;
    if (details->GetInfo(Transfer::kExpiration, expiry) != Transfer::errNone) expiry = 0;
    if (expiry - nowInSeconds() * 1000 > kTokenReuseMargin) {
      if (onDone) onDone();
      return {};
    }
    auto server = std::make_shared<SyncServer>();
    // A failed renewal, for whatever reason, is followed by one full sign-in on the same
    // connection; only its error reaches the caller.
    ErrorHandler fallBack = [server, details, onDone, onError](const CSoapException&,
                                                               ITransferDetails*) {
      server->Authenticate(server, details, authenticationReader(details, onDone), onError);
    };
    server->RefreshAuthentication(server, details, authenticationReader(details, onDone),
                                  std::move(fallBack));
    return server;
  }
  return start(&CSyncSoapProxy::Authenticate, details, authenticationReader(details, onDone),
               std::move(onError));
}

SyncServerPtr GetSyncState(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::GetSyncState, details, std::move(onDone), std::move(onError),
                      GetSyncStateComplete);
}

SyncServerPtr GetAccountInfo(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::GetAccountInfo, details, std::move(onDone),
                      std::move(onError), GetAccountInfoComplete);
}

SyncServerPtr GetCurrentUsage(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::GetCurrentUsage, details, std::move(onDone),
                      std::move(onError), GetCurrentUsageComplete);
}

SyncServerPtr InviteMembers(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::InviteMembers, details, std::move(onDone),
                      std::move(onError), nullptr);
}

SyncServerPtr ListSharedLibraries(ITransferDetails* details, DoneHandler onDone,
                                  ErrorHandler onError) {
  auto* libraries = destination<SharedLibraryMap>(details, Transfer::kSharedLibraryMap);
  if (!libraries) return {};
  return start(
      &CSyncSoapProxy::ListSharedLibraries, details,
      [libraries, onDone = std::move(onDone)](response& reply) {
        ListSharedLibrariesComplete(reply, libraries);
        if (onDone) onDone();
      },
      std::move(onError));
}

SyncServerPtr GetLibraryDetails(ITransferDetails* details, DoneHandler onDone,
                                ErrorHandler onError) {
  auto* users = destination<SharedUserList>(details, Transfer::kSharedUserList);
  if (!users) return {};
  return start(
      &CSyncSoapProxy::GetLibraryDetails, details,
      [details, users, onDone = std::move(onDone)](response& reply) {
        GetLibraryDetailsComplete(details, reply, users);
        if (onDone) onDone();
      },
      std::move(onError));
}

SyncServerPtr ReinviteMember(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::ReinviteMember, details, std::move(onDone),
                      std::move(onError), nullptr);
}

SyncServerPtr RevokeMember(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::RevokeMember, details, std::move(onDone), std::move(onError),
                      nullptr);
}

SyncServerPtr UpdateSharedLibraryPermission(ITransferDetails* details, DoneHandler onDone,
                                            ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::UpdateSharedLibraryPermission, details, std::move(onDone),
                      std::move(onError), nullptr);
}

SyncServerPtr GetSharedGroupDetails(ITransferDetails* details, DoneHandler onDone,
                                    ErrorHandler onError) {
  auto* users = destination<SharedUserList>(details, Transfer::kSharedUserList);
  if (!users) return {};
  return start(
      &CSyncSoapProxy::GetSharedGroupDetails, details,
      [users, onDone = std::move(onDone)](response& reply) {
        GetSharedGroupDetailsComplete(reply, users);
        if (onDone) onDone();
      },
      std::move(onError));
}

SyncServerPtr ShareGroup(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::ShareGroup, details, std::move(onDone), std::move(onError),
                      nullptr);
}

SyncServerPtr ListSharedGroups(ITransferDetails* details, DoneHandler onDone,
                               ErrorHandler onError) {
  auto* groups = destination<SharedGroupMap>(details, Transfer::kSharedGroupMap);
  if (!groups) return {};
  groups->clear();
  return start(
      &CSyncSoapProxy::ListSharedGroups, details,
      [groups, onDone = std::move(onDone)](response& reply) {
        ListSharedGroupsComplete(reply, groups);
        if (onDone) onDone();
      },
      std::move(onError));
}

SyncServerPtr RevokeGroupMember(ITransferDetails* details, DoneHandler onDone,
                                ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::RevokeGroupMember, details, std::move(onDone),
                      std::move(onError), nullptr);
}

SyncServerPtr UpdateSharedGroupPermission(ITransferDetails* details, DoneHandler onDone,
                                          ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::UpdateSharedGroupPermission, details, std::move(onDone),
                      std::move(onError), nullptr);
}

SyncServerPtr GetReferences(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  auto* records = destination<CGetRecordDataMap>(details, Transfer::kRecordMap);
  if (!records) return {};
  return start(
      &CSyncSoapProxy::GetReferences, details,
      [records, onDone = std::move(onDone)](response& reply) {
        GetReferencesComplete(reply, records);
        if (onDone) onDone();
      },
      std::move(onError));
}

SyncServerPtr GetFilteredSyncChunk(ITransferDetails* details, DoneHandler onDone,
                                   ErrorHandler onError) {
  auto* chunks = destination<SyncChunkQueue>(details, Transfer::kSyncChunks);
  if (!chunks) return {};
  return start(
      &CSyncSoapProxy::GetFilteredSyncChunk, details,
      [details, chunks, onDone = std::move(onDone)](response& reply) {
        GetFilteredSyncChunkComplete(details, reply, chunks);
        if (onDone) onDone();
      },
      std::move(onError));
}

namespace {

SyncServerPtr storeReferences(Forwarder forwarder, ITransferDetails* details, DoneHandler onDone,
                              ErrorHandler onError) {
  auto* records = destination<CGetRecordDataMap>(details, Transfer::kRecordMap);
  if (!records) return {};
  return start(
      forwarder, details,
      [details, records, onDone = std::move(onDone)](response& reply) {
        StoreReferencesComplete(details, reply, records);
        if (onDone) onDone();
      },
      std::move(onError));
}

}  // namespace

SyncServerPtr CreateReference(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return storeReferences(&CSyncSoapProxy::CreateReference, details, std::move(onDone),
                         std::move(onError));
}

SyncServerPtr UpdateReference(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return storeReferences(&CSyncSoapProxy::UpdateReference, details, std::move(onDone),
                         std::move(onError));
}

SyncServerPtr CreateGroup(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::CreateGroup, details, std::move(onDone), std::move(onError),
                      CreateGroupComplete);
}

SyncServerPtr CreateGroupSet(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::CreateGroupSet, details, std::move(onDone),
                      std::move(onError), CreateGroupSetComplete);
}

SyncServerPtr UpdateGroup(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::UpdateGroup, details, std::move(onDone), std::move(onError),
                      UpdateSequenceNumComplete);
}

SyncServerPtr UpdateGroupSet(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::UpdateGroupSet, details, std::move(onDone),
                      std::move(onError), UpdateSequenceNumComplete);
}

SyncServerPtr ExpungeReferences(ITransferDetails* details, DoneHandler onDone,
                                ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::ExpungeReferences, details, std::move(onDone),
                      std::move(onError), UpdateSequenceNumComplete);
}

SyncServerPtr ExpungeGroup(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::ExpungeGroup, details, std::move(onDone), std::move(onError),
                      UpdateSequenceNumComplete);
}

SyncServerPtr ExpungeGroupSet(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::ExpungeGroupSet, details, std::move(onDone),
                      std::move(onError), UpdateSequenceNumComplete);
}

SyncServerPtr ExpungeResource(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::ExpungeResource, details, std::move(onDone),
                      std::move(onError), UpdateSequenceNumComplete);
}

SyncServerPtr GetFileResourceData(ITransferDetails* details, DoneHandler onDone,
                                  ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::GetFileResourceData, details, std::move(onDone),
                      std::move(onError), nullptr);
}

SyncServerPtr GetFigureResourceData(ITransferDetails* details, DoneHandler onDone,
                                    ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::GetFigureResourceData, details, std::move(onDone),
                      std::move(onError), nullptr);
}

SyncServerPtr CreateFigureResource(ITransferDetails* details, DoneHandler onDone,
                                   ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::CreateFigureResource, details, std::move(onDone),
                      std::move(onError), CreateFigureResourceComplete);
}

SyncServerPtr CreateFileResource(ITransferDetails* details, DoneHandler onDone,
                                 ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::CreateFileResource, details, std::move(onDone),
                      std::move(onError), CreateFileResourceComplete);
}

SyncServerPtr UpdateFigureResource(ITransferDetails* details, DoneHandler onDone,
                                   ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::UpdateFigureResource, details, std::move(onDone),
                      std::move(onError), UpdateFigureResourceComplete);
}

SyncServerPtr UpdateFileResource(ITransferDetails* details, DoneHandler onDone,
                                 ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::UpdateFileResource, details, std::move(onDone),
                      std::move(onError), UpdateSequenceNumComplete);
}

SyncServerPtr GetActivityFeed(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::GetActivityFeed, details, std::move(onDone),
                      std::move(onError), GetActivityFeedComplete);
}

SyncServerPtr GetComments(ITransferDetails* details, DoneHandler onDone, ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::GetComments, details, std::move(onDone), std::move(onError),
                      GetCommentsComplete);
}

SyncServerPtr GetRetractionWatch(ITransferDetails* details, DoneHandler onDone,
                                 ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::GetRetractionWatch, details, std::move(onDone),
                      std::move(onError), GetRetractionWatchComplete);
}

SyncServerPtr GetRetractionWatchStatus(ITransferDetails* details, DoneHandler onDone,
                                       ErrorHandler onError) {
  return startReading(&CSyncSoapProxy::GetRetractionWatchStatus, details, std::move(onDone),
                      std::move(onError), GetRetractionWatchStatusComplete);
}

std::filesystem::path DownloadPath(const std::string& guid) {
  if (!IsPlainFileName(guid)) return {};
  const std::filesystem::path folder = SyncTransportOptions::Current().DownloadFolder();
  return folder.empty() ? std::filesystem::path() : folder / guid;
}

}  // namespace OZWebSync
