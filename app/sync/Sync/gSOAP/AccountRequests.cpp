// The calls of the services "UserStore", "SharedLibrary", "ActivityFeed" and
// "RetractionWatch": their request writers and their rows (SyncCalls.h).
#include <vector>

#include "app/sync/Sync/OZWebSync.h"
#include "app/sync/Sync/SyncCalls.h"
#include "app/sync/Sync/gSOAP/CSoapCallState.h"
#include "app/sync/Sync/gSOAP/XrpcMessages.h"
#include "formats/transfer/ITransferDetails.h"

namespace OZWebSync {

namespace {

using Transfer::ITransferDetails;

// The most identifiers one retraction lookup carries.
constexpr std::size_t kRetractionBatch = 1000;

std::wstring readOnlyFlag(std::int64_t value) {
  return value != 0 ? L"1" : L"0";
}

std::wstring requireReadOnly(ITransferDetails& bag) {
  std::int64_t value = 0;
  Transfer::ThrowOnError(bag.GetInfo(Transfer::kReadOnly, value));
  return readOnlyFlag(value);
}

void addInvitees(CRequestFrame& frame, ITransferDetails& bag, std::vector<val*>& vals) {
  if (const auto* list = OptionalPointer<std::vector<std::wstring>>(bag, Transfer::kInviteList))
    for (const std::wstring& address : *list)
      frame.AddValue(vals, nullptr, address);
}

// Takes identifiers from the end of the caller's vector, removing each, until it is empty
// or the request holds `room` more of them.
void takeFromEnd(CRequestFrame& frame, std::vector<std::wstring>* source, std::vector<val*>& vals,
                 std::size_t& taken) {
  while (source && !source->empty() && taken < kRetractionBatch) {
    const std::wstring identifier = source->back();
    source->pop_back();
    frame.AddValue(vals, nullptr, identifier);
    ++taken;
  }
}

int writeAuthenticate(struct soap* soap, ITransferDetails* details, response& reply,
                      const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  const std::wstring user = frame.Require(bag, Transfer::kUser);
  const std::wstring password = frame.Require(bag, Transfer::kPassword);
  const CSoapCallState* state = CSoapCallState::Of(soap);
  std::vector<val*>& vals = frame.Arguments().val_;
  frame.AddValue(vals, "userName", user);
  frame.AddValue(vals, "password", password);
  frame.AddValue(vals, "devKey", state ? state->devKey : std::wstring());
  frame.AddValue(vals, "secret", state ? state->secret : std::wstring());
  return frame.Send(bag, reply);
}

int writeInviteMembers(struct soap* soap, ITransferDetails* details, response& reply,
                       const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  map* invitation = frame.NewMap("Details");
  frame.AddValue(invitation->val_, "message", frame.Require(bag, Transfer::kInviteMessage));
  frame.AddValue(invitation->val_, "library_id", frame.Require(bag, Transfer::kUID));
  frame.AddValue(invitation->val_, "readOnly", requireReadOnly(bag));
  list* invitees = frame.NewList("inviteList");
  addInvitees(frame, bag, invitees->val_);
  invitation->list_.push_back(invitees);
  frame.Arguments().map_.push_back(invitation);
  return frame.Send(bag, reply);
}

int writeGetLibraryDetails(struct soap* soap, ITransferDetails* details, response& reply,
                           const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  frame.AddValue(frame.Arguments().val_, "library_id", frame.Require(bag, Transfer::kUID));
  return frame.Send(bag, reply);
}

int writeReinviteMember(struct soap* soap, ITransferDetails* details, response& reply,
                        const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  map* member = frame.NewMap("Details");
  frame.AddValue(member->val_, "library_id", frame.Require(bag, Transfer::kUID));
  frame.AddValue(member->val_, "email", frame.Require(bag, Transfer::kEmail));
  frame.Arguments().map_.push_back(member);
  return frame.Send(bag, reply);
}

int writeRevokeMember(struct soap* soap, ITransferDetails* details, response& reply,
                      const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  map* member = frame.NewMap("Details");
  frame.AddValue(member->val_, "library_id", frame.Require(bag, Transfer::kUID));
  frame.AddValue(member->val_, "token", frame.Require(bag, Transfer::kToken));
  frame.Arguments().map_.push_back(member);
  return frame.Send(bag, reply);
}

int writeUpdateSharedLibraryPermission(struct soap* soap, ITransferDetails* details,
                                       response& reply, const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  map* member = frame.NewMap("Details");
  frame.AddValue(member->val_, "library_id", frame.Require(bag, Transfer::kUID));
  std::wstring email;
  if (frame.Optional(bag, Transfer::kEmail, email, true))
    frame.AddValue(member->val_, "invitee_email", email);
  frame.AddValue(member->val_, "token", frame.Require(bag, Transfer::kToken));
  frame.AddValue(member->val_, "readOnly", requireReadOnly(bag));
  frame.Arguments().map_.push_back(member);
  return frame.Send(bag, reply);
}

int writeGetSharedGroupDetails(struct soap* soap, ITransferDetails* details, response& reply,
                               const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  frame.AddValue(frame.Arguments().val_, "guid", frame.Require(bag, Transfer::kGroupID));
  return frame.Send(bag, reply);
}

int writeShareGroup(struct soap* soap, ITransferDetails* details, response& reply,
                    const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  map* share = frame.NewMap("Details");
  std::wstring message;
  if (frame.Optional(bag, Transfer::kInviteMessage, message, false))
    frame.AddValue(share->val_, "message", message);
  frame.AddValue(share->val_, "guid", frame.Require(bag, Transfer::kGroupID));
  std::int64_t readOnly = 0;
  if (bag.GetInfo(Transfer::kReadOnly, readOnly) == Transfer::errNone)
    frame.AddValue(share->val_, "readOnly", readOnlyFlag(readOnly));
  list* members = frame.NewList("members");
  addInvitees(frame, bag, members->val_);
  share->list_.push_back(members);
  frame.Arguments().map_.push_back(share);
  return frame.Send(bag, reply);
}

int writeRevokeGroupMember(struct soap* soap, ITransferDetails* details, response& reply,
                           const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  map* member = frame.NewMap("Details");
  frame.AddValue(member->val_, "guid", frame.Require(bag, Transfer::kGroupID));
  frame.AddValue(member->val_, "shareeEmail", frame.Require(bag, Transfer::kEmail));
  frame.Arguments().map_.push_back(member);
  return frame.Send(bag, reply);
}

int writeUpdateSharedGroupPermission(struct soap* soap, ITransferDetails* details, response& reply,
                                     const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  map* member = frame.NewMap("Details");
  frame.AddValue(member->val_, "guid", frame.Require(bag, Transfer::kGroupID));
  frame.AddValue(member->val_, "shareeEmail", frame.Require(bag, Transfer::kEmail));
  frame.AddValue(member->val_, "readOnly", requireReadOnly(bag));
  frame.Arguments().map_.push_back(member);
  return frame.Send(bag, reply);
}

int writeGetActivityFeed(struct soap* soap, ITransferDetails* details, response& reply,
                         const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  std::wstring library;
  if (!frame.Optional(bag, Transfer::kTeamGuid, library, true))
    library = frame.Require(bag, Transfer::kUID);
  frame.AddValue(frame.Arguments().val_, "libraryId", library);
  map* filter = frame.NewMap("feedFilter");
  std::wstring usn;
  if (frame.Optional(bag, Transfer::kAfterUSN, usn, false))
    frame.AddValue(filter->val_, "afterUSN", usn);
  if (frame.Optional(bag, Transfer::kBeforeUSN, usn, false))
    frame.AddValue(filter->val_, "beforeUSN", usn);
  frame.Arguments().map_.push_back(filter);
  // An error reply fails the call like any other: a caller that paged on it would ask
  // again without end.
  return frame.Send(bag, reply);
}

int writeGetRetractionWatch(struct soap* soap, ITransferDetails* details, response& reply,
                            const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  map* identifiers = frame.NewMap(nullptr);
  list* dois = frame.NewList("doi");
  list* pmids = frame.NewList("pmid");
  std::size_t taken = 0;
  takeFromEnd(frame,
              OptionalPointer<std::vector<std::wstring>>(bag, Transfer::RetractionWatch::kDOIs),
              dois->val_, taken);
  takeFromEnd(frame,
              OptionalPointer<std::vector<std::wstring>>(bag, Transfer::RetractionWatch::kPMIDs),
              pmids->val_, taken);
  identifiers->list_.push_back(dois);
  identifiers->list_.push_back(pmids);
  frame.Arguments().map_.push_back(identifiers);
  return frame.Send(bag, reply);
}

}  // namespace

constinit const Call kAuthenticate{"UserStore.authenticate", writeAuthenticate,
                                   ReadIntoBag<AuthenticateComplete>, nullptr, Policy::signIn};
constinit const Call kRefreshAuthentication{"UserStore.refreshAuthentication", SendEmptyRequest,
                                            ReadIntoBag<AuthenticateComplete>};
constinit const Call kGetAccountInfo{"UserStore.getAccountInfo", SendEmptyRequest,
                                     ReadIntoBag<GetAccountInfoComplete>};

constinit const Call kInviteMembers{"SharedLibrary.inviteMembers", writeInviteMembers};
constinit const Call kListSharedLibraries{"SharedLibrary.listSharedLibraries", SendEmptyRequest,
                                          ReadInto<SharedLibraryMap, ListSharedLibrariesComplete>,
                                          Transfer::kSharedLibraryMap};
constinit const Call kGetLibraryDetails{"SharedLibrary.getLibraryDetails", writeGetLibraryDetails,
                                        ReadIntoWithBag<SharedUserList, GetLibraryDetailsComplete>,
                                        Transfer::kSharedUserList};
constinit const Call kReinviteMember{"SharedLibrary.reinviteMember", writeReinviteMember};
constinit const Call kRevokeMember{"SharedLibrary.revokeMember", writeRevokeMember};
constinit const Call kUpdateSharedLibraryPermission{"SharedLibrary.updateSharedLibraryPermission",
                                                    writeUpdateSharedLibraryPermission};
constinit const Call kGetSharedGroupDetails{
    "SharedLibrary.getSharedGroupDetails", writeGetSharedGroupDetails,
    ReadInto<SharedUserList, GetSharedGroupDetailsComplete>, Transfer::kSharedUserList};
constinit const Call kShareGroup{"SharedLibrary.shareGroup", writeShareGroup};
constinit const Call kListSharedGroups{"SharedLibrary.listSharedGroups",
                                       SendEmptyRequest,
                                       ReadInto<SharedGroupMap, ListSharedGroupsComplete>,
                                       Transfer::kSharedGroupMap,
                                       Policy::plain,
                                       EmptyContainer<SharedGroupMap>};
constinit const Call kRevokeGroupMember{"SharedLibrary.revokeSharedGroupMember",
                                        writeRevokeGroupMember};
constinit const Call kUpdateSharedGroupPermission{"SharedLibrary.updateSharedGroupPermission",
                                                  writeUpdateSharedGroupPermission};

constinit const Call kGetActivityFeed{"ActivityFeed.getActivityFeed", writeGetActivityFeed,
                                      ReadIntoBag<GetActivityFeedComplete>};
constinit const Call kGetRetractionWatchStatus{"RetractionWatch.getStatus", SendEmptyRequest,
                                               ReadIntoBag<GetRetractionWatchStatusComplete>};
constinit const Call kGetRetractionWatch{"RetractionWatch.getRetractionWatch",
                                         writeGetRetractionWatch,
                                         ReadIntoBag<GetRetractionWatchComplete>};

}  // namespace OZWebSync
