// The engine's links-service candidates and the initialisation task's endpoint and
// signatures.
#include <optional>

#include "app/references/FindFullText/CFindFullTextEngine.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/FindFullText/FFTOpenURLRules.h"
#include "app/references/FindFullText/FFTRecLogfile.h"
#include "app/references/FindFullText/FullTextLinksService.h"
#include "app/references/FindFullText/FullTextText.h"
#include "pf/TextConversion.h"
#include "pf/Url.h"

namespace {

namespace Links = FullTextLinksService;

// Folds A to Z alone and passes other bytes through, so UTF-8 sequences stay whole and the locale
// plays no part. The endpoint check needs it because host names compare without regard to case.
std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

// The reply is stored before the log call because the log is handed the engine, not the bytes.
// ReplayQueryFromLog ends here too, so a replayed reply is logged and counted in the same way.
void CFindFullTextEngine::SetQueryLinksServiceResult(const std::string& reply) {
  m_download.data = reply;
  m_log->OnDownload(*this);
  m_stats.ActionEnd(static_cast<long>(reply.size()));
}

void CFindFullTextEngine::SetQueryOpenURLResult(const std::string& reply) {
  m_download.data = reply;
  m_log->OnDownload(*this);
  m_stats.ActionEnd(static_cast<long>(reply.size()));
}

// Copies by count, so zero bytes in the reply are kept. Unlike the two setters above, it makes no
// OnDownload call.
void CFindFullTextEngine::SetGetSignaturesResult(const char* bytes, std::size_t count) {
  m_download.data.assign(bytes, count);
  m_stats.ActionEnd(static_cast<long>(count));
}

// The recorded reply is looked up by m_currentService and m_download.type, so the caller must set
// the type first. A failed load counts as an empty reply, and the task is completed either way.
bool CFindFullTextEngine::ReplayQueryFromLog() {
  std::wstring redirect, contentType, contentType2;
  std::string data;
  if (!m_input->LoadDataFromLogfile(m_currentService, m_download.type, std::wstring(), redirect,
                                    contentType, contentType2, data))
    data.clear();
  SetQueryLinksServiceResult(data);
  SetTaskComplete();
  return true;
}

void CFindFullTextEngine::FindFullTextFromLinksService() {
  if (m_queryText.empty() || m_shared.linksEndpoint.empty()) return;
  m_download.Reset();
  m_download.type = kLinksServiceReply;
  m_stats.ActionStart(CFullTextRecStats::kActionLinksQuery, nullptr);
  if (m_input->TestMode())
    ReplayQueryFromLog();
  else
    QueryLinksService(m_queryText, m_shared.linksEndpoint);
}

void CFindFullTextEngine::FindFullTextFromOpenURL() {
  if (m_queryText.empty() || m_shared.linksEndpoint.empty()) return;
  std::wstring resolver;
  // Test mode goes on without a resolver, since the reply then comes from the log and the resolver
  // is not used.
  if (!CFindFullTextTasks::CanUseOpenURLResolver(resolver) && !m_input->TestMode()) return;
  m_download.Reset();
  m_download.type = kLinksServiceOpenURLReply;
  m_stats.ActionStart(CFullTextRecStats::kActionOpenUrlQuery, nullptr);
  if (m_input->TestMode())
    ReplayQueryFromLog();
  else
    QueryOpenURL(m_queryText, fulltext::ToUtf8(resolver), m_shared.linksEndpoint);
}

bool CFindFullTextEngine::AdjustLinkServicesOpenURLXml(std::string& reply) {
  return Links::UnescapeReply(reply);
}

bool CFindFullTextEngine::GetCandidatesFromLinkServicesXml() {
  std::string reply = m_download.data;
  AdjustLinkServicesOpenURLXml(reply);
  std::vector<Links::Link> links;
  bool hasLinks = false;
  Links::ReadLinksReply(reply, links, hasLinks);
  bool added = false;
  // OpenURL links wait here until the loop is done, so that the reply's plain provider links are
  // offered to the candidates before them.
  FullTextUrlList openUrlLinks;
  for (const Links::Link& entry : links) {
    if (entry.href.empty()) continue;
    FullTextUrl link(fulltext::FromUtf8(entry.href), m_download.finalLink.originUrl, false, false);
    Mac_AdjustLinkPercentEncoding(link);
    // The call stands before "|| added" so that it runs for each entry; the other way round, the
    // first success would skip the links that follow.
    if (entry.cls == "pdf")
      added = AddCandidatePdfLink(link, false) || added;
    else if (entry.cls == "provider-html" && entry.type == "openurl")
      added = openUrlLinks.Insert(link, false) || added;
    else if (entry.cls == "provider-html")
      added = AddCandidateLink(link, false, false) || added;
  }
  added = AddCandidateLinksToList(candidateLinks, openUrlLinks, false) || added;
  if (added) return true;
  // A reply that had links but gave no new candidate returns false without an error; only one for
  // which hasLinks stayed false is logged.
  if (!hasLinks) m_stats.LogError(CFullTextRecStats::kErrorLinksResult, m_download.data);
  return false;
}

// Takes OpenURL provider links alone. The first one the rules can adjust is downloaded as a
// kOpenURLPage and ends the loop; those before it have already been offered as candidates. Without
// rules, each such link is just offered as a candidate.
bool CFindFullTextEngine::GetCandidatesFromLinkServicesOpenURLXml() {
  std::string reply = m_download.data;
  AdjustLinkServicesOpenURLXml(reply);
  std::vector<Links::Link> links;
  bool hasLinks = false;
  Links::ReadLinksReply(reply, links, hasLinks);
  bool added = false;
  for (const Links::Link& entry : links) {
    if (entry.href.empty() || entry.cls != "provider-html" || entry.type != "openurl") continue;
    const std::wstring href = fulltext::FromUtf8(entry.href);
    FullTextUrl link(href, m_download.finalLink.originUrl, false, false);
    // The rules work on a copy, so a link they turn down is still added with its original address.
    std::wstring adjusted = href;
    if (m_shared.rules && m_shared.rules->openUrl.AdjustQueryArgs(adjusted)) {
      // The resolver's page is read at once; the reply's other links are not needed.
      link.url = adjusted;
      Download(link, kOpenURLPage);
      return true;
    }
    added = AddCandidateLink(link, false, false) || added;
  }
  if (!added) m_stats.LogError(CFullTextRecStats::kErrorOpenUrlResult, m_download.data);
  return added;
}

// The initialisation task.

void CFindFullTextEngine::DownloadSignatures() {
  // Emptied first so that a failed run leaves no earlier endpoint behind; the two query methods do
  // nothing while it is empty.
  m_shared.linksEndpoint.clear();
  std::string server = fulltext::ToUtf8(m_shared.webServer);
  if (server.find("://") == std::string::npos) server = "http://" + server;
  std::string description;
  if (const std::optional<pf::Url> url = pf::Url::parse(server);
      url && !url->scheme().empty() && !url->hostName().empty()) {
    // The authority as given (port included), without user information or path.
    const std::size_t start = server.find("://") + 3;
    std::string authority = server.substr(start, server.find_first_of("/?#", start) - start);
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos)
      authority.erase(0, at + 1);
    description = url->scheme() + "://" + authority + Links::kDescriptionPath;
  }
  // An address that gave no description URL still reports its outcome, with an empty endpoint and
  // no signatures.
  if (description.empty()) {
    CFindFullTextTasks::SetEndpointAndSignatures(m_shared.webServer, {}, {});
    return;
  }
  m_download.Reset();
  m_download.type = kServiceDescription;
  m_download.requestedLink = m_download.finalLink =
      FullTextUrl(fulltext::FromUtf8(description), m_shared.webServer, false, false);
  m_stats.ActionStart(CFullTextRecStats::kActionDownload, m_download.requestedLink.url.c_str());
  DownloadURL(m_download.requestedLink.url);
}

void CFindFullTextEngine::GetSoapEndpointFromWsdl() {
  // Nothing came from the web server: the network is not there to search with.
  if (m_download.data.empty() && !m_download.error.empty()) {
    CFindFullTextTasks::SetEndpointAndSignatures(m_shared.webServer, {}, {}, m_download.error);
    return;
  }
  const std::string endpoint = Links::EndpointFromDescription(m_download.data);
  // The record data and the client id go only to the web server's own host, over HTTPS
  // (plain HTTP to this machine only), and the rules that steer every download come only
  // from there.
  std::wstring serverHost, endpointHost;
  std::wstring server = m_shared.webServer;
  if (server.find(L"://") == std::wstring::npos) server = L"http://" + server;
  // GetHostFromUrl returns false for an empty host, so two addresses without a readable host never
  // count as equal.
  const bool sameHost =
      !endpoint.empty() && GetHostFromUrl(server, serverHost, false) &&
      GetHostFromUrl(fulltext::FromUtf8(endpoint), endpointHost, false) &&
      lowerAscii(fulltext::ToUtf8(serverHost)) == lowerAscii(fulltext::ToUtf8(endpointHost));
  if (!sameHost || !Links::IsPermittedEndpoint(endpoint)) {
    CFindFullTextTasks::SetEndpointAndSignatures(m_shared.webServer, {}, {});
    return;
  }
  // Kept only once both checks have passed, because GotSignatures later reports this value
  // together with the signatures.
  m_shared.linksEndpoint = endpoint;
  m_download.Reset();
  m_download.type = kSignatures;
  m_stats.ActionStart(CFullTextRecStats::kActionDownload, nullptr);
  GetSignatures(endpoint);
}

// Last step of the task: reads the reply that SetGetSignaturesResult stored in m_download.data.
void CFindFullTextEngine::GotSignatures() {
  CFindFullTextTasks::SetEndpointAndSignatures(m_shared.webServer, m_shared.linksEndpoint,
                                               Links::SignaturesFromReply(m_download.data));
}
