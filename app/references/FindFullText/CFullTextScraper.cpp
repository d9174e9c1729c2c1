/*
 * Finds links by searching text instead of building a tree. GetAttributeFromTagAndSigs does the
 * central work: from a signature text it walks out to the start tag around it, checks the
 * signatures and containers, and cuts out one attribute value. The list, unique, region and form
 * searches call it in loops. The position passed by reference drives those loops: a call starts
 * there and, on success, leaves it behind the match, so callers stop once it no longer advances.
 * Relative links go through ResolveRelativeUrl, where a base tag in the page can replace the given
 * base.
 */
#include "app/references/FindFullText/CFullTextScraper.h"

#include <climits>
#include <cstdint>
#include <optional>

#include "app/references/FindFullText/CFindFullTextEngine.h"
#include "app/references/FindFullText/FullTextText.h"
#include "pf/Url.h"

namespace {

using SigTag = ScrapingRules::LinkSignature::LinkSignatureTag;
using ElementTags = ScrapingRules::LinkSignature::LinkElementTags;

constexpr std::size_t npos = std::string::npos;

// Positions are 32-bit: a larger page is not scraped at all.
bool scrapable(const std::string& search, const std::string& page) {
  // The lengths must agree because positions found in the search text are used to cut the page;
  // one byte of difference would shift the cuts after it.
  return search.size() <= static_cast<std::size_t>(INT32_MAX) && page.size() == search.size();
}

// The narrowing loses nothing as long as the text is within the limit that scrapable checks.
int toPos(std::size_t at) {
  return at == npos ? -1 : static_cast<int>(at);
}

int len(const std::string& text) {
  return static_cast<int>(text.size());
}

// The first occurrence at or after `from`, -1 for none.
int findFrom(const std::string& text, const std::string& what, int from) {
  // A start equal to the length is allowed, since an empty string is found there; the character
  // overload stops one earlier because no character lies at the end.
  if (from < 0 || from > len(text)) return -1;
  return toPos(text.find(what, static_cast<std::size_t>(from)));
}

int findFrom(const std::string& text, char what, int from) {
  if (from < 0 || from >= len(text)) return -1;
  return toPos(text.find(what, static_cast<std::size_t>(from)));
}

// The last occurrence starting at or before `at`, -1 for none.
int findBack(const std::string& text, const std::string& what, int at) {
  // Without this test a negative position would become a huge unsigned value, and rfind would
  // search the whole text instead of finding nothing.
  if (at < 0) return -1;
  return toPos(text.rfind(what, static_cast<std::size_t>(at)));
}

int findBack(const std::string& text, char what, int at) {
  if (at < 0) return -1;
  return toPos(text.rfind(what, static_cast<std::size_t>(at)));
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Takes the bytes from `from` up to but not including `to`. The caller must keep 0 <= from <= to
// <= page size, as substr throws for a start past the end.
std::wstring cut(const std::string& page, int from, int to) {
  return fulltext::FromUtf8(std::string_view(page).substr(static_cast<std::size_t>(from),
                                                          static_cast<std::size_t>(to - from)));
}

CFullTextScraper::SigTags oneTag(const char* text) {
  SigTag tag;
  tag.text = text;
  return {tag};
}

// A form's field as the query of a link: entities decoded, then escaped for the query so
// that a page's text cannot add, cut or alter parameters.
std::wstring queryPart(std::wstring text) {
  // Decoding has to come first: escaping "a&amp;b" as it stands would send the letters of the
  // entity as data instead of the single character it means.
  CFullTextScraper::DecodeHtmlEntities(text);
  return fulltext::FromUtf8(pf::Url::percentEncode(fulltext::ToUtf8(text), "!$'()*,;:@/?"));
}

}  // namespace

// URLs.

bool CFullTextScraper::ContainsSchema(const std::wstring& url) {
  if (url.size() < 3) return false;
  const std::size_t separator = url.find(L"://");
  if (separator == std::wstring::npos || separator == 0) return false;
  return url.find_first_of(L": \"\\!*'();@&=+$,/?%#[]") == separator;
}

bool CFullTextScraper::SplitURL(const std::wstring& url, std::string& host, std::string& path) {
  host.clear();
  path.clear();
  const std::size_t separator = url.find(L"://");
  if (separator == std::wstring::npos || separator < 1) return false;
  const std::size_t start = separator + 3;
  const std::size_t slash = url.find(L'/', start);
  if (slash == std::wstring::npos || slash == start) return false;
  host = fulltext::ToUtf8(std::wstring_view(url).substr(start, slash - start));
  path = fulltext::ToUtf8(std::wstring_view(url).substr(slash + 1));
  return !host.empty();
}

bool CFullTextScraper::SplitURL(const std::wstring& url, std::wstring& host, std::wstring& path) {
  std::string narrowHost, narrowPath;
  // The result can be ignored because a failed split leaves both strings empty, which the host
  // test below reports.
  SplitURL(url, narrowHost, narrowPath);
  host = fulltext::FromUtf8(narrowHost);
  path = fulltext::FromUtf8(narrowPath);
  return !host.empty();
}

bool CFullTextScraper::CombineURL(const std::wstring& base, const std::wstring& relative,
                                  std::wstring& out) {
  out.clear();
  const auto baseUrl = pf::Url::parse(fulltext::ToUtf8(base));
  if (!baseUrl) return false;
  auto resolved = baseUrl->resolve(fulltext::ToUtf8(relative));
  // Encoding is only the second attempt, so a link that already resolves is not put through
  // Mac_PercentEncode.
  if (!resolved) {
    std::wstring encoded = relative;
    CFindFullTextEngine::Mac_PercentEncode(encoded);
    resolved = baseUrl->resolve(fulltext::ToUtf8(encoded));
    if (!resolved) return false;
  }
  out = fulltext::FromUtf8(resolved->text());
  return !out.empty();
}

bool CFullTextScraper::AdjustBaseUrl(std::wstring& base, const std::string& search,
                                     const std::string& page) {
  const FullTextUrl pageLink(base, base, false, true);
  ElementTags head;
  head.element = "head";
  std::wstring value;
  // The value is asked for unresolved. Resolving it would call ResolveRelativeUrl, which calls
  // this method again, and a relative base would recurse without end. The base is replaced only by
  // one unique, absolute value; otherwise it stays as passed.
  if (!FindUniqueTagAttrib(search, page, pageLink, "base", "href", oneTag("base"), {head}, value,
                           false) ||
      !ContainsSchema(value))
    return false;
  base = value;
  return true;
}

bool CFullTextScraper::ResolveRelativeUrl(std::wstring& url, const std::wstring& base,
                                          const std::string& search, const std::string& page) {
  if (ContainsSchema(url)) return true;
  std::wstring pageBase = base;
  // A false result is fine here: without a usable base tag pageBase is still the address that was
  // passed in.
  AdjustBaseUrl(pageBase, search, page);
  std::wstring result;
  // The url is overwritten only once the result is absolute, so after a failure the caller still
  // has the relative text.
  if (!CombineURL(pageBase, url, result) || !ContainsSchema(result)) return false;
  url = result;
  return true;
}

bool CFullTextScraper::ResolveScrapedUrl(std::wstring& url, const std::wstring& base,
                                         const std::string& search, const std::string& page) {
  // Decoded before the schema test and the resolving, which then see the real characters. The url
  // keeps its decoded text even when resolving fails.
  DecodeHtmlEntities(url);
  return ResolveRelativeUrl(url, base, search, page);
}

bool CFullTextScraper::DecodeHtmlEntities(std::wstring& text) {
  bool replaced = false;
  // Each search goes on one past the last '&', so a character just produced is not decoded again:
  // "&amp;lt;" becomes "&lt;", not "<".
  for (std::size_t p = text.find(L'&'); p != std::wstring::npos; p = text.find(L'&', p + 1)) {
    const std::size_t e = text.find(L';', p + 1);
    // The distance covers the '&' and the name, so names of 2 to 6 characters pass: "&gt;" has
    // distance 3, "&#x2019;" has 7. Anything else stays as text, and the search moves on to the
    // next '&'.
    if (e == std::wstring::npos || e - p < 3 || e - p > 7) continue;
    const std::wstring name = text.substr(p + 1, e - p - 1);
    wchar_t c = 0;
    if (name == L"amp") {
      c = L'&';
    } else if (name == L"gt") {
      c = L'>';
    } else if (name == L"lt") {
      c = L'<';
    } else if (name == L"quot") {
      c = L'"';
    } else if (name == L"apos") {
      c = L'\'';
    } else if (name[0] == L'#') {
      // Hex needs at least one character after the x; a bare "#x" is read as decimal and fails on
      // the letter. "#x41" gives 4 * 16 + 1 = 65, the letter A. The name limit leaves at most five
      // digits, so value cannot overflow.
      const bool hex = name.size() >= 3 && (name[1] == L'x' || name[1] == L'X');
      const std::wstring digits = name.substr(hex ? 2 : 1);
      std::uint32_t value = 0;
      bool allDigits = !digits.empty();
      for (wchar_t d : digits) {
        if (d >= L'0' && d <= L'9')
          value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d - L'0');
        else if (hex && d >= L'a' && d <= L'f')
          value = value * 16 + static_cast<std::uint32_t>(d - L'a' + 10);
        else if (hex && d >= L'A' && d <= L'F')
          value = value * 16 + static_cast<std::uint32_t>(d - L'A' + 10);
        else
          allDigits = false;
      }
      if (allDigits) c = static_cast<wchar_t>(value);
    }
    // Zero covers an unknown name, bad digits and a coded zero; in these cases the entity stays in
    // the text unchanged.
    if (c == 0) continue;
    text.replace(p, e - p + 1, 1, c);
    replaced = true;
  }
  return replaced;
}

void CFullTextScraper::TrimWhiteSpace(std::wstring& text) {
  const wchar_t* blanks = L" \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::wstring::npos) {
    text.clear();
    return;
  }
  // The return above guarantees a non-blank character, so find_last_not_of finds one here.
  text.erase(text.find_last_not_of(blanks) + 1);
  text.erase(0, first);
}

// Signatures and containers.

bool MatchesSigTags(const std::string& search, const CFullTextScraper::SigTags& tags, int start,
                    int end, std::size_t first) {
  if (end < 0) end = len(search);
  // Starting at `first` lets GetAttributeFromTagAndSigs leave out tag 0, which it has already used
  // to find the place.
  for (std::size_t i = first; i < tags.size(); ++i) {
    const SigTag& tag = tags[i];
    bool present = false;
    if (start >= 0 && start <= len(search)) {
      const int at = tag.text.empty() ? start : findFrom(search, tag.text, start);
      // The whole text has to end by `end`, not merely start before it. An empty text counts as
      // present at start. The sum is 64-bit so that it cannot overflow.
      present = at >= 0 && static_cast<std::int64_t>(at) + len(tag.text) <= end;
    }
    // Fails when a required tag is missing or an excluded one is present. A start outside the text
    // makes each tag absent, so only excluded tags pass then.
    if (present == tag.exclude) return false;
  }
  return true;
}

bool CFullTextScraper::MatchesContainerElements(const std::string& search,
                                                const Containers& containers, int position) {
  // Every container in the list must hold for the position. For each one only the nearest opening
  // tag at or before the position is considered, and an exclude container holds when that element
  // does not enclose the position or fails its own rules.
  for (const ElementTags& container : containers) {
    const std::string& name = container.element;
    const std::string forms[3] = {"<" + name + " ", "<" + name + ">", "<" + name + "/>"};
    int start = -1;
    int form = -1;
    for (int k = 0; k < 3; ++k) {
      const int at = findBack(search, forms[k], position);
      // The latest of the three forms wins. If that is the self-closed form, the element holds
      // nothing and so cannot enclose the position.
      if (at > start) {
        start = at;
        form = k;
      }
    }
    bool matches = false;
    if (start >= 0 && form != 2) {
      // k is the character after the name. For "<div>" at 10 it is 10 + 1 + 3 = 14, which is
      // already the '>', so that form needs no search for the tag's end.
      const int k = start + 1 + len(name);
      const int tagEnd = form == 1 ? k : findFrom(search, '>', k);
      const int close = tagEnd >= 0 ? findFrom(search, "</" + name + ">", tagEnd) : -1;
      // The position must lie after the opening tag and before the first closing tag that follows
      // it.
      if (tagEnd >= 0 && tagEnd < position && close > position) {
        // The rule's tags are looked for among the attributes only, between the name and the '>'.
        // A tag without attributes has k equal to tagEnd and fails once the rule has tags.
        const bool ownTags =
            container.ruleTags.tags.empty() ||
            (k < tagEnd && MatchesSigTags(search, container.ruleTags.tags, k, tagEnd, 0));
        // Nested containers are tested from this element's own start, so they describe what lies
        // around it, not around the original position.
        matches = ownTags && MatchesContainerElements(search, container.ruleTags.containers, start);
      }
    }
    if (matches == container.exclude) return false;
  }
  return true;
}

// Attributes of tags.

bool CFullTextScraper::GetAttributeFromTagAndSigs(const std::string& search,
                                                  const std::string& page, const std::wstring& base,
                                                  const std::string& tag, const std::string& attr,
                                                  const SigTags& tags, const Containers& containers,
                                                  std::wstring& value, int& position,
                                                  bool resolve) {
  value.clear();
  // The first tag is the text the search jumps to, so there must be one and it cannot be an
  // exclude tag.
  if (tags.empty() || tags.front().exclude) return false;
  int i = position;
  // From here on a failed search leaves position at the end of the text; success sets it behind
  // the element found.
  position = len(search);
  if (!scrapable(search, page) || i < 0) return false;
  const std::string closeTag = "</" + tag + ">";
  const bool noCloseTag = tag == "meta" || tag == "input" || tag == "frame";
  for (;; ++i) {
    // Ends the search when the first tag has an empty text: then each position is tried in turn,
    // and no failing find would stop the loop.
    if (i > len(search)) return false;
    if (!tags.front().text.empty()) {
      i = findFrom(search, tags.front().text, i);
      if (i < 0) return false;
    }
    if (i < 1) continue;
    // The occurrence must lie inside a start tag.
    int u = findBack(search, '<', i);
    int g = findBack(search, '>', i);
    // A '>' after the nearest '<' means that tag closed before the occurrence, so the walk steps
    // back over it to the one before. In `<a title="<b>x" href="y">`, a search from href steps
    // over "<b>" and reaches "<a". For plain text between closed tags it runs out of '<' and u
    // ends at -1.
    while (u >= 0 && g > u) {
      if (u < 2) {
        u = -1;
        break;
      }
      const int from = u - 1;
      u = findBack(search, '<', from);
      g = findBack(search, '>', from);
    }
    if (u < 0) continue;
    // Of the requested tag.
    const int nameEnd = u + 1 + len(tag);
    // The blank after the name keeps "a" from matching "<abbr ", and also rules out a tag without
    // attributes.
    if (nameEnd >= len(search) ||
        search.compare(static_cast<std::size_t>(u) + 1, tag.size(), tag) != 0 ||
        !isBlank(search[static_cast<std::size_t>(nameEnd)]))
      continue;
    // The end of the start tag, passing over a '>' that a '<' inside the tag precedes.
    int e = -1;
    // In `<a title="<b>x" href="y">` the first '>' belongs to "<b>", as a '<' comes before it, so
    // the search goes on behind it and takes the last one.
    for (int from = u + 1;;) {
      e = findFrom(search, '>', from);
      if (e < 0) break;
      const int lt = findFrom(search, '<', from);
      if (lt < 0 || lt >= e) break;
      from = e + 1;
    }
    if (e < 0) continue;
    // The end of the element.
    int d = e;
    // For a tag without a closing tag, or one ending in "/>", d stays on the '>'. Otherwise d is
    // the position just past the closing tag, and an element that is never closed is passed over.
    if (!noCloseTag && search[static_cast<std::size_t>(e) - 1] != '/') {
      const int close = findFrom(search, closeTag, e);
      if (close < 0) continue;
      d = close + len(closeTag);
    }
    // The remaining signatures may sit anywhere in the element up to d, including its text, not
    // just in the start tag.
    if (!MatchesSigTags(search, tags, u, d, 1) || !MatchesContainerElements(search, containers, u))
      continue;
    // The attribute: blank before its name, '=' right after it.
    int at = -1;
    for (int from = nameEnd; (from = findFrom(search, attr, from)) >= 0; ++from) {
      const int after = from + len(attr);
      if (after >= e) break;
      // The blank before the name keeps "href" from matching inside "data-href".
      if (from > nameEnd && isBlank(search[static_cast<std::size_t>(from) - 1]) &&
          search[static_cast<std::size_t>(after)] == '=') {
        at = after + 1;
        break;
      }
    }
    if (at < 0 || at >= e) continue;
    int valueStart = at;
    int valueEnd = -1;
    const char quote = search[static_cast<std::size_t>(at)];
    if (quote == '"' || quote == '\'') {
      valueStart = at + 1;
      valueEnd = findFrom(search, quote, valueStart);
      // A closing quote beyond the end of the tag is rejected; the -1, like an empty value, then
      // fails the length test below.
      if (valueEnd > e) valueEnd = -1;
    } else {
      valueEnd = valueStart;
      while (valueEnd < e && !isBlank(search[static_cast<std::size_t>(valueEnd)]))
        ++valueEnd;
    }
    if (valueEnd <= valueStart) continue;
    std::wstring found = cut(page, valueStart, valueEnd);
    TrimWhiteSpace(found);
    if (found.empty()) continue;
    // Without resolve the value is returned with its entities still in place; queryPart relies on
    // that, as it decodes form fields itself and a second pass could change them.
    if (resolve) {
      DecodeHtmlEntities(found);
      if (!ResolveRelativeUrl(found, base, search, page)) continue;
    }
    value = found;
    // The next search starts behind the whole element, so another occurrence of the signature
    // inside it does not yield the same link twice.
    position = d + 1;
    return true;
  }
}

bool CFullTextScraper::GetAttributePairFromTagAndSigs(
    const std::string& search, const std::string& page, const std::wstring& base,
    const std::string& tag, const std::string& attr1, const std::string& attr2, const SigTags& tags,
    std::wstring& value1, std::wstring& value2, int& position) {
  value1.clear();
  value2.clear();
  // Both searches start at the same place with positions of their own, since each call overwrites
  // the one it is given.
  int p1 = position;
  int p2 = position;
  const bool found1 =
      GetAttributeFromTagAndSigs(search, page, base, tag, attr1, tags, {}, value1, p1, false);
  const bool found2 =
      GetAttributeFromTagAndSigs(search, page, base, tag, attr2, tags, {}, value2, p2, false);
  if (found1 && found2) {
    position = p1;
    return true;
  }
  value1.clear();
  value2.clear();
  // A negative position makes a further call fail at once, so a caller's loop cannot resume from
  // here.
  position = -1;
  return false;
}

bool CFullTextScraper::FindTagAttribLinks(const std::string& search, const std::string& page,
                                          const FullTextUrl& pageLink, const std::string& tag,
                                          const std::string& attr, const SigTags& tags,
                                          const Containers& containers, FullTextUrlList& list,
                                          bool multiple, bool resolve, int* outPosition) {
  list.Clear();
  if (outPosition) *outPosition = -1;
  int position = 0;
  int last = -1;
  std::wstring value;
  while (GetAttributeFromTagAndSigs(search, page, pageLink.url, tag, attr, tags, containers, value,
                                    position, resolve)) {
    CFindFullTextEngine::AddLinkToList(value, pageLink, list);
    // Malformed pages can lead the search back; it must still end.
    if (position <= last) break;
    last = position;
    // When only one link is wanted, a second one makes the page ambiguous and the result is empty,
    // not the first link. outPosition then stays -1.
    if (!multiple && list.Count() > 1) {
      list.Clear();
      break;
    }
  }
  if (!list.IsEmpty() && outPosition) *outPosition = last;
  return !list.IsEmpty();
}

bool CFullTextScraper::FindUniqueTagAttrib(const std::string& search, const std::string& page,
                                           const FullTextUrl& pageLink, const std::string& tag,
                                           const std::string& attr, const SigTags& tags,
                                           const Containers& containers, std::wstring& value,
                                           bool resolve, int* outPosition) {
  value.clear();
  if (outPosition) *outPosition = -1;
  FullTextUrlList list;
  int position = -1;
  // Collects the complete list and counts afterwards; anything but exactly one link leaves value
  // empty.
  FindTagAttribLinks(search, page, pageLink, tag, attr, tags, containers, list, true, resolve,
                     &position);
  if (list.Count() == 1) {
    value = list.Links().front().url;
    if (outPosition) *outPosition = position;
  }
  return !value.empty();
}

// Delimited strings, regions and forms.

bool CFullTextScraper::GetUrlFromDelimitingStrings(const std::string& search,
                                                   const std::string& page,
                                                   const std::wstring& base,
                                                   const std::string& start, int startOffset,
                                                   const std::string& end, int endOffset,
                                                   std::wstring& url, int& position) {
  // startOffset counts from the beginning of the start string, endOffset backwards from the end of
  // the end string. With start "url='", offset 5, end "'", offset 1 and the text "url='/a.pdf'" at
  // 10, the end string is found at 21, so s = 15 and t = 21 + 1 - 1 = 21, which cuts "/a.pdf" and
  // sets position to 22.
  url.clear();
  int p = position;
  position = len(search);
  if (!scrapable(search, page) || p < 0) return false;
  while (p <= len(search)) {
    if (!start.empty()) {
      p = findFrom(search, start, p);
      if (p < 0) break;
    }
    const std::int64_t c = static_cast<std::int64_t>(p) + len(start);
    int q = -1;
    // An empty end string counts as found right behind the start string.
    if (c <= len(search)) q = end.empty() ? static_cast<int>(c) : findFrom(search, end, int(c));
    int next = p + 1;
    if (p < q) {
      const std::int64_t s = static_cast<std::int64_t>(p) + startOffset;
      const std::int64_t t = static_cast<std::int64_t>(q) + len(end) - endOffset;
      // The offsets come from the caller and can point outside the page or cross each other; such
      // a candidate is passed over. The 64-bit sums keep large offsets from overflowing before
      // this test.
      if (s < t && s >= 0 && t <= len(search)) {
        std::wstring value = cut(page, static_cast<int>(s), static_cast<int>(t));
        DecodeHtmlEntities(value);
        if (!value.empty() && ResolveRelativeUrl(value, base, search, page)) {
          url = value;
          position = static_cast<int>(t) + 1;
          return true;
        }
      }
      // After a rejected candidate the search goes on behind the cut's start when that lies ahead,
      // and otherwise one character on, so p always grows.
      if (s > p && s < len(search)) next = static_cast<int>(s) + 1;
    }
    p = next;
  }
  return false;
}

bool CFullTextScraper::FindUniqueDelimitedString(const std::string& search, const std::string& page,
                                                 const std::wstring& base, const SigTags& tags,
                                                 const std::string& start, int startOffset,
                                                 const std::string& end, int endOffset,
                                                 std::wstring& url) {
  url.clear();
  // The tags are tested against the whole page, and all of them count, the first included.
  if (!MatchesSigTags(search, tags, 0, -1, 0)) return false;
  std::wstring first, value;
  int position = 0;
  int last = -1;
  while (GetUrlFromDelimitingStrings(search, page, base, start, startOffset, end, endOffset, value,
                                     position)) {
    // The same URL may occur repeatedly; the first different one makes the result ambiguous and
    // returns false with url still empty.
    if (first.empty())
      first = value;
    else if (value != first)
      return false;
    // Offsets may point back before the start string; the search must still end.
    if (position <= last) break;
    last = position;
  }
  url = first;
  return !url.empty();
}

bool CFullTextScraper::GetAllUrlsBetweenTags(const std::string& search, const std::string& page,
                                             const FullTextUrl& pageLink,
                                             const std::string& startMarker,
                                             const std::string& endMarker, const std::string& tag,
                                             const std::string& attr, FullTextUrlList& list) {
  list.Clear();
  if (startMarker.empty()) return false;
  const int startAt = findFrom(search, startMarker, 0);
  // The region must be unmistakable: the start marker occurs exactly once and not at position 0,
  // and the end marker exactly once from there on. An empty end marker is found at startAt itself
  // and is refused by the next test.
  if (startAt <= 0 || findFrom(search, startMarker, startAt + 1) >= 0) return false;
  const int endAt = findFrom(search, endMarker, startAt);
  if (endAt <= startAt || findFrom(search, endMarker, endAt + 1) >= 0) return false;
  SigTags tags = oneTag("");
  // The attribute name itself serves as the signature, so the search stops at the tags that carry
  // it.
  tags.front().text = attr;
  int position = startAt;
  int last = -1;
  std::wstring value;
  // position is one past the element's end, hence the -1: a closing "</a>" at 30 gives d = 34 and
  // position 35, and an end marker at 34 still accepts the link.
  while (GetAttributeFromTagAndSigs(search, page, pageLink.url, tag, attr, tags, {}, value,
                                    position, true) &&
         position - 1 <= endAt) {  // the element may end right at the marker
    // A tag the search cannot get past (a quoted value running over the end marker) would
    // be found again for ever.
    if (position <= last) break;
    last = position;
    CFindFullTextEngine::AddLinkToList(value, pageLink, list);
  }
  return !list.IsEmpty();
}

bool CFullTextScraper::GetUrlsForForms(const std::string& search, const std::string& page,
                                       const FullTextUrl& pageLink, const std::string& tag,
                                       const std::string& attr, const SigTags& tags,
                                       FullTextUrlList& list) {
  list.Clear();
  int position = 0;
  int last = -1;
  std::wstring marker;
  // The marker's value is not used; its element only shows which form is wanted. That form is the
  // nearest "<form" before the element's end.
  while (GetAttributeFromTagAndSigs(search, page, pageLink.url, tag, attr, tags, {}, marker,
                                    position, false)) {
    if (position <= last) break;
    last = position;
    const int form = findBack(search, "<form", position);
    if (form < 0) continue;
    const int formEnd = findFrom(search, "</form>", form);
    // The element may end right where the form does.
    if (formEnd < 0 || position > formEnd) continue;
    // Starting at the form's own '<' makes its tag the first candidate for the action. A form
    // whose action cannot be found or resolved yields no link.
    int actionAt = form;
    std::wstring action;
    if (!GetAttributeFromTagAndSigs(search, page, pageLink.url, "form", "action", oneTag("action"),
                                    {}, action, actionAt, true))
      continue;
    std::wstring link = action;
    bool firstPair = true;
    std::wstring name, value;
    const SigTags nameTag = oneTag("name");
    // The pair search moves inputAt behind each field, so the loop has no step of its own. It ends
    // at the first pair that reaches past the form, or when no pair is left.
    for (int inputAt = form;
         GetAttributePairFromTagAndSigs(search, page, pageLink.url, "input", "name", "value",
                                        nameTag, name, value, inputAt) &&
         inputAt < formEnd;) {
      if (name.empty() || value.empty()) continue;
      // For action "/get" resolved to some address, the fields id = 7 and type = pdf append
      // "?id=7&type=pdf".
      link.append(firstPair ? L"?" : L"&")
          .append(queryPart(name))
          .append(L"=")
          .append(queryPart(value));
      firstPair = false;
    }
    std::wstring normalized;
    CFindFullTextEngine::NormalizeFormLink(link, normalized);
    CFindFullTextEngine::AddLinkToList(normalized, pageLink, list);
  }
  return !list.IsEmpty();
}
