// The "openurl" section of the full-text rules: loading, query adjustment and the reading
// of resolver answers.
#include "app/references/FindFullText/FFTOpenURLRules.h"

#include <cwchar>

#include "app/references/FindFullText/CFindFullTextEngine.h"
#include "app/references/FindFullText/CFullTextScraper.h"
#include "app/references/FindFullText/FFTSigFilter.h"
#include "app/references/FindFullText/FFTXPathParser.h"
#include "app/references/FindFullText/FullTextUrl.h"
#include "app/references/FindFullText/ScrapingRules.h"
#include "foundation/XML-Lite/XMLCore.h"

namespace {

using Ovalith::_xml_node;
using Resolver = FFTOpenURLRules::Resolver;
using QueryHandler = Resolver::QueryHandler;
using ResponseHandler = Resolver::ResponseHandler;
using QueryUrl = QueryHandler::QueryUrl;

// A null node, a missing attribute and an empty one all read as empty text, so callers cannot tell
// them apart.
std::wstring openUrlAttr(const _xml_node* node, const wchar_t* name) {
  const wchar_t* value = node ? Ovalith::xmliter_attr(node, name) : nullptr;
  return value ? value : L"";
}

// As C's wcstol of base 10: what does not start with a number reads as 0.
int openUrlNumber(const _xml_node* node, const wchar_t* name) {
  // A missing attribute gives 0 too, which is why the loaders can refuse it by asking for an order
  // above 0.
  return static_cast<int>(std::wcstol(openUrlAttr(node, name).c_str(), nullptr, 10));
}

bool isNamed(const _xml_node* node, const wchar_t* name) {
  // The kind is tested first because the element fields are meaningful for element nodes. The node
  // itself must not be null.
  return node->kind == Ovalith::xml_element && node->u.elem.name &&
         std::wcscmp(node->u.elem.name, name) == 0;
}

std::vector<std::wstring> openUrlPath(std::initializer_list<const wchar_t*> names) {
  // openUrlPath({L"resolvers"}) gives fulltext-rules, openurl, resolvers; the first name has to be
  // that of the root element.
  std::vector<std::wstring> path{L"fulltext-rules", L"openurl"};
  for (const wchar_t* name : names)
    path.emplace_back(name);
  return path;
}

// Every element at a dotted path from the root.
std::vector<const _xml_node*> openUrlAt(const _xml_node* root,
                                        const std::vector<std::wstring>& path) {
  // Walks down one level per name and keeps every match, so two "openurl" sections with one
  // "resolvers" each yield two nodes. The result is empty as soon as a name is not found; the path
  // must hold at least one name.
  std::vector<const _xml_node*> level;
  if (!root || !isNamed(root, path.front().c_str())) return level;
  level.push_back(root);
  for (std::size_t i = 1; i < path.size(); ++i) {
    std::vector<const _xml_node*> next;
    for (const _xml_node* node : level) {
      std::vector<const _xml_node*> children;
      ScrapingRules::GetChildIterator(node, children);
      for (const _xml_node* child : children)
        if (isNamed(child, path[i].c_str())) next.push_back(child);
    }
    level = std::move(next);
  }
  return level;
}

}  // namespace

// Loading.

bool FFTOpenURLRules::Init(const _xml_node* root) {
  // Stops at the first failure, and the members of the steps not reached keep what they held
  // before. A false result therefore does not mean that the rules are empty.
  if (!InitServiceParams(root) || !InitResolvers(root)) return false;
  return ScrapingRules::InitHostList(root, openUrlPath({L"excluded-resolvers"}), excludedResolvers);
}

bool FFTOpenURLRules::InitServiceParams(const _xml_node* root) {
  serviceParams = ServiceParams();
  const auto found = openUrlAt(root, openUrlPath({L"getopenurl-result-format"}));
  // Exactly one format element is accepted, as two could disagree on the tags.
  if (found.size() != 1) return false;
  serviceParams.percentEncodedChars = openUrlAttr(found[0], L"percent-encoded-chars");
  serviceParams.queryStartTag = openUrlAttr(found[0], L"query-start-tag");
  serviceParams.queryEndTag = openUrlAttr(found[0], L"query-end-tag");
  return !serviceParams.percentEncodedChars.empty() && !serviceParams.queryStartTag.empty() &&
         !serviceParams.queryEndTag.empty();
}

bool FFTOpenURLRules::InitResolvers(const _xml_node* root) {
  resolvers.clear();
  const auto found = openUrlAt(root, openUrlPath({L"resolvers"}));
  if (found.empty()) return false;
  std::vector<const _xml_node*> children;
  // The first "resolvers" element is the one read; further ones are ignored.
  ScrapingRules::GetChildIterator(found[0], children);
  CDedupeContainer<Resolver> kept;
  for (const _xml_node* child : children) {
    if (!isNamed(child, L"resolver")) continue;
    Resolver resolver;
    int order = 0;
    // One faulty resolver fails the section.
    if (!Resolver::LoadResolver(child, resolver, order) || !kept.Insert(order, resolver))
      return false;
  }
  // Sorts by the order attribute, not by place in the document: resolvers of order 20 and 10 come
  // out as 10, 20, and AdjustQueryArgs runs them that way. No resolver at all counts as a failure.
  return kept.GetSortedArray(resolvers);
}

bool Resolver::LoadResolver(const _xml_node* element, Resolver& resolver, int& order) {
  resolver = Resolver();
  order = 0;
  const int ownOrder = openUrlNumber(element, L"order");
  // The id is optional and falls back to the order, but one that is present has to be a positive
  // number: id="abc" reads as 0 and is refused below.
  const int ownId = openUrlAttr(element, L"id").empty() ? ownOrder : openUrlNumber(element, L"id");
  const std::wstring ownName = openUrlAttr(element, L"name");
  if (ownOrder <= 0 || ownId <= 0 || openUrlAttr(element, L"type") != L"xml" || ownName.empty())
    return false;
  std::vector<QueryHandler> queries;
  std::vector<ResponseHandler> responses;
  if (!LoadHandlers(element, L"query-adjustments", L"query-adjustment", queries) ||
      !LoadHandlers(element, L"responses", L"response", responses) ||
      !resolver.Init(ownId, ownName, &queries, &responses))
    return false;
  // Set last, so that the order stays 0 on every failure.
  order = ownOrder;
  return true;
}

// Shared by both handler kinds. Handler needs a default constructor, a copy constructor and a
// static LoadHandler with this signature. The load fails when the container is not found as a
// unique child, when one item is faulty, when an order is repeated or when no item is left;
// elements of other names are passed over.
template <typename Handler>
bool Resolver::LoadHandlers(const _xml_node* element, const wchar_t* containerName,
                            const wchar_t* itemName, std::vector<Handler>& list) {
  list.clear();
  const _xml_node* container = nullptr;
  if (!ScrapingRules::GetChildWithUniqueName(element, containerName, container)) return false;
  std::vector<const _xml_node*> children;
  ScrapingRules::GetChildIterator(container, children);
  CDedupeContainer<Handler> kept;
  for (const _xml_node* child : children) {
    if (!isNamed(child, itemName)) continue;
    Handler handler;
    int order = 0;
    if (!Handler::LoadHandler(child, handler, order) || !kept.Insert(order, handler)) return false;
  }
  return kept.GetSortedArray(list);
}

bool QueryHandler::LoadHandler(const _xml_node* element, QueryHandler& handler, int& order) {
  handler = QueryHandler();
  order = 0;
  const int ownOrder = openUrlNumber(element, L"order");
  std::vector<AdjustmentItem> items;
  const _xml_node* filterElement = nullptr;
  if (ownOrder < 1 || !LoadAdjustmentItems(element, items) ||
      !ScrapingRules::GetChildWithUniqueName(element, L"filter", filterElement))
    return false;
  auto ownFilter = ScrapingRules::LinkSignatures::LoadSigFilter(filterElement);
  // Init takes over the filter and copies the items. Without a filter a query handler could not be
  // matched to a link, so its absence fails the load.
  if (!ownFilter || !handler.Init(ownOrder, &items, std::move(ownFilter))) return false;
  order = ownOrder;
  return true;
}

bool QueryHandler::LoadAdjustmentItems(const _xml_node* element,
                                       std::vector<AdjustmentItem>& list) {
  list.clear();
  std::vector<const _xml_node*> children;
  ScrapingRules::GetChildIterator(element, children);
  CDedupeContainer<AdjustmentItem> kept;
  for (const _xml_node* child : children) {
    if (!isNamed(child, L"query-adjustment-item")) continue;
    AdjustmentItem item;
    item.order = openUrlNumber(child, L"order");
    // Any value but "seek-to-end", a missing one included, means a search.
    item.seekMode =
        openUrlAttr(child, L"seek-mode") == L"seek-to-end" ? SeekToEnd : SeekToSearchString;
    item.searchString = openUrlAttr(child, L"search-string");
    item.deleteSearchString = openUrlAttr(child, L"delete-search-string") == L"true";
    item.insertBeforeString = openUrlAttr(child, L"insert-before-string");
    item.insertAfterString = openUrlAttr(child, L"insert-after-string");
    // An item at the end has no text to find or delete, so it may carry an insert-after text and
    // nothing else. A searching item needs its search text and at least one effect: a deletion or
    // an insertion on either side.
    bool valid = item.order > 0;
    if (item.seekMode == SeekToEnd)
      valid = valid && item.searchString.empty() && !item.deleteSearchString &&
              item.insertBeforeString.empty() && !item.insertAfterString.empty();
    else
      valid = valid && !item.searchString.empty() &&
              (item.deleteSearchString || !item.insertBeforeString.empty() ||
               !item.insertAfterString.empty());
    // Invalid items are passed over; a repeated order spoils the list.
    if (!valid) continue;
    if (!kept.Insert(item.order, item)) return false;
  }
  // Fails when every item was passed over, which in turn fails the handler.
  return kept.GetSortedArray(list);
}

bool ResponseHandler::LoadHandler(const _xml_node* element, ResponseHandler& handler, int& order) {
  handler = ResponseHandler();
  order = 0;
  const int ownOrder = openUrlNumber(element, L"order");
  const std::wstring test = openUrlAttr(element, L"test-query");
  const std::wstring result = openUrlAttr(element, L"test-result");
  const std::wstring links = openUrlAttr(element, L"links-query");
  const _xml_node* filterElement = nullptr;
  // All three texts are required: the test query and its expected result recognise an answer, and
  // the links query is kept for reading it.
  if (ownOrder < 1 || test.empty() || result.empty() || links.empty() ||
      !ScrapingRules::GetChildWithUniqueName(element, L"filter", filterElement))
    return false;
  auto ownFilter = ScrapingRules::LinkSignatures::LoadSigFilter(filterElement);
  if (!ownFilter ||
      !handler.Init(ownOrder, openUrlAttr(element, L"priority") == L"pdf", test.c_str(),
                    result.c_str(), links.c_str(), std::move(ownFilter)))
    return false;
  order = ownOrder;
  return true;
}

bool Resolver::Init(int id_, const std::wstring& name_, const std::vector<QueryHandler>* queries,
                    const std::vector<ResponseHandler>* responses) {
  // The members are assigned before the check, so after a false result the object holds the
  // refused values. A null list reads as an empty one and is refused as well.
  id = id_;
  name = name_;
  queryHandlers = queries ? *queries : std::vector<QueryHandler>();
  responseHandlers = responses ? *responses : std::vector<ResponseHandler>();
  return id > 0 && !name.empty() && !queryHandlers.empty() && !responseHandlers.empty();
}

QueryHandler::QueryHandler() = default;
QueryHandler::~QueryHandler() = default;
// The filter is held by unique_ptr, so a copy needs its own clone. With the copy operations and
// destructor declared there is no implicit move: std::move on a handler, as in CDedupeContainer,
// also lands here and clones the filter. A new field has to be added here and in the assignment.
QueryHandler::QueryHandler(const QueryHandler& other)
    : order(other.order),
      adjustmentItems(other.adjustmentItems),
      filter(other.filter ? other.filter->MakeClone() : nullptr) {}
QueryHandler& QueryHandler::operator=(const QueryHandler& other) {
  if (this != &other) {
    order = other.order;
    adjustmentItems = other.adjustmentItems;
    filter = other.filter ? other.filter->MakeClone() : nullptr;
  }
  return *this;
}

bool QueryHandler::Init(int order_, const std::vector<AdjustmentItem>* items,
                        std::unique_ptr<FFTSigFilter> filter_) {
  order = order_;
  adjustmentItems = items ? *items : std::vector<AdjustmentItem>();
  filter = std::move(filter_);
  return order >= 1 && filter && !adjustmentItems.empty();
}

ResponseHandler::ResponseHandler() = default;
ResponseHandler::~ResponseHandler() = default;
ResponseHandler::ResponseHandler(const ResponseHandler& other)
    : order(other.order),
      pdf(other.pdf),
      testQuery(other.testQuery),
      testResult(other.testResult),
      linksQuery(other.linksQuery),
      filter(other.filter ? other.filter->MakeClone() : nullptr) {}
// Has to list the same fields as the copy constructor above, with the filter cloned and a null one
// kept null.
ResponseHandler& ResponseHandler::operator=(const ResponseHandler& other) {
  if (this != &other) {
    order = other.order;
    pdf = other.pdf;
    testQuery = other.testQuery;
    testResult = other.testResult;
    linksQuery = other.linksQuery;
    filter = other.filter ? other.filter->MakeClone() : nullptr;
  }
  return *this;
}

bool ResponseHandler::Init(int order_, bool pdf_, const wchar_t* testQuery_,
                           const wchar_t* testResult_, const wchar_t* linksQuery_,
                           std::unique_ptr<FFTSigFilter> filter_) {
  order = order_;
  pdf = pdf_;
  // A null pointer is turned into empty text, as a wstring cannot be built from null; the check at
  // the end then refuses it.
  testQuery = testQuery_ ? testQuery_ : L"";
  testResult = testResult_ ? testResult_ : L"";
  linksQuery = linksQuery_ ? linksQuery_ : L"";
  filter = std::move(filter_);
  return order > 0 && !testQuery.empty() && !testResult.empty() && !linksQuery.empty() && filter;
}

// Query adjustment.

bool FFTOpenURLRules::AdjustQueryArgs(std::wstring& link) const {
  if (link.empty() || resolvers.empty()) return false;
  QueryUrl queryUrl(link, serviceParams);
  // Without a query nothing is adjusted: an insertion into an empty query would land in
  // front of the link and spoil it.
  if (!queryUrl.HasQuery()) return false;
  bool adjusted = false;
  // The call stands before "|| adjusted" so that it runs for every resolver; the other way round,
  // the first success would skip the rest. Each resolver sees the query as the ones before it left
  // it.
  for (const Resolver& resolver : resolvers)
    adjusted = resolver.AdjustQueryArgs(serviceParams, queryUrl) || adjusted;
  // Written back even when nothing was adjusted; the query is then the piece cut from the link, so
  // the link comes out the same.
  queryUrl.GetUrl(link);
  return adjusted;
}

bool Resolver::AdjustQueryArgs(const ServiceParams& params, QueryUrl& queryUrl) const {
  // The first handler that both matches and applies in full wins, and the later ones are not
  // tried. One that matches but fails leaves the query untouched, and the search goes on.
  for (const QueryHandler& handler : queryHandlers) {
    if (!handler.filter || !queryUrl.MatchesFilter(*handler.filter)) continue;
    QueryUrl copy = queryUrl;
    if (handler.AdjustQueryArgs(params, copy)) {
      queryUrl = std::move(copy);
      return true;
    }
  }
  return false;
}

bool QueryHandler::AdjustQueryArgs(const ServiceParams& params, QueryUrl& queryUrl) const {
  // All or nothing: the items work on a copy, each on the result of the one before, so the second
  // can find text the first inserted. If one fails, the caller's query stays as it was.
  QueryUrl copy = queryUrl;
  for (const AdjustmentItem& item : adjustmentItems)
    if (!item.Adjust(params, copy)) return false;
  queryUrl = std::move(copy);
  return true;
}

bool QueryHandler::AdjustmentItem::Adjust(const ServiceParams& params, QueryUrl& queryUrl) const {
  if (seekMode == SeekToEnd) {
    // Start and end are equal here, so the whole query is copied and the text appended. A decoded
    // query of 12 characters gives 12 and 12.
    const int end = static_cast<int>(queryUrl.decodedQuery.size());
    return queryUrl.Adjust(params, end, end, false, std::wstring(), insertAfterString);
  }
  if (seekMode != SeekToSearchString) return false;
  // The index comes from the lower-cased query but is used on the decoded one, which requires
  // lower-casing to keep the length.
  const int start = queryUrl.Find(searchString);
  // A search text that is absent fails the item and with it the whole handler.
  if (start < 0) return false;
  return queryUrl.Adjust(params, start, start + static_cast<int>(searchString.size()),
                         deleteSearchString, insertBeforeString, insertAfterString);
}

QueryUrl::QueryUrl(std::wstring link, const ServiceParams& params) : url(std::move(link)) {
  ExtractQuery(params);
}

void QueryUrl::ExtractQuery(const ServiceParams& params) {
  // Both positions at 0 mean "no query", which is what HasQuery tests; every early return below
  // relies on this reset.
  queryStart = queryEnd = 0;
  query.clear();
  decodedQuery.clear();
  lowerQuery.clear();
  std::wstring lower = url;
  ScrapingRules::ToLower(lower);
  // The tags are sought in the lower-cased link as they were loaded, so they have to be lower-case
  // in the rules to be found.
  std::size_t start = lower.find(params.queryStartTag);
  if (start == std::wstring::npos || params.queryStartTag.empty()) return;
  start += params.queryStartTag.size();
  const std::size_t end = lower.find(params.queryEndTag, start);
  // The empty-tag tests are needed because find reports a match for an empty text. An empty query
  // counts as none. With the tags "q=" and "#", the link "x?q=Ab#" gives start 4 and end 6.
  if (end == std::wstring::npos || params.queryEndTag.empty() || start >= end) return;
  queryStart = static_cast<std::uint32_t>(start);
  queryEnd = static_cast<std::uint32_t>(end);
  // Cut from the original link, not the lower-cased one, so the query keeps its case.
  ResetQuery(url.substr(start, end - start), params);
}

void QueryUrl::ResetQuery(const std::wstring& text, const ServiceParams& params) {
  // The three texts describe one query and have to change together, so every change of the query
  // goes through here.
  query = text;
  decodedQuery = text;
  CFindFullTextEngine::PercentDecodeSpecificChars(decodedQuery, params.percentEncodedChars);
  lowerQuery = decodedQuery;
  ScrapingRules::ToLower(lowerQuery);
}

int QueryUrl::Find(const std::wstring& text) const {
  if (text.empty()) return 0;
  // The text is not lower-cased here, so a search string with capital letters finds nothing.
  const std::size_t at = lowerQuery.find(text);
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

bool QueryUrl::Adjust(const ServiceParams& params, int start, int end, bool deleteText,
                      const std::wstring& before, const std::wstring& after) {
  // An end equal to the size is allowed, as appending needs it. The check also ensures that the
  // counts passed to the stream lie within the decoded query.
  if (start < 0 || end < start || end > static_cast<int>(decodedQuery.size())) return false;
  // The stream walks the raw query in steps of one decoded character, which keeps untouched
  // escapes as they are. With "&" among the listed characters, "a%26b" decodes to "a&b"; replacing
  // position 1 to 2 by "x" copies "a", skips the three raw characters "%26", inserts "x" and
  // copies "b", giving "axb".
  FFTOpenURLRules::PercentEncodedStream stream(query, params.percentEncodedChars);
  stream.CopyChars(start);
  stream.InsertChars(before);
  if (deleteText)
    stream.SkipChars(end - start);
  else
    stream.CopyChars(end - start);
  stream.InsertChars(after);
  stream.CopyRemainingChars();
  const std::wstring adjusted = stream.output;
  // Refreshes the decoded and lower-cased forms, which the next item searches.
  ResetQuery(adjusted, params);
  return true;
}

void QueryUrl::GetUrl(std::wstring& link) const {
  // The positions refer to the unchanged url and still mark the old query there, so the new one
  // may have another length. Without a query both are 0 and the url comes back whole.
  link = url.substr(0, queryStart) + query + url.substr(queryEnd);
}

bool QueryUrl::MatchesFilter(const FFTSigFilter& wanted) const {
  // Tried in the link's own case and in lower case, so a filter written either way can match. The
  // empty texts take the places of the search and page that IsKnownSchema passes.
  return wanted.IsMatch(decodedQuery, std::string(), std::string(), true) ||
         wanted.IsMatch(lowerQuery, std::string(), std::string(), true);
}

FFTOpenURLRules::PercentEncodedStream::PercentEncodedStream(std::wstring input_,
                                                            std::wstring encodedChars_)
    : input(std::move(input_)), encodedChars(std::move(encodedChars_)) {}

bool FFTOpenURLRules::PercentEncodedStream::GetNextChar(wchar_t& character, std::wstring& raw) {
  character = 0;
  raw.clear();
  if (position >= input.size()) return false;
  // An escape needs two more characters after the percent sign. The decoder shrinks it to one
  // character if it is a listed one; otherwise the percent sign is read as a character of its own
  // and the digits follow singly, so the steps stay in line with the decoded query.
  if (input[position] == L'%' && position + 2 < input.size()) {
    std::wstring decoded = input.substr(position, 3);
    CFindFullTextEngine::PercentDecodeSpecificChars(decoded, encodedChars);
    if (decoded.size() == 1) {
      character = decoded[0];
      raw = input.substr(position, 3);
      position += 3;
      return true;
    }
  }
  character = input[position];
  raw.assign(1, character);
  ++position;
  return true;
}

bool FFTOpenURLRules::PercentEncodedStream::CopyChars(int count) {
  wchar_t character = 0;
  std::wstring raw;
  for (int i = 0; i < count; ++i) {
    if (!GetNextChar(character, raw)) return false;
    // Copies the raw form, so an escape stays an escape. When the input ends early, what was read
    // so far remains in the output.
    output += raw;
  }
  return true;
}

bool FFTOpenURLRules::PercentEncodedStream::SkipChars(int count) {
  wchar_t character = 0;
  std::wstring raw;
  for (int i = 0; i < count; ++i)
    if (!GetNextChar(character, raw)) return false;
  return true;
}

bool FFTOpenURLRules::PercentEncodedStream::InsertChars(const std::wstring& text) {
  std::wstring encoded = text;
  // Listed characters in the inserted text are escaped, so a separator from the rules goes in
  // encoded like those around it.
  CFindFullTextEngine::PercentEncodeSpecificChars(encoded, encodedChars, 0);
  output += encoded;
  return true;
}

bool FFTOpenURLRules::PercentEncodedStream::CopyRemainingChars() {
  // False means that nothing was left, which is normal after an insertion at the end; Adjust does
  // not look at it.
  if (position >= input.size()) return false;
  output += input.substr(position);
  position = input.size();
  return true;
}

// Responses.

bool FFTOpenURLRules::IsKnownSchema(const std::wstring& pageUrl, const std::string& search,
                                    const std::string& page) const {
  // Goes by the handlers' filters alone; the test query is not run here, so a true result says
  // that the page fits a filter, not that its content was recognised.
  for (const Resolver& resolver : resolvers)
    for (const ResponseHandler& handler : resolver.responseHandlers)
      if (handler.filter && handler.filter->IsMatch(pageUrl, search, page, true)) return true;
  return false;
}

bool FFTOpenURLRules::IsExcludedResolver(const wchar_t* address) const {
  if (!address) return false;
  std::wstring host, path;
  // A null address, one that cannot be split and one without a host all count as not excluded.
  if (!CFullTextScraper::SplitURL(std::wstring(address), host, path) || host.empty()) return false;
  return ScrapingRules::MatchesStringInSet(host, excludedResolvers);
}

bool ResponseHandler::MatchesSchema(FFTXPathParser& parser) const {
  std::wstring text;
  // The parser has to hold the answer already. A query that fails or gives no result means that
  // this is not the handler's schema.
  if (!parser.RunQuery(testQuery) || !parser.GetResult(text)) return false;
  CFullTextScraper::TrimWhiteSpace(text);
  // The comparison is exact, case included, and only the text from the page is trimmed; testResult
  // is used as it was loaded.
  return text == testResult;
}
