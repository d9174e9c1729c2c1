// Reads the input as an XML property list (the preferences' file format). A value that
// reads is written; the text written must read again and be written the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "pf/PlistCodec.h"

namespace {

[[noreturn]] void FailPlist(const char* what, const std::string& detail) {
  std::fprintf(stderr, "plist codec: %s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<pf::Value> value = pf::PlistCodec::decode(xml, &error);
  if (!value) return 0;
  const std::optional<std::string> written = pf::PlistCodec::encode(*value, &error);
  if (!written) FailPlist("a value read cannot be written", error);
  const std::optional<pf::Value> again = pf::PlistCodec::decode(*written, &error);
  if (!again) FailPlist("a written list does not read", error);
  const std::optional<std::string> rewritten = pf::PlistCodec::encode(*again, &error);
  if (!rewritten || *rewritten != *written) FailPlist("the list changed in a round trip", *written);
  return 0;
}
