#pragma once

#include <functional>

#include <string>

#include "app/references/FindFullText/CFindFullTextEngine.h"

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

  // The logged form of downloaded data: a PDF is cut to "%PDF".
  static void TruncatePdfData(std::string& data);
  static void ConvertToCdata(const std::string& data, std::string& out);

 private:
  bool SetFilePath(const CFindFullTextEngine& engine);
  void LogServiceEnd();
  void AppendToFile(const std::string& text) const;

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
  // The logged answer for the URL of the engine's current service: final URL, content type,
  // suggested name and data; false when the log has none.
  bool LoadDataFromLogfile(const std::string& service, const std::wstring& url,
                           std::wstring& redirectUrl, std::wstring& contentType,
                           std::wstring& contentType2, std::string& data) const;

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
