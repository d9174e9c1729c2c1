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

namespace {

std::string commentCallText(Transfer::ITransferDetails* details, const char* key) {
  Ovalith::CBasePtr<HVServices::IString> value;
  if (details->GetInfo(key, value.Out()) != Transfer::errNone || !value) return {};
  return value->c_str();
}

SyncServerPtr startCommentCall(const OZWebSync::Call& call, Transfer::ITransferDetails* details,
                               OZWebSync::DoneHandler onDone, OZWebSync::ErrorHandler onError) {
  return OZWebSync::Start(call, details, std::move(onDone), std::move(onError));
}

}  // namespace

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
  run(
      details,
      [](auto* d, auto done, auto error) {
        return startCommentCall(OZWebSync::kCreateComments, d, done, error);
      },
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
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
  run(
      details,
      [](auto* d, auto done, auto error) {
        return startCommentCall(OZWebSync::kUpdateComments, d, done, error);
      },
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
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
  run(
      details,
      [](auto* d, auto done, auto error) {
        return startCommentCall(OZWebSync::kExpungeComments, d, done, error);
      },
      [](Transfer::ITransferDetails*, ISyncSink* sink) {
        (void)sink->OnExpungeCommentsComplete();
        return true;
      });
}
