#pragma once

#include <functional>

class CSoapException;

// Where the parts of a web call run: its request on the global queue, its handlers on the
// main queue, so that a client's objects are touched by the main thread only.
namespace WebCall {

using FailureHandler = std::function<void(const CSoapException&)>;
// Whether a failed request is made again (after the rule fixed what failed it).
using RetryRule = std::function<bool(const CSoapException&)>;

void DispatchAsyncTask(std::function<void()> task);
void DispatchTaskResponse(std::function<void()> task);

// Global queue: runs the request, which hands its own answer to the main queue. A failure
// goes to onFailure on the main queue as its CSoapException (6 for a failure of another
// kind), unless the retry rule, asked first, has the request made again.
void CallSoapFunction(const std::function<void()>& request, const FailureHandler& onFailure,
                      const RetryRule& retry = {});

}  // namespace WebCall
