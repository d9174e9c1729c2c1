/*
 * Funnels three string types into the string_view overload, which alone decides on the thread and
 * reaches the shared reporter. Both of its branches copy the text, so the caller's buffer need
 * only last for the call.
 */
#include "Coreshelf/ReportFailure.h"

#include "Coreshelf/FailureReporter.h"
#include "pf/MainQueue.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"

void reportFailure(std::int32_t code, std::string_view message) {
  auto& rt = pf::Runtime::current();
  if (!rt.isMainThread()) {
    // The reporter and the notification queue belong to the main thread.
    rt.mainQueue().async([code, m = std::string(message)]() mutable {
      FailureReporter::shared().reportFailure_withMessage(code, std::move(m));
    });
    return;
  }
  FailureReporter::shared().reportFailure_withMessage(code, std::string(message));
}

void reportFailure(std::int32_t code, const std::wstring& message) {
  reportFailure(code, pf::wideToUtf8Replacing(message));
}

extern "C" void reportFailure(std::int32_t code, const char* message) {
  // A string_view must not be built from a null pointer, so null becomes an empty message. The
  // explicit string_view also selects the other overload; passing the pointer on would call this
  // function again.
  reportFailure(code, std::string_view(message ? message : ""));
}
