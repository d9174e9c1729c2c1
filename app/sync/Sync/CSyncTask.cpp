#include "app/sync/Sync/CSyncTask.h"

#include <utility>

#include "app/sync/Sync/OZWebSync.h"
#include "app/sync/Sync/SyncFaults.h"
#include "app/sync/Sync/SyncKeptConnection.h"
#include "formats/webcall/error/CSoapException.h"
#include "foundation/Common/CaughtFailure.h"

CSyncTask::CSyncTask()
    : m_alive(std::make_shared<CSyncTask*>(this)),
      m_guard(std::make_shared<SyncBagGuard>()),
      m_connection(std::make_shared<SyncKeptConnection>(m_guard)) {
  std::weak_ptr<CSyncTask*> alive = m_alive;
  m_errorHandler = [alive](const CSoapException& exception, Transfer::ITransferDetails* details) {
    const auto task = alive.lock();
    if (!task || !(*task)->m_sink) return;
    Transfer::error code = Transfer::errSync;
    try {
      code = OZWebSync::TranslateSoapException(exception, details);
    } catch (...) {
      // The bag refused the message: the step fails all the same, as a failed call.
      Common::LogCaught();
    }
    (*task)->m_sink->OnTaskError(code);
  };
}

CSyncTask::~CSyncTask() {
  m_alive.reset();
  // The owner frees the bag and its containers next: a call's thread still building its
  // request from them finishes first.
  m_guard->Close();
}

void CSyncTask::ForgetConnection() {
  m_connection = std::make_shared<SyncKeptConnection>(m_guard);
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
      reported = !report || report(details);
    } catch (...) {
      Common::LogCaught();
      reported = false;
    }
    // A reply without what its report needs is a failed call, never a success.
    if (!reported) {
      (void)sink->OnTaskError(Transfer::errSync);
      return;
    }
    sink->OnTaskComplete();
  };
}

void CSyncTask::start(Transfer::ITransferDetails* details, Calls calls, std::size_t at,
                      Report report) {
  OZWebSync::DoneHandler onDone;
  if (at + 1 < calls->size()) {
    std::weak_ptr<CSyncTask*> alive = m_alive;
    onDone = [alive, details, calls, at, report = std::move(report)] {
      if (const auto task = alive.lock()) (*task)->start(details, calls, at + 1, report);
    };
  } else {
    onDone = completion(details, std::move(report));
  }
  // A call the bag cannot make (a container it lacks) starts nothing and would never report.
  if (!OZWebSync::Start(m_connection, *(*calls)[at], details, std::move(onDone), m_errorHandler) &&
      m_sink)
    (void)m_sink->OnTaskError(Transfer::errBadValue);
}

SyncServerPtr CSyncTask::RunAhead(const OZWebSync::Call& call, Transfer::ITransferDetails* details,
                                  std::function<void()> done,
                                  std::function<void(const CSoapException&)> failed) {
  std::weak_ptr<CSyncTask*> alive = m_alive;
  SyncServerPtr server;
  if (!details || !OZWebSync::Start(
                      m_connection, call, details,
                      [alive, done = std::move(done)] {
                        if (alive.lock() && done) done();
                      },
                      [alive, failed = std::move(failed)](const CSoapException& exception,
                                                          Transfer::ITransferDetails*) {
                        if (alive.lock() && failed) failed(exception);
                      },
                      &server))
    return {};
  return server;
}

void CSyncTask::Run(const OZWebSync::Call& call, Transfer::ITransferDetails* details,
                    Report report) {
  Run({&call}, details, std::move(report));
}

void CSyncTask::Run(std::initializer_list<const OZWebSync::Call*> calls,
                    Transfer::ITransferDetails* details, Report report) {
  if (!m_sink || !details || calls.size() == 0) return;
  auto list = std::make_shared<const std::vector<const OZWebSync::Call*>>(calls);
  std::weak_ptr<CSyncTask*> alive = m_alive;
  auto onSignedIn = [alive, details, list, report = std::move(report)]() mutable {
    if (const auto task = alive.lock()) (*task)->start(details, list, 0, std::move(report));
  };
  (void)OZWebSync::Start(m_connection, OZWebSync::kAuthenticate, details, std::move(onSignedIn),
                         m_errorHandler);
}
