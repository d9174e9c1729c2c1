#pragma once

#include <mutex>
#include <set>

namespace WebCall {

class CConnectionState;

// The calls of one client that are under way, so that all can be cancelled at once (at
// sign-out, at quit). Calls start on the main thread and may end on any; every change and a
// whole cancel are under one lock, so a cancel never reaches a call that has ended.
class CLiveCalls {
 public:
  void Add(CConnectionState* call);
  void Remove(CConnectionState* call);
  // Cancels every live call.
  void CancelAll();

 private:
  std::mutex m_lock;
  std::set<CConnectionState*> m_calls;
};

}  // namespace WebCall
