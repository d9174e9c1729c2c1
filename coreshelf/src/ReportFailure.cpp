#include "Coreshelf/ReportFailure.h"

#include "Coreshelf/FailureReporter.h"
#include "pf/MainQueue.h"
#include "pf/Runtime.h"

namespace {

std::string toUtf8(const std::wstring& w) {
  std::string out;
  for (wchar_t wc : w) {
    auto c = static_cast<char32_t>(wc);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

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
  reportFailure(code, std::string_view(toUtf8(message)));
}

extern "C" void reportFailure(std::int32_t code, const char* message) {
  reportFailure(code, std::string_view(message ? message : ""));
}
