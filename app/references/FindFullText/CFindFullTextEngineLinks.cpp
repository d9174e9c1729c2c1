// The engine's link utilities: they need no engine and keep no state.
#include <optional>
#include <string>

#include "app/references/FindFullText/CFindFullTextEngine.h"
#include "app/references/FindFullText/FullTextText.h"
#include "pf/Url.h"

namespace {

std::optional<pf::Url> parseUrl(const std::wstring& text) {
  // Characters outside ASCII never stand in a URL; the parser refuses their UTF-8 bytes.
  return pf::Url::parse(fulltext::ToUtf8(text));
}

}  // namespace

bool CFindFullTextEngine::AddLinkToList(const FullTextUrl& link, FullTextUrlList& list,
                                        bool atFront, bool decode,
                                        const FullTextUrlList* checkList) {
  if (link.url.empty()) return false;
  std::wstring url = link.url;
  if (decode) PercentDecodeSpecificChars(url, kUrlDelimiters);
  if ((checkList && checkList->IsInList(url)) || list.IsInList(url)) return false;
  return list.Insert(FullTextUrl(url, link), atFront);
}

bool CFindFullTextEngine::AddLinkToList(const std::wstring& text, const FullTextUrl& pageLink,
                                        FullTextUrlList& list) {
  if (text.empty() || list.IsInList(text)) return false;
  return list.Insert(FullTextUrl(text, pageLink), false);
}

bool CFindFullTextEngine::GetHostFromUrl(const std::wstring& url, std::wstring& host,
                                         bool withSlash) {
  host.clear();
  if (url.empty()) return false;
  auto parsed = parseUrl(url);
  if (!parsed) {
    // Cut before the path: the first '/' neither first nor last, not after '/' or ':'.
    for (std::size_t i = 1; i + 1 < url.size(); ++i) {
      if (url[i] == L'/' && url[i - 1] != L'/' && url[i - 1] != L':') {
        parsed = parseUrl(url.substr(0, i));
        break;
      }
    }
  }
  if (parsed) host = fulltext::FromUtf8(parsed->hostName());
  if (!host.empty() && withSlash) host.push_back(L'/');
  return !host.empty();
}

void CFindFullTextEngine::NormalizeFormLink(const std::wstring& in, std::wstring& out) {
  out.clear();
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == L'#' && i > 0 && in[i - 1] != L'&')
      out.append(L"%23");
    else
      out.push_back(in[i]);
  }
}

void CFindFullTextEngine::CharToPercentEncoding(wchar_t character, std::wstring& out) {
  out.clear();
  if (character < 1 || character > 127) return;
  static const wchar_t* digits = L"0123456789ABCDEF";
  out.push_back(L'%');
  out.push_back(digits[(character >> 4) & 0xF]);
  out.push_back(digits[character & 0xF]);
}

namespace {

int hexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

void CFindFullTextEngine::PercentDecodeSpecificChars(std::wstring& text,
                                                     const std::wstring& chars) {
  // From the last '%' to the first, so that a '%' a replacement makes is not read again.
  std::size_t pos = text.size();
  while (pos > 0) {
    pos = text.rfind(L'%', pos - 1);
    if (pos == std::wstring::npos) break;
    if (pos + 2 < text.size()) {
      const int high = hexDigit(text[pos + 1]);
      const int low = hexDigit(text[pos + 2]);
      const auto c = static_cast<wchar_t>(high * 16 + low);
      if (high >= 0 && low >= 0 && c != 0 && chars.find(c) != std::wstring::npos)
        text.replace(pos, 3, 1, c);
    }
  }
}

bool CFindFullTextEngine::PercentEncodeSpecificChars(std::wstring& text, const std::wstring& chars,
                                                     std::size_t from) {
  if (from >= text.size()) return false;
  bool encoded = false;
  std::wstring code;
  for (std::size_t i = text.size(); i-- > from;) {
    const wchar_t c = text[i];
    if (c >= 1 && c <= 127 && chars.find(c) != std::wstring::npos) {
      CharToPercentEncoding(c, code);
      text.replace(i, 1, code);
      encoded = true;
    }
  }
  return encoded;
}

void CFindFullTextEngine::Mac_PercentEncode(std::wstring& text) {
  const std::string bytes = fulltext::ToUtf8(text);
  if (bytes.empty()) return;
  const auto decoded = pf::Url::percentDecode(bytes);
  // Escapes that are not UTF-8 (or hide a zero byte) leave the text as it was.
  if (!decoded || (!decoded->empty() && fulltext::FromUtf8(*decoded).empty())) return;
  // Everything that may stand in a URL stays: the unreserved and the reserved characters.
  text = fulltext::FromUtf8(pf::Url::percentEncode(*decoded, ":/?#[]@!$&'()*+,;="));
}

bool CFindFullTextEngine::Mac_AdjustLinkPercentEncoding(std::wstring& text) {
  if (parseUrl(text)) return false;
  std::wstring copy = text;
  Mac_PercentEncode(copy);
  if (!parseUrl(copy)) return false;
  text = copy;
  return true;
}

bool CFindFullTextEngine::Mac_AdjustLinkPercentEncoding(FullTextUrl& link) {
  return Mac_AdjustLinkPercentEncoding(link.url);
}
