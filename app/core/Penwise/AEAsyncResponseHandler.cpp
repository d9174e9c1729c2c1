/*
 * Routes queued replies to the handler waiting for each one. The constructor installs a single
 * callback with the event manager, and that callback passes every reply to
 * dispatchAEHandler_withReplyEvent, which looks up the event's return id in the map. Senders
 * register under the return id of the event they sent.
 */
#include "app/core/Penwise/AEAsyncResponseHandler.h"

#include <memory>

#include "pf/Runtime.h"
#include "pf/ae/Manager.h"

AEAsyncResponseHandler::AEAsyncResponseHandler()
    : manager_(&pf::ae::Manager::shared()), installed_(std::make_shared<bool>(true)) {
  // The callback captures a raw this, so the weak token has to be tested before this is used; once
  // the token has expired the reply is dropped with kNoErr.
  manager_->installHandler(pf::ae::kClassCore, pf::ae::kEventAnswer,
                           [this, mine = std::weak_ptr<bool>(installed_)](
                               const pf::ae::Event& event, pf::ae::Event& reply) {
                             if (mine.expired()) return pf::ae::kNoErr;
                             return dispatchAEHandler_withReplyEvent(event, reply);
                           });
}

AEAsyncResponseHandler::~AEAsyncResponseHandler() {
  // Expires the token first, so the callback does nothing even if it stays installed because the
  // test below fails.
  installed_.reset();
  // Remove the handler only from a manager that still lives.
  if (auto* rt = pf::Runtime::currentOrNull(); rt && rt->find<pf::ae::Manager>() == manager_)
    manager_->removeHandler(pf::ae::kClassCore, pf::ae::kEventAnswer);
}

AEAsyncResponseHandler& AEAsyncResponseHandler::sharedInstance() {
  return pf::Runtime::current().obtain<AEAsyncResponseHandler>(
      [] { return std::make_shared<AEAsyncResponseHandler>(); });
}

void AEAsyncResponseHandler::setResponseHandler_responseHandler(std::int16_t returnID,
                                                                ResponseHandler handler) {
  responseHandlers_[returnID] = std::move(handler);
}

void AEAsyncResponseHandler::removeResponseHandler(std::int16_t returnID) {
  // Erasing an id that is not in the map does nothing.
  responseHandlers_.erase(returnID);
}

pf::ae::Status AEAsyncResponseHandler::dispatchAEHandler_withReplyEvent(const pf::ae::Event& event,
                                                                        pf::ae::Event& /*reply*/) {
  auto it = responseHandlers_.find(event.returnID());
  // An empty handler is treated like a missing one, since calling an empty std::function throws.
  if (it == responseHandlers_.end() || !it->second) return pf::ae::kNoErr;
  // A copy: the handler may remove its own entry and still runs to its end.
  ResponseHandler handler = it->second;
  handler(event);
  return pf::ae::kNoErr;
}
