// Reads the input as an RTF document into styled text (formats/papers), as Refloom reads a
// pasted or scanned paper and a script's manuscript; styled text that reads is written as
// RTF again, which must read back to the same characters.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "formats/papers/PaperWriting.h"
#include "formats/papers/RtfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::optional<CStyledString> text =
      ReadRtf(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!text) return 0;
  if (!text->StyleRunsAreValid()) {
    std::fprintf(stderr, "rtf reader: the styled text's runs do not cover its text\n");
    std::abort();
  }
  const std::string written = Papers::StyledTextAsRtf(*text);
  const std::optional<CStyledString> again = ReadRtf(written);
  if (!again) {
    std::fprintf(stderr, "rtf reader: the RTF written from read text does not read\n");
    std::abort();
  }
  if (again->text != text->text) {
    std::fprintf(stderr, "rtf reader: the text changed through writing and reading\n");
    std::abort();
  }
  return 0;
}
