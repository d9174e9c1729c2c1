#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "pf/Object.h"
#include "pf/ae/Constants.h"
#include "pf/ae/Event.h"

namespace pf::ae {
class Manager;
}

// Receives the replies to events sent with a queued reply (events 'aevt'/'ansr') and hands
// each to the handler registered under its return id. One shared instance, installed as the
// reply-event handler of the runtime's event manager while it lives.
class AEAsyncResponseHandler : public pf::Object {
 public:
  using ResponseHandler = std::function<void(const pf::ae::Event& reply)>;
  using ResponseHandlerMap = std::map<std::int16_t, ResponseHandler>;

  AEAsyncResponseHandler();
  ~AEAsyncResponseHandler() override;
  AEAsyncResponseHandler(const AEAsyncResponseHandler&) = delete;
  AEAsyncResponseHandler& operator=(const AEAsyncResponseHandler&) = delete;

  // The current runtime's instance, made (and installed) on first use.
  static AEAsyncResponseHandler& sharedInstance();

  // Stores a copy of handler under returnID, replacing one stored there.
  void setResponseHandler_responseHandler(std::int16_t returnID, ResponseHandler handler);
  void removeResponseHandler(std::int16_t returnID);

  // The event handler: calls the handler stored under the incoming event's return id with
  // that event; other return ids are ignored. The entry stays; a handler may remove it.
  pf::ae::Status dispatchAEHandler_withReplyEvent(const pf::ae::Event& event, pf::ae::Event& reply);

  ResponseHandlerMap& responseHandlers() { return responseHandlers_; }
  void setResponseHandlers(const ResponseHandlerMap& handlers) { responseHandlers_ = handlers; }

 private:
  ResponseHandlerMap responseHandlers_;
  pf::ae::Manager* manager_ = nullptr;
  // Tells this instance's installation from a later one's.
  std::shared_ptr<bool> installed_;
};
