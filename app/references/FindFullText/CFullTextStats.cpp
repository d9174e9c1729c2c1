/*
 * Gathers the statistics of a search session in memory and turns them into one UTF-8 XML text at
 * the end. A nonzero start time marks the session as open; records then pile up as separate
 * strings with a running byte count. Closing builds a small XML frame with empty places, splices
 * the raw texts into it as bytes, and resets the state whether or not a text was wanted or could
 * be built.
 */
#include "app/references/FindFullText/CFullTextStats.h"

#include <stdexcept>

#include "app/core/Common/CXmlWriter.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

namespace {

std::time_t fftSystemTime() {
  return std::time(nullptr);
}

// The version the statistics name, as the statistics readers expect it.
constexpr const wchar_t* kFftStatsAppVersion =
    L"Mac Refloom 20 20.4.0ABV_BUILD_TAG_RefloomMac (build 18004)";

const wchar_t* fftBoolText(bool value) {
  return value ? L"true" : L"false";
}

}  // namespace

CFullTextStats::Clock& CFullTextStats::clock() {
  // Returned by reference, so an assignment replaces the clock for all instances at once.
  static Clock current = &fftSystemTime;
  return current;
}

std::wstring CFullTextStats::Timestamp(std::time_t when) {
  std::tm local{};
  if (!localtime_r(&when, &local)) return {};
  // The asctime form takes 26 bytes for a four-digit year, with its line feed and closing null.
  char text[32] = {};
  if (!asctime_r(&local, text)) return {};
  return pf::utf8ToWideReplacing(text);
}

void CFullTextStats::OpenSession() {
  if (IsSessionOpen()) return;
  m_sessionStart = clock()();
  if (m_sessionStart == 0) m_sessionStart = 1;  // 0 means closed
  m_records.clear();
  m_recordBytes = 0;
}

void CFullTextStats::AppendRecordStats(const std::string& text) {
  try {
    m_records.push_back(text);
    // Counted after push_back, so a record that failed to be stored adds nothing to the size
    // reserved later.
    m_recordBytes += text.size();
  } catch (...) {
    Common::LogCaughtOnce();
  }
}

void CFullTextStats::CloseSession(const CFFTSessionSettings& settings,
                                  const std::string& signatures, const std::string& families,
                                  const std::string& domains, std::string& out, bool write) {
  out.clear();
  if (!IsSessionOpen()) return;
  if (write) try {
      // Read once, so that the elapsed time and the end timestamp agree: a start of 1000 and an
      // end of 1090 give 90.
      const std::time_t end = clock()();
      Common::CXmlWriter xml(true);
      xml.OpenElement(L"fft-session-stats");
      xml.AddAttribute(L"app-version", kFftStatsAppVersion);
      xml.AddAttribute(L"elapsed-time", static_cast<long>(end - m_sessionStart));
      xml.AddAttribute(L"start-timestamp", Timestamp(m_sessionStart).c_str());
      xml.AddAttribute(L"end-timestamp", Timestamp(end).c_str());
      std::wstring resolver, webServer;
      (void)settings.GetOpenURLResolver(resolver);
      (void)settings.GetOZWebServer(webServer);
      xml.OpenElement(L"fft-prefs");
      xml.AddAttribute(L"orvik-links-enabled", fftBoolText(settings.IsOrvikLinksEnabled()));
      xml.AddAttribute(L"doi-enabled", fftBoolText(settings.IsDOIEnabled()));
      xml.AddAttribute(L"pubmed-enabled", fftBoolText(settings.IsPubMedEnabled()));
      xml.AddAttribute(L"openurl-enabled", fftBoolText(settings.IsOpenURLEnabled()));
      xml.AddAttribute(L"openurl-resolver", resolver.c_str());
      xml.AddAttribute(L"ozweb-site", webServer.c_str());
      xml.CloseElement();
      const std::pair<const wchar_t*, const std::string*> raw[] = {
          {L"signatures-stats", &signatures},
          {L"signature-families-stats", &families},
          {L"domain-manager-stats", &domains}};
      xml.OpenElement(L"records-stats");
      xml.AddXML(L"");
      for (const auto& [name, text] : raw) {
        xml.OpenElement(name);
        xml.AddXML(L"");
      }
      xml.CloseElement();
      std::string frame;
      xml.GetOutput(frame);
      // The raw parts go in as the bytes they are, not through the writer's wide text and back,
      // and the whole into one buffer made once (the records run to megabytes).
      const std::size_t recordsAt = frame.find("<records-stats></records-stats>");
      if (recordsAt == std::string::npos) throw std::runtime_error("session statistics");
      // 15 is the length of "<records-stats>": the frame keeps that opening tag and the tail
      // starts at the closing one, so the records go between them.
      std::string tail = frame.substr(recordsAt + 15);
      frame.resize(recordsAt + 15);
      for (const auto& [name, text] : raw) {
        const std::string element = pf::wideToUtf8Replacing(name);
        const std::size_t at = tail.find("<" + element + "></" + element + ">");
        if (at == std::string::npos) throw std::runtime_error("session statistics");
        // The 2 counts the angle brackets of the opening tag: "signatures-stats" has 16
        // characters, so its text goes in 18 past the match.
        tail.insert(at + element.size() + 2, *text);
      }
      out.reserve(frame.size() + m_recordBytes + tail.size());
      out = frame;
      for (const std::string& record : m_records)
        out += record;
      out += tail;
    } catch (...) {
      Common::LogCaught();
      // A half-built text is dropped; the caller gets an empty one, and the session still ends
      // below.
      out.clear();
    }
  m_sessionStart = 0;
  m_records.clear();
  m_recordBytes = 0;
}
