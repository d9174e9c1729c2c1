/*
 * Runs the search for one record as a series of turns. Each turn starts a held-back download,
 * digests a finished one, or picks the next thing to fetch: PDF candidates first, then page
 * candidates, then the next service. Replies are attached as a PDF or mined for further links,
 * which go back into the candidate lists, with the tried links keeping the search from circling.
 * m_download describes the one request in progress, and its type and complete fields decide what a
 * turn may do. The resolver rules' link extraction at the end feeds the same lists.
 */
#include "app/references/FindFullText/CFindFullTextEngine.h"

#include "HVServices/FieldIds.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/FindFullText/CFullTextDomainAccessMgr.h"
#include "app/references/FindFullText/CFullTextScraper.h"
#include "app/references/FindFullText/CFullTextStats.h"
#include "app/references/FindFullText/FFTOpenURLRules.h"
#include "app/references/FindFullText/FFTRecLogfile.h"
#include "app/references/FindFullText/FFTSigFilter.h"
#include "app/references/FindFullText/FFTXPathParser.h"
#include "app/references/FindFullText/FullTextDownloadDelegate.h"
#include "foundation/Common/CStyledString.h"
#include "pf/TextConversion.h"

namespace {

// '%' is left out on purpose: a suffix that already holds escapes would otherwise have them
// escaped a second time.
constexpr const wchar_t* kDoiSuffixDelimiters = L"!*'();:@&=+$,/?#[]";

// Takes a copy because the text is lowered for the comparison. The ending must be the very last
// characters, so "a.PDF" passes and "a.pdf?x=1" does not.
bool endsWithPdf(std::wstring text) {
  ScrapingRules::ToLower(text);
  return text.size() >= 4 && text.compare(text.size() - 4, 4, L".pdf") == 0;
}

void trimBlanks(std::wstring& text) {
  const wchar_t* blanks = L" \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::wstring::npos) {
    text.clear();
    return;
  }
  // The search from the back cannot fail here, since a non-blank character was found above. For "
  // ab " first is 1 and last is 2, giving length 2.
  text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

CFindFullTextEngine::CFindFullTextEngine(IFindFullTextRecSink* sink, std::string recordId,
                                         const OZRecord& record, std::string queryText,
                                         std::wstring fileName, long taskNumber,
                                         const Shared& shared)
    : CFindFullText(sink),
      m_shared(shared),
      m_recordId(std::move(recordId)),
      m_record(record),
      m_queryText(std::move(queryText)),
      m_fileName(std::move(fileName)),
      m_taskNumber(taskNumber),
      m_log(std::make_unique<FFTRecLogfile>()),
      m_input(std::make_unique<InputContext>()) {
  // The service list is copied because TryNextService uses it up by erasing entries, and the rules
  // are shared with other engines.
  if (m_shared.rules) m_services = m_shared.rules->servicesRules.services;
  m_input->SetSource(*this, m_shared.inputLogsPath);
  m_log->OnTaskStart(*this, !m_shared.logsFolder.empty());
}

long CFindFullTextEngine::RecordNumber() const {
  // The library's record ids are their numbers.
  if (m_recordId.empty() || m_recordId.size() > 18 ||
      m_recordId.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  // The checks above leave plain digits, at most 18 of them, which fit a 64-bit long; a 19-digit
  // number might not, and stol would throw.
  return std::stol(m_recordId);
}

bool CFindFullTextEngine::GetLogfileName(std::wstring& name) const {
  const long number = RecordNumber();
  if (number < 0) return false;
  name = L"FFTRec_" + std::to_wstring(number) + L".xml";
  return true;
}

void CFindFullTextEngine::GetLogServiceName(int service, std::wstring& name) {
  // The range test relies on the numeric order of the enumerators. A service value outside these
  // bounds is logged as unrecognized.
  if (service >= ScrapingRules::kServiceLinks && service <= ScrapingRules::kServiceDoi)
    CFullTextRecStats::GetServiceTypeString(service, name);
  else
    name = L"[unrecognized]";
}

// The log and the statistics are told together here, so that both hold the same outcomes.
void CFindFullTextEngine::RecordResult(CFullTextRecStats::StatsResultType result,
                                       ScrapingRules::ServiceType service, bool linkable,
                                       const wchar_t* url) {
  m_log->OnResult(result, service, linkable, url);
  m_stats.ServiceResult(result, service, linkable, url);
}

// An engine destroyed in the middle of a download may still hold access to a domain, so it is
// given back here.
CFindFullTextEngine::~CFindFullTextEngine() {
  if (m_shared.access && !m_accessKey.empty())
    m_shared.access->ReleaseAccess(m_accessKey, m_taskNumber);
}

// Turns.

bool CFindFullTextEngine::RunTaskLoop() {
  // A turn has work when a reply is complete, a download waits for access, or a run was asked for.
  // The last covers the very first turn, when nothing has been requested yet, and the turn after
  // Cancel. Otherwise a request is still under way and the turn ends at once.
  if (!m_download.complete && !m_downloadDeferred && !m_runRequested) return false;
  m_runRequested = false;
  // DoTask gives true while it can go on without waiting, so several services without results can
  // be passed in a single turn.
  while (DoTask()) {
  }
  if (!m_finished) return false;
  DoEndTask();
  return true;
}

// One step of the search. True means that another step can follow at once; false means that the
// search is finished or must wait for a download or for domain access.
bool CFindFullTextEngine::DoTask() {
  if (m_finished) return false;
  if (CheckDeferredDownload() || ProcessDownloadedData())
    return m_download.type == kNone && !m_downloadDeferred && !m_finished;
  // Processing may just have attached a PDF and finished the search, in which case no new request
  // may start.
  if (m_finished) return false;
  // A type still set here means that a request or a batch's answer is outstanding. Starting
  // another would overwrite m_download.
  if (m_download.type != kNone || m_downloadDeferred) return false;
  // The short circuit takes at most one source per step. A service is tried when both lists are
  // empty, so the links found by one service are used up before the next begins.
  const bool taken = DownloadNextLinkFromList(candidatePdfLinks, kCandidatePdf) ||
                     DownloadNextLinkFromList(candidateLinks, kCandidatePage) || TryNextService();
  if (!taken) m_finished = true;
  if (m_finished) return false;
  // A service may fill the lists without starting a download. The DOI service does: it queues a
  // page link, this gives true, and the next step downloads that link.
  return m_download.type == kNone && !m_downloadDeferred;
}

void CFindFullTextEngine::DoEndTask() {
  if (!m_cancelled && m_sink) {
    // The fallback must come before the statistics text is made below, because it records the
    // final result, either a URL or nothing found.
    if (!m_pdfAttached) AttachFullTextUrl();
    m_sink->OnRecComplete(m_recordId, false);
  }
  // Cancelled searches end here too, so their statistics and log are complete.
  m_stats.ServiceEnd();
  if (m_shared.stats) {
    std::string text;
    // The counter is shared between engines through the pointer. If it holds 7, this record is
    // numbered 7 and the next one gets 8.
    const long number = m_shared.statsNumber ? (*m_shared.statsNumber)++ : 0;
    m_stats.GetStatsText(number, RecordNumber(), m_queryText, text);
    m_shared.stats->AppendRecordStats(text);
  }
  m_log->OnTaskComplete(*this);
}

void CFindFullTextEngine::Cancel() {
  if (!m_cancelled)
    RecordResult(CFullTextRecStats::kResultCancelled, ScrapingRules::kServiceUnknown, true,
                 nullptr);
  // With this set, DoTask returns at once and the next turn goes straight to DoEndTask.
  m_finished = true;
  CFindFullText::Cancel();
  // The next turn ends the task (its statistics and log), telling the sink nothing.
  m_runRequested = true;
}

// Takes the next service off the list and starts it. The result says that a service was taken, not
// that it found something, so a service that is switched off does not end the search.
bool CFindFullTextEngine::TryNextService() {
  m_stats.ServiceEnd();
  m_currentService = ScrapingRules::kServiceUnknown;
  if (m_services.empty()) return false;
  const ScrapingRules::ServiceType service = m_services.front();
  // When several PDFs are allowed, each service starts with a clean history, so a link tried for
  // an earlier service can be fetched again for this one.
  if (m_shared.permitMultiplePdfs) {
    m_triedLinks.Clear();
    m_retryHosts.clear();
  }
  m_currentService = service;
  // Removed before it runs, so the list shrinks with each call and the search comes to an end.
  m_services.erase(m_services.begin());
  m_stats.ServiceStart(service);
  m_log->OnServiceStart(*this);
  // A service switched off (by the preferences or the engine's session) finds nothing.
  const CFFTSessionSettings& settings = CFindFullTextTasks::GetSessionSettings();
  if (service == ScrapingRules::kServiceRulesDownload)
    DownloadSignatures();
  else if (service == ScrapingRules::kServiceLinks && settings.IsOrvikLinksEnabled())
    FindFullTextFromLinksService();
  else if (service == ScrapingRules::kServiceOpenURL && settings.IsOpenURLEnabled())
    FindFullTextFromOpenURL();
  else if (service == ScrapingRules::kServiceDoi && settings.IsDOIEnabled())
    FindFullTextFromDoi();
  else if (service == ScrapingRules::kServicePubmedElink && settings.IsPubMedEnabled())
    FindFullTextFromPubMedPmid();
  else if (service == ScrapingRules::kServicePubmedPmidEsearch && settings.IsPubMedEnabled())
    FindFullTextFromPubMedPmidEsearch();
  else if (service == ScrapingRules::kServicePubmedPlainEsearch && settings.IsPubMedEnabled() &&
           pubmedAllowed)
    PreparePubMedPlainEsearchQuery(std::wstring());
  return service != ScrapingRules::kServiceUnknown;
}

// Downloads.

bool CFindFullTextEngine::DownloadNextLinkFromList(FullTextUrlList& list, int type) {
  FullTextUrl link;
  if (!list.Get(0, link)) return false;
  // The typed zero selects removal by position; Remove also takes a URL, as in AddRetryLink.
  list.Remove(std::size_t{0});
  return Download(link, type);
}

// Makes the link the current request. The result is true even when the download has to wait,
// because the link has been taken from its list.
bool CFindFullTextEngine::Download(const FullTextUrl& link, int type) {
  // Marked as tried at the start, not at the end, so that a page which links to itself does not
  // queue itself again.
  AddLinkToList(link, m_triedLinks, false, false, nullptr);
  m_download.Reset();
  m_download.type = type;
  m_download.requestedLink = m_download.finalLink = link;
  m_stats.ActionStart(CFullTextRecStats::kActionDownload, link.url.c_str());
  // Every download begins as deferred. The check that follows starts it at once if the domain is
  // free; otherwise the flag stays set and later turns ask again.
  m_downloadDeferred = true;
  CheckDeferredDownload();
  return true;
}

// False means that nothing was waiting. While access is refused the result is true and the flag
// stays set, which ends the turn in DoTask and lets RunTaskLoop come back here.
bool CFindFullTextEngine::CheckDeferredDownload() {
  if (!m_downloadDeferred) return false;
  if (m_shared.access && !m_shared.access->ObtainAccess(m_download.requestedLink.url, m_taskNumber,
                                                        m_accessKey, false))
    return true;
  m_downloadDeferred = false;
  // In test mode the reply is taken from the input context and no network request is made.
  if (m_input->TestMode()) return m_input->GetDataForUrl(*this, m_download.requestedLink.url);
  DownloadURL(m_download.requestedLink.url);
  return true;
}

void CFindFullTextEngine::DownloadClear(std::uint64_t, const std::wstring& url,
                                        const std::wstring& mimeType, const std::wstring& fileName,
                                        long) {
  // Nothing is reserved ahead: the server's length is not trusted with an allocation.
  m_download.data.clear();
  // Just the URL is replaced. The linkable property stays as it was in the requested link, and
  // CopyFileToDatabase depends on it.
  m_download.finalLink.url = url;
  m_download.contentType = mimeType;
  m_download.suggestedName = fileName;
  if (m_shared.access) m_shared.access->RenewAccess(m_accessKey, m_taskNumber);
}

void CFindFullTextEngine::DownloadAppend(const char* bytes, std::uint32_t length) {
  m_download.data.append(bytes, length);
  // Access is renewed with each block, as it is for the reply's start and for an accepted
  // redirect, so a long transfer keeps refreshing its hold on the domain.
  if (m_shared.access) m_shared.access->RenewAccess(m_accessKey, m_taskNumber);
}

// The host test made when a link was queued says nothing about where the server sends it, so each
// redirect target is tested again. A refused target is counted as an excluded link and the domain
// is released.
bool CFindFullTextEngine::DownloadCanRedirect(const std::wstring& url) {
  const FullTextUrl next(url, m_download.requestedLink);
  if (LinkHasExcludedHost(next)) {
    m_stats.LogError(CFullTextRecStats::kErrorRejectedRedirect, next.url);
    CFindFullTextTasks::InsertExcludedLinksStats(next);
    m_stats.AddExcludedLink(next.url);
    if (m_shared.access) m_shared.access->ReleaseAccess(m_accessKey, m_taskNumber);
    return false;
  }
  if (m_shared.access) m_shared.access->RenewAccess(m_accessKey, m_taskNumber);
  // The previous hop is closed before the new one opens, so each redirect has its own entry in the
  // statistics.
  m_stats.SubActionEnd(0);
  m_stats.SubActionStart(CFullTextRecStats::kActionRedirect, next.url.c_str());
  return true;
}

void CFindFullTextEngine::DownloadError(const std::wstring&, const std::wstring& description) {
  // Whatever arrived is processed as usual.
  m_stats.LogError(CFullTextRecStats::kErrorDownload, description);
  m_download.error = description;
}

// Closes the statistics entry, logs the reply and frees the domain. The reply is not processed
// here; that waits for SetTaskComplete and the next turn.
void CFindFullTextEngine::DownloadComplete() {
  m_stats.ActionEnd(static_cast<long>(m_download.data.size()));
  m_log->OnDownload(*this);
  if (m_shared.access) m_shared.access->ReleaseAccess(m_accessKey, m_taskNumber);
}

void CFindFullTextEngine::SetTaskComplete() {
  // This flag is what makes RunTaskLoop take up the reply.
  m_download.complete = true;
}

// Hands a finished reply to the code for its type. True means that doing so started a further
// download; false lets DoTask look for the next candidate or service.
bool CFindFullTextEngine::ProcessDownloadedData() {
  if (m_download.type == kNone || !m_download.complete) return false;
  // After a redirect the final address differs from the requested one. Both count as tried, so
  // another link straight to the target is not fetched again.
  AddLinkToList(m_download.finalLink, m_triedLinks, false, false, nullptr);
  const int type = m_download.type;
  // Cleared before the handlers run, because a handler may call Download and set a new type.
  // Clearing it afterwards would lose that request, and the tests below read the field to detect
  // it.
  m_download.type = kNone;
  m_download.complete = false;
  switch (type) {
    case kServiceDescription:
      GetSoapEndpointFromWsdl();
      return m_download.type != kNone;
    case kSignatures:
      GotSignatures();
      return m_download.type != kNone;
    case kLinksServiceReply:
      GetCandidatesFromLinkServicesXml();
      return m_download.type != kNone;
    case kLinksServiceOpenURLReply:
      GetCandidatesFromLinkServicesOpenURLXml();
      return m_download.type != kNone;
    case kBatchedPubmedQuery:
      // The batch's reply goes to the handler; this search then waits for its own share.
      if (m_shared.batches)
        m_shared.batches->DownloadComplete(m_download.data, m_download.finalLink.url,
                                           m_download.contentType, m_download.suggestedName,
                                           batchIndex);
      // A type without the complete flag is the waiting state. With batchType 7, type becomes 7
      // and DoTask starts nothing more; once complete is set, the reply goes to
      // FindFullTextFromPubMedEsearchXml.
      m_download.Reset();
      m_download.type = batchType;
      batchType = 0;
      return false;
    case kPubmedElinkReply:
      GetCandidatesFromPubMedElinkXml();
      return m_download.type != kNone;
    case kPubmedPmidEsearchReply:
    case kPubmedPlainEsearchReply:
      FindFullTextFromPubMedEsearchXml();
      return m_download.type != kNone;
    default:
      break;
  }
  // The content decides, not the list the link came from: a page candidate may turn out to be a
  // PDF, and a PDF candidate that returns a page is searched for links.
  if (DownloadedDataIsPdf(m_download.data, m_download.contentType, m_download.suggestedName,
                          m_download.finalLink.url))
    CopyFileToDatabase();
  else if (type == kCandidatePage ||
           (!m_download.finalLink.url.empty() && !m_download.data.empty()))
    GetUrlsFromProviderHtml();
  return m_download.type != kNone;
}

bool CFindFullTextEngine::DownloadedDataIsPdf(const std::string& data,
                                              const std::wstring& contentType,
                                              const std::wstring& suggestedName,
                                              const std::wstring& url) {
  if (data.empty()) return false;
  // Parameters after the type are cut off, so "Application/PDF; x=1" is compared as
  // "application/pdf". Without a semicolon the whole text is kept.
  std::wstring type = contentType.substr(0, contentType.find(L';'));
  ScrapingRules::ToLower(type);
  // For replies whose type does not settle the matter, the leading bytes and the URL's ending must
  // both point to a PDF.
  const bool implicitPdf = data.compare(0, 4, "%PDF") == 0 && endsWithPdf(url);
  // A declared PDF type is enough by itself; the bytes are not looked at.
  if (type == L"application/pdf") return true;
  if (type == L"application/octet-stream") {
    std::wstring name = suggestedName;
    ScrapingRules::ToLower(name);
    const std::size_t at = name.find(L".pdf");
    return (name.size() >= 4 && at == name.size() - 4) || implicitPdf;
  }
  // A reply declared as text or XHTML stays a page even if its URL ends in ".pdf". The lengths 5
  // and 21 are those of the prefixes, so longer types that begin this way match too.
  if (type.compare(0, 5, L"text/") == 0 || type.compare(0, 21, L"application/xhtml+xml") == 0)
    return false;
  return implicitPdf;
}

// Turns a downloaded page into candidates. Each signature whose filter matches is applied in the
// rules' order, and it adds its links through the engine's public methods.
void CFindFullTextEngine::GetUrlsFromProviderHtml() {
  if (m_download.data.empty() || !m_shared.rules) return;
  // A link resolver's answer gives its links by its own rules; other pages are scraped.
  if (m_shared.rules->openUrl.GetCandidateLinks(this, m_download.finalLink.url, m_download.data))
    return;
  const FFTSigFilterAltUrlList alternatives(m_download.finalLink.url, m_currentService,
                                            m_shared.rules->domainAccess);
  // The lowered copy serves the matching, while page keeps the original spelling, which links need
  // because URL paths can be case-sensitive.
  std::string search = m_download.data;
  ScrapingRules::ToLower(search);
  const std::string page = m_download.data;
  m_stats.ScraperStart(m_download.finalLink.url);
  for (const auto& signature : m_shared.rules->linkSignatures.signatures) {
    if (!signature->MatchesFilter(alternatives, search, page, true)) continue;
    ++signature->stats.filterMatches;
    FullTextUrl pageLink = m_download.finalLink;
    if (signature->properties.role == 1)
      pageLink = FullTextUrl(m_download.finalLink.url, m_download.finalLink.url, true,
                             signature->properties.linkableAbstract);
    int count = 0;
    if (!signature->Apply(*this, search, page, pageLink, count)) continue;
    // Reached when the signature applied, so the page itself becomes a fallback URL for a search
    // that ends without a PDF.
    if (signature->properties.linkableAbstract) AddScrapedAbstractLink(pageLink);
    const bool retried = signature->AutoRetryUrl(*this, count);
    ++signature->stats.pagesWithLinks;
    signature->stats.links += count;
    m_stats.ScraperSignatureMatch(signature->stats.id, signature->stats.name, 1, count);
    const int end = signature->properties.sessionEndType;
    // Value 2 ends the scraping after this signature, and 3 does so if a retry was queued. With
    // other values the following signatures also get their turn.
    if (end == 2 || (end == 3 && retried)) break;
  }
  m_stats.ScraperEnd();
}

void CFindFullTextEngine::CopyFileToDatabase() {
  const bool before = m_pdfAttached;
  // A URL that is not linkable is withheld from the sink, which gets an empty text with the file.
  const std::wstring url =
      m_download.finalLink.linkable ? m_download.finalLink.url : std::wstring();
  const bool attached =
      m_sink && m_sink->OnAttachFile(m_recordId, m_fileName, url, m_download.data.data(),
                                     static_cast<long>(m_download.data.size()), false);
  // Once true this stays true, so a later file that fails to attach does not undo an earlier
  // success.
  m_pdfAttached = before || attached;
  m_stats.FoundPDF(m_download.finalLink.linkable, m_download.finalLink.url);
  // The result is recorded for the first attached PDF and not for later ones.
  if (!before && m_pdfAttached)
    RecordResult(CFullTextRecStats::kResultFoundPdf, m_currentService,
                 m_download.finalLink.linkable, m_download.finalLink.url.c_str());
  m_download.data.clear();
  // If the sink did not attach the file, the search goes on with the remaining candidates. When
  // several PDFs are allowed it runs until nothing is left.
  if (!m_shared.permitMultiplePdfs) m_finished = m_pdfAttached;
}

// Reports the first abstract link, or that nothing was found. It uses m_sink unchecked, so the
// caller must have tested it, as DoEndTask does.
void CFindFullTextEngine::AttachFullTextUrl() {
  FullTextUrl link;
  if (!abstractLinks.Get(0, link)) {
    m_sink->OnNotFound(m_recordId);
    RecordResult(CFullTextRecStats::kResultNotFound, ScrapingRules::kServiceUnknown, true, nullptr);
    CFindFullTextTasks::InsertFailedLinksStats(m_triedLinks);
  } else {
    m_sink->OnAttachUrl(m_recordId, link.url);
    // The service that found the link is reported, since m_currentService has moved on by the time
    // the search ends.
    RecordResult(CFullTextRecStats::kResultFoundUrl, m_abstractService, true, link.url.c_str());
  }
}

// Candidates.

bool CFindFullTextEngine::LinkHasExcludedHost(const FullTextUrl& link) const {
  if (!m_shared.rules) return false;
  std::wstring host;
  // A link from which no host can be read is not treated as excluded.
  if (!GetHostFromUrl(link.url, host, true)) return false;
  const auto& excluded = m_shared.rules->domainAccess.excludedHosts;
  if (ScrapingRules::ContainsStringInSet(host, excluded)) return true;
  // The second lookup uses the rules' key for the host. The slash is taken off to make the key and
  // put back to match the set: "x.y.z/" is cut to "x.y.z", and a key "y.z" is looked up as "y.z/".
  std::wstring bare = host.substr(0, host.size() - 1), key;
  m_shared.rules->domainAccess.MakeHostKey(bare, key);
  if (key.empty() || key.back() != L'/') key.push_back(L'/');
  return key != host && ScrapingRules::ContainsStringInSet(key, excluded);
}

// False covers an excluded host as well as a link that is empty, already queued or already tried.
// Only the excluded ones are counted in the statistics.
bool CFindFullTextEngine::AddCandidateLink(const FullTextUrl& link, bool atFront, bool decode) {
  if (LinkHasExcludedHost(link)) {
    CFindFullTextTasks::InsertExcludedLinksStats(link);
    m_stats.AddExcludedLink(link.url);
    return false;
  }
  return AddLinkToList(link, candidateLinks, atFront, decode, &m_triedLinks);
}

bool CFindFullTextEngine::AddCandidatePdfLink(const FullTextUrl& link, bool decode) {
  if (LinkHasExcludedHost(link)) {
    CFindFullTextTasks::InsertExcludedLinksStats(link);
    m_stats.AddExcludedLink(link.url);
    return false;
  }
  return AddLinkToList(link, candidatePdfLinks, false, decode, &m_triedLinks);
}

bool CFindFullTextEngine::AddCandidateLinksToList(FullTextUrlList& target,
                                                  const FullTextUrlList& source, bool atFront) {
  bool added = false;
  const auto& links = source.Links();
  for (std::size_t i = 0; i < links.size(); ++i) {
    // Inserting at the front reverses the order, so the source is then read backwards. With A, B
    // going before X, B is inserted first and A second, which gives A, B, X.
    const FullTextUrl& link = links[atFront ? links.size() - 1 - i : i];
    if (LinkHasExcludedHost(link)) {
      CFindFullTextTasks::InsertExcludedLinksStats(link);
      m_stats.AddExcludedLink(link.url);
      continue;
    }
    // The call stands left of the "or" so that it runs for each link, even after one has been
    // added.
    added = AddLinkToList(link, target, atFront, false, &m_triedLinks) || added;
  }
  return added;
}

bool CFindFullTextEngine::AddCandidateLinks(const FullTextUrlList& links, bool atFront) {
  return AddCandidateLinksToList(candidateLinks, links, atFront);
}

bool CFindFullTextEngine::AddCandidatePdfLinks(const FullTextUrlList& links, bool atFront) {
  return AddCandidateLinksToList(candidatePdfLinks, links, atFront);
}

bool CFindFullTextEngine::AddScrapedAbstractLink(const FullTextUrl& link) {
  if (!AddLinkToList(link, abstractLinks, false, false, nullptr)) return false;
  // AttachFullTextUrl uses the first entry, so the service is noted for that one alone.
  if (abstractLinks.Links().size() == 1) m_abstractService = m_currentService;
  m_stats.FoundURL(link.url);
  return true;
}

// Allows one retry per page host, which keeps a page that returns itself from looping forever. The
// link goes to the front of the PDF list and is the next one downloaded.
bool CFindFullTextEngine::AddRetryLink(const FullTextUrl& link, const FullTextUrl& pageLink) {
  std::wstring host;
  GetHostFromUrl(pageLink.url, host, true);
  if (m_retryHosts.count(host)) return false;
  m_retryHosts.insert(host);
  // The link has usually been tried already, and it would be refused as a duplicate if it stayed
  // in that list.
  m_triedLinks.Remove(link.url);
  FullTextUrlList one;
  one.Insert(link, false);
  AddCandidateLinksToList(candidatePdfLinks, one, true);
  return true;
}

// DOI.

bool CFindFullTextEngine::FindFullTextFromDoi() {
  const std::wstring field = m_record.GetField(HVServices::Fields::kDoi).text;
  std::size_t position = 0;
  std::wstring doi;
  bool any = false;
  while (ExtractNextDoi(field, position, doi))
    any = GetProvidersFromDoi(doi) || any;
  return any;
}

// Each call continues at position and returns the next line that holds a DOI. The caller starts at
// 0 and leaves position alone between calls.
bool CFindFullTextEngine::ExtractNextDoi(const std::wstring& text, std::size_t& position,
                                         std::wstring& doi) const {
  doi.clear();
  while (position < text.size()) {
    while (position < text.size() && (text[position] == L'\r' || text[position] == L'\n'))
      ++position;
    if (position >= text.size()) return false;
    const std::size_t end = text.find_first_of(L"\r\n", position);
    std::wstring line = text.substr(position, end == std::wstring::npos ? end : end - position);
    // Moved on before the line is judged, so a rejected line is not read again.
    position = end == std::wstring::npos ? text.size() : end;
    if (line.size() < 3 || line.find(L"10.") == std::wstring::npos || line.front() == L'/')
      continue;
    TrimLeadingDoiLabels(line);
    TrimTrailingDoiLabels(line);
    std::size_t prefix = 0, suffix = 0;
    // Once the labels are gone, the DOI must stand at the very start. With the label "doi", the
    // line "doi: 10.1000/abc" becomes "10.1000/abc", with prefix 0 and suffix 8.
    if (FindDoiParts(line, prefix, suffix) && prefix == 0) {
      doi = line;
      return true;
    }
  }
  return false;
}

void CFindFullTextEngine::TrimLeadingDoiLabels(std::wstring& text) const {
  trimBlanks(text);
  if (!m_shared.rules) return;
  for (const std::wstring& label : m_shared.rules->doi.leadingFieldLabels) {
    // Lowered anew for each label, because an earlier one may have shortened the text. The labels
    // themselves must be lower case to match.
    std::wstring lower = text;
    ScrapingRules::ToLower(lower);
    if (lower.compare(0, label.size(), label) != 0) continue;
    text.erase(0, label.size());
    trimBlanks(text);
    if (!text.empty() && text.front() == L':') text.erase(0, 1);
    trimBlanks(text);
  }
}

void CFindFullTextEngine::TrimTrailingDoiLabels(std::wstring& text) const {
  trimBlanks(text);
  if (!m_shared.rules) return;
  for (const std::wstring& label : m_shared.rules->doi.trailingFieldLabels) {
    std::wstring lower = text;
    ScrapingRules::ToLower(lower);
    const std::size_t at = lower.rfind(label);
    // The label must reach the end of the text. In "10.1000/abc [doi]" the label "[doi]" is found
    // at 12, and 12 + 5 is the full length of 17, so it is cut.
    if (at == std::wstring::npos || at + label.size() != lower.size()) continue;
    text.erase(at);
    trimBlanks(text);
  }
}

// Finds "10." anywhere in the text, so it serves URLs as well as bare DOIs. A DOI with nothing
// after its slash is refused.
bool CFindFullTextEngine::FindDoiParts(const std::wstring& text, std::size_t& prefix,
                                       std::size_t& suffix) {
  prefix = text.find(L"10.");
  if (prefix == std::wstring::npos) return false;
  const std::size_t slash = text.find(L'/', prefix);
  if (slash == std::wstring::npos || slash + 1 >= text.size()) return false;
  suffix = slash + 1;
  return true;
}

bool CFindFullTextEngine::AdjustDoiLinkPercentEncoding(FullTextUrl& link) {
  std::wstring text = link.url;
  // This may change the text's length, so the DOI's position is looked up afterwards.
  bool changed = Mac_AdjustLinkPercentEncoding(text);
  std::size_t prefix = 0, suffix = 0;
  if (FindDoiParts(text, prefix, suffix))
    changed = PercentEncodeSpecificChars(text, kDoiSuffixDelimiters, suffix) || changed;
  if (changed) link.url = text;
  return changed;
}

bool CFindFullTextEngine::GetProvidersFromDoi(const std::wstring& doi) {
  if (!m_shared.rules) return false;
  FullTextUrl link;
  const auto& query = m_shared.rules->doi.queryUrl;
  if (!ScrapingRules::MakeQueryUrl(query.prefix, query.suffix, doi.c_str(), link)) return false;
  AdjustDoiLinkPercentEncoding(link);
  // Queued without decoding, which would undo the escapes just made: "10.1000/a(b)/c" has become
  // "10.1000/a%28b%29%2Fc", with its first slash kept.
  return AddCandidateLink(link, false, false);
}

// The link resolvers' answers give the engine its candidates; here rather than beside the
// rest of the resolver rules, which read and write links without an engine.
bool FFTOpenURLRules::GetCandidateLinks(CFindFullTextEngine* engine, const std::wstring& pageUrl,
                                        const std::string& page) const {
  if (page.empty()) return false;
  std::string search = page;
  ScrapingRules::ToLower(search);
  // The schema test comes before parsing, so ordinary pages are turned away without building a
  // document.
  if (!IsKnownSchema(pageUrl, search, page) || resolvers.empty()) return false;
  FFTXPathParser parser;
  if (!parser.LoadDocument(page)) return false;
  bool recognised = false;
  for (const Resolver& resolver : resolvers)
    recognised = resolver.GetCandidateLinks(engine, parser, pageUrl, search, page) || recognised;
  // True means that a resolver's answer was recognised, even one without links; the engine then
  // does not scrape the page.
  return recognised;
}

bool FFTOpenURLRules::Resolver::GetCandidateLinks(CFindFullTextEngine* engine,
                                                  FFTXPathParser& parser,
                                                  const std::wstring& pageUrl,
                                                  const std::string& search,
                                                  const std::string& page) const {
  bool recognised = false;
  for (const ResponseHandler& handler : responseHandlers)
    if (handler.filter && handler.filter->IsMatch(pageUrl, search, page, true))
      recognised = handler.GetCandidateLinks(engine, parser, pageUrl) || recognised;
  return recognised;
}

bool FFTOpenURLRules::Resolver::ResponseHandler::GetCandidateLinks(
    CFindFullTextEngine* engine, FFTXPathParser& parser, const std::wstring& pageUrl) const {
  if (!engine || !MatchesSchema(parser)) return false;
  std::wstring text;
  // The schema has matched by now, so an answer without links still counts as recognised.
  if (!parser.RunQuery(linksQuery) || !parser.GetResult(text)) return true;
  // The added line end closes the last piece: "a\nb" becomes "a\nb\n" and gives both a and b.
  text += L'\n';
  std::size_t start = 0;
  for (std::size_t end = text.find(L'\n'); end != std::wstring::npos;
       start = end + 1, end = text.find(L'\n', start)) {
    std::wstring piece = text.substr(start, end - start);
    if (piece.empty()) continue;
    CFullTextScraper::TrimWhiteSpace(piece);
    CFindFullTextEngine::Mac_AdjustLinkPercentEncoding(piece);
    // Tested again because a piece made of blanks is empty after trimming.
    if (piece.empty()) continue;
    const FullTextUrl link(piece, pageUrl, false, false);
    if (pdf)
      engine->AddCandidatePdfLink(link, false);
    else
      engine->AddCandidateLink(link, false, false);
  }
  return true;
}
