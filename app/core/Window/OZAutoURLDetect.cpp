#include "app/core/Window/OZAutoURLDetect.h"

#include <cstring>

#include "pf/Url.h"

namespace {

bool isURLWordSeparator(char16_t c) {
  // White space and line ends of the platform's set.
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C ||
         c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool startsWithUnits(const pf::String& s, std::u16string_view prefix) {
  return s.units().compare(0, prefix.size(), prefix) == 0 && s.length() >= prefix.size();
}

bool startsWithNoCase(const pf::String& s, std::u16string_view prefix) {
  if (s.length() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = s.at(i);
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> OZAutoURLDetect::createURL(const pf::String& word) {
  std::optional<std::string> utf8 = word.utf8();
  if (!utf8) return std::nullopt;
  std::string encoded;
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char b : *utf8) {
    if (b < 0x80 && b != 0 && std::strchr(kValidURLCharacters, char(b))) {
      encoded += char(b);
    } else {
      encoded += '%';
      encoded += hex[b >> 4];
      encoded += hex[b & 15];
    }
  }
  std::optional<pf::Url> url = pf::Url::parse(encoded);
  if (!url) return std::nullopt;
  return url->text();
}

pf::String OZAutoURLDetect::prependSchemeToURL(const pf::String& word) {
  struct Completion {
    std::u16string_view host;
    const char16_t* scheme;
  };
  static constexpr Completion completions[] = {
      {u"www.", u"http://"}, {u"ftp.", u"ftp://"}, {u"gopher.", u"gopher://"}};
  for (const auto& c : completions)
    if (startsWithNoCase(word, c.host)) return pf::String(c.scheme) + word;
  return word;
}

std::optional<std::string> OZAutoURLDetect::findURL(const pf::String& word) {
  if (startsWithUnits(word, u"attached-file://")) return std::nullopt;
  if (word.units().find(u"://") != std::u16string::npos) return createURL(word);
  if (startsWithUnits(word, u"mailto:")) return createURL(word);
  pf::String completed = prependSchemeToURL(word);
  if (completed == word) return std::nullopt;
  return findURL(completed);
}

void OZAutoURLDetect::autoURLDetect(pf::AttributedString& text) {
  const std::u16string units = text.string().units();
  std::size_t i = 0;
  while (i < units.size()) {
    while (i < units.size() && isURLWordSeparator(units[i]))
      ++i;
    std::size_t start = i;
    while (i < units.size() && !isURLWordSeparator(units[i]))
      ++i;
    if (i == start) break;
    pf::String word(units.substr(start, i - start));
    if (std::optional<std::string> url = findURL(word)) {
      text.beginEditing();
      text.addAttribute(pf::LinkAttributeName, pf::Value(*url), pf::Range{start, i - start});
      text.endEditing();
    }
  }
}
