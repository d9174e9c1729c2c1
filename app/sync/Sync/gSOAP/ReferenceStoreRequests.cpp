// The calls of the service "ReferenceStore" (sync state and chunks, references, groups and
// sets, file attachments and figures, comments): their request writers and their rows
// (SyncCalls.h).
#include "app/sync/Sync/CGetRecordData.h"
#include "app/sync/Sync/OZWebSync.h"
#include "app/sync/Sync/SyncCalls.h"
#include "app/sync/Sync/gSOAP/CSoapCallState.h"
#include "app/sync/Sync/gSOAP/ReferenceOnTheWire.h"
#include "app/sync/Sync/gSOAP/XrpcMessages.h"
#include "formats/transfer/ITransferDetails.h"
#include "formats/webcall/error/CSoapException.h"
#include "pf/TextConversion.h"

namespace OZWebSync {

namespace {

using Transfer::ITransferDetails;

// One unnamed value (or one named `name`) per GUID of the caller's vector.
void addGuids(CRequestFrame& frame, ITransferDetails& bag, std::vector<val*>& vals,
              const char* name) {
  if (const auto* guids = OptionalPointer<std::vector<std::string>>(bag, Transfer::kGUIDs))
    for (const std::string& guid : *guids)
      frame.AddValue(vals, name, pf::utf8ToWideReplacing(guid));
}

// A plain request whose only argument is the GUID of the bag.
int sendGuidRequest(struct soap* soap, ITransferDetails* details, response& reply,
                    const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  frame.AddValue(frame.Arguments().val_, "guid", frame.Require(bag, Transfer::kGUID));
  return frame.Send(bag, reply);
}

int sendReferences(struct soap* soap, ITransferDetails* details, response& reply,
                   const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  if (const auto* records = OptionalPointer<CGetRecordDataMap>(bag, Transfer::kRecordMap)) {
    for (const auto& entry : *records) {
      fn* function = frame.NewFunction(wireName);
      _add_reference_request(soap, function, *records, entry.first);
      frame.Request().fn_.push_back(function);
    }
  }
  // Each function of the reply answers for its own record.
  return frame.Send(bag, reply, false, CRequestFrame::ReplyCheck::errorOnly);
}

int sendDownload(struct soap* soap, ITransferDetails* details, response& reply,
                 const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::download);
  const std::wstring guid = frame.Require(bag, Transfer::kGUID);
  const std::string name = pf::wideToUtf8Replacing(guid);
  // The GUID names the file the data goes to: it must be one plain file name.
  if (!IsPlainFileName(name)) throw Transfer::errBadValue;
  if (CSoapCallState* state = CSoapCallState::Of(soap)) state->downloadName = name;
  frame.AddValue(frame.Arguments().val_, "guid", guid);
  return frame.Send(bag, reply);
}

enum class ResourceKind { file, figure };
enum class ResourceCall { create, update };

int sendUpload(struct soap* soap, ITransferDetails* details, response& reply, const char* wireName,
               ResourceKind kind, ResourceCall call) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::upload);
  const bool file = kind == ResourceKind::file;
  const std::wstring name = frame.Require(bag, file ? Transfer::kFileName : Transfer::kFigureName);
  std::wstring guid;
  std::wstring referenceGuid;
  if (call == ResourceCall::create) {
    referenceGuid = frame.Require(bag, Transfer::kReferenceGUID);
  } else if (file) {
    guid = frame.Require(bag, Transfer::kGUID);
    referenceGuid = frame.Require(bag, Transfer::kReferenceGUID);
  } else {
    referenceGuid = frame.Require(bag, Transfer::kReferenceGUID);
    guid = frame.Require(bag, Transfer::kGUID);
  }
  const std::wstring path = frame.Require(bag, Transfer::kFileData);

  map* resource = frame.NewMap(file ? "fileResource" : "figureResource");
  _xop__Include* record = soap_new__xop__Include(soap);
  include* attachment = soap_new_include(soap);
  if (!record || !attachment) throw CSoapException(SOAP_EOM, "", "");
  if (_open_data(soap, 0, path, *record) == SOAP_OK) {
    attachment->name = soap_new_std__string(soap);
    attachment->href = soap_new_std__string(soap);
    if (!attachment->name || !attachment->href) throw CSoapException(SOAP_EOM, "", "");
    *attachment->name = "Stream";
    *attachment->href = record->id;
    attachment->xop__Include = record;
    resource->include_ = attachment;
  }
  frame.AddValue(resource->val_, "name", name);
  if (call == ResourceCall::update) frame.AddValue(resource->val_, "guid", guid);
  frame.AddValue(resource->val_, "referenceGuid", referenceGuid);
  frame.Arguments().map_.push_back(resource);
  return frame.Send(bag, reply);
}

template <ResourceKind kind, ResourceCall call>
int writeUpload(struct soap* soap, ITransferDetails* details, response& reply,
                const char* wireName) {
  return sendUpload(soap, details, reply, wireName, kind, call);
}

int writeGetReferences(struct soap* soap, ITransferDetails* details, response& reply,
                       const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  frame.AddValue(frame.Arguments().val_, "includeBiblioContent",
                 frame.Require(bag, Transfer::kWithContent));
  map* guidList = frame.NewMap("referenceGuidList");
  list* guids = frame.NewList("guids");
  addGuids(frame, bag, guids->val_, nullptr);
  guidList->list_.push_back(guids);
  frame.Arguments().map_.push_back(guidList);
  return frame.Send(bag, reply);
}

int writeGetFilteredSyncChunk(struct soap* soap, ITransferDetails* details, response& reply,
                              const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  const std::wstring afterUSN = frame.Require(bag, Transfer::kAfterUSN);
  const std::wstring maxEntries = frame.Require(bag, Transfer::kMaxEntries);
  const std::wstring references = frame.Require(bag, Transfer::kIncludeReferences);
  const std::wstring groups = frame.Require(bag, Transfer::kIncludeGroups);
  const std::wstring groupSets = frame.Require(bag, Transfer::kIncludeGroupSets);
  const std::wstring excludeExpunged = frame.Require(bag, Transfer::kExcludeExpungedItems);

  frame.AddValue(frame.Arguments().val_, "afterUSN", afterUSN);
  frame.AddValue(frame.Arguments().val_, "maxEntries", maxEntries);
  map* filter = frame.NewMap("filter");
  frame.AddValue(filter->val_, "includeReferences", references);
  frame.AddValue(filter->val_, "includeAllGroups", groups);
  frame.AddValue(filter->val_, "includeGroupSets", groupSets);
  frame.AddValue(filter->val_, "excludeExpungedItems", excludeExpunged);
  if (references == L"1") frame.AddValue(filter->val_, "includeAllReferenceBiblioContent", L"1");
  frame.Arguments().map_.push_back(filter);
  return frame.Send(bag, reply);
}

int writeCreateGroup(struct soap* soap, ITransferDetails* details, response& reply,
                     const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  map* group = frame.NewMap("group");
  frame.AddValue(group->val_, "name", frame.Require(bag, Transfer::kGroupName));
  std::wstring text;
  if (frame.Optional(bag, Transfer::kParentGUID, text, true))
    frame.AddValue(group->val_, "parentGuid", text);
  std::int64_t kind = 0;
  if (bag.GetInfo(Transfer::kType, kind) == Transfer::errNone)
    frame.AddValue(group->val_, "type", _group_type(kind));
  if (frame.Optional(bag, Transfer::kSpec, text, true)) frame.AddValue(group->val_, "spec", text);
  frame.Arguments().map_.push_back(group);
  return frame.Send(bag, reply);
}

int writeUpdateGroup(struct soap* soap, ITransferDetails* details, response& reply,
                     const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  map* group = frame.NewMap("group");
  frame.AddValue(group->val_, "guid", frame.Require(bag, Transfer::kGUID));
  frame.AddValue(group->val_, "name", frame.Require(bag, Transfer::kGroupName));
  std::int64_t kind = 0;
  if (bag.GetInfo(Transfer::kType, kind) == Transfer::errNone)
    frame.AddValue(group->val_, "type", _group_type(kind));
  std::wstring text;
  if (frame.Optional(bag, Transfer::kSpec, text, true)) frame.AddValue(group->val_, "spec", text);
  if (frame.Optional(bag, Transfer::kParentGUID, text, true))
    frame.AddValue(group->val_, "parentGuid", text);
  frame.Arguments().map_.push_back(group);
  return frame.Send(bag, reply);
}

int writeCreateGroupSet(struct soap* soap, ITransferDetails* details, response& reply,
                        const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  map* set = frame.NewMap("groupset");
  frame.AddValue(set->val_, "name", frame.Require(bag, Transfer::kGroupSetName));
  frame.Arguments().map_.push_back(set);
  return frame.Send(bag, reply);
}

int writeUpdateGroupSet(struct soap* soap, ITransferDetails* details, response& reply,
                        const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  map* set = frame.NewMap("groupSet");
  frame.AddValue(set->val_, "guid", frame.Require(bag, Transfer::kGUID));
  frame.AddValue(set->val_, "name", frame.Require(bag, Transfer::kGroupSetName));
  frame.Arguments().map_.push_back(set);
  return frame.Send(bag, reply);
}

int writeExpungeReferences(struct soap* soap, ITransferDetails* details, response& reply,
                           const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  map* guidList = frame.NewMap("referenceGuidList");
  list* guids = frame.NewList("guids");
  addGuids(frame, bag, guids->val_, nullptr);
  guidList->list_.push_back(guids);
  frame.Arguments().map_.push_back(guidList);
  return frame.Send(bag, reply);
}

int writeGetComments(struct soap* soap, ITransferDetails* details, response& reply,
                     const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  map* arguments = frame.NewMap(nullptr);
  list* guidList = frame.NewList("guidList");
  frame.AddValue(guidList->val_, "guid", frame.Require(bag, Transfer::kGUID));
  arguments->list_.push_back(guidList);
  frame.Arguments().map_.push_back(arguments);
  return frame.Send(bag, reply);
}

int writeCreateComments(struct soap* soap, ITransferDetails* details, response& reply,
                        const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  const std::wstring referenceGuid = frame.Require(bag, Transfer::kReferenceGUID);
  const auto& comment = RequiredPointer<CSyncChunk::CommentItem>(bag, Transfer::kComment);
  map* commentDetails = frame.NewMap("commentDetails");
  list* commentList = frame.NewList("commentList");
  map* one = frame.NewMap(nullptr);
  frame.AddValue(one->val_, "referenceGuid", referenceGuid);
  frame.AddValue(one->val_, "comment", comment.comment);
  frame.AddValue(one->val_, "created", std::to_wstring(comment.created));
  frame.AddValue(one->val_, "updated", std::to_wstring(comment.updated));
  frame.AddValue(one->val_, "styleRun", comment.styleRun);
  commentList->map_.push_back(one);
  commentDetails->list_.push_back(commentList);
  frame.Arguments().map_.push_back(commentDetails);
  return frame.Send(bag, reply);
}

int writeUpdateComments(struct soap* soap, ITransferDetails* details, response& reply,
                        const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  const std::wstring guid = frame.Require(bag, Transfer::kGUID);
  const auto& comment = RequiredPointer<CSyncChunk::CommentItem>(bag, Transfer::kComment);
  map* commentDetails = frame.NewMap("commentDetails");
  list* commentList = frame.NewList("commentList");
  map* one = frame.NewMap(nullptr);
  frame.AddValue(one->val_, "guid", guid);
  frame.AddValue(one->val_, "comment", comment.comment);
  frame.AddValue(one->val_, "updated", std::to_wstring(comment.updated));
  frame.AddValue(one->val_, "styleRun", comment.styleRun);
  commentList->map_.push_back(one);
  commentDetails->list_.push_back(commentList);
  frame.Arguments().map_.push_back(commentDetails);
  return frame.Send(bag, reply);
}

int writeExpungeComments(struct soap* soap, ITransferDetails* details, response& reply,
                         const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
  map* arguments = frame.NewMap(nullptr);
  list* guidList = frame.NewList("guidList");
  addGuids(frame, bag, guidList->val_, "guid");
  arguments->list_.push_back(guidList);
  frame.Arguments().map_.push_back(arguments);
  return frame.Send(bag, reply);
}

}  // namespace

constinit const Call kGetSyncState{"ReferenceStore.getSyncState", SendEmptyRequest,
                                   ReadIntoBag<GetSyncStateComplete>};
constinit const Call kGetCurrentUsage{"ReferenceStore.getCurrentUsage", SendEmptyRequest,
                                      ReadIntoBag<GetCurrentUsageComplete>};
constinit const Call kGetFilteredSyncChunk{
    "ReferenceStore.getFilteredSyncChunk", writeGetFilteredSyncChunk,
    ReadIntoWithBag<SyncChunkQueue, GetFilteredSyncChunkComplete>, Transfer::kSyncChunks};

constinit const Call kGetReferences{"ReferenceStore.getReferences", writeGetReferences,
                                    ReadInto<CGetRecordDataMap, GetReferencesComplete>,
                                    Transfer::kRecordMap};
constinit const Call kCreateReference{"ReferenceStore.createReference", sendReferences,
                                      ReadIntoWithBag<CGetRecordDataMap, StoreReferencesComplete>,
                                      Transfer::kRecordMap};
constinit const Call kUpdateReference{"ReferenceStore.updateReference", sendReferences,
                                      ReadIntoWithBag<CGetRecordDataMap, StoreReferencesComplete>,
                                      Transfer::kRecordMap};
constinit const Call kExpungeReferences{"ReferenceStore.expungeReferences", writeExpungeReferences,
                                        ReadIntoBag<UpdateSequenceNumComplete>};

constinit const Call kCreateGroup{"ReferenceStore.createGroup", writeCreateGroup,
                                  ReadIntoBag<CreateGroupComplete>};
constinit const Call kUpdateGroup{"ReferenceStore.updateGroup", writeUpdateGroup,
                                  ReadIntoBag<UpdateSequenceNumComplete>};
constinit const Call kExpungeGroup{"ReferenceStore.expungeGroup", sendGuidRequest,
                                   ReadIntoBag<UpdateSequenceNumComplete>};
constinit const Call kCreateGroupSet{"ReferenceStore.createGroupSet", writeCreateGroupSet,
                                     ReadIntoBag<CreateGroupSetComplete>};
constinit const Call kUpdateGroupSet{"ReferenceStore.updateGroupSet", writeUpdateGroupSet,
                                     ReadIntoBag<UpdateSequenceNumComplete>};
constinit const Call kExpungeGroupSet{"ReferenceStore.expungeGroupSet", sendGuidRequest,
                                      ReadIntoBag<UpdateSequenceNumComplete>};

constinit const Call kGetFileResourceData{"ReferenceStore.getFileResourceData", sendDownload};
constinit const Call kGetFigureResourceData{"ReferenceStore.getFigureResourceData", sendDownload};
constinit const Call kCreateFileResource{"ReferenceStore.createFileResource",
                                         writeUpload<ResourceKind::file, ResourceCall::create>,
                                         ReadIntoBag<CreateFileResourceComplete>};
constinit const Call kUpdateFileResource{"ReferenceStore.updateFileResource",
                                         writeUpload<ResourceKind::file, ResourceCall::update>,
                                         ReadIntoBag<UpdateSequenceNumComplete>};
constinit const Call kCreateFigureResource{"ReferenceStore.createFigureResource",
                                           writeUpload<ResourceKind::figure, ResourceCall::create>,
                                           ReadIntoBag<CreateFigureResourceComplete>};
constinit const Call kUpdateFigureResource{"ReferenceStore.updateFigureResource",
                                           writeUpload<ResourceKind::figure, ResourceCall::update>,
                                           ReadIntoBag<UpdateFigureResourceComplete>};
constinit const Call kExpungeResource{"ReferenceStore.expungeResource", sendGuidRequest,
                                      ReadIntoBag<UpdateSequenceNumComplete>};

constinit const Call kGetComments{"ReferenceStore.getComments", writeGetComments,
                                  ReadIntoBag<GetCommentsComplete>};
// The reply is read into the caller's comment record, which must be there before anything
// is sent.
constinit const Call kCreateComments{"ReferenceStore.createComments", writeCreateComments,
                                     ReadIntoBag<GetCommentsComplete>, Transfer::kComment};
constinit const Call kUpdateComments{"ReferenceStore.updateComments", writeUpdateComments,
                                     ReadIntoBag<GetCommentsComplete>, Transfer::kComment};
constinit const Call kExpungeComments{"ReferenceStore.expungeComments", writeExpungeComments};

}  // namespace OZWebSync
