#pragma once

#include <string>
#include <vector>

// The full-text rules in memory, and the small string helpers their loaders and the engine
// share. What is here so far: the tags and containers the link signatures hand to the
// scraper.
class ScrapingRules {
 public:
  virtual ~ScrapingRules() = default;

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

    virtual ~LinkSignature() = default;
  };

  // A to Z to a to z, nothing else.
  static void ToLower(std::string& text);
  static void ToLower(std::wstring& text);
};
