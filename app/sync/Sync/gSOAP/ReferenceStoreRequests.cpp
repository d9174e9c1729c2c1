// The requests of the service "ReferenceStore": sync state and chunks, references, groups
// and sets, file attachments and figures, comments.
#include "app/sync/Sync/CGetRecordData.h"
#include "app/sync/Sync/gSOAP/CSoapCallState.h"
#include "app/sync/Sync/gSOAP/ReferenceOnTheWire.h"
#include "app/sync/Sync/gSOAP/XrpcMessages.h"
#include "app/sync/Sync/gSOAP/XrpcRequests.h"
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

int sendEmptyStoreRequest(struct soap* soap, ITransferDetails* details, response& reply,
                          const char* wireName) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, wireName, Attachments::none);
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

}  // namespace

int soap_call_ns1__GetSyncState(struct soap* soap, ITransferDetails* details, response& reply) {
  return sendEmptyStoreRequest(soap, details, reply, "ReferenceStore.getSyncState");
}

int soap_call_ns1__GetCurrentUsage(struct soap* soap, ITransferDetails* details, response& reply) {
  return sendEmptyStoreRequest(soap, details, reply, "ReferenceStore.getCurrentUsage");
}

int soap_call_ns1__GetReferences(struct soap* soap, ITransferDetails* details, response& reply) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, "ReferenceStore.getReferences", Attachments::none);
  frame.AddValue(frame.Arguments().val_, "includeBiblioContent",
                 frame.Require(bag, Transfer::kWithContent));
  map* guidList = frame.NewMap("referenceGuidList");
  list* guids = frame.NewList("guids");
  addGuids(frame, bag, guids->val_, nullptr);
  guidList->list_.push_back(guids);
  frame.Arguments().map_.push_back(guidList);
  return frame.Send(bag, reply);
}

int soap_call_ns1__GetFilteredSyncChunk(struct soap* soap, ITransferDetails* details,
                                        response& reply) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, "ReferenceStore.getFilteredSyncChunk", Attachments::none);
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

int soap_call_ns1__CreateReference(struct soap* soap, ITransferDetails* details, response& reply) {
  return sendReferences(soap, details, reply, "ReferenceStore.createReference");
}

int soap_call_ns1__UpdateReference(struct soap* soap, ITransferDetails* details, response& reply) {
  return sendReferences(soap, details, reply, "ReferenceStore.updateReference");
}

int soap_call_ns1__CreateGroup(struct soap* soap, ITransferDetails* details, response& reply) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, "ReferenceStore.createGroup", Attachments::none);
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

int soap_call_ns1__UpdateGroup(struct soap* soap, ITransferDetails* details, response& reply) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, "ReferenceStore.updateGroup", Attachments::none);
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

int soap_call_ns1__CreateGroupSet(struct soap* soap, ITransferDetails* details, response& reply) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, "ReferenceStore.createGroupSet", Attachments::none);
  map* set = frame.NewMap("groupset");
  frame.AddValue(set->val_, "name", frame.Require(bag, Transfer::kGroupSetName));
  frame.Arguments().map_.push_back(set);
  return frame.Send(bag, reply);
}

int soap_call_ns1__UpdateGroupSet(struct soap* soap, ITransferDetails* details, response& reply) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, "ReferenceStore.updateGroupSet", Attachments::none);
  map* set = frame.NewMap("groupSet");
  frame.AddValue(set->val_, "guid", frame.Require(bag, Transfer::kGUID));
  frame.AddValue(set->val_, "name", frame.Require(bag, Transfer::kGroupSetName));
  frame.Arguments().map_.push_back(set);
  return frame.Send(bag, reply);
}

int soap_call_ns1__ExpungeReferences(struct soap* soap, ITransferDetails* details,
                                     response& reply) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, "ReferenceStore.expungeReferences", Attachments::none);
  map* guidList = frame.NewMap("referenceGuidList");
  list* guids = frame.NewList("guids");
  addGuids(frame, bag, guids->val_, nullptr);
  guidList->list_.push_back(guids);
  frame.Arguments().map_.push_back(guidList);
  return frame.Send(bag, reply);
}

int soap_call_ns1__ExpungeGroup(struct soap* soap, ITransferDetails* details, response& reply) {
  return sendGuidRequest(soap, details, reply, "ReferenceStore.expungeGroup");
}

int soap_call_ns1__ExpungeGroupSet(struct soap* soap, ITransferDetails* details, response& reply) {
  return sendGuidRequest(soap, details, reply, "ReferenceStore.expungeGroupSet");
}

int soap_call_ns1__ExpungeResource(struct soap* soap, ITransferDetails* details, response& reply) {
  return sendGuidRequest(soap, details, reply, "ReferenceStore.expungeResource");
}

int soap_call_ns1__GetFileResourceData(struct soap* soap, ITransferDetails* details,
                                       response& reply) {
  return sendDownload(soap, details, reply, "ReferenceStore.getFileResourceData");
}

int soap_call_ns1__GetFigureResourceData(struct soap* soap, ITransferDetails* details,
                                         response& reply) {
  return sendDownload(soap, details, reply, "ReferenceStore.getFigureResourceData");
}

int soap_call_ns1__CreateFileResource(struct soap* soap, ITransferDetails* details,
                                      response& reply) {
  return sendUpload(soap, details, reply, "ReferenceStore.createFileResource", ResourceKind::file,
                    ResourceCall::create);
}

int soap_call_ns1__UpdateFileResource(struct soap* soap, ITransferDetails* details,
                                      response& reply) {
  return sendUpload(soap, details, reply, "ReferenceStore.updateFileResource", ResourceKind::file,
                    ResourceCall::update);
}

int soap_call_ns1__CreateFigureResource(struct soap* soap, ITransferDetails* details,
                                        response& reply) {
  return sendUpload(soap, details, reply, "ReferenceStore.createFigureResource",
                    ResourceKind::figure, ResourceCall::create);
}

int soap_call_ns1__UpdateFigureResource(struct soap* soap, ITransferDetails* details,
                                        response& reply) {
  return sendUpload(soap, details, reply, "ReferenceStore.updateFigureResource",
                    ResourceKind::figure, ResourceCall::update);
}

int soap_call_ns1__GetComments(struct soap* soap, ITransferDetails* details, response& reply) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, "ReferenceStore.getComments", Attachments::none);
  map* arguments = frame.NewMap(nullptr);
  list* guidList = frame.NewList("guidList");
  frame.AddValue(guidList->val_, "guid", frame.Require(bag, Transfer::kGUID));
  arguments->list_.push_back(guidList);
  frame.Arguments().map_.push_back(arguments);
  return frame.Send(bag, reply);
}

int soap_call_ns1__CreateComments(struct soap* soap, ITransferDetails* details, response& reply) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, "ReferenceStore.createComments", Attachments::none);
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

int soap_call_ns1__UpdateComments(struct soap* soap, ITransferDetails* details, response& reply) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, "ReferenceStore.updateComments", Attachments::none);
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

int soap_call_ns1__ExpungeComments(struct soap* soap, ITransferDetails* details, response& reply) {
  ITransferDetails& bag = RequireDetails(details);
  CRequestFrame frame(soap, "ReferenceStore.expungeComments", Attachments::none);
  map* arguments = frame.NewMap(nullptr);
  list* guidList = frame.NewList("guidList");
  addGuids(frame, bag, guidList->val_, "guid");
  arguments->list_.push_back(guidList);
  frame.Arguments().map_.push_back(arguments);
  return frame.Send(bag, reply);
}

}  // namespace OZWebSync
