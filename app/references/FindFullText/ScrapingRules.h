#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/references/FindFullText/FFTOpenURLRules.h"
#include "app/references/FindFullText/FullTextUrl.h"

class FFTSigFilter;
namespace Ovalith {
struct _xml_node;
}

// The full-text rules in memory ("fulltext-rules"), and the small string helpers their
// loaders and the engine share. A document is taken only when every section loads.
class ScrapingRules {
 public:
  ScrapingRules();
  ScrapingRules(const ScrapingRules&) = delete;
  ScrapingRules& operator=(const ScrapingRules&) = delete;
  virtual ~ScrapingRules();

  using StringSet = std::set<std::wstring>;

  // The search services; the values are those the statistics and logs write.
  enum ServiceType : int {
    kServiceUnknown = 0,
    kServiceLinks = 1,
    kServiceOpenURL = 2,
    kServicePubmedElink = 3,
    kServicePubmedPmidEsearch = 4,
    kServicePubmedPlainEsearch = 5,
    kServiceDoi = 6,
    kServiceRulesDownload = 7,
  };

  struct ServicesRules {
    bool Init(const Ovalith::_xml_node* root);
    std::vector<ServiceType> services;
  };

  // Delays between queries of one domain, in seconds.
  struct QueryFrequency {
    bool Init(const Ovalith::_xml_node* element);
    double genericDelay = 0;
    double sameTaskDelay = 0;
    double delayOverride = 0;
  };

  class DomainAccessRules {
   public:
    struct AccessRule {
      std::wstring domain;
      QueryFrequency frequency;
    };
    class ProxyAltTagsList {
     public:
      virtual ~ProxyAltTagsList() = default;
      std::wstring separator;
      std::vector<std::wstring> altTlds;
    };

    bool Init(const Ovalith::_xml_node* root);
    void Clear();
    bool InitRestrictedDomainRules(const Ovalith::_xml_node* root);
    void InitKnownDomainKeys();
    // Ordered texts; as top-level domains each is stored as "." + text + ".".
    static bool InitProxyTags(const Ovalith::_xml_node* root, const std::vector<std::wstring>& path,
                              bool tld, std::vector<std::wstring>& list);
    static bool InitProxyAltTags(const Ovalith::_xml_node* root,
                                 const std::vector<std::wstring>& path,
                                 std::vector<ProxyAltTagsList>& lists);
    static bool DoInitProxyAltTags(const Ovalith::_xml_node* element, const std::wstring& before,
                                   const std::wstring& after, std::vector<std::wstring>& list);
    // The key that groups a host with its publisher's domain, library proxies taken out;
    // true when a proxy rule made it.
    bool MakeHostKey(const std::wstring& host, std::wstring& key) const;
    bool StripAltProxySuffix(std::wstring& key) const;
    bool MakeAltHostKey(const std::vector<std::wstring>& endings, const std::wstring& separator,
                        const std::wstring& host, std::wstring& result) const;

    StringSet excludedHosts;
    StringSet unrestrictedHosts;
    std::vector<AccessRule> restrictedRules;
    QueryFrequency defaultFrequency;
    std::vector<std::wstring> knownDomainKeys;
    std::vector<std::wstring> proxyPrefixes;
    std::vector<std::wstring> proxyTlds;
    std::vector<ProxyAltTagsList> proxyAltTagsLists;
  };

  struct UrlQueryTemplate {
    // Read only when exactly one element stands at the path.
    bool Init(const Ovalith::_xml_node* root, const std::vector<std::wstring>& path);
    bool IsValid() const { return !prefix.empty(); }
    std::wstring prefix, suffix, subqueryPrefix, subquerySuffix, subqueryConnector;
  };

  struct DoiRules {
    bool Init(const Ovalith::_xml_node* root);
    UrlQueryTemplate queryUrl;
    std::vector<std::wstring> leadingFieldLabels;
    std::vector<std::wstring> trailingFieldLabels;
  };

  struct PubmedRules {
    struct BatchQueryRules {
      int maxRecords = 0;
    };
    struct ElinkReplyRules {
      struct ElinkReplyRule {
        bool Init(const Ovalith::_xml_node* linkType);
        std::wstring query;
        StringSet urlNames, attributeNames, idUrlSetNames, idNames, objUrlNames;
        StringSet fullTextTexts, pdfTexts, preferenceTexts;
      };
      std::vector<ElinkReplyRule> rules;
    };
    struct EsearchQuery {
      bool Init(const Ovalith::_xml_node* root);
      bool MakePmidSubquery(const std::wstring& pmid, const std::wstring& startPage,
                            const std::wstring& firstAuthor, const std::wstring& year,
                            const std::wstring& volume, const std::wstring& issue,
                            std::wstring& subquery) const;
      bool MakePlainSubquery(const std::wstring& firstAuthor, const std::wstring& journal,
                             const std::wstring& journal2, const std::wstring& volume,
                             const std::wstring& issue, const std::wstring& startPage,
                             const std::wstring& year, std::wstring& subquery) const;
      void AppendParamToQuery(std::wstring& subquery, const std::wstring& value,
                              const std::wstring& fieldTag, bool withAnd) const;
      UrlQueryTemplate queryUrl;
      std::wstring booleanAnd, booleanOr, parenOpen, parenClose, fieldtagPmid, fieldtagFirstauthor,
          fieldtagYear, fieldtagJournal, fieldtagVolume, fieldtagIssue, fieldtagStartpage;
    };
    struct EsearchReply {
      std::wstring countQuery, pmidQuery;
    };

    bool Init(const Ovalith::_xml_node* root);
    bool MakeElinkSubquery(const wchar_t* pmid, std::wstring& subquery) const;

    BatchQueryRules batchQuery;
    UrlQueryTemplate elinkQueryUrl;
    StringSet pubmedCentralHosts;
    StringSet pmidHosts;
    ElinkReplyRules elinkReplyRules;
    EsearchQuery esearchQuery;
    EsearchReply esearchReply;
  };

  class LinkSignature {
   public:
    // A text that a page must (or, excluded, must not) hold.
    struct LinkSignatureTag {
      std::string text;  // UTF-8, lower case
      bool exclude = false;
      // Sought in the element's content rather than its start tag.
      bool inContent = false;
    };
    struct LinkElementTags;
    // Tags and nested containers that an element must satisfy.
    class LinkRuleTags {
     public:
      LinkRuleTags();
      LinkRuleTags(const LinkRuleTags&);
      LinkRuleTags& operator=(const LinkRuleTags&);
      virtual ~LinkRuleTags();
      void Clear();

      std::vector<LinkSignatureTag> tags;
      std::vector<LinkElementTags> containers;
    };
    // An element that a match must lie inside (or, excluded, outside).
    struct LinkElementTags {
      std::string element;  // UTF-8, lower case
      LinkRuleTags ruleTags;
      bool exclude = false;
    };

    // What the "signature" element says of the pages it recognises.
    struct SignatureProperties {
      int role = 0;            // 1: an abstract page
      int linkType = 0;        // 1: PDF links, 2: HTML pages to follow
      int sessionEndType = 1;  // 1 continue, 2 on-got-links, 3 on-got-retry, 0 unknown
      bool linkableAbstract = false;
      bool useScrapedLinks = true;
      bool autoRetryUrl = false;
      bool permitMultipleLinks = false;
    };
    struct LinkStats {
      int id = 0;
      std::wstring name;
      int filterMatches = 0;
      int pagesWithLinks = 0;
      int links = 0;
    };
    // The kinds of scraping rule ("type" of "scraping-rule").
    enum RuleType : int {
      kRuleUnknown = 0,
      kRuleElementAttribute = 1,
      kRuleElementAttributeUrlarg = 2,
      kRuleElementPrefixedAttribute = 3,
      kRuleElementDelimitedAttribute = 4,
      kRuleSingleDelimited = 5,
      kRuleMultipleDelimited = 6,
      kRuleSubelementSubattribute = 7,
      kRuleForm = 8,
    };
    // What a "scraping-rule" element gives, whatever its kind uses of it.
    struct RuleValues {
      RuleType type = kRuleUnknown;
      std::string element, attribute, prefixDelimiter, suffixDelimiter, urlArg, subElement,
          subAttribute, startTag, endTag;
      int startOffset = 0;
      int endOffset = 0;
      LinkRuleTags ruleTags;
      std::vector<LinkSignatureTag> subTags;
    };

    LinkSignature(int id_, std::wstring name_, std::unique_ptr<FFTSigFilter> filter_,
                  const SignatureProperties& properties_, RuleValues rule_);
    virtual ~LinkSignature();

    // Cuts this signature's links out of a page and hands them to the engine; count says how
    // many the page gave.
    bool Apply(class CFindFullTextEngine& engine, const std::string& search,
               const std::string& page, const FullTextUrl& pageLink, int& count) const;
    // False only when a retry was wanted and the engine refused it.
    bool AutoRetryUrl(class CFindFullTextEngine& engine, int& count) const;
    bool ApplyScrapedLinks(class CFindFullTextEngine& engine, const FullTextUrlList& links,
                           int& count) const;
    bool ApplyScrapedLink(class CFindFullTextEngine& engine, const FullTextUrl& pageLink,
                          const std::wstring& link, int& count) const;

    // False without a filter.
    bool MatchesFilter(const class FFTSigFilterAltUrlList& alternatives, const std::string& search,
                       const std::string& page, bool defaultAnswer) const;

    int id;
    std::wstring name;
    std::unique_ptr<FFTSigFilter> filter;
    SignatureProperties properties;
    RuleValues rule;
    mutable LinkStats stats;
  };

  // The cut of the "element-delimited-attribute" kind: the link between two delimiters of an
  // attribute's value, each sought in the lower-cased value.
  class ElementDelimitedAttributeSignature {
   public:
    ElementDelimitedAttributeSignature(std::string prefixDelimiter_, std::string suffixDelimiter_)
        : prefixDelimiter(std::move(prefixDelimiter_)),
          suffixDelimiter(std::move(suffixDelimiter_)) {}
    // What goes before the link: through the prefix delimiter's first occurrence.
    bool CalcLeadingLen(const std::wstring& lower, std::size_t& length) const;
    // What goes after it: from the suffix delimiter's last occurrence.
    bool CalcTrailingLen(const std::wstring& lower, std::size_t& length) const;
    // False when a delimiter is missing or nothing is left between them.
    bool Cut(const std::wstring& value, std::wstring& out) const;

    std::string prefixDelimiter, suffixDelimiter;  // UTF-8, lower case
  };

  struct LinkSignatures {
    bool Init(const Ovalith::_xml_node* root);
    static int UrlFilterTypeToTypeCode(const std::wstring& where);
    static int SessionEndTypeNameToCode(const std::wstring& name);
    static LinkSignature::RuleType RuleNameToTypeCode(const std::wstring& name);
    static std::unique_ptr<LinkSignature> LoadSignature(const Ovalith::_xml_node* element,
                                                        int& order);
    static std::unique_ptr<FFTSigFilter> LoadSigFilter(const Ovalith::_xml_node* element);
    static bool LoadRuleTags(const Ovalith::_xml_node* element, LinkSignature::LinkRuleTags& out);
    static bool LoadTags(const Ovalith::_xml_node* element, const std::wstring& type,
                         std::vector<LinkSignature::LinkSignatureTag>& out);
    static bool LoadContainerElements(const Ovalith::_xml_node* element,
                                      std::vector<LinkSignature::LinkElementTags>& out);

    std::vector<std::unique_ptr<LinkSignature>> signatures;
  };

  // Loading. Init tries the override file, then the service's text, then the copy among the
  // resources (each base64), and keeps the first that loads whole.
  bool Init(const std::string& serviceText);
  bool InitFromFile(const std::wstring& path);
  bool InitFromBase64(const std::string& text);
  bool InitFromText(const std::string& xml);
  bool InitFromTree(const Ovalith::_xml_node* root);
  // The override file: "FullTextRules.20.xml" in the user's application support folder.
  static std::wstring OverrideFilePath();
  // The copy among the resources; replaceable by tests.
  static std::wstring& ResourceCopyPath();

  // Helpers.
  static bool DecodeBase64(const std::string& text, std::string& bytes);
  static void StripTrailingSlash(std::wstring& text);
  static bool MatchesStringInSet(const std::wstring& text, const StringSet& set);
  static bool ContainsStringInSet(const std::wstring& text, const StringSet& set);
  static bool MakeQueryUrl(const UrlQueryTemplate& queryTemplate,
                           const std::vector<const std::wstring*>& subqueries, FullTextUrl& out);
  static bool MakeQueryUrl(const std::wstring& prefix, const std::wstring& suffix,
                           const wchar_t* value, FullTextUrl& out);

  // The element's child elements in document order; false without an element.
  static bool GetChildIterator(const Ovalith::_xml_node* element,
                               std::vector<const Ovalith::_xml_node*>& children);
  // True when exactly one child element has the name.
  static bool GetChildWithUniqueName(const Ovalith::_xml_node* element, const wchar_t* name,
                                     const Ovalith::_xml_node*& child);
  // The "host-filter" texts of the first element at the path, lower-cased; always true.
  static bool InitHostList(const Ovalith::_xml_node* root, const std::vector<std::wstring>& path,
                           StringSet& set);
  // The "text" of every element at the path in ascending "order"; false unless every
  // element counted.
  static bool InitOrderedStringList(const Ovalith::_xml_node* root,
                                    const std::vector<std::wstring>& path,
                                    std::vector<std::wstring>& list);

  PubmedRules pubmed;
  DoiRules doi;
  FFTOpenURLRules openUrl;
  ServicesRules servicesRules;
  DomainAccessRules domainAccess;
  LinkSignatures linkSignatures;

  // A to Z to a to z, nothing else.
  static void ToLower(std::string& text);
  static void ToLower(std::wstring& text);
};

// One query argument of a URL, not decoded: it must stand once, not at the start.
bool ExtractUrlArg(const std::wstring& url, const std::string& name, std::wstring& value);
