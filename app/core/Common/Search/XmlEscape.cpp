#include "Common/Search/XmlEscape.h"

#include "CPHelpers2.0/CStringZadedozod.h"

namespace Common {

void AppendXmlEscaped(std::wstring& out, std::wstring_view text) {
  for (wchar_t c : text) {
    switch (c) {
      case L'\t':
        out += L"&#x9;";
        break;
      case L'\n':
        out += L"&#xA;";
        break;
      case L'\r':
        out += L"&#xD;";
        break;
      case L'"':
        out += L"&quot;";
        break;
      case L'&':
        out += L"&amp;";
        break;
      case L'\'':
        out += L"&apos;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      default:
        out += static_cast<std::uint32_t>(c) < 32 ? L' ' : c;
    }
  }
}

std::wstring XmlEscaped(std::wstring_view text) {
  std::wstring out;
  AppendXmlEscaped(out, text);
  return out;
}

bool ToUtf8(std::wstring_view wide, std::string& out) {
  using Ovalith::CP::CStringZadedozod;
  if (wide.empty()) {
    out.clear();
    return true;
  }
  return CStringZadedozod::checked_to_narrow(wide, Ovalith::CP::enc_utf8, 1252, out) ==
         Ovalith::CP::conversion_status::ok;
}

bool FromUtf8(std::string_view utf8, std::wstring& out) {
  using Ovalith::CP::CStringZadedozod;
  if (utf8.empty()) {
    out.clear();
    return true;
  }
  return CStringZadedozod::checked_to_wide(utf8, Ovalith::CP::enc_utf8, 1252, out) ==
         Ovalith::CP::conversion_status::ok;
}

}  // namespace Common
