// The calls that send comments: a new comment of a reference, a changed one, and the
// deletion of comments. The service answers a new or changed comment with the comment as
// it holds it, read like a getComments reply into the caller's comment record.
#include <string>
#include <utility>

#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/sync/Sync/CSyncSoapProxy.h"
#include "app/sync/Sync/CSyncTask.h"
#include "app/sync/Sync/OZWebSync.h"
#include "app/sync/Sync/SyncConnection.h"
#include "pf/TextConversion.h"

void CSyncSoapWorker::DoCreateComments(Transfer::ITransferDetails* details,
                                       OZWebSync::response& reply) {
  Finish(m_connection.ns1__CreateComments(details, reply));
}

void CSyncSoapWorker::DoUpdateComments(Transfer::ITransferDetails* details,
                                       OZWebSync::response& reply) {
  Finish(m_connection.ns1__UpdateComments(details, reply));
}

void CSyncSoapWorker::DoExpungeComments(Transfer::ITransferDetails* details,
                                        OZWebSync::response& reply) {
  Finish(m_connection.ns1__ExpungeComments(details, reply));
}

void CSyncSoapProxy::CreateComments(const SyncServerPtr& server,
                                    Transfer::ITransferDetails* details,
                                    OZWebSync::ReplyHandler onReply,
                                    OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoCreateComments, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::UpdateComments(const SyncServerPtr& server,
                                    Transfer::ITransferDetails* details,
                                    OZWebSync::ReplyHandler onReply,
                                    OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoUpdateComments, server, details, std::move(onReply),
                std::move(onError));
}

void CSyncSoapProxy::ExpungeComments(const SyncServerPtr& server,
                                     Transfer::ITransferDetails* details,
                                     OZWebSync::ReplyHandler onReply,
                                     OZWebSync::ErrorHandler onError) {
  DispatchAsync(&CSyncSoapWorker::DoExpungeComments, server, details, std::move(onReply),
                std::move(onError));
}

namespace {

using CommentForwarder = void (CSyncSoapProxy::*)(const SyncServerPtr&, Transfer::ITransferDetails*,
                                                  OZWebSync::ReplyHandler, OZWebSync::ErrorHandler);

SyncServerPtr commentCall(CommentForwarder forwarder, Transfer::ITransferDetails* details,
                          OZWebSync::DoneHandler onDone, OZWebSync::ErrorHandler onError,
                          bool readsComment) {
  // The comment record must be there before anything is sent: the reply is read into it.
  void* record = nullptr;
  if (readsComment &&
      (!details || details->GetInfo(Transfer::kComment, &record) != Transfer::errNone || !record))
    return {};
  auto server = std::make_shared<SyncServer>();
  (server.get()->*forwarder)(
      server, details,
      [details, onDone = std::move(onDone), readsComment](OZWebSync::response& reply) {
        if (readsComment) OZWebSync::GetCommentsComplete(details, reply);
        if (onDone) onDone();
      },
      std::move(onError));
  return server;
}

std::string commentCallText(Transfer::ITransferDetails* details, const char* key) {
  Ovalith::CBasePtr<HVServices::IString> value;
  if (details->GetInfo(key, value.Out()) != Transfer::errNone || !value) return {};
  return value->c_str();
}

}  // namespace

namespace OZWebSync {

SyncServerPtr CreateComments(Transfer::ITransferDetails* details, DoneHandler onDone,
                             ErrorHandler onError) {
  return commentCall(&CSyncSoapProxy::CreateComments, details, std::move(onDone),
                     std::move(onError), true);
}

SyncServerPtr UpdateComments(Transfer::ITransferDetails* details, DoneHandler onDone,
                             ErrorHandler onError) {
  return commentCall(&CSyncSoapProxy::UpdateComments, details, std::move(onDone),
                     std::move(onError), true);
}

SyncServerPtr ExpungeComments(Transfer::ITransferDetails* details, DoneHandler onDone,
                              ErrorHandler onError) {
  return commentCall(&CSyncSoapProxy::ExpungeComments, details, std::move(onDone),
                     std::move(onError), false);
}

}  // namespace OZWebSync

namespace {

// Before the call the record's GUID (for a new comment) and USN are emptied, so that only
// this reply can fill them.
OZWebSync::CommentItem* sentComment(Transfer::ITransferDetails* details, bool keepGuid) {
  void* pointer = nullptr;
  if (!details || details->GetInfo(Transfer::kComment, &pointer) != Transfer::errNone || !pointer)
    return nullptr;
  auto* comment = static_cast<OZWebSync::CommentItem*>(pointer);
  if (!keepGuid) comment->guid.clear();
  comment->updateSequenceNum.clear();
  return comment;
}

}  // namespace

void CSyncTask::DoCreateComments(Transfer::ITransferDetails* details) {
  (void)sentComment(details, false);
  run(details, OZWebSync::CreateComments, [](Transfer::ITransferDetails* d, ISyncSink* sink) {
    void* pointer = nullptr;
    if (d->GetInfo(Transfer::kComment, &pointer) != Transfer::errNone || !pointer) return false;
    const auto* comment = static_cast<const OZWebSync::CommentItem*>(pointer);
    if (comment->guid.empty() || comment->updateSequenceNum.empty()) return false;
    (void)sink->OnCreateCommentsComplete(commentCallText(d, Transfer::akOZRecID).c_str(),
                                         pf::wideToUtf8Replacing(comment->guid).c_str(),
                                         comment->updateSequenceNum.c_str());
    return true;
  });
}

void CSyncTask::DoUpdateComments(Transfer::ITransferDetails* details) {
  (void)sentComment(details, true);
  run(details, OZWebSync::UpdateComments, [](Transfer::ITransferDetails* d, ISyncSink* sink) {
    void* pointer = nullptr;
    if (d->GetInfo(Transfer::kComment, &pointer) != Transfer::errNone || !pointer) return false;
    const auto* comment = static_cast<const OZWebSync::CommentItem*>(pointer);
    if (comment->updateSequenceNum.empty()) return false;
    (void)sink->OnUpdateCommentsComplete(commentCallText(d, Transfer::akOZRecID).c_str(),
                                         commentCallText(d, Transfer::akGUID).c_str(),
                                         comment->updateSequenceNum.c_str());
    return true;
  });
}

void CSyncTask::DoExpungeComments(Transfer::ITransferDetails* details) {
  run(details, OZWebSync::ExpungeComments, [](Transfer::ITransferDetails*, ISyncSink* sink) {
    (void)sink->OnExpungeCommentsComplete();
    return true;
  });
}
