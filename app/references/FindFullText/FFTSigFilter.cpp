/*
 * Decides whether a URL or page text satisfies a tree of filters. The public IsMatch calls the
 * virtual DoIsMatch and then applies `exclude`; compound filters call IsMatch on their children,
 * so inversion works at each level. URL filters may try a second form of the address, prepared
 * beforehand in FFTSigFilterAltUrlList, while content filters look only at the page text. Clones
 * are deep, so a copied tree shares no nodes with its source.
 */
#include "app/references/FindFullText/FFTSigFilter.h"

#include "app/references/FindFullText/CFullTextScraper.h"

FFTSigFilterAltUrlList::FFTSigFilterAltUrlList(std::wstring url_,
                                               ScrapingRules::ServiceType service,
                                               const ScrapingRules::DomainAccessRules& rules)
    : url(std::move(url_)) {
  // Passes the member, since url_ has already been moved from. For other services altUrl stays
  // empty, which turns the second try off in TryAltUrlMatch.
  if (service == ScrapingRules::kServiceOpenURL) MakeAltUrl(url, rules, altUrl);
}

bool FFTSigFilterAltUrlList::MakeAltUrl(const std::wstring& link,
                                        const ScrapingRules::DomainAccessRules& rules,
                                        std::wstring& out) const {
  out.clear();
  if (link.empty()) return false;
  std::wstring host, path, key;
  if (!CFullTextScraper::SplitURL(link, host, path)) return false;
  rules.MakeHostKey(host, key);
  if (key.empty() || key == host) return false;
  out = link;
  out.replace(out.find(host), host.size(), key);
  return true;
}

bool FFTSigFilter::IsMatch(const std::wstring& url, const std::string& search,
                           const std::string& page, bool defaultAnswer) const {
  return IsMatch(FFTSigFilterAltUrlList(url), search, page, defaultAnswer);
}

bool FFTSigFilter::IsMatch(const FFTSigFilterAltUrlList& alternatives, const std::string& search,
                           const std::string& page, bool defaultAnswer) const {
  // Comparing with != flips the answer when exclude is true. This reaches defaultAnswer too: an
  // excluding URL filter with empty text and a default of true gives false.
  return DoIsMatch(alternatives, search, page, defaultAnswer) != exclude;
}

std::unique_ptr<FFTSigFilter> FFTUrlFilter::MakeClone() const {
  return std::make_unique<FFTUrlFilter>(exclude, text, typeCode);
}

bool FFTUrlFilter::DoIsMatch(const FFTSigFilterAltUrlList& alternatives, const std::string&,
                             const std::string&, bool defaultAnswer) const {
  if (DoDoIsMatch(alternatives.url, defaultAnswer)) return true;
  return TryAltUrlMatch(alternatives) && DoDoIsMatch(alternatives.altUrl, defaultAnswer);
}

bool FFTUrlFilter::DoDoIsMatch(const std::wstring& url, bool defaultAnswer) const {
  // Comes before the test for empty text, so an unknown type code fails even when the default
  // answer is true.
  if (typeCode < kExactHost || typeCode > kAnywhere) return false;
  if (text.empty()) return defaultAnswer;
  if (url.find(text) == std::wstring::npos) return false;
  if (typeCode == kAnywhere) return true;
  std::wstring host, path;
  if (!CFullTextScraper::SplitURL(url, host, path)) return false;
  const std::wstring slashPath = L"/" + path;
  switch (typeCode) {
    case kExactHost:
      return host == text;
    case kPartialHost:
      return (L"://" + host + L"/").find(text) != std::wstring::npos;
    case kPartialPath:
      return slashPath.find(text) != std::wstring::npos;
    case kExactPathStart:
      return slashPath.compare(0, text.size(), text) == 0;
    case kExactPathEnd:
      // The size test must come first, as the subtraction would wrap around for a text longer than
      // the path and compare would throw.
      return slashPath.size() >= text.size() &&
             slashPath.compare(slashPath.size() - text.size(), text.size(), text) == 0;
    default:
      return false;
  }
}

bool FFTUrlFilter::TryAltUrlMatch(const FFTSigFilterAltUrlList& alternatives) const {
  if (alternatives.altUrl.empty()) return false;
  if (typeCode == kExactHost) return true;
  // A proxy suffix hides the host's real end, so "a.org/" misses "a.org.proxy.edu". Without the
  // slash, "a.org" is already found in the proxied host.
  return typeCode == kPartialHost && !text.empty() && text.back() == L'/';
}

std::unique_ptr<FFTSigFilter> FFTContentFilter::MakeClone() const {
  return std::make_unique<FFTContentFilter>(exclude, text, caseSensitive);
}

bool FFTContentFilter::DoIsMatch(const FFTSigFilterAltUrlList&, const std::string& search,
                                 const std::string& page, bool) const {
  // Empty text matches whatever defaultAnswer says, unlike in FFTUrlFilter.
  if (text.empty()) return true;
  // Nothing is folded here: when case is ignored, the caller's search text must already be in the
  // same letter case as the filter's text.
  return (caseSensitive ? page : search).find(text) != std::string::npos;
}

void FFTCompoundFilter::CloneInto(FFTCompoundFilter& copy) const {
  copy.exclude = exclude;
  for (const auto& child : filters)
    if (child) copy.filters.push_back(child->MakeClone());
}

std::unique_ptr<FFTSigFilter> FFTCompoundOrFilter::MakeClone() const {
  auto copy = std::make_unique<FFTCompoundOrFilter>();
  CloneInto(*copy);
  return copy;
}

// Stops at the first child that matches; with no children the answer is false before exclude is
// applied.
bool FFTCompoundOrFilter::DoIsMatch(const FFTSigFilterAltUrlList& alternatives,
                                    const std::string& search, const std::string& page,
                                    bool defaultAnswer) const {
  for (const auto& child : filters)
    if (child && child->IsMatch(alternatives, search, page, defaultAnswer)) return true;
  return false;
}

std::unique_ptr<FFTSigFilter> FFTCompoundAndFilter::MakeClone() const {
  auto copy = std::make_unique<FFTCompoundAndFilter>();
  CloneInto(*copy);
  return copy;
}

// Stops at the first child that fails; with no children the answer is true before exclude is
// applied.
bool FFTCompoundAndFilter::DoIsMatch(const FFTSigFilterAltUrlList& alternatives,
                                     const std::string& search, const std::string& page,
                                     bool defaultAnswer) const {
  for (const auto& child : filters)
    if (child && !child->IsMatch(alternatives, search, page, defaultAnswer)) return false;
  return true;
}
