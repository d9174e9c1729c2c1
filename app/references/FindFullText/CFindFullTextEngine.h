#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/Http/HttpGet.h"
#include "app/core/Records/OZRecord.h"
#include "app/references/FindFullText/CFindFullText.h"
#include "app/references/FindFullText/CFullTextBatchedQueryHandler.h"
#include "app/references/FindFullText/CFullTextRecStats.h"
#include "app/references/FindFullText/FullTextUrl.h"
#include "app/references/FindFullText/ScrapingRules.h"

class CFullTextDomainAccessMgr;
class CFullTextStats;
class FFTRecLogfile;
namespace Ovalith {
struct _xml_node;
}
class IFindFullTextRecSink;

// The full-text search of one reference: a state machine the scheduler steps from the idle
// loop. It walks the rules' services in order, downloads what they point to (one request at
// a time, paced per domain), lets the signatures pull links out of pages, and ends when a
// PDF is attached or every service and candidate is used up; then it reports a PDF, else a
// full-text URL, else "not found" to the record sink. Main thread only.
class CFindFullTextEngine final : public CFindFullText,
                                  public CFullTextBatchedQueryHandler::Client {
 public:
  // What every engine of the scheduler shares.
  struct Shared {
    ScrapingRules* rules = nullptr;
    CFullTextDomainAccessMgr* access = nullptr;
    CFullTextBatchedQueryHandler* batches = nullptr;
    // Several PDFs per record (the session's test mode).
    bool permitMultiplePdfs = false;
    // The session statistics each record's statistics go to, and their running number.
    CFullTextStats* stats = nullptr;
    long* statsNumber = nullptr;
    // Where per-record logs are written (none when empty), and the folder of logs to replay
    // instead of the network (test mode, when set).
    std::wstring logsFolder;
    std::wstring inputLogsPath;
    // The links service's endpoint (UTF-8); the initialisation task has none and finds it
    // at its web server instead.
    std::string linksEndpoint;
    std::wstring webServer;
  };
  class InputContext;

  // What a download is for.
  enum DownloadType : int {
    kNone = 0,
    kServiceDescription = 1,
    kSignatures = 2,
    kLinksServiceReply = 3,
    kLinksServiceOpenURLReply = 4,
    kOpenURLPage = 5,
    kPubmedElinkReply = 6,
    kPubmedPmidEsearchReply = 7,
    kPubmedPlainEsearchReply = 8,
    kCandidatePage = 9,
    kCandidatePdf = 10,
    kBatchedPubmedQuery = 11,
  };

  CFindFullTextEngine(IFindFullTextRecSink* sink, std::string recordId, const OZRecord& record,
                      std::string queryText, std::wstring fileName, long taskNumber,
                      const Shared& shared);
  ~CFindFullTextEngine();
  CFindFullTextEngine(const CFindFullTextEngine&) = delete;
  CFindFullTextEngine& operator=(const CFindFullTextEngine&) = delete;

  // One turn; true when the task has just ended and reported.
  bool RunTaskLoop();
  // Ends the search; the sink is told nothing.
  void Cancel() override;
  IFindFullTextRecSink* GetRecSink() const override { return m_sink; }
  ScrapingRules* GetScrapingRules() const { return m_shared.rules; }
  const std::string& RecordId() const { return m_recordId; }
  // The record's number in its library, -1 when it has none.
  long RecordNumber() const;
  // "FFTRec_<number>.xml"; false without a record number.
  bool GetLogfileName(std::wstring& name) const;
  static void GetLogServiceName(int service, std::wstring& name);
  const CFullTextRecStats& Stats() const { return m_stats; }

  // What the signatures hand over.
  bool AddCandidateLink(const FullTextUrl& link, bool atFront, bool decode);
  bool AddCandidatePdfLink(const FullTextUrl& link, bool decode);
  bool AddCandidateLinks(const FullTextUrlList& links, bool atFront);
  bool AddCandidatePdfLinks(const FullTextUrlList& links, bool atFront);
  bool AddScrapedAbstractLink(const FullTextUrl& link);
  bool AddRetryLink(const FullTextUrl& link, const FullTextUrl& pageLink);
  const FullTextUrl& CurrentDownloadLink() const { return m_download.finalLink; }

  // The PDF test of a finished download.
  static bool DownloadedDataIsPdf(const std::string& data, const std::wstring& contentType,
                                  const std::wstring& suggestedName, const std::wstring& url);

  // DOI candidates.
  bool FindFullTextFromDoi();
  bool GetProvidersFromDoi(const std::wstring& doi);
  static bool AdjustDoiLinkPercentEncoding(FullTextUrl& link);
  bool ExtractNextDoi(const std::wstring& text, std::size_t& position, std::wstring& doi) const;
  void TrimLeadingDoiLabels(std::wstring& text) const;
  void TrimTrailingDoiLabels(std::wstring& text) const;
  static bool FindDoiParts(const std::wstring& text, std::size_t& prefix, std::size_t& suffix);

  // The links service: the record's links, and its links through the user's resolver.
  void FindFullTextFromLinksService();
  void FindFullTextFromOpenURL();
  bool GetCandidatesFromLinkServicesXml();
  bool GetCandidatesFromLinkServicesOpenURLXml();
  // A reply sent as escaped text is replaced by the document it holds; true when it was.
  static bool AdjustLinkServicesOpenURLXml(std::string& reply);

  // The batch handler's side.
  bool CanPerformDownloadForBatchHandler(int type) override;
  bool ObtainAccessForBatchHandler(const std::wstring& url);
  void PerformDownloadForBatchHandler(const std::vector<std::wstring>& subqueries, int type,
                                      int index) override;
  void ReceiveDownloadFromBatchHandler(const std::string& bytes, const std::wstring& url,
                                       const std::wstring& mimeType,
                                       const std::wstring& fileName) override;
  bool AddPubmedQueryToBatchHandler(int type, const std::wstring& pmid,
                                    const std::wstring& subquery);
  // The name of the service that issues a query of the download type; empty for others.
  static void GetLogDownloadTypeName(int type, std::wstring& name);

  // PubMed candidates.
  bool FindFullTextFromPubMedPmid();
  bool FindFullTextFromPubMedPmidEsearch();
  bool PreparePubMedPmidQuery(const std::wstring& pmid);
  bool PreparePubMedPmidEsearchQuery(const std::wstring& pmid);
  bool PreparePubMedPlainEsearchQuery(const std::wstring& pmid);
  void FindFullTextFromPubMedEsearchXml();
  bool GetCandidatesFromPubMedElinkXml();
  bool GetCandidatesFromPubMedElinkXmlAndRule(
      const ScrapingRules::PubmedRules::ElinkReplyRules::ElinkReplyRule& rule);
  bool GetCandidatesFromPubMedUrlSet(
      const Ovalith::_xml_node* urlSet,
      const ScrapingRules::PubmedRules::ElinkReplyRules::ElinkReplyRule& rule);
  static bool IsMatchingPubMedUrlSet(
      const Ovalith::_xml_node* urlSet, const std::wstring& pmid,
      const ScrapingRules::PubmedRules::ElinkReplyRules::ElinkReplyRule& rule);
  bool GetPmid(const OZRecord& record, std::wstring& pmid, bool& confirmed) const;
  static bool ExtractPmidCandidate(const std::wstring& text, std::wstring& pmid);

  // Record fields as the PubMed queries take them.
  static wchar_t StripHighAsciiDiacriticals(wchar_t character);
  static void NormalizeField(std::wstring& text);
  static bool GetNormalizedField(const OZRecord& record, int field, std::wstring& text,
                                 bool spacesAsPercent20);
  static bool GetStartPage(const OZRecord& record, std::wstring& text);
  static bool GetISSN(const OZRecord& record, std::wstring& text);
  // Folded to plain letters, then made safe for a query's value: spaces become "+".
  static void EncodePubMedEsearchSubquery(std::wstring& subquery);

  // The URL delimiters that candidate links are decoded for.
  static constexpr const wchar_t* kUrlDelimiters = L"!*'();:@&=+$,/?%#[]";

  // Inserts a copy of the link (its URL decoded for the delimiters when asked) unless it is
  // empty or already in the list or in checkList.
  static bool AddLinkToList(const FullTextUrl& link, FullTextUrlList& list, bool atFront,
                            bool decode, const FullTextUrlList* checkList);
  // Appends the text as a link derived from pageLink unless it is empty or already there.
  static bool AddLinkToList(const std::wstring& text, const FullTextUrl& pageLink,
                            FullTextUrlList& list);

  // The URL's host, "/" after it when asked; a text the URL parser refuses is cut before its
  // path and parsed again.
  static bool GetHostFromUrl(const std::wstring& url, std::wstring& host, bool withSlash);

  // A form link with every stray '#' escaped: any but the first character and one after '&'.
  static void NormalizeFormLink(const std::wstring& in, std::wstring& out);
  // "%" and two upper-case hexadecimal digits for 1 to 127, else nothing.
  static void CharToPercentEncoding(wchar_t character, std::wstring& out);
  // Decodes, once, the escapes of the characters in chars.
  static void PercentDecodeSpecificChars(std::wstring& text, const std::wstring& chars);
  // Encodes the characters of chars from position `from` on; true when any was.
  static bool PercentEncodeSpecificChars(std::wstring& text, const std::wstring& chars,
                                         std::size_t from);
  // Takes every escape out (as UTF-8) and escapes what may not stand in a URL; unchanged when
  // either step fails.
  static void Mac_PercentEncode(std::wstring& text);
  // Re-encodes a link the URL parser refuses, when that makes it acceptable.
  static bool Mac_AdjustLinkPercentEncoding(std::wstring& text);
  static bool Mac_AdjustLinkPercentEncoding(FullTextUrl& link);

 private:
  friend class FFTRecLogfile;
  struct DownloadContext {
    void Reset() { *this = DownloadContext(); }
    bool complete = false;
    FullTextUrl requestedLink;
    FullTextUrl finalLink;
    std::wstring contentType;
    std::wstring suggestedName;
    std::string data;
    int type = kNone;
    // Why the download failed, when it did.
    std::wstring error;
  };

  void DownloadClear(std::uint64_t expectedSize, const std::wstring& url,
                     const std::wstring& mimeType, const std::wstring& fileName,
                     long status) override;
  void DownloadAppend(const char* bytes, std::uint32_t length) override;
  bool DownloadCanRedirect(const std::wstring& url) override;
  void DownloadError(const std::wstring& context, const std::wstring& description) override;
  void DownloadComplete() override;
  void SetQueryLinksServiceResult(const std::string& reply) override;
  void SetQueryOpenURLResult(const std::string& reply) override;
  void SetGetSignaturesResult(const char* bytes, std::size_t count) override;
  void SetTaskComplete() override;
  // The initialisation task: the service description, then the signatures.
  void DownloadSignatures();
  void GetSoapEndpointFromWsdl();
  void GotSignatures();
  // A links-service reply as if it had arrived, from the log in test mode.
  bool ReplayQueryFromLog();
  bool DoTask();
  void DoEndTask();
  bool TryNextService();
  bool Download(const FullTextUrl& link, int type);
  bool DownloadNextLinkFromList(FullTextUrlList& list, int type);
  bool CheckDeferredDownload();
  bool ProcessDownloadedData();
  void GetUrlsFromProviderHtml();
  void CopyFileToDatabase();
  void AttachFullTextUrl();
  bool LinkHasExcludedHost(const FullTextUrl& link) const;
  bool AddCandidateLinksToList(FullTextUrlList& target, const FullTextUrlList& source,
                               bool atFront);

  Shared m_shared;
  std::string m_recordId;
  OZRecord m_record;
  std::string m_queryText;
  std::wstring m_fileName;
  long m_taskNumber;
  bool m_finished = false;
  bool m_runRequested = true;
  bool m_downloadDeferred = false;
  bool m_pdfAttached = false;
  std::wstring m_accessKey;
  FullTextUrlList m_triedLinks, candidateLinks, candidatePdfLinks, abstractLinks;
  std::set<std::wstring> m_retryHosts;
  std::vector<ScrapingRules::ServiceType> m_services;
  ScrapingRules::ServiceType m_currentService = ScrapingRules::kServiceUnknown;
  DownloadContext m_download;
  CFullTextRecStats m_stats;
  std::unique_ptr<FFTRecLogfile> m_log;
  std::unique_ptr<InputContext> m_input;
  ScrapingRules::ServiceType m_abstractService = ScrapingRules::kServiceUnknown;
  bool pubmedAllowed = true;
  std::wstring pubmedPmid;
  int batchType = 0;
  int batchIndex = -1;
  void RecordResult(CFullTextRecStats::StatsResultType result, ScrapingRules::ServiceType service,
                    bool linkable, const wchar_t* url);
};
