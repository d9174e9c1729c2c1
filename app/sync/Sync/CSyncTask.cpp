#include "app/sync/Sync/CSyncTask.h"

#include <charconv>
#include <string>
#include <utility>

#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "app/sync/Sync/OZWebSync.h"
#include "app/sync/Sync/SyncFaults.h"
#include "formats/webcall/error/CSoapException.h"

namespace {

// A text of the bag, empty when it has none.
std::string text(Transfer::ITransferDetails* details, const char* key) {
  Ovalith::CBasePtr<HVServices::IString> value;
  if (details->GetInfo(key, value.Out()) != Transfer::errNone || !value) return {};
  return value->c_str();
}

std::wstring wide(Transfer::ITransferDetails* details, const wchar_t* key) {
  Ovalith::CBasePtr<HVServices::IWideString> value;
  if (details->GetInfo(key, value.Out()) != Transfer::errNone || !value) return {};
  return value->c_str();
}

std::int64_t number(Transfer::ITransferDetails* details, const char* key) {
  const std::string value = text(details, key);
  std::int64_t out = 0;
  (void)std::from_chars(value.data(), value.data() + value.size(), out);
  return out;
}

// The call of a row, as the task's steps make it.
auto taskEntry(const OZWebSync::Call& call) {
  return [&call](Transfer::ITransferDetails* details, OZWebSync::DoneHandler onDone,
                 OZWebSync::ErrorHandler onError) {
    return OZWebSync::Start(call, details, std::move(onDone), std::move(onError));
  };
}

// The result of a store call: its USN must be this reply's, not an earlier call's.
void forgetResult(Transfer::ITransferDetails* details) {
  (void)details->SetInfo(Transfer::akUpdateSequenceNum, "");
}

}  // namespace

CSyncTask::CSyncTask() : m_alive(std::make_shared<CSyncTask*>(this)) {
  std::weak_ptr<CSyncTask*> alive = m_alive;
  m_errorHandler = [alive](const CSoapException& exception, Transfer::ITransferDetails* details) {
    const auto task = alive.lock();
    if (!task || !(*task)->m_sink) return;
    Transfer::error code = Transfer::errSync;
    try {
      code = OZWebSync::TranslateSoapException(exception, details);
    } catch (...) {
    }
    (*task)->m_sink->OnTaskError(code);
  };
}

CSyncTask::~CSyncTask() {
  m_alive.reset();
}

void CSyncTask::CancelAll() {
  CSyncSoapProxy::CancelAll();
}

OZWebSync::DoneHandler CSyncTask::completion(Transfer::ITransferDetails* details, Report report) {
  std::weak_ptr<CSyncTask*> alive = m_alive;
  return [alive, details, report = std::move(report)] {
    const auto task = alive.lock();
    if (!task || !(*task)->m_sink) return;
    ISyncSink* sink = (*task)->m_sink;
    bool reported = false;
    try {
      reported = report(details, sink);
    } catch (...) {
      reported = false;
    }
    // A reply without what its completion needs is a failed call, never a success.
    if (!reported) {
      (void)sink->OnTaskError(Transfer::errSync);
      return;
    }
    sink->OnTaskComplete();
  };
}

void CSyncTask::run(Transfer::ITransferDetails* details, EntryPoint call, Report report) {
  if (!m_sink || !details) return;
  std::weak_ptr<CSyncTask*> alive = m_alive;
  auto onSignedIn = [alive, details, call = std::move(call), report = std::move(report)]() mutable {
    const auto task = alive.lock();
    if (!task) return;
    // A call the bag cannot make (a container it lacks) starts nothing and would never report.
    if (!call(details, (*task)->completion(details, std::move(report)), (*task)->m_errorHandler) &&
        (*task)->m_sink)
      (void)(*task)->m_sink->OnTaskError(Transfer::errBadValue);
  };
  (void)OZWebSync::Start(OZWebSync::kAuthenticate, details, std::move(onSignedIn), m_errorHandler);
}

void CSyncTask::DoGetSyncState(Transfer::ITransferDetails* details) {
  run(details, taskEntry(OZWebSync::kGetSyncState),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        (void)sink->OnGetSyncStateComplete(number(d, Transfer::akFullSyncBefore),
                                           number(d, Transfer::akRecoverySyncBefore),
                                           number(d, Transfer::akSyncUpdateCount));
        return true;
      });
}

void CSyncTask::DoGetAccountInfo(Transfer::ITransferDetails* details) {
  run(details, taskEntry(OZWebSync::kGetAccountInfo),
      [](Transfer::ITransferDetails*, ISyncSink* sink) {
        (void)sink->OnGetAccountInfoComplete();
        return true;
      });
}

void CSyncTask::DoGetFilteredSyncChunk(Transfer::ITransferDetails* details) {
  run(details, taskEntry(OZWebSync::kGetFilteredSyncChunk),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        const std::wstring high = wide(d, Transfer::kChunkHighUSN);
        if (high.empty()) return false;  // a chunk without its high USN would be asked for again
        // A chunk that ends at or below where it began, short of the account's count, would
        // have the same chunk asked for again without end.
        const std::int64_t reached = number(d, Transfer::akChunkHighUSN);
        if (reached <= number(d, Transfer::akAfterUSN) && reached > 0 &&
            reached < number(d, Transfer::akUpdateCount))
          return false;
        (void)d->SetInfo(Transfer::kAfterUSN, high.c_str());
        (void)sink->OnGetFilteredSyncChunkComplete();
        return true;
      });
}

namespace {

// One completion per stored record of the map, in key order. A record the service did not
// store fails the step, but only after the others are recorded: they exist on the service.
template <class F>
bool eachRecord(Transfer::ITransferDetails* details, F&& complete) {
  void* pointer = nullptr;
  if (details->GetInfo(Transfer::kRecordMap, &pointer) != Transfer::errNone || !pointer)
    return false;
  bool all = true;
  for (const auto& [key, record] : *static_cast<CGetRecordDataMap*>(pointer)) {
    std::string guid, usn, id;
    (void)record.GetGuid(guid);
    (void)record.GetUpdateSequenceNum(usn);
    (void)record.GetID(id);
    if (guid.empty() || usn.empty()) {
      all = false;
      continue;
    }
    complete(guid.c_str(), usn.c_str(), id.c_str());
  }
  return all;
}

}  // namespace

void CSyncTask::DoCreateReference(Transfer::ITransferDetails* details) {
  run(details, taskEntry(OZWebSync::kCreateReference),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        return eachRecord(d, [&](const char* guid, const char* usn, const char* id) {
          (void)sink->OnCreateReferenceComplete(guid, usn, id);
        });
      });
}

void CSyncTask::DoUpdateReference(Transfer::ITransferDetails* details) {
  run(details, taskEntry(OZWebSync::kUpdateReference),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        return eachRecord(d, [&](const char* guid, const char* usn, const char* id) {
          (void)sink->OnUpdateReferenceComplete(guid, usn, id);
        });
      });
}

void CSyncTask::DoExpungeReferences(Transfer::ITransferDetails* details) {
  run(details, taskEntry(OZWebSync::kExpungeReferences),
      [](Transfer::ITransferDetails*, ISyncSink* sink) {
        (void)sink->OnExpungeReferencesComplete();
        return true;
      });
}

void CSyncTask::DoCreateGroup(Transfer::ITransferDetails* details) {
  forgetResult(details);
  run(details, taskEntry(OZWebSync::kCreateGroup),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        const std::string guid = text(d, Transfer::akGUID),
                          usn = text(d, Transfer::akUpdateSequenceNum);
        if (guid.empty() || usn.empty()) return false;
        (void)sink->OnCreateGroupComplete(guid.c_str(), usn.c_str(),
                                          text(d, Transfer::akGroupID).c_str());
        return true;
      });
}

void CSyncTask::DoUpdateGroup(Transfer::ITransferDetails* details) {
  forgetResult(details);
  run(details, taskEntry(OZWebSync::kUpdateGroup),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        const std::string guid = text(d, Transfer::akGUID),
                          usn = text(d, Transfer::akUpdateSequenceNum);
        if (usn.empty()) return false;
        (void)sink->OnUpdateGroupComplete(guid.c_str(), usn.c_str(),
                                          text(d, Transfer::akGroupID).c_str());
        return true;
      });
}

void CSyncTask::DoExpungeGroup(Transfer::ITransferDetails* details) {
  run(details, taskEntry(OZWebSync::kExpungeGroup),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        (void)sink->OnExpungeGroupComplete(text(d, Transfer::akGUID).c_str());
        return true;
      });
}

void CSyncTask::DoCreateGroupSet(Transfer::ITransferDetails* details) {
  forgetResult(details);
  run(details, taskEntry(OZWebSync::kCreateGroupSet),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        const std::string guid = text(d, Transfer::akGUID),
                          usn = text(d, Transfer::akUpdateSequenceNum);
        if (guid.empty() || usn.empty()) return false;
        (void)sink->OnCreateGroupSetComplete(guid.c_str(), usn.c_str(),
                                             text(d, Transfer::akGroupSetID).c_str());
        return true;
      });
}

void CSyncTask::DoUpdateGroupSet(Transfer::ITransferDetails* details) {
  forgetResult(details);
  run(details, taskEntry(OZWebSync::kUpdateGroupSet),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        const std::string usn = text(d, Transfer::akUpdateSequenceNum);
        if (usn.empty()) return false;
        (void)sink->OnUpdateGroupSetComplete(text(d, Transfer::akGUID).c_str(), usn.c_str(),
                                             text(d, Transfer::akGroupSetID).c_str());
        return true;
      });
}

void CSyncTask::DoExpungeGroupSet(Transfer::ITransferDetails* details) {
  run(details, taskEntry(OZWebSync::kExpungeGroupSet),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        (void)sink->OnExpungeGroupSetComplete(text(d, Transfer::akGUID).c_str());
        return true;
      });
}

void CSyncTask::DoCreateFileResource(Transfer::ITransferDetails* details) {
  forgetResult(details);
  run(details, taskEntry(OZWebSync::kCreateFileResource),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        const std::string guid = text(d, Transfer::akGUID),
                          usn = text(d, Transfer::akUpdateSequenceNum);
        if (guid.empty() || usn.empty()) return false;
        std::int64_t start = 0;
        (void)d->GetInfo(Transfer::kStartIndex, start);
        (void)sink->OnCreateFileResourceComplete(text(d, Transfer::akOZRecID).c_str(), guid.c_str(),
                                                 usn.c_str(), start);
        return true;
      });
}

void CSyncTask::DoUpdateFileResource(Transfer::ITransferDetails* details) {
  forgetResult(details);
  run(details, taskEntry(OZWebSync::kUpdateFileResource),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        const std::string usn = text(d, Transfer::akUpdateSequenceNum);
        if (usn.empty()) return false;
        (void)sink->OnUpdateFileResourceComplete(text(d, Transfer::akOZRecID).c_str(),
                                                 text(d, Transfer::akGUID).c_str(), usn.c_str());
        return true;
      });
}

void CSyncTask::DoCreateFigureResource(Transfer::ITransferDetails* details) {
  forgetResult(details);
  run(details, taskEntry(OZWebSync::kCreateFigureResource),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        const std::string guid = text(d, Transfer::akGUID),
                          usn = text(d, Transfer::akUpdateSequenceNum);
        if (guid.empty() || usn.empty()) return false;
        (void)sink->OnCreateFigureResourceComplete(text(d, Transfer::akOZRecID).c_str(),
                                                   guid.c_str(), usn.c_str());
        return true;
      });
}

void CSyncTask::DoUpdateFigureResource(Transfer::ITransferDetails* details) {
  forgetResult(details);
  run(details, taskEntry(OZWebSync::kUpdateFigureResource),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        const std::string usn = text(d, Transfer::akUpdateSequenceNum);
        if (usn.empty()) return false;
        (void)sink->OnUpdateFigureResourceComplete(text(d, Transfer::akOZRecID).c_str(),
                                                   text(d, Transfer::akGUID).c_str(), usn.c_str());
        return true;
      });
}

void CSyncTask::DoExpungeResource(Transfer::ITransferDetails* details) {
  run(details, taskEntry(OZWebSync::kExpungeResource),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        (void)sink->OnExpungeResourceComplete(text(d, Transfer::akGUID).c_str());
        return true;
      });
}

void CSyncTask::DoGetFileResourceData(Transfer::ITransferDetails* details) {
  run(details, taskEntry(OZWebSync::kGetFileResourceData),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        (void)sink->OnGetFileResourceDataComplete(
            text(d, Transfer::akOZRecID).c_str(), text(d, Transfer::akGUID).c_str(),
            text(d, Transfer::akUpdateSequenceNum).c_str(), wide(d, Transfer::kFileName).c_str());
        return true;
      });
}

void CSyncTask::DoGetFigureResourceData(Transfer::ITransferDetails* details) {
  run(details, taskEntry(OZWebSync::kGetFigureResourceData),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        (void)sink->OnGetFigureResourceDataComplete(
            text(d, Transfer::akOZRecID).c_str(), text(d, Transfer::akGUID).c_str(),
            text(d, Transfer::akUpdateSequenceNum).c_str(), wide(d, Transfer::kFigureName).c_str());
        return true;
      });
}

void CSyncTask::DoGetActivityFeed(Transfer::ITransferDetails* details) {
  std::weak_ptr<CSyncTask*> alive = m_alive;
  // The shared groups first: the feed names them.
  auto listThenFeed = [alive](Transfer::ITransferDetails* d, OZWebSync::DoneHandler onDone,
                              OZWebSync::ErrorHandler onError) -> SyncServerPtr {
    return OZWebSync::Start(
        OZWebSync::kListSharedGroups, d,
        [alive, d, onDone, onError] {
          const auto task = alive.lock();
          if (!task) return;
          if (!OZWebSync::Start(OZWebSync::kGetActivityFeed, d, onDone, onError) && (*task)->m_sink)
            (void)(*task)->m_sink->OnTaskError(Transfer::errBadValue);
        },
        onError);
  };
  run(details, listThenFeed, [](Transfer::ITransferDetails*, ISyncSink* sink) {
    (void)sink->OnGetActivityFeedComplete();
    return true;
  });
}

void CSyncTask::DoGetComments(Transfer::ITransferDetails* details) {
  run(details, taskEntry(OZWebSync::kGetComments),
      [](Transfer::ITransferDetails* d, ISyncSink* sink) {
        void* pointer = nullptr;
        if (d->GetInfo(Transfer::kComment, &pointer) != Transfer::errNone || !pointer) return false;
        const auto* comment = static_cast<const OZWebSync::CommentItem*>(pointer);
        (void)sink->OnGetCommentsComplete(text(d, Transfer::akOZRecID).c_str(),
                                          text(d, Transfer::akGUID).c_str(),
                                          comment->updateSequenceNum.c_str());
        return true;
      });
}
