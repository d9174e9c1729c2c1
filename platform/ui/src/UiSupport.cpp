/*
 * Small helpers for the UI sources: a main thread check, UTF-8 decoding and ASCII lowercasing.
 */
#include "platform/ui/src/UiSupport.h"

#include "pf/Runtime.h"
#include "pf/TextConversion.h"

namespace pf::ui_detail {

void requireMainThread(const char* what) {
  Runtime& rt = Runtime::current();
  if (!rt.isMainThread()) rt.reportFault(std::string(what) + " off the main thread");
}

String fromUtf8(std::string_view s) {
  return String(utf8ToUtf16Replacing(s));
}

std::string lower(std::string_view s) {
  std::string out(s);
  // Other bytes pass unchanged, so multi-byte UTF-8 sequences stay intact.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace pf::ui_detail
