#pragma once

#include <string>
#include <string_view>

// Page bytes and link texts between UTF-8 and wide text. Bytes that are not UTF-8 give an
// empty text, which every caller treats as nothing found.
namespace fulltext {

std::wstring FromUtf8(std::string_view bytes);
std::string ToUtf8(std::wstring_view text);
// Appends text with XML's markup characters as entities.
void AppendXmlEscaped(std::string& out, std::string_view text);

}  // namespace fulltext
