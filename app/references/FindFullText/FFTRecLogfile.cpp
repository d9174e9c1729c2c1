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
#include "foundation/XML-Lite/CXMLTree.h"
#include "foundation/XML-Lite/XMLCore.h"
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

bool gTestModeAlertShown = false;

const Ovalith::_xml_node* recLogChild(const Ovalith::_xml_node* parent, const wchar_t* name,
                                      const Ovalith::_xml_node* after = nullptr) {
  if (!parent) return nullptr;
  for (const Ovalith::_xml_node* child = after ? after->next : parent->firstChild; child;
       child = child->next)
    if (child->kind == Ovalith::xml_element && child->u.elem.name &&
        std::wcscmp(child->u.elem.name, name) == 0)
      return child;
  return nullptr;
}

std::wstring recLogText(const Ovalith::_xml_node* element) {
  std::wstring out;
  if (!element) return out;
  for (const Ovalith::_xml_node* child = element->firstChild; child; child = child->next)
    if (child->kind == Ovalith::xml_data && child->u.data.text && child->u.data.len > 0)
      out.append(child->u.data.text, child->u.data.len - 1);
  return out;
}

}  // namespace

// Record log.

void FFTRecLogfile::TruncatePdfData(std::string& data) {
  if (data.compare(0, 4, "%PDF") == 0) data.resize(4);
}

void FFTRecLogfile::ConvertToCdata(const std::string& data, std::string& out) {
  out = "<![CDATA[";
  std::size_t from = 0;
  for (std::size_t at; (at = data.find("]]>", from)) != std::string::npos; from = at + 3)
    out.append(data, from, at - from).append("]]-fft-break-cdata-sequence->");
  out.append(data, from, std::string::npos).append("]]>");
}

void FFTRecLogfile::OnTaskStart(const CFindFullTextEngine& engine, bool logsEnabled) {
  m_active = m_serviceOpen = m_downloadsOpen = false;
  m_path.clear();
  m_result.clear();
  if (!logsEnabled || engine.m_recordId.empty() || engine.m_fileName.empty()) return;
  try {
    if (!SetFilePath(engine)) return;
    m_active = true;
    // The start tag, written at once so that a search that never ends leaves a trace.
    char version[64];
    std::snprintf(version, sizeof version, "%d.%d.%d.%d (Mac)", 20, 4, 0, 18004);
    AppendToFile("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><fft-rec-log start-timestamp=\"" +
                 pf::wideToUtf8Replacing(CFullTextStats::Timestamp(engine.m_stats.StartTime())) +
                 "\" oz-version=\"" + version + "\" log-format=\"2\" >");
    const CFFTSessionSettings& session = CFindFullTextTasks::GetSessionSettings();
    std::wstring resolver, authentication;
    (void)session.GetOpenURLResolver(resolver);
    (void)session.GetAuthenticationUrl(authentication);
    const long number = engine.RecordNumber();
    Common::CXmlWriter xml(true);
    xml.OpenElement(L"search-context");
    xml.OpenElement(L"task-data");
    recLogTextElement(xml, L"record-number", number < 0 ? L"" : std::to_wstring(number));
    recLogTextElement(xml, L"attachment-filename", engine.m_fileName);
    recLogTextElement(xml, L"library-path", L"");
    recLogTextElement(xml, L"task-id", std::to_wstring(engine.m_taskNumber));
    xml.CloseElement();
    xml.OpenElement(L"session-settings");
    recLogTextElement(xml, L"orviklinks-enabled", session.IsOrvikLinksEnabled() ? L"1" : L"0");
    recLogTextElement(xml, L"pubmed-enabled", session.IsPubMedEnabled() ? L"1" : L"0");
    recLogTextElement(xml, L"doi-enabled", session.IsDOIEnabled() ? L"1" : L"0");
    recLogTextElement(xml, L"openurl-enabled", session.IsOpenURLEnabled() ? L"1" : L"0");
    recLogTextElement(xml, L"openurl-resolver-url", resolver);
    recLogTextElement(xml, L"authentication-url", authentication);
    xml.CloseElement();
    const std::size_t records = engine.m_queryText.find("<records>");
    const std::string query =
        records == std::string::npos ? engine.m_queryText : engine.m_queryText.substr(records);
    xml.AddXML(pf::utf8ToWideReplacing(query).c_str());
    m_searchContext = recLogMarkup(xml);
    m_services = "<services>";
  } catch (...) {
    m_active = false;
  }
}

bool FFTRecLogfile::SetFilePath(const CFindFullTextEngine& engine) {
  std::wstring name;
  if (!engine.GetLogfileName(name) || engine.m_shared.logsFolder.empty()) return false;
  std::error_code error;
  const std::filesystem::path folder(engine.m_shared.logsFolder);
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  const std::filesystem::path path = folder / name;
  if (std::filesystem::is_regular_file(path, error)) std::filesystem::remove(path, error);
  m_path = path.wstring();
  return true;
}

void FFTRecLogfile::OnServiceStart(const CFindFullTextEngine& engine) {
  if (!m_active) return;
  LogServiceEnd();
  std::wstring name;
  CFindFullTextEngine::GetLogServiceName(engine.m_currentService, name);
  m_services += "<service service-type=\"" + pf::wideToUtf8Replacing(name) + "\">";
  m_serviceOpen = true;
}

void FFTRecLogfile::LogServiceEnd() {
  if (!m_serviceOpen) return;
  if (m_downloadsOpen) m_services += "</downloads>";
  m_services += "</service>";
  m_serviceOpen = m_downloadsOpen = false;
}

void FFTRecLogfile::OnDownload(const CFindFullTextEngine& engine) {
  if (!m_active) return;
  try {
    const auto& download = engine.m_download;
    std::string data = download.data;
    TruncatePdfData(data);
    std::string cdata;
    ConvertToCdata(data, cdata);
    Common::CXmlWriter xml(true);
    xml.OpenElement(L"download");
    recLogTextElement(xml, L"original-url", download.requestedLink.url);
    recLogTextElement(xml, L"redirect-url", download.finalLink.url);
    recLogTextElement(xml, L"dl-tag", L"");
    recLogTextElement(xml, L"content-type", download.contentType);
    recLogTextElement(xml, L"content-type2", download.suggestedName);
    recLogTextElement(xml, L"cdata-content", pf::utf8ToWideReplacing(cdata));
    // The whole body: a zero byte inside it does not end it.
    recLogTextElement(xml, L"content", pf::utf8ToWideReplacing(pf::base64Encode(data)));
    xml.CloseElement();
    if (!m_downloadsOpen) m_services += "<downloads>";
    m_downloadsOpen = true;
    m_services += recLogMarkup(xml);
  } catch (...) {
  }
}

void FFTRecLogfile::OnResult(int result, int service, bool linkable, const wchar_t* url) {
  if (!m_active) return;
  try {
    std::wstring name;
    CFullTextRecStats::GetResultTypeString(result, name);
    Common::CXmlWriter xml(true);
    xml.OpenElement(L"fft-result");
    xml.AddAttribute(L"result", name.c_str());
    if (result == CFullTextRecStats::kResultFoundPdf ||
        result == CFullTextRecStats::kResultFoundUrl) {
      CFindFullTextEngine::GetLogServiceName(service, name);
      xml.AddAttribute(L"service-type", name.c_str());
    }
    const std::wstring link = url ? url : L"";
    if (!CFullTextRecStats::HostOf(link).empty()) {
      xml.AddAttribute(L"domain", CFullTextRecStats::HostOf(link).c_str());
      xml.AddAttribute(L"is-linkable", linkable ? L"true" : L"false");
    }
    xml.CloseElement(link.c_str());
    m_result = recLogMarkup(xml);
  } catch (...) {
  }
}

void FFTRecLogfile::OnTaskComplete(const CFindFullTextEngine&) {
  if (!m_active) return;
  LogServiceEnd();
  m_services += "</services>";
  AppendToFile(m_result + m_searchContext + m_services + "</fft-rec-log>");
  m_active = false;
}

void FFTRecLogfile::AppendToFile(const std::string& text) const {
  std::ofstream file(std::filesystem::path(m_path), std::ios::binary | std::ios::app);
  if (file) file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Test mode.

void CFindFullTextEngine::InputContext::SetSource(const CFindFullTextEngine& engine,
                                                  const std::wstring& inputLogsPath) {
  m_testMode = m_haveLog = false;
  m_logPath.clear();
  if (inputLogsPath.empty()) return;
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

bool CFindFullTextEngine::InputContext::LoadDataFromLogfile(
    const std::string& service, const std::wstring& url, std::wstring& redirectUrl,
    std::wstring& contentType, std::wstring& contentType2, std::string& data) const {
  if (!m_testMode || !m_haveLog || url.empty()) return false;
  try {
    std::ifstream file(std::filesystem::path(m_logPath), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    Ovalith::CXMLTree tree(text.data(), text.size(),
                           Ovalith::XML_OPT_DATA | Ovalith::XML_OPT_ATTRIBUTES);
    const auto root = tree.begin(Ovalith::iter_all);
    if (root == tree.end()) return false;
    const Ovalith::_xml_node* log = root.iter().start;
    if (!log || log->kind != Ovalith::xml_element || !log->u.elem.name ||
        std::wcscmp(log->u.elem.name, L"fft-rec-log") != 0)
      return false;
    // Compared as parsed text, so URLs holding quotes or ampersands are found as logged.
    const std::wstring serviceName = pf::utf8ToWideReplacing(service);
    const Ovalith::_xml_node* services = recLogChild(log, L"services");
    for (const Ovalith::_xml_node* entry = recLogChild(services, L"service"); entry;
         entry = recLogChild(services, L"service", entry)) {
      const wchar_t* type = Ovalith::xmliter_attr(entry, L"service-type");
      if (!type || serviceName != type) continue;
      const Ovalith::_xml_node* downloads = recLogChild(entry, L"downloads");
      for (const Ovalith::_xml_node* download = recLogChild(downloads, L"download"); download;
           download = recLogChild(downloads, L"download", download)) {
        if (recLogText(recLogChild(download, L"original-url")) != url) continue;
        const auto decoded = pf::base64Decode(
            pf::wideToUtf8Replacing(recLogText(recLogChild(download, L"content"))));
        if (!decoded) return false;
        data = *decoded;
        AdjustPdfContent(data);
        redirectUrl = recLogText(recLogChild(download, L"redirect-url"));
        contentType = recLogText(recLogChild(download, L"content-type"));
        contentType2 = recLogText(recLogChild(download, L"content-type2"));
        return true;
      }
    }
  } catch (...) {
  }
  return false;
}

void CFindFullTextEngine::InputContext::DisplayTestModeAlert(const std::wstring& path) {
  if (gTestModeAlertShown) return;
  gTestModeAlertShown = true;
  std::error_code error;
  const bool folder = std::filesystem::is_directory(std::filesystem::path(path), error);
  std::string text = pf::Bundle::mainBundle()->localizedString(
      folder ? "IDS_FINDFULLTEXT_TESTMODE_ENABLED" : "IDS_FINDFULLTEXT_TESTMODE_ERROR");
  // The path goes in as text, never as part of a format.
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, pf::wideToUtf8Replacing(path));
  if (alertHandler()) alertHandler()(text);
}

CFindFullTextEngine::InputContext::AlertHandler& CFindFullTextEngine::InputContext::alertHandler() {
  static AlertHandler handler;
  return handler;
}

void CFindFullTextEngine::InputContext::ResetAlertForTesting() {
  gTestModeAlertShown = false;
}

void CFindFullTextEngine::InputContext::AdjustPdfContent(std::string& data) {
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
  return !data.empty();
}
