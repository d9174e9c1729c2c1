#pragma once

#include <string>
#include <string_view>

namespace Common {

// Escapes text for XML content or a quoted attribute value, the way the XML
// writer does: tab, line feed and carriage return as character references,
// the five markup characters as entities, other control characters as spaces.
void AppendXmlEscaped(std::wstring& out, std::wstring_view text);
std::wstring XmlEscaped(std::wstring_view text);

// Wide text to UTF-8 and back; false when the text cannot be converted.
[[nodiscard]] bool ToUtf8(std::wstring_view wide, std::string& out);
[[nodiscard]] bool FromUtf8(std::string_view utf8, std::wstring& out);

}  // namespace Common
