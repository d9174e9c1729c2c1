#pragma once

#include <functional>

#include <string>

#include "app/references/FindFullText/CFindFullTextEngine.h"

namespace Common {
class CXmlWriter;
}
class FFTXPathParser;

// The per-record log: one XML file per record with its search context and every download,
// written when logging is switched on. Every failure leaves the search alone.
class FFTRecLogfile {
 public:
  virtual ~FFTRecLogfile() = default;

  void OnTaskStart(const CFindFullTextEngine& engine, bool logsEnabled);
  void OnServiceStart(const CFindFullTextEngine& engine);
  void OnDownload(const CFindFullTextEngine& engine);
  void OnResult(int result, int service, bool linkable, const wchar_t* url);
  void OnTaskComplete(const CFindFullTextEngine& engine);
  bool IsActive() const { return m_active; }

  // The logged form of downloaded data: a PDF is cut to "%PDF"; the whole rest is kept, a zero
  // byte inside a body included.
  static void TruncatePdfData(std::string& data);
  static void ConvertToCdata(const std::string& data, std::string& out);
  static void EncodeAsBase64(const std::string& data, std::string& out);
  static void EncodeDownloadedData(const std::string& data, std::string& cdata,
                                   std::string& base64);
  // The record's number (-1 when it has none) and the path of its library (empty when the
  // engine does not know it).
  static void GetRecordSource(const CFindFullTextEngine& engine, long& recordNumber,
                              std::wstring& libraryPath);
  // The "download" element of the engine's finished download.
  static void LogDownload(const CFindFullTextEngine& engine, std::string& out);

 private:
  void Init();
  bool SetFilePath(const CFindFullTextEngine& engine);
  void LogTaskStart(const CFindFullTextEngine& engine);
  void LogSearchContext(const CFindFullTextEngine& engine);
  static void LogTaskData(const CFindFullTextEngine& engine, Common::CXmlWriter& xml);
  static void LogSessionData(Common::CXmlWriter& xml);
  static void LogRecordData(const CFindFullTextEngine& engine, Common::CXmlWriter& xml);
  void LogServiceEnd();
  void AppendToFile(const std::string& text) const;
  void Reset();

  bool m_active = false;
  bool m_serviceOpen = false;
  bool m_downloadsOpen = false;
  std::string m_result;
  std::string m_searchContext;
  std::string m_services;
  std::wstring m_path;
};

// Test mode: with an input-logs folder set, an engine takes the answers to its downloads from
// the log of the same record there instead of the network, so a recorded search replays.
class CFindFullTextEngine::InputContext {
 public:
  virtual ~InputContext() = default;

  void SetSource(const CFindFullTextEngine& engine, const std::wstring& inputLogsPath);
  bool TestMode() const { return m_testMode; }
  // In place of the engine's download or query of the URL: the logged answer, or an empty
  // one when the log has none, arrives at once as if from the network.
  bool GetDataForUrl(CFindFullTextEngine& engine, const std::wstring& url) const;
  // The logged answer to a download of the type for the service: final URL, content type,
  // suggested name and data; false when the log has none.
  bool LoadDataFromLogfile(int service, int downloadType, const std::wstring& url,
                           std::wstring& redirectUrl, std::wstring& contentType,
                           std::wstring& contentType2, std::string& data) const;
  // Where the download is in a log: queries by the service that issues them, pages and PDFs
  // by their URL. False for a page or PDF without a URL.
  static bool BuildQueryBase(int service, int downloadType, const std::wstring& url,
                             std::wstring& query);
  // The text as one XPath string literal, quotes included; a text holding both kinds of
  // quote is joined with concat().
  static std::wstring QuoteXPathLiteral(const std::wstring& text);
  // The text of the first node the query selects; empty when it selects none.
  static std::wstring GetElementData(FFTXPathParser& parser, const std::wstring& query);
  // Logged base64 content back to bytes, whole; empty text is empty data.
  static bool DecodeContent(const std::wstring& text, std::string& data);

  // Tells the user, once a run, that searches answer from logs (or that the logs folder is
  // missing).
  static void DisplayTestModeAlert(const std::wstring& path);
  // What shows the alert's text; the window side installs it. Nothing is shown without one.
  using AlertHandler = std::function<void(const std::string& message)>;
  static AlertHandler& alertHandler();
  static void ResetAlertForTesting();
  // A logged PDF keeps only "%PDF": the replay hands over the stand-in document instead.
  static void AdjustPdfContent(std::string& data);
  // The "FFTStubPDF.bin" resource; false when it is missing or empty.
  static bool LoadStubPdfResource(std::string& data);

 private:
  bool m_testMode = false;
  bool m_haveLog = false;
  std::wstring m_logPath;
};
