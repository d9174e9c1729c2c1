#include "platform/ui/src/UiSupport.h"

#include "pf/Runtime.h"

namespace pf::ui_detail {

void requireMainThread(const char* what) {
  Runtime& rt = Runtime::current();
  if (!rt.isMainThread()) rt.reportFault(std::string(what) + " off the main thread");
}

String fromUtf8(std::string_view s) {
  if (auto v = String::fromUtf8(s)) return *v;
  // Not UTF-8: keep what decodes, one U+FFFD per bad byte.
  std::u16string out;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n > 0 && i + n <= s.size()) {
      if (auto part = String::fromUtf8(s.substr(i, n))) {
        out += part->units();
        i += n;
        continue;
      }
    }
    out += u'\uFFFD';
    ++i;
  }
  return String(std::move(out));
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace pf::ui_detail
