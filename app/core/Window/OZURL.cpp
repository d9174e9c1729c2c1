#include "app/core/Window/OZURL.h"

#include <optional>
#include <string>

#include "app/core/Common/Text/LocalString.h"
#include "foundation/Common/Preferences.h"
#include "pf/Url.h"

namespace {

bool isAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool beginsWithNoCase(const std::u16string& text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// A value of the gateway's query: nothing in it may start another parameter.
std::string queryValue(const std::u16string& value) {
  return pf::Url::percentEncode(pf::String(value).utf8().value_or(std::string()), ":");
}

}  // namespace

bool OZURL::IsWhitespaceOrNewline(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C ||
         c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

pf::String OZURL::OrvikMarker() {
  return Common::localized("IDS_GOTO_Orvik");
}

bool OZURL::HasScheme(const pf::String& text) {
  const std::u16string& u = text.units();
  const std::size_t colon = u.find(u':');
  if (colon == std::u16string::npos || colon == 0 || !isAsciiLetter(u[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char16_t c = u[i];
    if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
      return false;
  }
  return true;
}

pf::String OZURL::PrependSchemeToURL(const pf::String& text) {
  if (text.empty()) return text;
  const pf::String marker = OrvikMarker();
  if (!marker.empty() && text.units().find(marker.units()) != std::u16string::npos)
    return CheckForOrvikURL(text);
  if (HasScheme(text)) return text;
  std::u16string u = text.units();
  if (beginsWithNoCase(u, u"www.")) u = u"http://" + u;
  if (beginsWithNoCase(u, u"ftp.")) u = u"ftp://" + u;
  if (beginsWithNoCase(u, u"gopher.")) u = u"gopher://" + u;
  return pf::String(u);
}

pf::String OZURL::CheckForOrvikURL(const pf::String& text) {
  const pf::String marker = OrvikMarker();
  const std::u16string& u = text.units();
  if (u.empty() || marker.empty() || u.find(marker.units()) == std::u16string::npos) return text;
  const std::size_t slashes = u.find(u"://");
  if (slashes == std::u16string::npos) return text;
  const std::size_t from = slashes + 3;
  const std::size_t next = u.find(marker.units(), from);
  const std::u16string body =
      u.substr(from, next == std::u16string::npos ? std::u16string::npos : next - from);
  std::u16string database = u"VTX", id = body;
  if (const std::size_t colon = body.find(u':'); colon != std::u16string::npos) {
    database = body.substr(0, colon);
    id = body.substr(colon + 1);
  }
  const std::wstring base =
      static_cast<const wchar_t*>(Common::Preferences::strLinksGatewayBaseUrl);
  const pf::String query = pf::String::format(
      Common::localized("IDS_GOTO_URL"), pf::String(u"FullRecord"),
      pf::String::literal(queryValue(database)), pf::String::literal(queryValue(id)));
  return pf::String::fromWide(base).value_or(pf::String()) + query;
}

bool OZURL::ParseNextOrvikUrl(const pf::String& text, std::size_t& start, std::size_t& end) {
  const pf::String marker = OrvikMarker();
  const std::u16string& u = text.units();
  if (marker.empty()) return false;
  std::size_t at = start;
  while (at < u.size()) {
    const std::size_t found = u.find(marker.units(), at);
    if (found == std::u16string::npos) return false;
    std::size_t tokenEnd = found + marker.length();
    while (tokenEnd < u.size() && !OZURL::IsWhitespaceOrNewline(u[tokenEnd]))
      ++tokenEnd;
    if (tokenEnd > found + marker.length()) {
      start = found;
      end = tokenEnd - 1;
      return true;
    }
    at = found + marker.length();
  }
  return false;
}

void OZURL::StripOrvikUrls(pf::AttributedString& text) {
  std::size_t at = 0, end = 0;
  while (ParseNextOrvikUrl(text.string(), at, end)) {
    text.deleteCharacters(pf::Range{at, end - at + 1});
    for (int i = 0; i < 2 && at < text.length() && text.string().at(at) == u'\n'; ++i)
      text.deleteCharacters(pf::Range{at, 1});
  }
}

bool OZURL::KludgeOrvikUrls(pf::AttributedString& text) {
  bool found = false;
  std::size_t at = 0, end = 0;
  while (ParseNextOrvikUrl(text.string(), at, end)) {
    found = true;
    SetURLStyle(text, at, end);
    at = end + 1;
  }
  return found;
}

void OZURL::SetURLStyle(pf::AttributedString& text, std::size_t first, std::size_t last) {
  if (last < first || last >= text.length()) return;
  const pf::Range range{first, last - first + 1};
  const pf::String address = CheckForOrvikURL(text.string().substring(first, range.length));
  const std::optional<std::string> utf8 = address.utf8();
  if (!utf8) return;
  const std::optional<pf::Url> url = pf::Url::parse(*utf8);
  if (!url) return;
  text.addAttribute(pf::LinkAttributeName, pf::Value(url->text()), range);
}
