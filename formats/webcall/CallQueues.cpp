/*
 * Runs a web call's work on the global queue and carries its failures to the main queue. The
 * request posts its own answer, so only failures are handled here.
 */
#include "formats/webcall/CallQueues.h"

#include "formats/webcall/error/CSoapException.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/Dispatch.h"

namespace WebCall {

void DispatchAsyncTask(std::function<void()> task) {
  pf::dispatch::global().async(std::move(task));
}

void DispatchTaskResponse(std::function<void()> task) {
  pf::dispatch::main().async(std::move(task));
}

void CallSoapFunction(const std::function<void()>& request, const FailureHandler& onFailure,
                      const RetryRule& retry) {
  for (;;) {
    try {
      request();
      return;
    } catch (const CSoapException& failure) {
      if (retry && retry(failure)) continue;
      // Both values are captured by copy, since this frame and the caught exception are gone when
      // the main queue runs the closure.
      DispatchTaskResponse([onFailure, failure] { onFailure(failure); });
      return;
    } catch (...) {
      // A bag that cannot give what a request needs, or a reply reader's own failure.
      Common::LogCaught();
      DispatchTaskResponse(
          [onFailure] { onFailure(CSoapException(SoapError::kClientException, "", "")); });
      return;
    }
  }
}

}  // namespace WebCall
