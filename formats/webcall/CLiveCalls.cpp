#include "formats/webcall/CLiveCalls.h"

#include "formats/webcall/CConnectionState.h"

namespace WebCall {

void CLiveCalls::Add(CConnectionState* call) {
  std::lock_guard guard(m_lock);
  m_calls.insert(call);
}

void CLiveCalls::Remove(CConnectionState* call) {
  std::lock_guard guard(m_lock);
  m_calls.erase(call);
}

void CLiveCalls::CancelAll() {
  std::lock_guard guard(m_lock);
  for (CConnectionState* call : m_calls)
    call->Cancel();
}

}  // namespace WebCall
