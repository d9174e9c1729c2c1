/*
 * Holds the state of one record's statistics: start times for the open intervals, counters, and
 * one markup buffer per level. The start and end calls change this state, while GetStatsText is
 * const and can be called again without losing anything.
 */
#pragma once

#include <ctime>
#include <set>
#include <string>

#include "app/references/FindFullText/ScrapingRules.h"

// What one record's search did: its services, downloads, redirects, scraped pages, errors and
// outcome, turned into one "record-stats" element when the record ends. Main thread only.
class CFullTextRecStats {
 public:
  // The numbers are positions in the label table of GetResultTypeString, so renumbering changes
  // the text that is written.
  enum StatsResultType : int {
    kResultUnknown = 0,
    kResultCancelled = 1,
    kResultNotFound = 2,
    kResultFoundPdf = 3,
    kResultFoundUrl = 4,
  };
  // Also used as table positions, by GetActionTypeString.
  enum StatsActionType : int {
    kActionUnknown = 0,
    kActionDownload = 1,
    kActionRedirect = 2,
    kActionLinksQuery = 3,
    kActionOpenUrlQuery = 4,
  };
  // A value added here needs its own case in GetErrorTypeString, or it is written as
  // "[unrecognized]".
  enum StatsErrorType : int {
    kErrorUnknown = 0,
    kErrorRejectedRedirect = 1,
    kErrorDownload = 2,
    kErrorLinksResult = 3,
    kErrorOpenUrlResult = 4,
  };

  CFullTextRecStats();

  void ServiceStart(ScrapingRules::ServiceType type);
  void ServiceEnd();
  void ActionStart(StatsActionType type, const wchar_t* url);
  void SubActionStart(StatsActionType type, const wchar_t* url);
  void ActionEnd(long size);
  void SubActionEnd(long size);
  void LogError(StatsErrorType type, const std::wstring& description);
  void LogError(StatsErrorType type, const std::string& descriptionUtf8);
  void ScraperStart(const std::wstring& url);
  void ScraperEnd();
  void ScraperSignatureMatch(int id, const std::wstring& name, int pages, int links);
  void FoundPDF(bool linkable, const std::wstring& url);
  void FoundURL(const std::wstring& url);
  void AddExcludedLink(const std::wstring& url);
  void ServiceResult(StatsResultType result, ScrapingRules::ServiceType service, bool linkable,
                     const wchar_t* url);
  // Stays kResultUnknown until ServiceResult is called.
  StatsResultType Result() const { return m_result; }
  std::time_t StartTime() const { return m_recordStart; }
  // recordNumber: the record's number, -1 when there is none. The query text is not part of
  // the element.
  void GetStatsText(long number, long recordNumber, const std::string& queryText,
                    std::string& out) const;

  static void GetResultTypeString(int result, std::wstring& out);
  static void GetServiceTypeString(int service, std::wstring& out);
  static void GetActionTypeString(int action, std::wstring& out);
  static void GetErrorTypeString(int error, std::wstring& out);
  // The URL's host without a trailing "/"; empty when it has none.
  static std::wstring HostOf(const std::wstring& url);

 private:
  // For the last three, 0 means that the interval is not open.
  std::time_t m_recordStart = 0, m_serviceStart = 0, m_actionStart = 0, m_subActionStart = 0;
  StatsResultType m_result = kResultUnknown;
  ScrapingRules::ServiceType m_service = ScrapingRules::kServiceUnknown;
  StatsActionType m_action = kActionUnknown;
  std::wstring m_actionUrl, m_scraperUrl;
  // Finished child elements waiting for their parent: sub-downloads go into m_downloadsXml and
  // downloads into m_servicesXml, each buffer being emptied once it is wrapped.
  std::wstring m_servicesXml, m_downloadsXml, m_subDownloadsXml, m_filterMatchesXml;
  std::wstring m_userResultXml, m_foundPdfsXml, m_foundUrlsXml;
  // The first two restart with each action, while m_loggedErrors runs for the whole record.
  long m_finalSize = 0, m_subDownloadCount = 0, m_loggedErrors = 0;
  // Totals of the current scraper session, reset at its start and end.
  long m_filterMatches = 0, m_pagesWithLinks = 0, m_links = 0;
  std::set<std::wstring> m_excludedLinks;
};
