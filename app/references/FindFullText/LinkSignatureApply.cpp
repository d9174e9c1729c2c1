// What each kind of link signature cuts out of a page, and the hand-over to the engine.
#include "app/references/FindFullText/CFindFullTextEngine.h"
#include "app/references/FindFullText/CFullTextScraper.h"
#include "app/references/FindFullText/FullTextText.h"
#include "app/references/FindFullText/ScrapingRules.h"

using LinkSignature = ScrapingRules::LinkSignature;

// Sets count before anything is decided, so it tells how many links the page gave even when
// useScrapedLinks keeps them from the engine. The returned value is the engine's own answer, or
// false when nothing was offered to it.
bool LinkSignature::ApplyScrapedLinks(CFindFullTextEngine& engine, const FullTextUrlList& links,
                                      int& count) const {
  count = static_cast<int>(links.Count());
  if (links.IsEmpty() || !properties.useScrapedLinks) return false;
  FullTextUrlList adjusted;
  // Each link is taken by value because the percent-encoding step changes it in place, while the
  // caller's list is const. Appending at the back keeps the page's order.
  for (FullTextUrl link : links.Links()) {
    CFindFullTextEngine::Mac_AdjustLinkPercentEncoding(link);
    adjusted.Insert(link, false);
  }
  // Only linkType 1 goes in as PDF candidates; any other value, 0 included, is handed over as
  // ordinary links.
  return properties.linkType == 1 ? engine.AddCandidatePdfLinks(adjusted, false)
                                  : engine.AddCandidateLinks(adjusted, true);
}

// Wraps one URL in a list so that it takes the same path as many. The new link inherits the page
// link's origin and flags, which keeps the chain of pages traceable to its start, and count
// becomes 1.
bool LinkSignature::ApplyScrapedLink(CFindFullTextEngine& engine, const FullTextUrl& pageLink,
                                     const std::wstring& link, int& count) const {
  FullTextUrlList one;
  one.Insert(FullTextUrl(link, pageLink), false);
  return ApplyScrapedLinks(engine, one, count);
}

// Adds to count instead of setting it, so count must already hold a value. Apply resets it to 0,
// and running Apply afterwards with the same variable would lose this increment.
bool LinkSignature::AutoRetryUrl(CFindFullTextEngine& engine, int& count) const {
  if (!properties.autoRetryUrl) return true;
  if (!engine.AddRetryLink(engine.CurrentDownloadLink(), engine.CurrentDownloadLink()))
    return false;
  ++count;
  return true;
}

// Expects the lower-cased value, since the delimiter is lower case too. With the delimiter "url="
// and the value "go?url=/a" the match is at 3 and the length is 3 + 4 = 7. No delimiter means
// nothing to cut, which counts as success.
bool ScrapingRules::ElementDelimitedAttributeSignature::CalcLeadingLen(const std::wstring& lower,
                                                                       std::size_t& length) const {
  length = 0;
  if (prefixDelimiter.empty()) return true;
  const std::wstring wide = fulltext::FromUtf8(prefixDelimiter);
  const std::size_t at = lower.find(wide);
  if (at == std::wstring::npos) return false;
  length = at + wide.size();
  return true;
}

// Measures from the delimiter's last occurrence to the end of the value, so text that follows the
// delimiter is cut off with it.
bool ScrapingRules::ElementDelimitedAttributeSignature::CalcTrailingLen(const std::wstring& lower,
                                                                        std::size_t& length) const {
  length = 0;
  if (suffixDelimiter.empty()) return true;
  const std::wstring wide = fulltext::FromUtf8(suffixDelimiter);
  const std::size_t at = lower.rfind(wide);
  if (at == std::wstring::npos) return false;
  length = lower.size() - at;
  return true;
}

// For the value "open('/a.pdf')" with the delimiters "open('" and "')", lead is 6, trail is 14 -
// 12 = 2, and the 6 characters "/a.pdf" remain. Lowering changes A to Z one for one, so lengths
// measured in the lowered copy fit the original, whose case the result keeps.
bool ScrapingRules::ElementDelimitedAttributeSignature::Cut(const std::wstring& value,
                                                            std::wstring& out) const {
  std::wstring lower = value;
  ScrapingRules::ToLower(lower);
  std::size_t lead = 0, trail = 0;
  // The sum also catches a suffix found inside or before the prefix; without this test the
  // unsigned subtraction below would wrap around.
  if (!CalcLeadingLen(lower, lead) || !CalcTrailingLen(lower, trail) ||
      lead + trail >= value.size())
    return false;
  out = value.substr(lead, value.size() - lead - trail);
  return true;
}

// True means that the rule found what it looks for, not that the engine accepted it: the answers
// of ApplyScrapedLinks and ApplyScrapedLink are dropped. On false, count stays 0.
bool LinkSignature::Apply(CFindFullTextEngine& engine, const std::string& search,
                          const std::string& page, const FullTextUrl& pageLink, int& count) const {
  count = 0;
  const auto& tags = rule.ruleTags.tags;
  const auto& containers = rule.ruleTags.containers;
  FullTextUrlList list;
  std::wstring value;
  switch (rule.type) {
    case kRuleElementAttribute:
      if (!CFullTextScraper::FindTagAttribLinks(search, page, pageLink, rule.element,
                                                rule.attribute, tags, containers, list,
                                                properties.permitMultipleLinks, true))
        return false;
      ApplyScrapedLinks(engine, list, count);
      return true;
    // The argument is cut out of the attribute's value first and only then resolved against the
    // page's URL, since it may itself be relative.
    case kRuleElementAttributeUrlarg: {
      std::wstring argument;
      if (!CFullTextScraper::FindUniqueTagAttrib(search, page, pageLink, rule.element,
                                                 rule.attribute, tags, containers, value, true) ||
          !ExtractUrlArg(value, rule.urlArg, argument) ||
          !CFullTextScraper::ResolveRelativeUrl(argument, pageLink.url, search, page))
        return false;
      ApplyScrapedLink(engine, pageLink, argument, count);
      return true;
    }
    case kRuleElementPrefixedAttribute:
    case kRuleElementDelimitedAttribute: {
      if (!CFullTextScraper::FindUniqueTagAttrib(search, page, pageLink, rule.element,
                                                 rule.attribute, tags, containers, value, false))
        return false;
      std::wstring cutValue;
      // A prefixed rule passes an empty suffix, for which CalcTrailingLen gives 0, so its cut runs
      // to the end of the value even if the rule holds a suffix delimiter. The conditional yields
      // a temporary string, which the reference keeps alive to the end of this block.
      const std::string& suffix =
          rule.type == kRuleElementDelimitedAttribute ? rule.suffixDelimiter : std::string();
      if (!ScrapingRules::ElementDelimitedAttributeSignature(rule.prefixDelimiter, suffix)
               .Cut(value, cutValue) ||
          !CFullTextScraper::ResolveScrapedUrl(cutValue, pageLink.url, search, page))
        return false;
      ApplyScrapedLink(engine, pageLink, cutValue, count);
      return true;
    }
    // Works in two steps: a unique subelement gives an attribute value, and that value then
    // becomes one more tag that the wanted element must satisfy.
    case kRuleSubelementSubattribute: {
      if (!CFullTextScraper::FindUniqueTagAttrib(search, page, pageLink, rule.subElement,
                                                 rule.subAttribute, rule.subTags, {}, value, false))
        return false;
      std::string text = fulltext::ToUtf8(value);
      ScrapingRules::ToLower(text);
      // A copy, because the rule is const and serves other pages too. The added tag is lowered
      // like the rule's own tags, is required, not excluded, and is sought in the start tag, so a
      // value "Fig-PDF" asks for "fig-pdf" there.
      auto extended = tags;
      extended.push_back({text, false, false});
      std::wstring link;
      if (!CFullTextScraper::FindUniqueTagAttrib(search, page, pageLink, rule.element,
                                                 rule.attribute, extended, containers, link, true))
        return false;
      ApplyScrapedLink(engine, pageLink, link, count);
      return true;
    }
    case kRuleSingleDelimited:
      if (!CFullTextScraper::FindUniqueDelimitedString(search, page, pageLink.url, tags,
                                                       rule.startTag, rule.startOffset, rule.endTag,
                                                       rule.endOffset, value))
        return false;
      ApplyScrapedLink(engine, pageLink, value, count);
      return true;
    case kRuleMultipleDelimited:
      if (!CFullTextScraper::GetAllUrlsBetweenTags(search, page, pageLink, rule.startTag,
                                                   rule.endTag, rule.element, rule.attribute, list))
        return false;
      ApplyScrapedLinks(engine, list, count);
      return true;
    // Without permitMultipleLinks, a page whose forms give several URLs counts as no match, since
    // nothing tells which one is meant.
    case kRuleForm: {
      if (!CFullTextScraper::GetUrlsForForms(search, page, pageLink, rule.element, rule.attribute,
                                             tags, list) ||
          (!properties.permitMultipleLinks && list.Count() != 1))
        return false;
      // For PDF links the first form's URL stands for all of them, so count ends as 1 however many
      // were found.
      if (properties.linkType == 1) {
        FullTextUrlList first;
        first.Insert(list.Links().front(), false);
        list = first;
      }
      ApplyScrapedLinks(engine, list, count);
      return true;
    }
    default:
      return false;
  }
}
