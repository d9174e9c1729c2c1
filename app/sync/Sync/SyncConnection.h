#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "OZWebSyncH.h"
#include "app/sync/Sync/gSOAP/CSoapCallState.h"
#include "formats/webcall/CSoapBinding.h"

namespace Transfer {
class ITransferDetails;
}

class CWebServiceLog;

// The proxy of one connection. The SOAP context points into these strings, so they live
// exactly as long as the connection.
class CProxyServerSettings {
 public:
  // Applies the system's HTTPS proxy, when one is on, with the credentials kept for it.
  void InitProxyServerSettings(struct soap* soap);
  // Replaces the credentials for the rest of the connection's life.
  void SetCredentials(struct soap* soap, const std::string& user, const std::string& password);
  ~CProxyServerSettings();

 private:
  std::uint16_t m_port = 0;
  std::string m_host;
  std::string m_user;
  std::string m_password;
};

// One SOAP context and a forwarder per wire function of the sync service. A context serves
// one call; nothing here is shared between calls.
class syncSoapBinding : public WebCall::CSoapBinding {
 public:
  // Each runs the request writer of its function on this context: the transport's code,
  // or 20 without a context.
  // "ReferenceStore.createFigureResource"
  virtual int ns1__CreateFigureResource(Transfer::ITransferDetails* details,
                                        OZWebSync::response& reply);
  // "ReferenceStore.createFileResource"
  virtual int ns1__CreateFileResource(Transfer::ITransferDetails* details,
                                      OZWebSync::response& reply);
  // "ReferenceStore.createGroup"
  virtual int ns1__CreateGroup(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "ReferenceStore.createGroupSet"
  virtual int ns1__CreateGroupSet(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "ReferenceStore.createReference"
  virtual int ns1__CreateReference(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "ReferenceStore.expungeGroup"
  virtual int ns1__ExpungeGroup(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "ReferenceStore.expungeGroupSet"
  virtual int ns1__ExpungeGroupSet(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "ReferenceStore.expungeReferences"
  virtual int ns1__ExpungeReferences(Transfer::ITransferDetails* details,
                                     OZWebSync::response& reply);
  // "ReferenceStore.expungeResource"
  virtual int ns1__ExpungeResource(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "ReferenceStore.expungeComments"
  virtual int ns1__ExpungeComments(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "ReferenceStore.getComments"
  virtual int ns1__GetComments(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "ReferenceStore.getCurrentUsage"
  virtual int ns1__GetCurrentUsage(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "ReferenceStore.getFigureResourceData"
  virtual int ns1__GetFigureResourceData(Transfer::ITransferDetails* details,
                                         OZWebSync::response& reply);
  // "ReferenceStore.getFileResourceData"
  virtual int ns1__GetFileResourceData(Transfer::ITransferDetails* details,
                                       OZWebSync::response& reply);
  // "ReferenceStore.getFilteredSyncChunk"
  virtual int ns1__GetFilteredSyncChunk(Transfer::ITransferDetails* details,
                                        OZWebSync::response& reply);
  // "ReferenceStore.getReferences"
  virtual int ns1__GetReferences(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "ReferenceStore.getSyncState"
  virtual int ns1__GetSyncState(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "ReferenceStore.updateComments"
  virtual int ns1__UpdateComments(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "ReferenceStore.updateFigureResource"
  virtual int ns1__UpdateFigureResource(Transfer::ITransferDetails* details,
                                        OZWebSync::response& reply);
  // "ReferenceStore.updateFileResource"
  virtual int ns1__UpdateFileResource(Transfer::ITransferDetails* details,
                                      OZWebSync::response& reply);
  // "ReferenceStore.updateGroup"
  virtual int ns1__UpdateGroup(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "ReferenceStore.updateGroupSet"
  virtual int ns1__UpdateGroupSet(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "ReferenceStore.updateReference"
  virtual int ns1__UpdateReference(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "ReferenceStore.createComments"
  virtual int ns1__CreateComments(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "SharedLibrary.getLibraryDetails"
  virtual int ns1__GetLibraryDetails(Transfer::ITransferDetails* details,
                                     OZWebSync::response& reply);
  // "SharedLibrary.inviteMembers"
  virtual int ns1__InviteMembers(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "SharedLibrary.listSharedLibraries"
  virtual int ns1__ListSharedLibraries(Transfer::ITransferDetails* details,
                                       OZWebSync::response& reply);
  // "SharedLibrary.reinviteMember"
  virtual int ns1__ReinviteMember(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "SharedLibrary.revokeMember"
  virtual int ns1__RevokeMember(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "SharedLibrary.updateSharedLibraryPermission"
  virtual int ns1__UpdateSharedLibraryPermission(Transfer::ITransferDetails* details,
                                                 OZWebSync::response& reply);
  // "SharedLibrary.getSharedGroupDetails"
  virtual int ns1__GetSharedGroupDetails(Transfer::ITransferDetails* details,
                                         OZWebSync::response& reply);
  // "SharedLibrary.shareGroup"
  virtual int ns1__ShareGroup(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "SharedLibrary.listSharedGroups"
  virtual int ns1__ListSharedGroups(Transfer::ITransferDetails* details,
                                    OZWebSync::response& reply);
  // "SharedLibrary.revokeSharedGroupMember"
  virtual int ns1__RevokeGroupMember(Transfer::ITransferDetails* details,
                                     OZWebSync::response& reply);
  // "SharedLibrary.updateSharedGroupPermission"
  virtual int ns1__UpdateSharedGroupPermission(Transfer::ITransferDetails* details,
                                               OZWebSync::response& reply);
  // "UserStore.authenticate"
  virtual int ns1__Authenticate(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "UserStore.getAccountInfo"
  virtual int ns1__GetAccountInfo(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "UserStore.refreshAuthentication"
  virtual int ns1__RefreshAuthentication(Transfer::ITransferDetails* details,
                                         OZWebSync::response& reply);
  // "ActivityFeed.getActivityFeed"
  virtual int ns1__GetActivityFeed(Transfer::ITransferDetails* details, OZWebSync::response& reply);
  // "RetractionWatch.getStatus"
  virtual int ns1__GetRetractionWatchStatus(Transfer::ITransferDetails* details,
                                            OZWebSync::response& reply);
  // "RetractionWatch.getRetractionWatch"
  virtual int ns1__GetRetractionWatch(Transfer::ITransferDetails* details,
                                      OZWebSync::response& reply);
};

// A connection to the sync service: the binding with the client's call state attached to
// its context (logs when switched on, time-outs, UTF-8 strings, proxy, verified TLS).
template <class Binding>
class OZWebSoapServer : public Binding {
 public:
  OZWebSoapServer();
  ~OZWebSoapServer() override;

  CSoapCallState& State() { return m_state; }
  const CSoapCallState& State() const { return m_state; }
  CProxyServerSettings& Proxy() { return m_proxy; }

 private:
  CProxyServerSettings m_proxy;
  CSoapCallState m_state;
  std::unique_ptr<CWebServiceLog> m_log;
};

extern template class OZWebSoapServer<syncSoapBinding>;
