#pragma once

#include <cstdint>
#include <functional>

#include "pf/Object.h"

namespace pf::ae {
class Event;
}

// Whether Word runs with an add-in that works with this application: Word's process is
// pinged once ('PING' with a queued reply) and the answer kept until Word's process changes
// or reset() is called. The application enables its Word commands by isRunning().
class PenwiseInstanceManager : public pf::Object {
 public:
  using ResponseHandler = std::function<void(const pf::ae::Event& reply)>;

  PenwiseInstanceManager() = default;

  // The current runtime's instance, made on first use and kept for the runtime's life.
  static PenwiseInstanceManager& sharedInstance();

  // The known answer, refreshed as follows: no Word → false; a Word process not pinged yet
  // → ping it and answer false until its reply says otherwise. Never waits.
  bool isRunning();
  // Sends 'PING' to process pid with a queued reply; handler gets the reply. On a failed
  // send nothing is registered.
  void asyncPingPenwise_responseHandler(std::int32_t pid, ResponseHandler handler);
  // Forgets the answer, so that the next isRunning() pings again.
  void reset();

  std::int32_t pid() const { return pid_; }
  void setPid(std::int32_t pid) { pid_ = pid; }
  bool pingResponse() const { return pingResponse_; }
  void setPingResponse(bool response) { pingResponse_ = response; }
  bool hasPendingResponse() const { return hasPendingResponse_; }
  void setHasPendingResponse(bool pending) { hasPendingResponse_ = pending; }
  std::int16_t pendingReturnID() const { return pendingReturnID_; }
  void setPendingReturnID(std::int16_t returnID) { pendingReturnID_ = returnID; }

 private:
  std::int32_t pid_ = 0;
  bool pingResponse_ = false;
  bool hasPendingResponse_ = false;
  std::int16_t pendingReturnID_ = 0;
};
