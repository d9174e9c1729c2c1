/*
 * Records a search for one record as an XML log and, in test mode, answers downloads from such a
 * log. When recording, OnTaskStart picks the file and writes the root's start tag, the hooks for
 * services, downloads and results collect markup in memory, and OnTaskComplete appends it all;
 * m_active gates these hooks. When replaying, SetSource finds the log, and GetDataForUrl turns a
 * request into an XPath query, decodes the match and passes it through the engine's download
 * calls. Both halves must agree on file name, element names and tags, since the queries are built
 * from them.
 */
#include "app/references/FindFullText/FFTRecLogfile.h"

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/core/Common/CXmlWriter.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/FindFullText/CFullTextRecStats.h"
#include "app/references/FindFullText/CFullTextStats.h"
#include "app/references/FindFullText/FFTXPathParser.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextRule.h"
#include "pf/Base64.h"
#include "pf/Bundle.h"
#include "pf/TextConversion.h"

namespace {

std::string recLogMarkup(const Common::CXmlWriter& xml) {
  std::string out;
  xml.GetOutput(out);
  return out;
}

void recLogTextElement(Common::CXmlWriter& xml, const wchar_t* name, const std::wstring& text) {
  xml.OpenElement(name);
  xml.CloseElement(text.c_str());
}

// Lasts for the whole process and is shared by all engines, so the alert comes up once however
// many searches run.
bool gTestModeAlertShown = false;

}  // namespace

// Record log.

void FFTRecLogfile::TruncatePdfData(std::string& data) {
  // Comparing four characters also works on shorter data, which simply fails to match.
  // "%PDF-1.7..." becomes "%PDF", the exact text AdjustPdfContent looks for on replay.
  if (data.compare(0, 4, "%PDF") == 0) data.resize(4);
}

// A CDATA section ends at the first "]]>", so each one inside the data is swapped for a marker:
// "a]]>b" becomes "<![CDATA[a]]-fft-break-cdata-sequence->b]]>". Nothing turns the marker back;
// replay reads the base64 form instead.
void FFTRecLogfile::ConvertToCdata(const std::string& data, std::string& out) {
  out = "<![CDATA[";
  std::size_t from = 0;
  for (std::size_t at; (at = data.find("]]>", from)) != std::string::npos; from = at + 3)
    out.append(data, from, at - from).append("]]-fft-break-cdata-sequence->");
  out.append(data, from, std::string::npos).append("]]>");
}

void FFTRecLogfile::EncodeAsBase64(const std::string& data, std::string& out) {
  out = pf::base64Encode(data);
}

void FFTRecLogfile::EncodeDownloadedData(const std::string& data, std::string& cdata,
                                         std::string& base64) {
  // Works on a copy, since the engine still needs the full body. Cutting before encoding keeps the
  // two forms in step: for a PDF the base64 is just "JVBERg==".
  std::string logged = data;
  TruncatePdfData(logged);
  ConvertToCdata(logged, cdata);
  EncodeAsBase64(logged, base64);
}

void FFTRecLogfile::GetRecordSource(const CFindFullTextEngine& engine, long& recordNumber,
                                    std::wstring& libraryPath) {
  recordNumber = engine.RecordNumber();
  // The engine holds the record, not its library: the sink keeps that to itself.
  libraryPath.clear();
}

void FFTRecLogfile::Init() {
  m_active = m_serviceOpen = m_downloadsOpen = false;
  m_path.clear();
  m_result.clear();
  m_searchContext.clear();
  m_services.clear();
}

void FFTRecLogfile::Reset() {
  Init();
}

void FFTRecLogfile::OnTaskStart(const CFindFullTextEngine& engine, bool logsEnabled) {
  // Clears what an earlier record left behind even when logging is off, so that later hooks find
  // m_active false and do nothing.
  Init();
  if (!logsEnabled || engine.m_recordId.empty() || engine.m_fileName.empty()) return;
  try {
    if (!SetFilePath(engine)) return;
    // Set only once a path exists. If writing the start tag then throws, Reset switches the log
    // off again and the search goes on without one.
    m_active = true;
    LogTaskStart(engine);
  } catch (...) {
    Common::LogCaughtOnce();
    Reset();
  }
}

bool FFTRecLogfile::SetFilePath(const CFindFullTextEngine& engine) {
  std::wstring name;
  if (!engine.GetLogfileName(name) || engine.m_shared.logsFolder.empty()) return false;
  std::error_code error;
  const std::filesystem::path folder(engine.m_shared.logsFolder);
  std::filesystem::create_directories(folder, error);
  // The error code is tested rather than the return value, because create_directories also returns
  // false when the folder already exists.
  if (error) return false;
  const std::filesystem::path path = folder / name;
  // AppendToFile opens in append mode, so an old log of the same name has to go first; otherwise a
  // second root element would follow the first and the file would not parse.
  if (std::filesystem::is_regular_file(path, error)) std::filesystem::remove(path, error);
  m_path = path.wstring();
  return true;
}

void FFTRecLogfile::LogTaskStart(const CFindFullTextEngine& engine) {
  // The start tag, written at once so that a search that never ends leaves a trace.
  char version[64];
  std::snprintf(version, sizeof version, "%d.%d.%d.%d (Mac)", 20, 4, 0, 18004);
  AppendToFile("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><fft-rec-log start-timestamp=\"" +
               pf::wideToUtf8Replacing(CFullTextStats::Timestamp(engine.m_stats.StartTime())) +
               "\" oz-version=\"" + version + "\" log-format=\"2\" >");
  LogSearchContext(engine);
  // Left open here; OnTaskComplete adds the end tag after the last service.
  m_services = "<services>";
}

// Kept in m_searchContext instead of being written now, because the result, known only later, goes
// ahead of it in the file.
void FFTRecLogfile::LogSearchContext(const CFindFullTextEngine& engine) {
  Common::CXmlWriter xml(true);
  xml.OpenElement(L"search-context");
  LogTaskData(engine, xml);
  LogSessionData(xml);
  LogRecordData(engine, xml);
  m_searchContext = recLogMarkup(xml);
}

void FFTRecLogfile::LogTaskData(const CFindFullTextEngine& engine, Common::CXmlWriter& xml) {
  long number = -1;
  std::wstring library;
  GetRecordSource(engine, number, library);
  xml.OpenElement(L"task-data");
  // A negative number means the record has none and gives an empty element: -1 is logged as empty
  // text, 0 as "0".
  recLogTextElement(xml, L"record-number", number < 0 ? L"" : std::to_wstring(number));
  recLogTextElement(xml, L"attachment-filename", engine.m_fileName);
  recLogTextElement(xml, L"library-path", library);
  recLogTextElement(xml, L"task-id", std::to_wstring(engine.m_taskNumber));
  xml.CloseElement();
}

void FFTRecLogfile::LogSessionData(Common::CXmlWriter& xml) {
  const CFFTSessionSettings& session = CFindFullTextTasks::GetSessionSettings();
  std::wstring resolver, authentication;
  (void)session.GetOpenURLResolver(resolver);
  (void)session.GetAuthenticationUrl(authentication);
  xml.OpenElement(L"session-settings");
  recLogTextElement(xml, L"orviklinks-enabled", session.IsOrvikLinksEnabled() ? L"1" : L"0");
  recLogTextElement(xml, L"pubmed-enabled", session.IsPubMedEnabled() ? L"1" : L"0");
  recLogTextElement(xml, L"doi-enabled", session.IsDOIEnabled() ? L"1" : L"0");
  recLogTextElement(xml, L"openurl-enabled", session.IsOpenURLEnabled() ? L"1" : L"0");
  recLogTextElement(xml, L"openurl-resolver-url", resolver);
  recLogTextElement(xml, L"authentication-url", authentication);
  xml.CloseElement();
}

void FFTRecLogfile::LogRecordData(const CFindFullTextEngine& engine, Common::CXmlWriter& xml) {
  // Drops whatever precedes "<records>", because the query goes in as markup inside the search
  // context rather than as a document of its own. Without that tag the whole query text is passed
  // on.
  const std::size_t records = engine.m_queryText.find("<records>");
  const std::string query =
      records == std::string::npos ? engine.m_queryText : engine.m_queryText.substr(records);
  xml.AddXML(pf::utf8ToWideReplacing(query).c_str());
}

void FFTRecLogfile::OnServiceStart(const CFindFullTextEngine& engine) {
  if (!m_active) return;
  // There is no hook for the end of a service, so the start of the next one closes the one before.
  // The last is closed by OnTaskComplete.
  LogServiceEnd();
  std::wstring name;
  CFindFullTextEngine::GetLogServiceName(engine.m_currentService, name);
  m_services += "<service service-type=\"" + pf::wideToUtf8Replacing(name) + "\">";
  m_serviceOpen = true;
}

// Closes the inner element before the outer one, to keep the nesting right. Does nothing when no
// service is open, so it can be called before the first service or for a search that had none.
void FFTRecLogfile::LogServiceEnd() {
  if (!m_serviceOpen) return;
  if (m_downloadsOpen) m_services += "</downloads>";
  m_services += "</service>";
  m_serviceOpen = m_downloadsOpen = false;
}

void FFTRecLogfile::LogDownload(const CFindFullTextEngine& engine, std::string& out) {
  const auto& download = engine.m_download;
  std::string cdata, base64;
  EncodeDownloadedData(download.data, cdata, base64);
  // A batch's share is logged under the query it answers.
  const int type = download.type == CFindFullTextEngine::kBatchedPubmedQuery && engine.batchType
                       ? engine.batchType
                       : download.type;
  std::wstring tag;
  CFindFullTextEngine::GetLogDownloadTypeName(type, tag);
  Common::CXmlWriter xml(true);
  xml.OpenElement(L"download");
  recLogTextElement(xml, L"original-url", download.requestedLink.url);
  recLogTextElement(xml, L"redirect-url", download.finalLink.url);
  recLogTextElement(xml, L"dl-tag", tag);
  recLogTextElement(xml, L"content-type", download.contentType);
  recLogTextElement(xml, L"content-type2", download.suggestedName);
  recLogTextElement(xml, L"cdata-content", pf::utf8ToWideReplacing(cdata));
  // Base64 is plain ASCII, so the conversion to wide text cannot alter it. That makes this the
  // element replay takes the body from, while "cdata-content" is the readable form.
  recLogTextElement(xml, L"content", pf::utf8ToWideReplacing(base64));
  xml.CloseElement();
  out = recLogMarkup(xml);
}

// Expects OnServiceStart to have run, since the download element is nested in the open service and
// LogServiceEnd closes "downloads" along with it.
void FFTRecLogfile::OnDownload(const CFindFullTextEngine& engine) {
  if (!m_active) return;
  // The batched request itself: each search logs its own share when the handler delivers it.
  if (engine.m_download.type == CFindFullTextEngine::kBatchedPubmedQuery &&
      !engine.m_download.requestedLink.url.empty())
    return;
  try {
    std::string element;
    // Built in a separate string first, so that a failure while encoding leaves m_services without
    // half an element. "downloads" is opened on the first success, so a service with no logged
    // download gets no such element.
    LogDownload(engine, element);
    if (!m_downloadsOpen) m_services += "<downloads>";
    m_downloadsOpen = true;
    m_services += element;
  } catch (...) {
    Common::LogCaughtOnce();
  }
}

// Keeps the element in m_result for OnTaskComplete to write. A second call replaces the first, so
// the last result reported is the one logged.
void FFTRecLogfile::OnResult(int result, int service, bool linkable, const wchar_t* url) {
  if (!m_active) return;
  try {
    std::wstring name;
    CFullTextRecStats::GetResultTypeString(result, name);
    Common::CXmlWriter xml(true);
    xml.OpenElement(L"fft-result");
    xml.AddAttribute(L"result", name.c_str());
    // A service is named only for the two results that found something; name is reused here, its
    // earlier value having already gone into the attribute.
    if (result == CFullTextRecStats::kResultFoundPdf ||
        result == CFullTextRecStats::kResultFoundUrl) {
      CFindFullTextEngine::GetLogServiceName(service, name);
      xml.AddAttribute(L"service-type", name.c_str());
    }
    const std::wstring link = url ? url : L"";
    // A null, empty or hostless URL gets neither a domain nor a linkable flag, though its text
    // still becomes the element's content.
    if (!CFullTextRecStats::HostOf(link).empty()) {
      xml.AddAttribute(L"domain", CFullTextRecStats::HostOf(link).c_str());
      xml.AddAttribute(L"is-linkable", linkable ? L"true" : L"false");
    }
    xml.CloseElement(link.c_str());
    m_result = recLogMarkup(xml);
  } catch (...) {
    Common::LogCaughtOnce();
  }
}

void FFTRecLogfile::OnTaskComplete(const CFindFullTextEngine&) {
  if (!m_active) return;
  LogServiceEnd();
  m_services += "</services>";
  // The order in the file is result, context, services, which differs from the order in which they
  // were gathered. With no OnResult call the result part is just empty.
  AppendToFile(m_result + m_searchContext + m_services + "</fft-rec-log>");
  // Hooks that arrive after this are ignored until the next OnTaskStart, so nothing lands behind
  // the root's end tag.
  m_active = false;
}

void FFTRecLogfile::AppendToFile(const std::string& text) const {
  // Opened and closed on each call, so the start tag is handed to the file at once. Binary mode
  // keeps line ends as they are. If the file cannot be opened, the text is dropped without an
  // error.
  std::ofstream file(std::filesystem::path(m_path), std::ios::binary | std::ios::app);
  if (file) file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Test mode.

void CFindFullTextEngine::InputContext::SetSource(const CFindFullTextEngine& engine,
                                                  const std::wstring& inputLogsPath) {
  m_testMode = m_haveLog = false;
  m_logPath.clear();
  if (inputLogsPath.empty()) return;
  // Test mode holds from here even if no log is found for the record: m_haveLog then stays false
  // and GetDataForUrl gives empty answers.
  m_testMode = true;
  DisplayTestModeAlert(inputLogsPath);
  std::wstring name;
  if (!engine.GetLogfileName(name)) return;
  std::error_code error;
  const std::filesystem::path path = std::filesystem::path(inputLogsPath) / name;
  if (!std::filesystem::is_regular_file(path, error)) return;
  m_haveLog = true;
  m_logPath = path.wstring();
}

bool CFindFullTextEngine::InputContext::GetDataForUrl(CFindFullTextEngine& engine,
                                                      const std::wstring& url) const {
  std::wstring redirect, contentType, contentType2;
  std::string data;
  try {
    // The same choice of type as in LogDownload. If the two differed, the query would ask for a
    // tag the log does not hold.
    const int type = engine.m_download.type == kBatchedPubmedQuery && engine.batchType
                         ? engine.batchType
                         : engine.m_download.type;
    if (!m_testMode || !m_haveLog ||
        !LoadDataFromLogfile(engine.m_currentService, type, url, redirect, contentType,
                             contentType2, data))
      redirect.clear(), contentType.clear(), contentType2.clear(), data.clear();
  } catch (...) {
    Common::LogCaughtOnce();
    // LoadDataFromLogfile fills its outputs one after another, so an exception midway could leave
    // a mix; clearing them all turns it into an empty answer.
    redirect.clear(), contentType.clear(), contentType2.clear(), data.clear();
  }
  // An empty answer, or a log entry with no redirect, counts as coming from the requested URL
  // itself.
  if (redirect.empty()) redirect = url;
  try {
    // Follows the course of a real download: clear with size and headers, append the body,
    // complete, then mark the task complete. An empty body goes through the same steps, so the
    // engine moves on instead of waiting.
    engine.DownloadClear(data.size(), redirect, contentType, contentType2, 200);
    engine.DownloadAppend(data.data(), static_cast<std::uint32_t>(data.size()));
    engine.DownloadComplete();
    engine.SetTaskComplete();
  } catch (...) {
    Common::LogCaughtOnce();
  }
  return true;
}

std::wstring CFindFullTextEngine::InputContext::QuoteXPathLiteral(const std::wstring& text) {
  if (text.find(L'\'') == std::wstring::npos) return L"'" + text + L"'";
  if (text.find(L'"') == std::wstring::npos) return L"\"" + text + L"\"";
  // Both quotes: apostrophes go in as "'" pieces between the rest's quoted pieces.
  std::wstring out = L"concat(";
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(L'\'', from)) != std::wstring::npos; from = at + 1)
    out += L"'" + text.substr(from, at - from) + L"', \"'\", ";
  return out + L"'" + text.substr(from) + L"')";
}

bool CFindFullTextEngine::InputContext::BuildQueryBase(int service, int downloadType,
                                                       const std::wstring& url,
                                                       std::wstring& query) {
  std::wstring serviceName;
  GetLogServiceName(service, serviceName);
  query = L"/fft-rec-log/services/service[@service-type=" + QuoteXPathLiteral(serviceName) +
          L"]/downloads/download[";
  switch (downloadType) {
    case 3:
    case 4:
    case kPubmedElinkReply:
    case kPubmedPmidEsearchReply:
    case kPubmedPlainEsearchReply: {
      // A query's URL changes with its batch; the service that issues it finds it.
      std::wstring tag;
      GetLogDownloadTypeName(downloadType, tag);
      query += L"dl-tag=" + QuoteXPathLiteral(tag) + L"]";
      return true;
    }
    default:
      if (url.empty()) return false;
      query += L"original-url=" + QuoteXPathLiteral(url) + L"]";
      return true;
  }
}

std::wstring CFindFullTextEngine::InputContext::GetElementData(FFTXPathParser& parser,
                                                               const std::wstring& query) {
  std::wstring text;
  if (parser.RunQuery(query)) (void)parser.GetResult(text);
  return text;
}

// False means malformed base64, and data is then empty. Callers need the return value to tell that
// from a body that was logged as empty.
bool CFindFullTextEngine::InputContext::DecodeContent(const std::wstring& text, std::string& data) {
  data.clear();
  if (text.empty()) return true;
  const auto decoded = pf::base64Decode(pf::wideToUtf8Replacing(text));
  if (!decoded) return false;
  // Whole: a zero byte inside a body does not end it.
  data = *decoded;
  return true;
}

// Reads and parses the log anew for each request, so no parsed state is kept between downloads.
// When it returns false, the outputs are as the caller passed them.
bool CFindFullTextEngine::InputContext::LoadDataFromLogfile(
    int service, int downloadType, const std::wstring& url, std::wstring& redirectUrl,
    std::wstring& contentType, std::wstring& contentType2, std::string& data) const {
  if (!m_testMode || !m_haveLog) return false;
  std::wstring query;
  if (!BuildQueryBase(service, downloadType, url, query)) return false;
  std::ifstream file(std::filesystem::path(m_logPath), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  FFTXPathParser parser;
  if (!parser.LoadDocument(text)) return false;
  // Only the first matching download answers.
  query += L"[1]";
  std::string decoded;
  // The count is needed because GetElementData gives empty text for a missing node and
  // DecodeContent accepts that as an empty body. Without it, a download absent from the log would
  // pass for a logged empty one.
  if (!parser.RunQuery(query) || parser.GetResultCount() == 0 ||
      !DecodeContent(GetElementData(parser, query + L"/content"), decoded))
    return false;
  AdjustPdfContent(decoded);
  data = std::move(decoded);
  redirectUrl = GetElementData(parser, query + L"/redirect-url");
  contentType = GetElementData(parser, query + L"/content-type");
  contentType2 = GetElementData(parser, query + L"/content-type2");
  return true;
}

void CFindFullTextEngine::InputContext::DisplayTestModeAlert(const std::wstring& path) {
  if (gTestModeAlertShown) return;
  // Set before the text is built and whether or not a handler exists, so the handler has to be
  // installed before the first search in test mode.
  gTestModeAlertShown = true;
  std::error_code error;
  const bool folder = std::filesystem::is_directory(std::filesystem::path(path), error);
  std::string text = Common::LocalizedText(folder ? "IDS_FINDFULLTEXT_TESTMODE_ENABLED"
                                                  : "IDS_FINDFULLTEXT_TESTMODE_ERROR");
  // The path goes in as text, never as part of a format.
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, pf::wideToUtf8Replacing(path));
  if (alertHandler()) alertHandler()(text);
}

CFindFullTextEngine::InputContext::AlertHandler& CFindFullTextEngine::InputContext::alertHandler() {
  // Created on first use and returned by reference, so assigning to the result installs the
  // handler.
  static AlertHandler handler;
  return handler;
}

void CFindFullTextEngine::InputContext::ResetAlertForTesting() {
  gTestModeAlertShown = false;
}

void CFindFullTextEngine::InputContext::AdjustPdfContent(std::string& data) {
  // Tests the whole content, not a prefix, so a body that merely begins with "%PDF" passes
  // unchanged. If the resource cannot be loaded, the four characters stay as the answer.
  if (data != "%PDF") return;
  std::string stub;
  if (LoadStubPdfResource(stub)) data = std::move(stub);
}

bool CFindFullTextEngine::InputContext::LoadStubPdfResource(std::string& data) {
  data.clear();
  const auto path = pf::Bundle::mainBundle()->pathForResource("FFTStubPDF", "bin");
  if (!path) return false;
  std::ifstream file(*path, std::ios::binary);
  data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as empty, so this one test covers both an unreadable and an
  // empty resource.
  return !data.empty();
}
