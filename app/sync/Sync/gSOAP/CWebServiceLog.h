#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

// The message logs of the sync client, written only when the site setting
// "settings.sync.enable-logs" is on: "SENT.log" (what was sent), "RECV.log" (what was
// received) and "TEST.log" (the transport's steps) in "Refloom/Logs/Refloom Web" of the
// user's application-support folder. Files are the user's own; passwords, tokens and
// proxy credentials never reach them. A call's bytes are written when the exchange ends.
class CWebServiceLog {
 public:
  // The log folder, created owner-only when missing; empty when it cannot be had.
  static std::filesystem::path DefaultFolder();

  explicit CWebServiceLog(std::filesystem::path folder);
  ~CWebServiceLog();
  CWebServiceLog(const CWebServiceLog&) = delete;
  CWebServiceLog& operator=(const CWebServiceLog&) = delete;

  void Sent(const char* bytes, std::size_t length);
  void Received(const char* bytes, std::size_t length);
  void Trace(std::string_view line);
  // Writes what the current exchange sent and received.
  void Flush();

  // The text with every secret it holds replaced.
  static std::string Redacted(std::string text);

 private:
  void keep(std::string& buffer, std::size_t& omitted, const char* bytes, std::size_t length);

  std::filesystem::path m_folder;
  std::mutex m_lock;
  std::string m_sent;
  std::string m_received;
  std::size_t m_sentOmitted = 0;
  std::size_t m_receivedOmitted = 0;
};
