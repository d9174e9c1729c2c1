// Feeds arbitrary bytes to the RTF reader of the text views and checks that the text read
// and its runs agree.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pf/ui/Font.h"
#include "pf/ui/RtfReader.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  static const pf::Ref<pf::Font> font = pf::Font::userFontOfSize(12);
  const std::string_view rtf(reinterpret_cast<const char*>(data), size);
  pf::Ref<pf::AttributedString> text = pf::AttributedStringFromRtf(rtf, font);
  check(text != nullptr);
  std::size_t covered = 0;
  for (const pf::AttributedString::Run& run : text->runs()) {
    check(run.length > 0);
    covered += run.length;
  }
  check(covered == text->length());
  // Never more characters than bytes: every character comes from at least one.
  check(text->length() <= size);
  return 0;
}
