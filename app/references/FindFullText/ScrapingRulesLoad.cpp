// Loading the full-text rules: every section must load, or the document is refused.
#include <cwchar>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "app/references/FindFullText/FFTSigFilter.h"
#include "app/references/FindFullText/FullTextText.h"
#include "app/references/FindFullText/ScrapingRules.h"
#include "foundation/CPHelpers2.0/CSystemPath.h"
#include "foundation/XML-Lite/CXMLTree.h"
#include "foundation/XML-Lite/XMLCore.h"
#include "pf/Base64.h"

namespace {

using Ovalith::_xml_node;
using Path = std::vector<std::wstring>;
using LinkSignature = ScrapingRules::LinkSignature;

// Data, attributes and ids; never external entities: the rules come from the network.
constexpr Ovalith::XML_OPTS kRulesXmlOptions =
    Ovalith::XML_OPT_DATA | Ovalith::XML_OPT_ATTRIBUTES | Ovalith::XML_OPT_IDS;
// Upper bound for a delay in milliseconds, one hour. The bound itself passes, so 3600000 is
// accepted and 3600001 is refused.
constexpr long kMaxDelayMs = 3600000;

// A null name matches elements of whatever name, and a null parent gives an empty list, so a
// failed lookup can be passed straight in. Elements without a name are left out, which lets
// callers compare u.elem.name without a null check.
std::vector<const _xml_node*> rulesChildren(const _xml_node* parent, const wchar_t* name) {
  std::vector<const _xml_node*> out;
  if (!parent) return out;
  for (const _xml_node* child = parent->firstChild; child; child = child->next)
    if (child->kind == Ovalith::xml_element && child->u.elem.name &&
        (!name || std::wcscmp(child->u.elem.name, name) == 0))
      out.push_back(child);
  return out;
}

// Every element at a dotted path from the root, the root's own name first.
std::vector<const _xml_node*> rulesAt(const _xml_node* root, const Path& path) {
  std::vector<const _xml_node*> level;
  // The first path entry is compared with the root itself, not with its children, so a document
  // under another root name yields nothing for each lookup.
  if (!root || path.empty() || root->kind != Ovalith::xml_element ||
      path.front() != root->u.elem.name)
    return level;
  level.push_back(root);
  // Each pass swaps the current level for its matching children. If two parents match one step,
  // the children of both are gathered, in document order.
  for (std::size_t i = 1; i < path.size(); ++i) {
    std::vector<const _xml_node*> next;
    for (const _xml_node* node : level)
      for (const _xml_node* child : rulesChildren(node, path[i].c_str()))
        next.push_back(child);
    level = std::move(next);
  }
  return level;
}

// Later matches are ignored. The null returned for no match is accepted by rulesChildren and by
// QueryFrequency::Init.
const _xml_node* rulesFirst(const _xml_node* root, const Path& path) {
  const auto found = rulesAt(root, path);
  return found.empty() ? nullptr : found.front();
}

// Puts the root's name in front, so {doi, query-url} becomes the path fulltext-rules, doi,
// query-url that rulesAt expects.
Path rulesPath(std::initializer_list<const wchar_t*> names) {
  Path path{L"fulltext-rules"};
  for (const wchar_t* name : names)
    path.emplace_back(name);
  return path;
}

// Tells a missing attribute from an empty one, which rulesAttr reports alike. Needed where a
// missing number must not pass as 0.
bool rulesHasAttr(const _xml_node* node, const wchar_t* name) {
  return Ovalith::xmliter_attr(node, name) != nullptr;
}

// A missing attribute reads as empty text, so callers test for emptiness instead of null.
std::wstring rulesAttr(const _xml_node* node, const wchar_t* name) {
  const wchar_t* value = Ovalith::xmliter_attr(node, name);
  return value ? value : L"";
}

// As C's wcstol of base 10: what does not start with a number reads as 0.
long rulesNumber(const _xml_node* node, const wchar_t* name) {
  const std::wstring text = rulesAttr(node, name);
  // Trailing text is ignored, so "12px" reads as 12, and a number too large for long is clamped to
  // its limit by wcstol.
  return std::wcstol(text.c_str(), nullptr, 10);
}

std::string rulesUtf8(const _xml_node* node, const wchar_t* name) {
  return fulltext::ToUtf8(rulesAttr(node, name));
}

// Elements keyed by order, the first of an order kept; with everyValid, one that is not
// kept fails the list.
template <typename T, typename Read>
bool rulesOrdered(const std::vector<const _xml_node*>& elements, Read read, std::vector<T>& out,
                  bool everyValid) {
  out.clear();
  // The map sorts by order, so the output runs from the lowest order up, whatever the document's
  // sequence.
  std::map<long, T> kept;
  for (const _xml_node* element : elements) {
    const long order = rulesNumber(element, L"order");
    T value{};
    // An element is dropped when its order is missing, zero or negative, when read refuses it, or
    // when the order is already taken, since emplace leaves an existing entry alone.
    if (order > 0 && read(element, value)) kept.emplace(order, std::move(value));
  }
  for (auto& [order, value] : kept)
    out.push_back(std::move(value));
  // Comparing sizes catches every kind of dropped element at once. Orders 3, 1, 1 keep two of
  // three: out holds the values for 1 and 3, and a strict list fails. An empty list passes, as 0
  // equals 0, so callers that need entries must check for them.
  return !everyValid || kept.size() == elements.size();
}

// Reader for rulesOrdered: an element with missing or empty text is refused.
bool rulesText(const _xml_node* element, std::wstring& value) {
  value = rulesAttr(element, L"text");
  return !value.empty();
}

}  // namespace

// Sources.

std::wstring ScrapingRules::OverrideFilePath() {
  Ovalith::CP::v20::CPath folder =
      Ovalith::CP::CSystemPath(Ovalith::CP::CSystemPath::sys_user_app_support);
  // An empty result tells Init that there is no override to try.
  if (folder.empty()) return {};
  folder.append(L"Refloom");
  folder.append(L"FullTextRules.20.xml");
  return folder.str();
}

// Returns a reference to one process-wide string, so assigning through it sets the path. It starts
// empty and has to be set before Init reaches its last source.
std::wstring& ScrapingRules::ResourceCopyPath() {
  static std::wstring path;
  return path;
}

// Tries the override file, then the service text, then the resource copy, and stops at the first
// that loads in full. The override is plain XML, the other two are base64. A refused source may
// already have changed some sections, so the rules are meant to be read only after a true result.
bool ScrapingRules::Init(const std::string& serviceText) {
  const std::wstring overridePath = OverrideFilePath();
  if (!overridePath.empty() && InitFromFile(overridePath)) return true;
  if (!serviceText.empty() && InitFromBase64(serviceText)) return true;
  // Binary mode keeps the bytes as stored, without line-end translation on platforms that do it.
  std::ifstream resource(fulltext::ToUtf8(ResourceCopyPath()), std::ios::binary);
  if (!resource) return false;
  const std::string text((std::istreambuf_iterator<char>(resource)),
                         std::istreambuf_iterator<char>());
  return !text.empty() && InitFromBase64(text);
}

// Reads the file as raw XML with no base64 step. An empty file is refused in InitFromText.
bool ScrapingRules::InitFromFile(const std::wstring& path) {
  std::ifstream file(fulltext::ToUtf8(path), std::ios::binary);
  if (!file) return false;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return InitFromText(text);
}

// The decoded bytes are the same XML text that InitFromFile reads, so both routes meet in
// InitFromText.
bool ScrapingRules::InitFromBase64(const std::string& text) {
  std::string bytes;
  return DecodeBase64(text, bytes) && InitFromText(bytes);
}

bool ScrapingRules::InitFromText(const std::string& xml) {
  if (xml.empty()) return false;
  try {
    // The tree is local to this call, so loaders must copy the attribute text they need and not
    // hold on to node pointers.
    Ovalith::CXMLTree tree(xml.data(), xml.size(), kRulesXmlOptions);
    const auto root = tree.begin(Ovalith::iter_all);
    // A document that parses to no nodes has no root to hand on.
    if (root == tree.end()) return false;
    return InitFromTree(root.iter().start);
  } catch (...) {
    // A document the tree cannot hold fails its source.
    return false;
  }
}

// The chain stops at the first section that fails, and the sections after it are not loaded from
// this document.
bool ScrapingRules::InitFromTree(const _xml_node* root) {
  return servicesRules.Init(root) && domainAccess.Init(root) && openUrl.Init(root) &&
         doi.Init(root) && pubmed.Init(root) && linkSignatures.Init(root);
}

bool ScrapingRules::DecodeBase64(const std::string& text, std::string& bytes) {
  // Text that does not decode and text that decodes to nothing end the same way: bytes is empty
  // and the result is false.
  std::optional<std::string> decoded = pf::base64Decode(text);
  bytes = decoded ? std::move(*decoded) : std::string();
  return !bytes.empty();
}

// Shared loader steps.

bool ScrapingRules::GetChildIterator(const _xml_node* element,
                                     std::vector<const _xml_node*>& children) {
  // An element without children gives true and an empty list. False means that the element itself
  // was null.
  children = rulesChildren(element, nullptr);
  return element != nullptr;
}

bool ScrapingRules::GetChildWithUniqueName(const _xml_node* element, const wchar_t* name,
                                           const _xml_node*& child) {
  // Cleared first, so child is null on each false return.
  child = nullptr;
  if (!element) return false;
  int count = 0;
  for (const _xml_node* node = element->firstChild; node; node = node->next) {
    if (node->kind != Ovalith::xml_element || !node->u.elem.name ||
        std::wcscmp(node->u.elem.name, name) != 0)
      continue;
    // A second match makes the name ambiguous. The comma expression clears child before returning
    // false, and the scan stops there.
    if (++count > 1) return child = nullptr, false;
    child = node;
  }
  return count == 1;
}

// Loads the host filters under the first element at the path. A missing list gives an empty set
// and still returns true, which is why callers may ignore the result.
bool ScrapingRules::InitHostList(const _xml_node* root, const Path& path, StringSet& set) {
  set.clear();
  for (const _xml_node* filter : rulesChildren(rulesFirst(root, path), L"host-filter")) {
    std::wstring text = rulesAttr(filter, L"text");
    // Lower-cased before it is stored, so entries that differ only in case become one. Lookups
    // need lower-case hosts too.
    ToLower(text);
    if (!text.empty()) set.insert(text);
  }
  return true;
}

// Strict list: one entry with empty text, a bad order or a repeated order fails it. No entries at
// all is accepted.
bool ScrapingRules::InitOrderedStringList(const _xml_node* root, const Path& path,
                                          std::vector<std::wstring>& list) {
  return rulesOrdered(rulesAt(root, path), rulesText, list, true);
}

// Sections.

bool ScrapingRules::ServicesRules::Init(const _xml_node* root) {
  // Type names must match exactly, including case and spaces.
  static const std::pair<const wchar_t*, ServiceType> kNames[] = {
      {L"Orvik Links", kServiceLinks},
      {L"Orvik OpenURL", kServiceOpenURL},
      {L"PubMed ELink", kServicePubmedElink},
      {L"PubMed PMID ESearch", kServicePubmedPmidEsearch},
      {L"PubMed Plain ESearch", kServicePubmedPlainEsearch},
      {L"DOI", kServiceDoi},
  };
  rulesOrdered(
      rulesAt(root, rulesPath({L"services", L"service"})),
      [](const _xml_node* element, ServiceType& type) {
        const std::wstring text = rulesAttr(element, L"type");
        for (const auto& [name, code] : kNames)
          if (text == name) type = code;
        // rulesOrdered passes in a value-initialised type, which is zero for an enum. The test
        // relies on kServiceUnknown being that zero, so a name outside the table leaves it
        // unchanged and is refused.
        return type != kServiceUnknown;
      },
      services, false);
  // Services of unknown type are skipped without failing the document, but at least one usable
  // service must remain.
  return !services.empty();
}

// Needs all three delays and stores them in seconds: "1500" becomes 1.5. On failure the object
// goes back to its defaults, so no half-read set of delays is left.
bool ScrapingRules::QueryFrequency::Init(const _xml_node* element) {
  *this = QueryFrequency();
  if (!element) return false;
  const wchar_t* names[] = {L"generic-query-delay", L"same-task-query-delay",
                            L"query-delay-override"};
  double* fields[] = {&genericDelay, &sameTaskDelay, &delayOverride};
  for (int i = 0; i < 3; ++i) {
    // Checked before the number is read, because a missing attribute would read as 0, which is a
    // permitted delay.
    if (!rulesHasAttr(element, names[i])) return *this = QueryFrequency(), false;
    const long ms = rulesNumber(element, names[i]);
    if (ms < 0 || ms > kMaxDelayMs) return *this = QueryFrequency(), false;
    *fields[i] = static_cast<double>(ms) / 1000.0;
  }
  return true;
}

void ScrapingRules::DomainAccessRules::Clear() {
  *this = DomainAccessRules();
}

// The host sets and the restricted rules must be loaded before InitKnownDomainKeys, which builds
// its list from them.
bool ScrapingRules::DomainAccessRules::Init(const _xml_node* root) {
  Clear();
  InitHostList(root, rulesPath({L"domain-access", L"excluded-domains"}), excludedHosts);
  InitHostList(root, rulesPath({L"domain-access", L"unrestricted-domains"}), unrestrictedHosts);
  // The default delays are attributes of the restricted-domains element itself, so that element is
  // required even when it holds no rules.
  if (!defaultFrequency.Init(
          rulesFirst(root, rulesPath({L"domain-access", L"restricted-domains"}))))
    return false;
  if (!InitRestrictedDomainRules(root)) return false;
  InitKnownDomainKeys();
  // The three proxy lists may be absent, but a bad entry in one that is present fails the section.
  return InitProxyTags(
             root, rulesPath({L"domain-access", L"proxy-tags", L"proxy-prefixes", L"proxy-prefix"}),
             false, proxyPrefixes) &&
         InitProxyTags(root,
                       rulesPath({L"domain-access", L"proxy-tags", L"proxy-tlds", L"proxy-tld"}),
                       true, proxyTlds) &&
         InitProxyAltTags(root,
                          rulesPath({L"domain-access", L"proxy-tags", L"proxy-alt-tlds-list"}),
                          proxyAltTagsLists);
}

bool ScrapingRules::DomainAccessRules::InitRestrictedDomainRules(const _xml_node* root) {
  // Strict: a rule without a domain, or without its three valid delays, refuses the document.
  // Having no rules is accepted.
  return rulesOrdered(
      rulesAt(root, rulesPath({L"domain-access", L"restricted-domains", L"domain-access-rule"})),
      [](const _xml_node* element, AccessRule& rule) {
        rule.domain = rulesAttr(element, L"domain");
        return !rule.domain.empty() && rule.frequency.Init(element);
      },
      restrictedRules, true);
}

// Collects restricted, then unrestricted, then excluded domains. A domain found in more than one
// list appears more than once.
void ScrapingRules::DomainAccessRules::InitKnownDomainKeys() {
  knownDomainKeys.clear();
  for (const AccessRule& rule : restrictedRules)
    knownDomainKeys.push_back(rule.domain);
  for (const StringSet* hosts : {&unrestrictedHosts, &excludedHosts})
    knownDomainKeys.insert(knownDomainKeys.end(), hosts->begin(), hosts->end());
  // Slashes are stripped from these copies, so the rules and host sets keep their text as loaded.
  for (std::wstring& key : knownDomainKeys)
    StripTrailingSlash(key);
}

bool ScrapingRules::DomainAccessRules::InitProxyTags(const _xml_node* root, const Path& path,
                                                     bool tld, std::vector<std::wstring>& list) {
  return rulesOrdered(
      rulesAt(root, path),
      [tld](const _xml_node* element, std::wstring& text) {
        // The empty check has to come before the dots are added, since empty text would otherwise
        // become ".." and pass.
        if (!rulesText(element, text)) return false;
        // With tld set, "example" becomes ".example.", so it matches as a whole host label and not
        // as part of a longer one.
        if (tld) text = L"." + text + L".";
        return true;
      },
      list, true);
}

bool ScrapingRules::DomainAccessRules::InitProxyAltTags(const _xml_node* root, const Path& path,
                                                        std::vector<ProxyAltTagsList>& lists) {
  lists.clear();
  const _xml_node* altList = rulesFirst(root, path);
  // The alternative list is optional, so its absence counts as success with no lists.
  if (!altList) return true;
  return rulesOrdered(
      rulesChildren(altList, L"proxy-alt-tlds"),
      [](const _xml_node* element, ProxyAltTagsList& list) {
        list.separator = rulesAttr(element, L"separator");
        // The separator goes before the text and a dot after it: separator "-" and text "com" give
        // "-com.". A failure in the inner list drops this list, which in turn fails the outer one.
        return !list.separator.empty() &&
               DoInitProxyAltTags(element, list.separator, L".", list.altTlds);
      },
      lists, true);
}

bool ScrapingRules::DomainAccessRules::DoInitProxyAltTags(const _xml_node* element,
                                                          const std::wstring& before,
                                                          const std::wstring& after,
                                                          std::vector<std::wstring>& list) {
  return rulesOrdered(
      rulesChildren(element, L"proxy-tld"),
      [&](const _xml_node* tld, std::wstring& text) {
        // As in InitProxyTags, empty text is refused before it is wrapped, because the wrapped
        // form would not be empty.
        if (!rulesText(tld, text)) return false;
        text = before + text + after;
        return true;
      },
      list, true);
}

bool ScrapingRules::UrlQueryTemplate::Init(const _xml_node* root, const Path& path) {
  *this = UrlQueryTemplate();
  const auto found = rulesAt(root, path);
  // Exactly one element must match. With two there is no rule for choosing, so both none and
  // several are refused, leaving the template reset.
  if (found.size() != 1) return false;
  prefix = rulesAttr(found[0], L"prefix");
  suffix = rulesAttr(found[0], L"suffix");
  subqueryPrefix = rulesAttr(found[0], L"subquery-prefix");
  subquerySuffix = rulesAttr(found[0], L"subquery-suffix");
  subqueryConnector = rulesAttr(found[0], L"subquery-connector");
  // Missing attributes were read as empty text, so IsValid decides which parts may be absent.
  return IsValid();
}

bool ScrapingRules::DoiRules::Init(const _xml_node* root) {
  // The query template is required, while either label list may be empty as long as its entries
  // are valid.
  return queryUrl.Init(root, rulesPath({L"doi", L"query-url"})) &&
         InitOrderedStringList(
             root, rulesPath({L"doi", L"field-labels", L"leading-field-labels", L"field-label"}),
             leadingFieldLabels) &&
         InitOrderedStringList(
             root, rulesPath({L"doi", L"field-labels", L"trailing-field-labels", L"field-label"}),
             trailingFieldLabels);
}

bool ScrapingRules::PubmedRules::ElinkReplyRules::ElinkReplyRule::Init(const _xml_node* linkType) {
  *this = ElinkReplyRule();
  query = rulesAttr(linkType, L"query");
  // Maps the type attribute of an elink-element to the set that collects its name. The loop below
  // ignores other types and empty names.
  const std::pair<const wchar_t*, StringSet*> elementSets[] = {
      {L"url", &urlNames}, {L"attribute", &attributeNames}, {L"idurlset", &idUrlSetNames},
      {L"id", &idNames},   {L"objurl", &objUrlNames},
  };
  const std::pair<const wchar_t*, StringSet*> attributeSets[] = {
      {L"fulltext", &fullTextTexts}, {L"pdf", &pdfTexts}, {L"preference", &preferenceTexts}};
  for (const _xml_node* child : rulesChildren(linkType, L"elink-element")) {
    const std::wstring type = rulesAttr(child, L"type"), name = rulesAttr(child, L"name");
    for (const auto& [typeName, set] : elementSets)
      if (type == typeName && !name.empty()) set->insert(name);
  }
  for (const _xml_node* child : rulesChildren(linkType, L"elink-attribute")) {
    const std::wstring type = rulesAttr(child, L"type"), text = rulesAttr(child, L"text");
    for (const auto& [typeName, set] : attributeSets)
      if (type == typeName && !text.empty()) set->insert(text);
  }
  // A rule needs a query and at least one name in each of the five element sets, but text in just
  // one of the three attribute sets is enough.
  bool valid = !query.empty();
  for (const auto& [typeName, set] : elementSets)
    valid = valid && !set->empty();
  return valid && (!fullTextTexts.empty() || !pdfTexts.empty() || !preferenceTexts.empty());
}

bool ScrapingRules::PubmedRules::EsearchQuery::Init(const _xml_node* root) {
  const Path path = rulesPath({L"pubmed", L"esearch", L"query"});
  Path templatePath = path;
  templatePath.emplace_back(L"query-url");
  // The result is held back rather than returned at once, so the tokens are cleared and reloaded
  // even when the template is bad.
  const bool validTemplate = queryUrl.Init(root, templatePath);
  const std::pair<const wchar_t*, std::wstring*> tokens[] = {
      {L"boolean-and", &booleanAnd},
      {L"boolean-or", &booleanOr},
      {L"paren-open", &parenOpen},
      {L"paren-close", &parenClose},
      {L"fieldtag-pmid", &fieldtagPmid},
      {L"fieldtag-firstauthor", &fieldtagFirstauthor},
      {L"fieldtag-year", &fieldtagYear},
      {L"fieldtag-journal", &fieldtagJournal},
      {L"fieldtag-volume", &fieldtagVolume},
      {L"fieldtag-issue", &fieldtagIssue},
      {L"fieldtag-startpage", &fieldtagStartpage},
  };
  // Tokens are cleared by hand because the object is not reset as a whole. Otherwise a token
  // missing here would keep its value from an earlier source.
  for (const auto& [name, token] : tokens)
    token->clear();
  // If a token element is repeated, the last one wins. Children that match no token, such as
  // query-url, are passed over.
  for (const _xml_node* child : rulesChildren(rulesFirst(root, path), nullptr))
    for (const auto& [name, token] : tokens)
      if (std::wcscmp(child->u.elem.name, name) == 0) *token = rulesAttr(child, L"text");
  bool valid = validTemplate;
  // Every token is required, so one missing or empty text refuses the section.
  for (const auto& [name, token] : tokens)
    valid = valid && !token->empty();
  return valid;
}

bool ScrapingRules::PubmedRules::Init(const _xml_node* root) {
  batchQuery = BatchQueryRules();
  const auto batch = rulesAt(root, rulesPath({L"pubmed", L"batch-query"}));
  // With no batch-query element, or several, maxRecords stays at its default and the check below
  // decides.
  if (batch.size() == 1)
    batchQuery.maxRecords = static_cast<int>(rulesNumber(batch[0], L"max-records"));
  if (batchQuery.maxRecords <= 0) return false;
  if (!elinkQueryUrl.Init(root, rulesPath({L"pubmed", L"elink", L"query-url"}))) return false;
  InitHostList(root, rulesPath({L"pubmed", L"elink", L"pubmed-central-hosts"}), pubmedCentralHosts);
  InitHostList(root, rulesPath({L"pubmed", L"elink", L"pmid-hosts"}), pmidHosts);
  elinkReplyRules.rules.clear();
  for (const _xml_node* linkType :
       rulesChildren(rulesFirst(root, rulesPath({L"pubmed", L"elink", L"elink-response"})),
                     L"elink-linktype")) {
    ElinkReplyRules::ElinkReplyRule rule;
    // Reply rules are kept in document order, without an order attribute. An incomplete rule is
    // dropped, and the section fails only if none is left.
    if (rule.Init(linkType)) elinkReplyRules.rules.push_back(std::move(rule));
  }
  if (elinkReplyRules.rules.empty() || !esearchQuery.Init(root)) return false;
  esearchReply = EsearchReply();
  for (const _xml_node* child :
       rulesChildren(rulesFirst(root, rulesPath({L"pubmed", L"esearch", L"response"})), nullptr)) {
    if (std::wcscmp(child->u.elem.name, L"query-count") == 0)
      esearchReply.countQuery = rulesAttr(child, L"query");
    else if (std::wcscmp(child->u.elem.name, L"query-pmid") == 0)
      esearchReply.pmidQuery = rulesAttr(child, L"query");
  }
  // Both reply queries are required. If one of them is repeated in the document, the last stands.
  return !esearchReply.countQuery.empty() && !esearchReply.pmidQuery.empty();
}

// Signatures.

int ScrapingRules::LinkSignatures::UrlFilterTypeToTypeCode(const std::wstring& where) {
  // The code is the position plus one, so partialPath gives 3, and 0 means an unknown name.
  // Reordering the names changes the codes given to FFTUrlFilter.
  static const wchar_t* kNames[] = {L"exactHost",      L"partialHost",  L"partialPath",
                                    L"exactPathStart", L"exactPathEnd", L"anywhere"};
  for (int i = 0; i < 6; ++i)
    if (where == kNames[i]) return i + 1;
  return 0;
}

int ScrapingRules::LinkSignatures::SessionEndTypeNameToCode(const std::wstring& name) {
  // A missing session-end-type reads as empty and so means the same as "continue". An unknown name
  // gives 0.
  if (name.empty() || name == L"continue") return 1;
  if (name == L"on-got-links") return 2;
  if (name == L"on-got-retry") return 3;
  return 0;
}

LinkSignature::RuleType ScrapingRules::LinkSignatures::RuleNameToTypeCode(
    const std::wstring& name) {
  // The sequence must follow LinkSignature::RuleType from 1 up, because the position plus one is
  // cast to the enum: "form" at position 7 becomes 8.
  static const wchar_t* kNames[] = {L"element-attribute",          L"element-attribute-urlarg",
                                    L"element-prefixed-attribute", L"element-delimited-attribute",
                                    L"single-delimited",           L"multiple-delimited",
                                    L"subelement-subattribute",    L"form"};
  for (int i = 0; i < 8; ++i)
    if (name == kNames[i]) return static_cast<LinkSignature::RuleType>(i + 1);
  return LinkSignature::kRuleUnknown;
}

std::unique_ptr<FFTSigFilter> ScrapingRules::LinkSignatures::LoadSigFilter(
    const _xml_node* element) {
  // Builds a filter tree by recursion: url and content are leaves, the compound types hold
  // sub-filters. An unknown type returns null. The caller owns the result.
  const std::wstring type = rulesAttr(element, L"type");
  const bool exclude = rulesAttr(element, L"exclude") == L"true";
  if (type == L"url")
    return std::make_unique<FFTUrlFilter>(exclude, rulesAttr(element, L"text"),
                                          UrlFilterTypeToTypeCode(rulesAttr(element, L"where")));
  if (type == L"content")
    return std::make_unique<FFTContentFilter>(exclude, rulesUtf8(element, L"text"),
                                              rulesAttr(element, L"case-sensitive") == L"true");
  std::unique_ptr<FFTCompoundFilter> compound;
  if (type == L"compound-or")
    compound = std::make_unique<FFTCompoundOrFilter>();
  else if (type == L"compound-and")
    compound = std::make_unique<FFTCompoundAndFilter>();
  else
    return nullptr;
  compound->exclude = exclude;
  for (const _xml_node* child : rulesChildren(element, L"sub-filter")) {
    auto sub = LoadSigFilter(child);
    // One unusable sub-filter discards the whole compound, since leaving it out would change what
    // the and/or combination matches.
    if (!sub) return nullptr;
    compound->AddFilter(std::move(sub));
  }
  // A compound with no sub-filters has nothing to test and is refused.
  if (compound->filters.empty()) return nullptr;
  return compound;
}

bool ScrapingRules::LinkSignatures::LoadTags(const _xml_node* element, const std::wstring& type,
                                             std::vector<LinkSignature::LinkSignatureTag>& out) {
  out.clear();
  for (const _xml_node* child : rulesChildren(element, L"scraping-rule-tag")) {
    // Tags of different types share one element name, so each caller picks its own by type.
    if (rulesAttr(child, L"type") != type) continue;
    out.push_back({rulesUtf8(child, L"text"), rulesAttr(child, L"exclude") == L"true",
                   rulesAttr(child, L"where") == L"inContent"});
  }
  return !out.empty();
}

bool ScrapingRules::LinkSignatures::LoadContainerElements(
    const _xml_node* element, std::vector<LinkSignature::LinkElementTags>& out) {
  out.clear();
  for (const _xml_node* child : rulesChildren(element, L"scraping-rule-tag")) {
    if (rulesAttr(child, L"type") != L"container-tag") continue;
    LinkSignature::LinkElementTags container;
    container.element = rulesUtf8(child, L"text");
    container.exclude = rulesAttr(child, L"exclude") == L"true";
    // Containers can nest: LoadRuleTags calls back into this method, so the depth follows the
    // document.
    if (child->firstChild) LoadRuleTags(child, container.ruleTags);
    out.push_back(std::move(container));
  }
  return !out.empty();
}

bool ScrapingRules::LinkSignatures::LoadRuleTags(const _xml_node* element,
                                                 LinkSignature::LinkRuleTags& out) {
  out.Clear();
  // Both results are ignored because either kind of tag may be missing. LoadSignature decides
  // later whether the rule has the tags it needs.
  LoadTags(element, L"attribute", out.tags);
  LoadContainerElements(element, out.containers);
  return true;
}

std::unique_ptr<LinkSignature> ScrapingRules::LinkSignatures::LoadSignature(
    const _xml_node* element, int& order) {
  // Stays 0 unless a signature is returned.
  order = 0;
  const long ownOrder = rulesNumber(element, L"order");
  // The id falls back to the order: a signature with order 40 and no id gets id 40.
  const long id = rulesAttr(element, L"id").empty() ? ownOrder : rulesNumber(element, L"id");
  LinkSignature::SignatureProperties properties;
  properties.role = rulesAttr(element, L"role") == L"abstract" ? 1 : 0;
  const std::wstring linkType = rulesAttr(element, L"type");
  // Codes are 1 for pdf and 2 for html. Anything else gives 0, which is refused below.
  properties.linkType = linkType == L"pdf" ? 1 : linkType == L"html" ? 2 : 0;
  properties.sessionEndType = SessionEndTypeNameToCode(rulesAttr(element, L"session-end-type"));
  properties.linkableAbstract = rulesAttr(element, L"linkable-abstract") == L"true";
  // On unless the text is exactly "false", whereas the flags around it are off unless the text is
  // exactly "true".
  properties.useScrapedLinks = rulesAttr(element, L"use-scraped-links") != L"false";
  properties.autoRetryUrl = rulesAttr(element, L"auto-retry-url") == L"true";
  if (ownOrder <= 0 || properties.linkType == 0) return nullptr;

  std::unique_ptr<FFTSigFilter> filter;
  LinkSignature::RuleValues rule;
  for (const _xml_node* child : rulesChildren(element, nullptr)) {
    const std::wstring name = child->u.elem.name;
    // The first filter that loads is used. If one fails, filter is still null and the next filter
    // element is tried.
    if (name == L"filter" && !filter) {
      filter = LoadSigFilter(child);
    } else if (name == L"scraping-rule") {
      // With several scraping-rule elements, a later one overwrites the values of an earlier one.
      rule.type = RuleNameToTypeCode(rulesAttr(child, L"type"));
      rule.element = rulesUtf8(child, L"element");
      rule.attribute = rulesUtf8(child, L"attribute");
      rule.prefixDelimiter = rulesUtf8(child, L"attribute-prefix-delimiter");
      rule.suffixDelimiter = rulesUtf8(child, L"attribute-suffix-delimiter");
      rule.urlArg = rulesUtf8(child, L"url-arg");
      rule.subElement = rulesUtf8(child, L"sub-element");
      rule.subAttribute = rulesUtf8(child, L"sub-attribute");
      rule.startTag = rulesUtf8(child, L"startTag");
      rule.endTag = rulesUtf8(child, L"endTag");
      // Offsets are set only when present, so a missing one keeps the value already in rule
      // instead of turning into 0.
      if (rulesHasAttr(child, L"startOffset"))
        rule.startOffset = static_cast<int>(rulesNumber(child, L"startOffset"));
      if (rulesHasAttr(child, L"endOffset"))
        rule.endOffset = static_cast<int>(rulesNumber(child, L"endOffset"));
      // Read from the scraping-rule element but stored with the signature's properties.
      properties.permitMultipleLinks = rulesAttr(child, L"permit-multiple-links") == L"true";
      LoadRuleTags(child, rule.ruleTags);
      LoadTags(child, L"sub-attribute", rule.subTags);
    }
  }
  if (!filter) return nullptr;
  // Counts only attribute tags directly under the rule. Tags inside containers do not satisfy the
  // checks below.
  const bool tags = !rule.ruleTags.tags.empty();
  bool valid = false;
  // Each rule type has its own minimum of data, and a rule that falls short drops the signature.
  switch (rule.type) {
    case LinkSignature::kRuleElementAttribute:
    case LinkSignature::kRuleElementPrefixedAttribute:
    case LinkSignature::kRuleSingleDelimited:
    case LinkSignature::kRuleForm:
      valid = tags;
      break;
    case LinkSignature::kRuleElementAttributeUrlarg:
      valid = tags && !rule.urlArg.empty();
      break;
    case LinkSignature::kRuleElementDelimitedAttribute:
      // One delimiter is enough, so the value may be open at either end.
      valid = tags && (!rule.prefixDelimiter.empty() || !rule.suffixDelimiter.empty());
      break;
    case LinkSignature::kRuleMultipleDelimited:
      // The one type accepted without attribute tags.
      valid = true;
      break;
    case LinkSignature::kRuleSubelementSubattribute:
      valid = tags && !rule.subTags.empty();
      break;
    default:
      break;
  }
  if (!valid) return nullptr;
  order = static_cast<int>(ownOrder);
  // The filter and the rule are moved into the signature, so neither may be used after this point.
  return std::make_unique<LinkSignature>(static_cast<int>(id), rulesAttr(element, L"name"),
                                         std::move(filter), properties, std::move(rule));
}

bool ScrapingRules::LinkSignatures::Init(const _xml_node* root) {
  signatures.clear();
  std::map<int, std::unique_ptr<LinkSignature>> kept;
  for (const _xml_node* element :
       rulesChildren(rulesFirst(root, rulesPath({L"signatures"})), L"signature")) {
    int order = 0;
    auto signature = LoadSignature(element, order);
    // Unlike the strict lists, a bad signature is skipped, and of two with the same order the
    // first in the document is kept.
    if (signature) kept.emplace(order, std::move(signature));
  }
  for (auto& [order, signature] : kept)
    signatures.push_back(std::move(signature));
  // Signatures are now in ascending order. The section fails only when not one could be loaded.
  return !signatures.empty();
}
