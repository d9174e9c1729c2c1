/*
 * Declares the calls to the sync service, which share one signature, so a single function pointer
 * type fits them all. Inputs travel in through the bag, and results come back as the tree of
 * functions, maps, lists and values under the reply. Failure has two routes, and a caller must
 * cover both: a non-zero return when the transport fails, and an exception when an input is
 * missing or the service answers with an error. The reply is worth reading only after a return of
 * 0.
 */
#pragma once

#include "OZWebSyncH.h"

namespace Transfer {
// The declarations below pass the bag by pointer only, so the incomplete type is enough here. Code
// that creates or fills a bag needs formats/transfer/ITransferDetails.h itself.
class ITransferDetails;
}

// The request writers, one per wire function, in the binding's order. Each reads its
// inputs from the call's bag (a required one that is missing throws Transfer::error before
// anything is sent), posts the request on the call's context and fills the reply: 0, or
// the transport's code. An error reply throws CSoapException 12.
namespace OZWebSync {

// The context must outlive every use of the reply: gSOAP allocates the objects it parses in the
// context's managed memory, so the pointers inside the reply dangle after soap_destroy and
// soap_end. Copy out what has to last longer. A gSOAP context also serves one call at a time and
// must not be shared by threads that run calls at once.
int soap_call_ns1__CreateFigureResource(struct soap* soap, Transfer::ITransferDetails* details,
                                        response& reply);
int soap_call_ns1__CreateFileResource(struct soap* soap, Transfer::ITransferDetails* details,
                                      response& reply);
int soap_call_ns1__CreateGroup(struct soap* soap, Transfer::ITransferDetails* details,
                               response& reply);
int soap_call_ns1__CreateGroupSet(struct soap* soap, Transfer::ITransferDetails* details,
                                  response& reply);
// A non-zero return does not tell whether the service carried out the request, because the
// connection can break after the post and before the reply. Sending a create again at that point
// may produce a second record. A Transfer::error is different: it comes before the post, so the
// service has seen nothing.
int soap_call_ns1__CreateReference(struct soap* soap, Transfer::ITransferDetails* details,
                                   response& reply);
int soap_call_ns1__ExpungeGroup(struct soap* soap, Transfer::ITransferDetails* details,
                                response& reply);
int soap_call_ns1__ExpungeGroupSet(struct soap* soap, Transfer::ITransferDetails* details,
                                   response& reply);
// When a request holds several functions, the reply has one result for each, but FailXRPCError
// looks only at the reply itself and its first function. With three results, an error in the first
// throws, while an error in the second or third stays in the reply for the caller to find, for
// example by passing each result to IsOK.
int soap_call_ns1__ExpungeReferences(struct soap* soap, Transfer::ITransferDetails* details,
                                     response& reply);
int soap_call_ns1__ExpungeResource(struct soap* soap, Transfer::ITransferDetails* details,
                                   response& reply);
int soap_call_ns1__ExpungeComments(struct soap* soap, Transfer::ITransferDetails* details,
                                   response& reply);
// Readers of a reply must expect gaps even after a return of 0. The fn_ member of a response is a
// pointer to a vector and can be null, as can the map_, val_, list_ and error_ of each function.
// FirstFunction covers the first case by returning null.
int soap_call_ns1__GetComments(struct soap* soap, Transfer::ITransferDetails* details,
                               response& reply);
int soap_call_ns1__GetCurrentUsage(struct soap* soap, Transfer::ITransferDetails* details,
                                   response& reply);
int soap_call_ns1__GetFigureResourceData(struct soap* soap, Transfer::ITransferDetails* details,
                                         response& reply);
int soap_call_ns1__GetFileResourceData(struct soap* soap, Transfer::ITransferDetails* details,
                                       response& reply);
int soap_call_ns1__GetFilteredSyncChunk(struct soap* soap, Transfer::ITransferDetails* details,
                                        response& reply);
int soap_call_ns1__GetReferences(struct soap* soap, Transfer::ITransferDetails* details,
                                 response& reply);
int soap_call_ns1__GetSyncState(struct soap* soap, Transfer::ITransferDetails* details,
                                response& reply);
int soap_call_ns1__UpdateComments(struct soap* soap, Transfer::ITransferDetails* details,
                                  response& reply);
int soap_call_ns1__UpdateFigureResource(struct soap* soap, Transfer::ITransferDetails* details,
                                        response& reply);
int soap_call_ns1__UpdateFileResource(struct soap* soap, Transfer::ITransferDetails* details,
                                      response& reply);
int soap_call_ns1__UpdateGroup(struct soap* soap, Transfer::ITransferDetails* details,
                               response& reply);
int soap_call_ns1__UpdateGroupSet(struct soap* soap, Transfer::ITransferDetails* details,
                                  response& reply);
int soap_call_ns1__UpdateReference(struct soap* soap, Transfer::ITransferDetails* details,
                                   response& reply);
int soap_call_ns1__CreateComments(struct soap* soap, Transfer::ITransferDetails* details,
                                  response& reply);
int soap_call_ns1__GetLibraryDetails(struct soap* soap, Transfer::ITransferDetails* details,
                                     response& reply);
int soap_call_ns1__InviteMembers(struct soap* soap, Transfer::ITransferDetails* details,
                                 response& reply);
int soap_call_ns1__ListSharedLibraries(struct soap* soap, Transfer::ITransferDetails* details,
                                       response& reply);
int soap_call_ns1__ReinviteMember(struct soap* soap, Transfer::ITransferDetails* details,
                                  response& reply);
int soap_call_ns1__RevokeMember(struct soap* soap, Transfer::ITransferDetails* details,
                                response& reply);
int soap_call_ns1__UpdateSharedLibraryPermission(struct soap* soap,
                                                 Transfer::ITransferDetails* details,
                                                 response& reply);
int soap_call_ns1__GetSharedGroupDetails(struct soap* soap, Transfer::ITransferDetails* details,
                                         response& reply);
int soap_call_ns1__ShareGroup(struct soap* soap, Transfer::ITransferDetails* details,
                              response& reply);
int soap_call_ns1__ListSharedGroups(struct soap* soap, Transfer::ITransferDetails* details,
                                    response& reply);
int soap_call_ns1__RevokeGroupMember(struct soap* soap, Transfer::ITransferDetails* details,
                                     response& reply);
int soap_call_ns1__UpdateSharedGroupPermission(struct soap* soap,
                                               Transfer::ITransferDetails* details,
                                               response& reply);
// A service URL has to satisfy IsPermittedServiceUrl, since the password and the token travel with
// requests: an https address passes, a plain http one only when it names this machine.
int soap_call_ns1__Authenticate(struct soap* soap, Transfer::ITransferDetails* details,
                                response& reply);
int soap_call_ns1__GetAccountInfo(struct soap* soap, Transfer::ITransferDetails* details,
                                  response& reply);
int soap_call_ns1__RefreshAuthentication(struct soap* soap, Transfer::ITransferDetails* details,
                                         response& reply);
int soap_call_ns1__GetActivityFeed(struct soap* soap, Transfer::ITransferDetails* details,
                                   response& reply);
int soap_call_ns1__GetRetractionWatchStatus(struct soap* soap, Transfer::ITransferDetails* details,
                                            response& reply);
int soap_call_ns1__GetRetractionWatch(struct soap* soap, Transfer::ITransferDetails* details,
                                      response& reply);

}  // namespace OZWebSync
