#pragma once

#include <string>
#include <string_view>

namespace Common {

// Whether an apostrophe is written as "&apos;" or left as it is (values only ever quoted
// with '"' may leave it).
enum class XmlApostrophe { kEntity, kLiteral };

// Escapes text for XML content or a quoted attribute value: tab, line feed and carriage
// return as character references (so attribute values keep them), the markup characters
// as entities, other control characters as spaces (XML 1.0 has no place for them).
void AppendXmlEscaped(std::string& out, std::string_view utf8,
                      XmlApostrophe apostrophe = XmlApostrophe::kEntity);
void AppendXmlEscaped(std::wstring& out, std::wstring_view text,
                      XmlApostrophe apostrophe = XmlApostrophe::kEntity);
std::string XmlEscaped(std::string_view utf8, XmlApostrophe apostrophe = XmlApostrophe::kEntity);
std::wstring XmlEscaped(std::wstring_view text, XmlApostrophe apostrophe = XmlApostrophe::kEntity);

}  // namespace Common
