#pragma once

#include <ctime>
#include <string>
#include <vector>

class CFFTSessionSettings;

// The statistics of one Find Full Text session: opened when references are queued, given each
// record's statistics as its search ends, and closed into one "fft-session-stats" element with
// the settings, the signature and the domain statistics when the last search has ended.
class CFullTextStats {
 public:
  // Nothing when a session is open already.
  void OpenSession();
  bool IsSessionOpen() const { return m_sessionStart != 0; }
  void AppendRecordStats(const std::string& text);
  // The session's element (UTF-8) into out, which stays empty when no session is open or
  // `write` is false; the three texts are inserted as they are.
  void CloseSession(const CFFTSessionSettings& settings, const std::string& signatures,
                    const std::string& families, const std::string& domains, std::string& out,
                    bool write = true);

  // The clock, in seconds since 1970; tests give a fixed one.
  using Clock = std::time_t (*)();
  static Clock& clock();
  // The C library's asctime of the local time, with its line feed.
  static std::wstring Timestamp(std::time_t when);

 private:
  std::time_t m_sessionStart = 0;
  // Each record's text on its own: one growing text of a large session was copied whole at
  // each growth, holding the main thread for a frame's time.
  std::vector<std::string> m_records;
  std::size_t m_recordBytes = 0;
};
