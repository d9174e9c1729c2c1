#include "platform/mfc/src/TextCodec.h"

#include <cstdint>

#include "pf/String.h"

std::string TextCodec::ToUtf8(std::wstring_view text) {
  if (auto s = pf::String::fromWide(text)) {
    if (auto bytes = s->utf8()) return *bytes;
  }
  // Only characters outside Unicode and unpaired surrogates stop the platform
  // string; they become U+FFFD.
  std::wstring clean(text);
  for (wchar_t& c : clean) {
    const auto cp = static_cast<std::uint32_t>(c);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) c = static_cast<wchar_t>(0xFFFD);
  }
  return pf::String::fromWide(clean).value_or(pf::String()).utf8().value_or(std::string());
}

std::wstring TextCodec::FromUtf8OrLatin1(std::string_view bytes) {
  if (auto s = pf::String::fromUtf8(bytes)) {
    if (auto wide = s->wide()) return *wide;
  }
  if (auto s = pf::String::fromBytes(bytes, pf::String::Encoding::windowsLatin1())) {
    if (auto wide = s->wide()) return *wide;
  }
  // Every byte has a character in Windows Latin 1, so this is not reached;
  // keep the bytes as their own code points rather than lose the text.
  std::wstring out;
  for (const char c : bytes)
    out += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return out;
}
