#pragma once

#include <string>
#include <vector>

#include "app/references/FindFullText/FullTextUrl.h"
#include "app/references/FindFullText/ScrapingRules.h"

// Pulls links out of downloaded pages without parsing them: it finds texts in the page's
// lower-cased copy (the search text, same length), walks to the enclosing '<' and '>' and
// cuts values out of the page as downloaded at the same positions, so values keep their
// case. Also the URL functions the filters, the OpenURL rules and the engine share.
// Positions are 32-bit character indexes into the search text, -1 for none; a page too large
// for them finds nothing.
class CFullTextScraper {
 public:
  using SigTags = std::vector<ScrapingRules::LinkSignature::LinkSignatureTag>;
  using Containers = std::vector<ScrapingRules::LinkSignature::LinkElementTags>;

  // URLs.
  static bool SplitURL(const std::wstring& url, std::string& host, std::string& path);
  static bool SplitURL(const std::wstring& url, std::wstring& host, std::wstring& path);
  static bool CombineURL(const std::wstring& base, const std::wstring& relative, std::wstring& out);
  static bool ContainsSchema(const std::wstring& url);
  static bool ResolveRelativeUrl(std::wstring& url, const std::wstring& base,
                                 const std::string& search, const std::string& page);
  static bool AdjustBaseUrl(std::wstring& base, const std::string& search, const std::string& page);
  static bool ResolveScrapedUrl(std::wstring& url, const std::wstring& base,
                                const std::string& search, const std::string& page);
  static bool DecodeHtmlEntities(std::wstring& text);
  static void TrimWhiteSpace(std::wstring& text);

  // Signatures and containers.
  static bool MatchesContainerElements(const std::string& search, const Containers& containers,
                                       int position);

  // Attributes of tags.
  static bool GetAttributeFromTagAndSigs(const std::string& search, const std::string& page,
                                         const std::wstring& base, const std::string& tag,
                                         const std::string& attr, const SigTags& tags,
                                         const Containers& containers, std::wstring& value,
                                         int& position, bool resolve);
  static bool GetAttributePairFromTagAndSigs(const std::string& search, const std::string& page,
                                             const std::wstring& base, const std::string& tag,
                                             const std::string& attr1, const std::string& attr2,
                                             const SigTags& tags, std::wstring& value1,
                                             std::wstring& value2, int& position);
  static bool FindTagAttribLinks(const std::string& search, const std::string& page,
                                 const FullTextUrl& pageLink, const std::string& tag,
                                 const std::string& attr, const SigTags& tags,
                                 const Containers& containers, FullTextUrlList& list, bool multiple,
                                 bool resolve, int* outPosition = nullptr);
  static bool FindUniqueTagAttrib(const std::string& search, const std::string& page,
                                  const FullTextUrl& pageLink, const std::string& tag,
                                  const std::string& attr, const SigTags& tags,
                                  const Containers& containers, std::wstring& value, bool resolve,
                                  int* outPosition = nullptr);

  // Delimited strings, regions and forms.
  static bool GetUrlFromDelimitingStrings(const std::string& search, const std::string& page,
                                          const std::wstring& base, const std::string& start,
                                          int startOffset, const std::string& end, int endOffset,
                                          std::wstring& url, int& position);
  static bool FindUniqueDelimitedString(const std::string& search, const std::string& page,
                                        const std::wstring& base, const SigTags& tags,
                                        const std::string& start, int startOffset,
                                        const std::string& end, int endOffset, std::wstring& url);
  static bool GetAllUrlsBetweenTags(const std::string& search, const std::string& page,
                                    const FullTextUrl& pageLink, const std::string& startMarker,
                                    const std::string& endMarker, const std::string& tag,
                                    const std::string& attr, FullTextUrlList& list);
  static bool GetUrlsForForms(const std::string& search, const std::string& page,
                              const FullTextUrl& pageLink, const std::string& tag,
                              const std::string& attr, const SigTags& tags, FullTextUrlList& list);
};

// Whether every tag from `first` on is present (an exclude tag: absent) between start and end
// (-1: the end of the text); only the first occurrence at or after start counts.
bool MatchesSigTags(const std::string& search, const CFullTextScraper::SigTags& tags, int start,
                    int end, std::size_t first);
