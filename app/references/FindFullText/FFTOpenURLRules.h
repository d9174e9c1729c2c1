#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CFindFullTextEngine;
class FFTSigFilter;
class FFTXPathParser;
namespace Ovalith {
struct _xml_node;
}

// A map from order to a copy of an item while a section loads; the first item of an order
// is kept and a repeated order reported.
template <typename T>
class CDedupeContainer {
 public:
  virtual ~CDedupeContainer() = default;
  bool Insert(int order, const T& item) { return m_items.emplace(order, item).second; }
  // The items in ascending order into list; the container is emptied.
  bool GetSortedArray(std::vector<T>& list) {
    list.clear();
    for (auto& [order, item] : m_items)
      list.push_back(std::move(item));
    m_items.clear();
    return !list.empty();
  }

 private:
  std::map<int, T> m_items;
};

// The "openurl" section of the full-text rules: how to rewrite the query of a link
// resolver's link before it is requested, how to read the full-text links out of a
// resolver's XML answer, and which resolver hosts are not used at all.
class FFTOpenURLRules {
 public:
  struct ServiceParams {
    std::wstring percentEncodedChars, queryStartTag, queryEndTag;
  };

  class Resolver {
   public:
    class QueryHandler {
     public:
      enum AdjustmentSeekMode : int { SeekToSearchString = 1, SeekToEnd = 2 };

      // The link being adjusted: its query (between the start and end tags) raw, with the
      // listed characters decoded, and that lower-cased.
      class QueryUrl {
       public:
        QueryUrl(std::wstring link, const ServiceParams& params);
        void ExtractQuery(const ServiceParams& params);
        void ResetQuery(const std::wstring& text, const ServiceParams& params);
        // Index in lowerQuery; 0 for an empty text, -1 when absent.
        int Find(const std::wstring& text) const;
        // Positions count characters of the decoded query.
        bool Adjust(const ServiceParams& params, int start, int end, bool deleteText,
                    const std::wstring& before, const std::wstring& after);
        void GetUrl(std::wstring& link) const;
        bool MatchesFilter(const FFTSigFilter& wanted) const;
        bool HasQuery() const { return queryEnd > queryStart; }

        std::wstring url;
        std::uint32_t queryStart = 0;
        std::uint32_t queryEnd = 0;
        std::wstring query, decodedQuery, lowerQuery;
      };

      struct AdjustmentItem {
        bool Adjust(const ServiceParams& params, QueryUrl& queryUrl) const;
        int order = 0;
        AdjustmentSeekMode seekMode = SeekToSearchString;
        std::wstring searchString;
        bool deleteSearchString = false;
        std::wstring insertBeforeString, insertAfterString;
      };

      QueryHandler();
      QueryHandler(const QueryHandler& other);
      QueryHandler& operator=(const QueryHandler& other);
      virtual ~QueryHandler();

      static bool LoadHandler(const Ovalith::_xml_node* element, QueryHandler& handler, int& order);
      static bool LoadAdjustmentItems(const Ovalith::_xml_node* element,
                                      std::vector<AdjustmentItem>& list);
      bool Init(int order_, const std::vector<AdjustmentItem>* items,
                std::unique_ptr<FFTSigFilter> filter_);
      bool AdjustQueryArgs(const ServiceParams& params, QueryUrl& queryUrl) const;

      int order = -1;
      std::vector<AdjustmentItem> adjustmentItems;
      std::unique_ptr<FFTSigFilter> filter;
    };

    class ResponseHandler {
     public:
      ResponseHandler();
      ResponseHandler(const ResponseHandler& other);
      ResponseHandler& operator=(const ResponseHandler& other);
      virtual ~ResponseHandler();

      static bool LoadHandler(const Ovalith::_xml_node* element, ResponseHandler& handler,
                              int& order);
      bool Init(int order_, bool pdf_, const wchar_t* testQuery_, const wchar_t* testResult_,
                const wchar_t* linksQuery_, std::unique_ptr<FFTSigFilter> filter_);
      bool GetCandidateLinks(CFindFullTextEngine* engine, FFTXPathParser& parser,
                             const std::wstring& pageUrl) const;
      bool MatchesSchema(FFTXPathParser& parser) const;

      int order = -1;
      bool pdf = false;
      std::wstring testQuery, testResult, linksQuery;
      std::unique_ptr<FFTSigFilter> filter;
    };

    virtual ~Resolver() = default;

    static bool LoadResolver(const Ovalith::_xml_node* element, Resolver& resolver, int& order);
    template <typename Handler>
    static bool LoadHandlers(const Ovalith::_xml_node* element, const wchar_t* containerName,
                             const wchar_t* itemName, std::vector<Handler>& list);
    bool Init(int id_, const std::wstring& name_, const std::vector<QueryHandler>* queries,
              const std::vector<ResponseHandler>* responses);
    bool AdjustQueryArgs(const ServiceParams& params, QueryHandler::QueryUrl& queryUrl) const;
    bool GetCandidateLinks(CFindFullTextEngine* engine, FFTXPathParser& parser,
                           const std::wstring& pageUrl, const std::string& search,
                           const std::string& page) const;

    int id = -1;
    std::wstring name;
    std::vector<QueryHandler> queryHandlers;
    std::vector<ResponseHandler> responseHandlers;
  };

  // Reads the listed characters' escapes as one character each while copying a query.
  class PercentEncodedStream {
   public:
    PercentEncodedStream(std::wstring input_, std::wstring encodedChars_);
    bool GetNextChar(wchar_t& character, std::wstring& raw);
    bool CopyChars(int count);
    bool SkipChars(int count);
    bool InsertChars(const std::wstring& text);
    bool CopyRemainingChars();

    std::wstring input;
    std::wstring output;
    std::wstring encodedChars;
    std::size_t position = 0;
  };

  virtual ~FFTOpenURLRules() = default;

  bool Init(const Ovalith::_xml_node* root);
  bool InitServiceParams(const Ovalith::_xml_node* root);
  bool InitResolvers(const Ovalith::_xml_node* root);

  // True when some resolver rewrote the link's query.
  bool AdjustQueryArgs(std::wstring& link) const;
  // True when a resolver recognised the page as its answer (its links went to the engine).
  bool GetCandidateLinks(CFindFullTextEngine* engine, const std::wstring& pageUrl,
                         const std::string& page) const;
  bool IsKnownSchema(const std::wstring& pageUrl, const std::string& search,
                     const std::string& page) const;
  bool IsExcludedResolver(const wchar_t* address) const;

  ServiceParams serviceParams;
  std::vector<Resolver> resolvers;
  std::set<std::wstring> excludedResolvers;
};
