/*
 * Finds the URL words in an attributed string and gives them a link attribute. autoURLDetect cuts
 * the text at white space and passes each word to findURL, which completes a missing scheme where
 * it can and hands the result to createURL for encoding and parsing. OZURL handles the citation
 * links after that pass.
 */
#include "app/core/Window/OZAutoURLDetect.h"

#include <cstring>

#include "app/core/Window/OZURL.h"
#include "pf/Url.h"

namespace {

bool startsWithUnits(const pf::String& s, std::u16string_view prefix) {
  return s.units().compare(0, prefix.size(), prefix) == 0 && s.length() >= prefix.size();
}

}  // namespace

std::optional<std::string> OZAutoURLDetect::createURL(const pf::String& word) {
  std::optional<std::string> utf8 = word.utf8();
  if (!utf8) return std::nullopt;
  std::string encoded;
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char b : *utf8) {
    // strchr also matches the terminating NUL, so a zero byte is ruled out first and becomes %00.
    // A '%' passes through, so existing escapes are not encoded twice; é becomes %C3%A9.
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
  return OZURL::PrependSchemeToURL(word);
}

std::optional<std::string> OZAutoURLDetect::findURL(const pf::String& word) {
  if (startsWithUnits(word, u"attached-file://")) return std::nullopt;
  if (word.units().find(u"://") != std::u16string::npos) return createURL(word);
  if (startsWithUnits(word, u"mailto:")) return createURL(word);
  pf::String completed = prependSchemeToURL(word);
  // An unchanged word ends the recursion; a completed one goes through the same tests again.
  if (completed == word) return std::nullopt;
  return findURL(completed);
}

void OZAutoURLDetect::autoURLDetect(pf::AttributedString& text) {
  const std::u16string units = text.string().units();
  std::size_t i = 0;
  while (i < units.size()) {
    while (i < units.size() && OZURL::IsWhitespaceOrNewline(units[i]))
      ++i;
    std::size_t start = i;
    while (i < units.size() && !OZURL::IsWhitespaceOrNewline(units[i]))
      ++i;
    // Only trailing white space was left, so there is no word to test.
    if (i == start) break;
    pf::String word(units.substr(start, i - start));
    if (std::optional<std::string> url = findURL(word)) {
      text.beginEditing();
      text.addAttribute(pf::LinkAttributeName, pf::Value(*url), pf::Range{start, i - start});
      text.endEditing();
    }
  }
  (void)OZURL::KludgeOrvikUrls(text);
}

void OZAutoURLDetect::stripOrvikUrls(pf::AttributedString& text) {
  OZURL::StripOrvikUrls(text);
}
