/*
 * Keeps track of whether Word's add-in answers, without blocking the caller. isRunning compares
 * Word's current process with the remembered pid and pings only when they differ; the reply
 * arrives later through AEAsyncResponseHandler and sets pingResponse_, which subsequent calls
 * return. Pid 0 stands for no known process.
 */
#include "app/core/Penwise/PenwiseInstanceManager.h"

#include <memory>

#include "app/core/Penwise/AEAsyncResponseHandler.h"
#include "app/core/Penwise/PenwiseLink.h"
#include "pf/Runtime.h"
#include "pf/Weak.h"
#include "pf/ae/Descriptor.h"
#include "pf/ae/Event.h"
#include "pf/ae/Manager.h"

PenwiseInstanceManager& PenwiseInstanceManager::sharedInstance() {
  return pf::Runtime::current().obtain<PenwiseInstanceManager>(
      [] { return std::make_shared<PenwiseInstanceManager>(); });
}

bool PenwiseInstanceManager::isRunning() {
  auto word = FindWordProcess();
  if (!word) {
    setPid(0);
    // An answer from a process that has ended must not carry over to the next one.
    setPingResponse(false);
  } else if (*word != pid_) {
    // The pid is stored before the ping, so repeated calls while the reply is outstanding take
    // neither branch and send no second ping.
    setPid(*word);
    setPingResponse(false);
    // The reply may come after this object is gone, so the callback holds a weak reference and
    // checks it.
    pf::Weak<PenwiseInstanceManager> self(this);
    asyncPingPenwise_responseHandler(*word, [self](const pf::ae::Event& reply) {
      PenwiseInstanceManager* me = self.get();
      if (!me) return;
      // A reply that comes after reset() (pid 0) enables nothing.
      me->setPingResponse(reply.hasParam(kPNWSResult) && me->pid() != 0);
    });
  }
  return pingResponse_;
}

void PenwiseInstanceManager::asyncPingPenwise_responseHandler(std::int32_t pid,
                                                              ResponseHandler handler) {
  // Zero and negative values name no process to ping.
  if (pid <= 0) return;
  pf::ae::Event ping(kPNWSEventClass, kPNWSPing, pf::ae::Descriptor::fromProcessID(pid));
  if (pf::ae::Manager::shared().send(ping, nullptr, pf::ae::SendMode::QueueReply,
                                     pf::ae::kDefaultTimeout) != pf::ae::kNoErr)
    return;
  auto& responses = AEAsyncResponseHandler::sharedInstance();
  // At most one ping handler: a reply to an older ping is dropped.
  if (hasPendingResponse_) responses.removeResponseHandler(pendingReturnID_);
  setHasPendingResponse(true);
  setPendingReturnID(ping.returnID());
  pf::Weak<PenwiseInstanceManager> self(this);
  responses.setResponseHandler_responseHandler(
      ping.returnID(), [self, handler = std::move(handler)](const pf::ae::Event& reply) {
        // The caller's handler runs before the entry is removed. Erasing the entry from inside its
        // own call is possible because the dispatcher runs a copy.
        if (handler) handler(reply);
        if (PenwiseInstanceManager* me = self.get())
          AEAsyncResponseHandler::sharedInstance().removeResponseHandler(me->pendingReturnID());
      });
}

void PenwiseInstanceManager::reset() {
  // With pid 0 a running Word looks new to isRunning(), which then pings again; a reply arriving
  // before that is ignored.
  setPid(0);
  setPingResponse(false);
}
