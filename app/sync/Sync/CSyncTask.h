#pragma once

#include <functional>
#include <memory>

#include "app/sync/Sync/CSyncSoapProxy.h"
#include "app/sync/Sync/ISyncSink.h"

class CSoapException;

// The sync controller's web calls: each Do method signs in when the bag's token needs it,
// starts the operation and returns at once; on the main thread the operation's results
// go from the bag to the sink, then OnTaskComplete; a failure gives one OnTaskError.
// A task deleted while calls are in flight leaves their reports undelivered.
class CSyncTask {
 public:
  CSyncTask();
  virtual ~CSyncTask();
  CSyncTask(const CSyncTask&) = delete;
  CSyncTask& operator=(const CSyncTask&) = delete;

  void Initialize(ISyncSink* sink) { m_sink = sink; }
  // Every sync call in flight in the program ends with code 18.
  static void CancelAll();

  void DoGetSyncState(Transfer::ITransferDetails* details);
  void DoGetAccountInfo(Transfer::ITransferDetails* details);
  void DoGetFilteredSyncChunk(Transfer::ITransferDetails* details);
  void DoCreateReference(Transfer::ITransferDetails* details);
  void DoUpdateReference(Transfer::ITransferDetails* details);
  void DoExpungeReferences(Transfer::ITransferDetails* details);
  void DoCreateGroup(Transfer::ITransferDetails* details);
  void DoUpdateGroup(Transfer::ITransferDetails* details);
  void DoExpungeGroup(Transfer::ITransferDetails* details);
  void DoCreateGroupSet(Transfer::ITransferDetails* details);
  void DoUpdateGroupSet(Transfer::ITransferDetails* details);
  void DoExpungeGroupSet(Transfer::ITransferDetails* details);
  void DoCreateFileResource(Transfer::ITransferDetails* details);
  void DoUpdateFileResource(Transfer::ITransferDetails* details);
  void DoCreateFigureResource(Transfer::ITransferDetails* details);
  void DoUpdateFigureResource(Transfer::ITransferDetails* details);
  void DoExpungeResource(Transfer::ITransferDetails* details);
  void DoGetFileResourceData(Transfer::ITransferDetails* details);
  void DoGetFigureResourceData(Transfer::ITransferDetails* details);
  void DoGetActivityFeed(Transfer::ITransferDetails* details);
  void DoGetComments(Transfer::ITransferDetails* details);
  // Comments sent (SyncCommentCalls.cpp): the record id under akOZRecID, the comment record
  // under kComment; a reply without the comment's GUID and USN fails the call.
  void DoCreateComments(Transfer::ITransferDetails* details);
  void DoUpdateComments(Transfer::ITransferDetails* details);
  void DoExpungeComments(Transfer::ITransferDetails* details);

 private:
  using EntryPoint = std::function<SyncServerPtr(Transfer::ITransferDetails*,
                                                 OZWebSync::DoneHandler, OZWebSync::ErrorHandler)>;
  // Reads the results and reports them; false when one the sink needs is missing.
  using Report = std::function<bool(Transfer::ITransferDetails*, ISyncSink*)>;

  void run(Transfer::ITransferDetails* details, EntryPoint call, Report report);
  OZWebSync::DoneHandler completion(Transfer::ITransferDetails* details, Report report);

  ISyncSink* m_sink = nullptr;
  OZWebSync::ErrorHandler m_errorHandler;
  std::shared_ptr<CSyncTask*> m_alive;  // callbacks hold it weakly
};
