/*
 * Records a search as nested intervals and builds its XML from the inside out. A service contains
 * actions, and an action contains sub-actions such as redirects; each end call wraps the markup
 * collected below it and appends the result to the buffer one level up, until GetStatsText joins
 * the buffers. Intervals must therefore be closed from the inside out, and before the text is
 * requested. A start time of 0 marks an interval as closed. A failure while writing an element is
 * logged and costs that element, but the search goes on.
 */
#include "app/references/FindFullText/CFullTextRecStats.h"

#include "app/core/Common/CXmlWriter.h"
#include "app/references/FindFullText/CFindFullTextEngine.h"
#include "app/references/FindFullText/CFullTextStats.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

namespace {

std::time_t recStatsNow() {
  return CFullTextStats::clock()();
}

// A finished element as wide markup, to be inserted raw into its parent.
std::wstring recStatsMarkup(const Common::CXmlWriter& xml) {
  std::string out;
  xml.GetOutput(out);
  return pf::utf8ToWideReplacing(out);
}

const wchar_t* recStatsBool(bool value) {
  return value ? L"true" : L"false";
}

// Labels of actions are padded to fifteen characters, as the statistics readers align them.
std::wstring recStatsPadded(const wchar_t* text) {
  std::wstring out = text;
  // "Download" gets 7 spaces, while "Unknown Action Type" has 19 characters and stays as it is.
  // Without the test, 15 - 19 would wrap to a huge count.
  if (out.size() < 15) out.append(15 - out.size(), L' ');
  return out;
}

}  // namespace

// The record's elapsed time runs from construction, so the object should be created when the
// search of the record begins.
CFullTextRecStats::CFullTextRecStats() : m_recordStart(recStatsNow()) {}

// The value is used as an index, so the order of the names must follow StatsResultType, and the
// upper bound must grow with the table.
void CFullTextRecStats::GetResultTypeString(int result, std::wstring& out) {
  static const wchar_t* const names[] = {L"Unknown", L"Cancelled", L"Not Found", L"Found PDF",
                                         L"Found URL"};
  out = result >= 0 && result <= 4 ? names[result] : L"[unrecognized]";
}

void CFullTextRecStats::GetServiceTypeString(int service, std::wstring& out) {
  static const wchar_t* const names[] = {
      L"Unknown Type  ", L"Orvik Links",    L"OpenURL", L"PubMed ELink",
      L"PubMed PMID",    L"PubMed ESearch", L"DOI",     L"Get Signatures"};
  out = service >= 0 && service <= 7 ? names[service] : L"[unrecognized]";
}

void CFullTextRecStats::GetActionTypeString(int action, std::wstring& out) {
  static const wchar_t* const names[] = {L"Unknown Action Type", L"Download", L"HTTP Redirect",
                                         L"Orvik Links Query", L"OpenURL Query"};
  out = recStatsPadded(action >= 0 && action <= 4 ? names[action] : L"[unrecognized]");
}

void CFullTextRecStats::GetErrorTypeString(int error, std::wstring& out) {
  switch (error) {
    case kErrorUnknown:
      out = L"Unknown";
      break;
    case kErrorRejectedRedirect:
      out = L"Rejected HTTP redirect (to enforce exclusion list)";
      break;
    case kErrorDownload:
      out = L"Download error (\'connection:didFailWithError\')";
      break;
    case kErrorLinksResult:
      out = L"Unexpected Orvik Links result";
      break;
    case kErrorOpenUrlResult:
      out = L"Unexpected OpenURL result from Orvik Links";
      break;
    default:
      out = L"[unrecognized]";
      break;
  }
}

std::wstring CFullTextRecStats::HostOf(const std::wstring& url) {
  std::wstring host;
  if (!CFindFullTextEngine::GetHostFromUrl(url, host, false)) return {};
  while (!host.empty() && host.back() == L'/')
    host.pop_back();
  return host;
}

// End the previous service first: this call leaves m_downloadsXml alone, so downloads not yet
// wrapped would be filed under the new service.
void CFullTextRecStats::ServiceStart(ScrapingRules::ServiceType type) {
  m_serviceStart = recStatsNow();
  // A clock reading of 0 would look like a closed service, and ServiceEnd would then write
  // nothing.
  if (m_serviceStart == 0) m_serviceStart = 1;
  m_service = type;
}

void CFullTextRecStats::ServiceEnd() {
  // Makes a repeated end harmless: the second call finds no open service.
  if (m_serviceStart == 0) return;
  try {
    std::wstring name;
    GetServiceTypeString(m_service, name);
    Common::CXmlWriter xml(true);
    xml.OpenElement(L"search-service");
    xml.AddAttribute(L"service-type", name.c_str());
    xml.AddAttribute(L"elapsed-time", static_cast<long>(recStatsNow() - m_serviceStart));
    xml.AddAttribute(L"start-time", static_cast<long>(m_serviceStart));
    xml.AddXML(m_downloadsXml.c_str());
    m_servicesXml += recStatsMarkup(xml);
  } catch (...) {
    Common::LogCaughtOnce();
  }
  // Done outside the try block, so that after a failed write the old downloads do not turn up in
  // the next service. m_service is kept, and FoundPDF and FoundURL still name it.
  m_downloadsXml.clear();
  m_serviceStart = 0;
}

// Opens the action and its first sub-action together, which is why the count starts at 1. A plain
// download thus needs just ActionStart and ActionEnd and still gets one sub-download element.
void CFullTextRecStats::ActionStart(StatsActionType type, const wchar_t* url) {
  m_actionStart = m_subActionStart = recStatsNow();
  if (m_actionStart == 0) m_actionStart = m_subActionStart = 1;
  m_subDownloadCount = 1;
  m_finalSize = 0;
  m_action = type;
  m_actionUrl = url ? url : L"";
}

// Call SubActionEnd first, because the type, URL and start time of the running step are
// overwritten here. A download with one redirect goes ActionStart, SubActionEnd, SubActionStart,
// ActionEnd and reports a count of 2.
void CFullTextRecStats::SubActionStart(StatsActionType type, const wchar_t* url) {
  m_subActionStart = recStatsNow();
  if (m_subActionStart == 0) m_subActionStart = 1;
  m_finalSize = 0;
  ++m_subDownloadCount;
  m_action = type;
  m_actionUrl = url ? url : L"";
}

void CFullTextRecStats::SubActionEnd(long size) {
  // ActionEnd calls this every time it closes an action, so a step that has already ended must not
  // be written twice.
  if (m_subActionStart == 0) return;
  m_finalSize = size;
  try {
    std::wstring label;
    GetActionTypeString(m_action, label);
    Common::CXmlWriter xml(true);
    xml.OpenElement(L"sub-download");
    xml.AddAttribute(L"action-type", label.c_str());
    xml.AddAttribute(L"elapsed-time", static_cast<long>(recStatsNow() - m_subActionStart));
    xml.AddAttribute(L"start-time", static_cast<long>(m_subActionStart));
    xml.AddAttribute(L"downloaded-data-size", size);
    xml.AddAttribute(L"final-downloaded-data-size", size);
    xml.CloseElement(m_actionUrl.c_str());
    m_subDownloadsXml += recStatsMarkup(xml);
  } catch (...) {
    Common::LogCaughtOnce();
  }
  m_subActionStart = 0;
}

void CFullTextRecStats::ActionEnd(long size) {
  if (m_actionStart == 0) return;
  // Closes the last step if it is still open. If it has ended already, the size passed here is
  // ignored: after SubActionEnd(500), ActionEnd(0) still reports a final size of 500.
  SubActionEnd(size);
  try {
    Common::CXmlWriter xml(true);
    xml.OpenElement(L"download");
    xml.AddAttribute(L"elapsed-time", static_cast<long>(recStatsNow() - m_actionStart));
    xml.AddAttribute(L"start-time", static_cast<long>(m_actionStart));
    xml.AddAttribute(L"subdownload-count", m_subDownloadCount);
    xml.AddAttribute(L"final-downloaded-data-size", m_finalSize);
    xml.AddXML(m_subDownloadsXml.c_str());
    m_downloadsXml += recStatsMarkup(xml);
  } catch (...) {
    Common::LogCaughtOnce();
  }
  m_subDownloadsXml.clear();
  m_actionStart = 0;
}

void CFullTextRecStats::LogError(StatsErrorType type, const std::string& descriptionUtf8) {
  LogError(type, pf::utf8ToWideReplacing(descriptionUtf8));
}

void CFullTextRecStats::LogError(StatsErrorType type, const std::wstring& description) {
  ++m_loggedErrors;
  // The error goes to the innermost open interval. During a sub-action it lands inside the coming
  // download element, ahead of the sub-download it belongs to; between sub-actions it lands beside
  // the download, within the service; with just a service open it lands beside the search-service
  // element.
  std::wstring* target = m_subActionStart ? &m_subDownloadsXml
                         : m_actionStart  ? &m_downloadsXml
                         : m_serviceStart ? &m_servicesXml
                                          : nullptr;
  if (!target) return;  // counted, not written
  try {
    std::wstring text;
    GetErrorTypeString(type, text);
    Common::CXmlWriter xml(true);
    xml.OpenElement(L"logged-error");
    xml.AddAttribute(L"error-type", text.c_str());
    xml.AddAttribute(L"description",
                     description.empty() ? L"[no description]" : description.c_str());
    xml.CloseElement();
    *target += recStatsMarkup(xml);
  } catch (...) {
    Common::LogCaughtOnce();
  }
}

void CFullTextRecStats::ScraperStart(const std::wstring& url) {
  // The URL doubles as the sign of an open session, so with an empty one the matches and the end
  // are ignored.
  m_scraperUrl = url;
  m_filterMatches = m_pagesWithLinks = m_links = 0;
  m_filterMatchesXml.clear();
}

void CFullTextRecStats::ScraperSignatureMatch(int id, const std::wstring& name, int pages,
                                              int links) {
  if (m_scraperUrl.empty()) return;
  ++m_filterMatches;
  // Totals are plain sums over the filters, so a page matched by two of them counts twice. Matches
  // with 2 pages and 5 links, then 1 page and 3 links, give 3 pages, 8 links and 2 filter matches.
  m_pagesWithLinks += pages;
  m_links += links;
  try {
    Common::CXmlWriter xml(true);
    xml.OpenElement(L"filter-match");
    xml.AddAttribute(L"links", links);
    xml.AddAttribute(L"pages-with-links", pages);
    xml.AddAttribute(L"sig-name", name.c_str());
    xml.AddAttribute(L"sig-id", id);
    xml.CloseElement();
    m_filterMatchesXml += recStatsMarkup(xml);
  } catch (...) {
    Common::LogCaughtOnce();
  }
}

void CFullTextRecStats::ScraperEnd() {
  if (m_scraperUrl.empty()) return;
  try {
    Common::CXmlWriter xml(true);
    xml.OpenElement(L"scraper-session");
    xml.AddAttribute(L"links", m_links);
    xml.AddAttribute(L"pages-with-links", m_pagesWithLinks);
    xml.AddAttribute(L"filter-matches", m_filterMatches);
    xml.OpenElement(L"scraper-url");
    xml.CloseElement(m_scraperUrl.c_str());
    xml.AddXML(m_filterMatchesXml.c_str());
    // The session is filed among the downloads, so ScraperEnd has to run before ServiceEnd to land
    // in the right service.
    m_downloadsXml += recStatsMarkup(xml);
  } catch (...) {
    Common::LogCaughtOnce();
  }
  m_scraperUrl.clear();
  m_filterMatchesXml.clear();
  m_filterMatches = m_pagesWithLinks = m_links = 0;
}

// Names the service started last, even if it has ended. Each call adds an element, so a URL
// reported twice appears twice.
void CFullTextRecStats::FoundPDF(bool linkable, const std::wstring& url) {
  try {
    std::wstring service;
    GetServiceTypeString(m_service, service);
    Common::CXmlWriter xml(true);
    xml.OpenElement(L"found-pdf");
    xml.AddAttribute(L"service-type", service.c_str());
    xml.AddAttribute(L"domain", HostOf(url).c_str());
    xml.AddAttribute(L"is-linkable", recStatsBool(linkable));
    xml.CloseElement(url.c_str());
    m_foundPdfsXml += recStatsMarkup(xml);
  } catch (...) {
    Common::LogCaughtOnce();
  }
}

void CFullTextRecStats::FoundURL(const std::wstring& url) {
  try {
    std::wstring service;
    GetServiceTypeString(m_service, service);
    Common::CXmlWriter xml(true);
    xml.OpenElement(L"found-url");
    xml.AddAttribute(L"service-type", service.c_str());
    xml.AddAttribute(L"domain", HostOf(url).c_str());
    xml.CloseElement(url.c_str());
    m_foundUrlsXml += recStatsMarkup(xml);
  } catch (...) {
    Common::LogCaughtOnce();
  }
}

void CFullTextRecStats::AddExcludedLink(const std::wstring& url) {
  // The set drops repeated links and makes the output sorted by URL.
  m_excludedLinks.insert(url);
}

void CFullTextRecStats::ServiceResult(StatsResultType result, ScrapingRules::ServiceType service,
                                      bool linkable, const wchar_t* url) {
  // The first outcome of a record stands.
  if (!m_userResultXml.empty()) return;
  // Set before the markup is built, so Result() is right even if writing fails. In that case
  // m_userResultXml stays empty and a later outcome can still replace this one.
  m_result = result;
  try {
    std::wstring name;
    GetResultTypeString(result, name);
    Common::CXmlWriter xml(true);
    xml.OpenElement(L"user-result");
    xml.AddAttribute(L"result", name.c_str());
    if (result == kResultFoundPdf || result == kResultFoundUrl) {
      GetServiceTypeString(service, name);
      xml.AddAttribute(L"service-type", name.c_str());
    }
    const std::wstring link = url ? url : L"";
    const std::wstring host = HostOf(link);
    // Without a host, as with a null URL, both the domain and the linkable flag are left out.
    if (!host.empty()) {
      xml.AddAttribute(L"domain", host.c_str());
      xml.AddAttribute(L"is-linkable", recStatsBool(linkable));
    }
    xml.CloseElement(link.c_str());
    m_userResultXml = recStatsMarkup(xml);
  } catch (...) {
    Common::LogCaughtOnce();
  }
}

void CFullTextRecStats::GetStatsText(long number, long recordNumber, const std::string&,
                                     std::string& out) const {
  out.clear();
  try {
    std::wstring result;
    GetResultTypeString(m_result, result);
    Common::CXmlWriter xml(true);
    xml.OpenElement(L"record-stats");
    xml.AddAttribute(L"item-id", number);
    xml.AddAttribute(L"record-number", recordNumber);
    xml.AddAttribute(L"result", result.c_str());
    xml.AddAttribute(L"elapsed-time", static_cast<long>(recStatsNow() - m_recordStart));
    xml.AddAttribute(L"start-time", static_cast<long>(m_recordStart));
    // Can exceed the number of logged-error elements, since errors outside any interval are
    // counted too.
    xml.AddAttribute(L"logged-errors-count", m_loggedErrors);
    xml.OpenElement(L"results");
    xml.OpenElement(L"user-results");
    xml.AddXML(m_userResultXml.c_str());
    xml.OpenElement(L"found-pdfs");
    xml.AddXML(m_foundPdfsXml.c_str());
    xml.OpenElement(L"found-urls");
    xml.AddXML(m_foundUrlsXml.c_str());
    xml.CloseElement();
    xml.OpenElement(L"search-services");
    xml.AddXML(m_servicesXml.c_str());
    xml.OpenElement(L"excluded-links");
    for (const std::wstring& link : m_excludedLinks) {
      xml.OpenElement(L"excluded-link");
      xml.CloseElement(link.c_str());
    }
    xml.CloseElement();
    xml.CloseElement();
    xml.GetOutput(out);
  } catch (...) {
    Common::LogCaughtOnce();
    // The caller gets either the whole element or an empty string, never a partial one.
    out.clear();
  }
}
