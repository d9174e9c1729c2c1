/*
 * Turns loaded rules into working text: query URLs built from templates, PubMed subqueries, and
 * host keys with library proxies taken out. A subquery maker fills one string, and the templated
 * MakeQueryUrl joins such strings between a prefix and a suffix. The rules are only read while
 * this happens; results go to output parameters, and the returned bool tells whether they were
 * made. The lowering helpers keep a text's length, so positions found in a lowered copy hold in
 * the original.
 */
#include "app/references/FindFullText/ScrapingRules.h"

#include <algorithm>

#include "app/references/FindFullText/FFTSigFilter.h"
#include "app/references/FindFullText/FullTextText.h"

using LinkRuleTags = ScrapingRules::LinkSignature::LinkRuleTags;

// Defaulted here, where LinkElementTags is complete. The two types contain each other through the
// containers vector, so inside the class these members can only be declared.
LinkRuleTags::LinkRuleTags() = default;
LinkRuleTags::LinkRuleTags(const LinkRuleTags&) = default;
LinkRuleTags& LinkRuleTags::operator=(const LinkRuleTags&) = default;
LinkRuleTags::~LinkRuleTags() = default;

void LinkRuleTags::Clear() {
  tags.clear();
  containers.clear();
}

ScrapingRules::ScrapingRules() = default;
ScrapingRules::~ScrapingRules() = default;

ScrapingRules::LinkSignature::LinkSignature(int id_, std::wstring name_,
                                            std::unique_ptr<FFTSigFilter> filter_,
                                            const SignatureProperties& properties_,
                                            RuleValues rule_)
    : id(id_),
      name(std::move(name_)),
      filter(std::move(filter_)),
      properties(properties_),
      rule(std::move(rule_)) {
  // Copied from the members, because the name_ parameter has already been moved from.
  stats.id = id;
  stats.name = name;
}

// Defined here because destroying the unique_ptr needs the complete FFTSigFilter, which the header
// only declares.
ScrapingRules::LinkSignature::~LinkSignature() = default;

// defaultAnswer reaches only an existing filter; without one the answer is false even when
// defaultAnswer is true.
bool ScrapingRules::LinkSignature::MatchesFilter(const FFTSigFilterAltUrlList& alternatives,
                                                 const std::string& search, const std::string& page,
                                                 bool defaultAnswer) const {
  return filter && filter->IsMatch(alternatives, search, page, defaultAnswer);
}

// Independent of the locale. Bytes of multi-byte UTF-8 characters lie outside A to Z and pass
// unchanged, so the text stays valid.
void ScrapingRules::ToLower(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void ScrapingRules::ToLower(std::wstring& text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
}

// Takes one slash at most: "a//" becomes "a/".
void ScrapingRules::StripTrailingSlash(std::wstring& text) {
  if (!text.empty() && text.back() == L'/') text.pop_back();
}

// Exact lookup without lowering: against a lower-case set, the caller has to lower the text first.
bool ScrapingRules::MatchesStringInSet(const std::wstring& text, const StringSet& set) {
  return set.count(text) != 0;
}

// Only the text is lowered, so a member with a capital A to Z can't match. An empty member matches
// every text.
bool ScrapingRules::ContainsStringInSet(const std::wstring& text, const StringSet& set) {
  std::wstring lower = text;
  ToLower(lower);
  return std::any_of(set.begin(), set.end(), [&](const std::wstring& member) {
    return lower.find(member) != std::wstring::npos;
  });
}

// Null and empty subqueries are skipped together with their connector: prefix "P", connector ",",
// suffix "S" and the subqueries "1", "" and "2" give "P1,2S". Only an empty vector fails. A query
// starts its own chain of pages, so it is its own origin.
bool ScrapingRules::MakeQueryUrl(const UrlQueryTemplate& queryTemplate,
                                 const std::vector<const std::wstring*>& subqueries,
                                 FullTextUrl& out) {
  out.Clear();
  if (subqueries.empty()) return false;
  std::wstring text = queryTemplate.prefix;
  bool first = true;
  for (const std::wstring* subquery : subqueries) {
    if (!subquery || subquery->empty()) continue;
    if (!first) text.append(queryTemplate.subqueryConnector);
    text.append(*subquery);
    first = false;
  }
  text.append(queryTemplate.suffix);
  out.url = text;
  out.originUrl = text;
  return true;
}

bool ScrapingRules::MakeQueryUrl(const std::wstring& prefix, const std::wstring& suffix,
                                 const wchar_t* value, FullTextUrl& out) {
  out.Clear();
  if (!value || !*value) return false;
  out.url = prefix + value + suffix;
  out.originUrl = out.url;
  return true;
}

// In "/p?a=1&url=x&b=2" the name "url" is found as "&url=" at 6; the value starts at 6 + 5 = 11,
// ends before the "&" at 12, and is "x".
bool ExtractUrlArg(const std::wstring& url, const std::string& name, std::wstring& value) {
  value.clear();
  const std::wstring wideName = fulltext::FromUtf8(name);
  const std::wstring keyOne = L"?" + wideName + L"=";
  const std::wstring keyTwo = L"&" + wideName + L"=";
  std::size_t pos = url.find(keyOne);
  if (pos == std::wstring::npos) pos = url.find(keyTwo);
  if (pos == std::wstring::npos || pos == 0) return false;
  // A later second occurrence makes the argument ambiguous, so it is refused.
  if (url.find(keyOne, pos + 1) != std::wstring::npos ||
      url.find(keyTwo, pos + 1) != std::wstring::npos)
    return false;
  // Both keys differ only in their first character, so keyOne's length serves for either.
  const std::size_t start = pos + keyOne.size();
  const std::size_t end = url.find(L'&', start);
  value = url.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
  return !value.empty();
}

// Domain keys.

bool ScrapingRules::DomainAccessRules::MakeHostKey(const std::wstring& host,
                                                   std::wstring& key) const {
  // At most one prefix is removed, the first in list order that fits; an empty prefix fits every
  // host and ends the search. On false the key is still filled, with the host less any such
  // prefix.
  key = host;
  for (const std::wstring& prefix : proxyPrefixes) {
    if (prefix.size() > key.size()) continue;
    if (prefix.empty() || key.compare(0, prefix.size(), prefix) == 0) {
      key.erase(0, prefix.size());
      break;
    }
  }
  for (const std::wstring& marker : proxyTlds) {
    const std::size_t at = key.rfind(marker);
    if (at != std::wstring::npos && at > 0) {
      key.erase(at + marker.size() - 1);
      return true;
    }
  }
  return StripAltProxySuffix(key);
}

// Tries the lists in order, and the first that yields a key wins. The separate result leaves the
// key untouched until then.
bool ScrapingRules::DomainAccessRules::StripAltProxySuffix(std::wstring& key) const {
  if (key.empty() || proxyAltTagsLists.empty()) return false;
  for (const ProxyAltTagsList& list : proxyAltTagsLists) {
    if (key.find(list.separator) == std::wstring::npos) continue;
    std::wstring result;
    if (MakeAltHostKey(list.altTlds, list.separator, key, result) && !result.empty()) {
      key = result;
      return true;
    }
  }
  return false;
}

bool ScrapingRules::DomainAccessRules::MakeAltHostKey(const std::vector<std::wstring>& endings,
                                                      const std::wstring& separator,
                                                      const std::wstring& host,
                                                      std::wstring& result) const {
  result.clear();
  const std::size_t dot = host.find(L'.');
  const std::size_t sep = separator.empty() ? 0 : host.find(separator);
  if (dot == std::wstring::npos || sep == std::wstring::npos || sep >= dot) return false;
  for (const std::wstring& ending : endings) {
    // Leaves at least one character before the ending and keeps the subtraction below from
    // wrapping around.
    if (dot + 1 < ending.size() + 1) continue;
    const std::size_t from = dot + 1 - ending.size();
    if (host.compare(from, ending.size(), ending) != 0) continue;
    std::wstring label = host.substr(0, dot);
    if (!separator.empty()) {
      // Going from right to left keeps the positions still to be visited valid. The stop at 0
      // matters: at - 1 would wrap to npos and restart the search from the end.
      for (std::size_t at = label.rfind(separator); at != std::wstring::npos;
           at = at == 0 ? std::wstring::npos : label.rfind(separator, at - 1))
        label.replace(at, separator.size(), L".");
    }
    result = label;
    return true;
  }
  return false;
}

// PubMed queries.

void ScrapingRules::PubmedRules::EsearchQuery::AppendParamToQuery(std::wstring& subquery,
                                                                  const std::wstring& value,
                                                                  const std::wstring& fieldTag,
                                                                  bool withAnd) const {
  // With round brackets, the value "12" and the tag "[vi]" this appends "(12[vi])". The first term
  // of a group goes without the leading AND.
  if (withAnd) subquery.append(booleanAnd);
  subquery.append(parenOpen).append(value).append(fieldTag).append(parenClose);
}

bool ScrapingRules::PubmedRules::EsearchQuery::MakePmidSubquery(
    const std::wstring& pmid, const std::wstring& startPage, const std::wstring& firstAuthor,
    const std::wstring& year, const std::wstring& volume, const std::wstring& issue,
    std::wstring& subquery) const {
  subquery.clear();
  // An id alone is not enough: a start page or first author must back it, so that a wrong id
  // doesn't bring up an unrelated record.
  if (pmid.empty() || (startPage.empty() && firstAuthor.empty())) return false;
  subquery = queryUrl.subqueryPrefix + pmid + fieldtagPmid;
  const std::pair<const std::wstring*, const std::wstring*> parts[] = {
      {&firstAuthor, &fieldtagFirstauthor}, {&year, &fieldtagYear},
      {&volume, &fieldtagVolume},           {&issue, &fieldtagIssue},
      {&startPage, &fieldtagStartpage},
  };
  // An empty value drops out with its connector and tag, so no dangling AND is left. Values go in
  // as they are; nothing is encoded here.
  for (const auto& [value, tag] : parts)
    if (!value->empty()) subquery.append(booleanAnd).append(*value).append(*tag);
  subquery.append(queryUrl.subquerySuffix);
  return !subquery.empty();
}

bool ScrapingRules::PubmedRules::EsearchQuery::MakePlainSubquery(
    const std::wstring& firstAuthor, const std::wstring& journal, const std::wstring& journal2,
    const std::wstring& volume, const std::wstring& issue, const std::wstring& startPage,
    const std::wstring& year, std::wstring& subquery) const {
  subquery.clear();
  // Without an id, author, volume, start page and one journal name are all required; issue and
  // year only narrow the query.
  if (firstAuthor.empty() || volume.empty() || startPage.empty() ||
      (journal.empty() && journal2.empty()))
    return false;
  // This outer bracket closes after the journals, so that OR joins just the two names and the AND
  // terms apply to both.
  subquery = queryUrl.subqueryPrefix + parenOpen;
  if (!journal.empty()) AppendParamToQuery(subquery, journal, fieldtagJournal, false);
  if (!journal.empty() && !journal2.empty()) subquery.append(booleanOr);
  if (!journal2.empty()) AppendParamToQuery(subquery, journal2, fieldtagJournal, false);
  subquery.append(parenClose);
  AppendParamToQuery(subquery, volume, fieldtagVolume, true);
  if (!issue.empty()) AppendParamToQuery(subquery, issue, fieldtagIssue, true);
  AppendParamToQuery(subquery, startPage, fieldtagStartpage, true);
  AppendParamToQuery(subquery, firstAuthor, fieldtagFirstauthor, true);
  if (!year.empty()) AppendParamToQuery(subquery, year, fieldtagYear, true);
  subquery.append(queryUrl.subquerySuffix);
  return !subquery.empty();
}

bool ScrapingRules::PubmedRules::MakeElinkSubquery(const wchar_t* pmid,
                                                   std::wstring& subquery) const {
  // A null pointer becomes an empty text, since a wstring can't be built from null. The id stands
  // alone here; prefix, connectors and suffix come from MakeQueryUrl.
  subquery = pmid ? pmid : L"";
  return !subquery.empty();
}
