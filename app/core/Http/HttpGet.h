#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// One HTTP or HTTPS GET, blocking, for a worker thread. HTTPS peers are verified (chain and
// host name) against the system's authorities or a given file of them; a body over the cap
// stops the download, which then fails. The process's cookies go with each request, and the
// cookies of every answer are kept (pf::CookieStorage).
struct HttpGetOptions {
  std::string userAgent = "Refloom";
  // PEM file of trusted authorities; empty: the system's.
  std::string caFile;
  std::uint64_t maxBytes = 64ull << 20;
  int maxRedirects = 10;
  int timeoutSeconds = 30;
  // False: an answer other than success (2xx) fails instead of being the download.
  bool acceptErrorPages = true;
};

class HttpGetObserver {
 public:
  // A redirect to the URL: true to follow it; refused, the redirect itself is the answer.
  virtual bool OnRedirect(const std::string& url) = 0;
  // The final response: false to stop.
  virtual bool OnResponse(std::uint64_t expectedLength, const std::string& url,
                          const std::string& mimeType, const std::string& fileName) = 0;
  // A piece of the body: false to stop.
  virtual bool OnData(const char* bytes, std::size_t length) = 0;

 protected:
  ~HttpGetObserver() = default;
};

// True when the whole body arrived; otherwise `error` says why.
bool HttpGet(const std::string& url, const HttpGetOptions& options, HttpGetObserver& observer,
             const std::atomic<bool>& cancelled, std::string& error);
