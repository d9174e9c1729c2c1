#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "app/sync/Sync/ISyncSink.h"
#include "app/sync/Sync/SyncBagGuard.h"
#include "app/sync/Sync/SyncCalls.h"

class CSoapException;
class SyncKeptConnection;

// The sync controller's web calls. Run signs in when the bag's token needs it, starts the
// call and returns at once; on the main thread the caller's report reads the call's results
// from the bag (SyncResults.h), then the sink hears OnTaskComplete. The task's calls take
// turns on one kept-alive connection. A failure, or a report
// that finds the results lacking, gives one OnTaskError instead. A task deleted while calls
// are in flight leaves their reports undelivered; its deletion waits for a call's thread
// still building a request from the bag, after which the bag may go.
class CSyncTask {
 public:
  // Reads the results of a call and hands them on; false when one it needs is missing.
  using Report = std::function<bool(Transfer::ITransferDetails*)>;

  CSyncTask();
  virtual ~CSyncTask();
  CSyncTask(const CSyncTask&) = delete;
  CSyncTask& operator=(const CSyncTask&) = delete;

  void Initialize(ISyncSink* sink) { m_sink = sink; }
  // Lets the kept connection go (calls in flight keep theirs): the next call opens a new
  // one with the settings then in force. At a run's start and end, so that no connection
  // outlives its run.
  void ForgetConnection();
  // Every sync call in flight in the program ends with code 18.
  static void CancelAll();

  void Run(const OZWebSync::Call& call, Transfer::ITransferDetails* details, Report report);
  // Calls made one after another as one step: each after the one before succeeded, the
  // report after the last. A call the bag cannot make (a container it lacks) starts nothing
  // and fails the step with Transfer::errBadValue.
  void Run(std::initializer_list<const OZWebSync::Call*> calls, Transfer::ITransferDetails* details,
           Report report);
  // A call made ahead of the step that will need it, on a bag of its own that nothing else
  // touches while it is under way, without signing in (the call before it just did). Its
  // end goes to `done` or `failed`, never to the sink, and to neither once the task is
  // gone. On the run's kept connection when that is idle; the connection it runs on, null
  // when nothing started.
  SyncServerPtr RunAhead(const OZWebSync::Call& call, Transfer::ITransferDetails* details,
                         std::function<void()> done,
                         std::function<void(const CSoapException&)> failed);

 private:
  using Calls = std::shared_ptr<const std::vector<const OZWebSync::Call*>>;

  void start(Transfer::ITransferDetails* details, Calls calls, std::size_t at, Report report);
  OZWebSync::DoneHandler completion(Transfer::ITransferDetails* details, Report report);

  ISyncSink* m_sink = nullptr;
  OZWebSync::ErrorHandler m_errorHandler;
  std::shared_ptr<CSyncTask*> m_alive;  // callbacks hold it weakly
  SyncBagGuardPtr m_guard;
  std::shared_ptr<SyncKeptConnection> m_connection;
};
