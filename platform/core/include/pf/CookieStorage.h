#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pf/Url.h"

namespace pf {

struct Cookie {
  std::string name;
  std::string value;
  // Lower case, without a leading dot.
  std::string domain;
  std::string path;
  // Sent to `domain` itself only, not to the hosts under it.
  bool hostOnly = true;
  // Sent over HTTPS only.
  bool secure = false;
  // Seconds since the epoch; 0: kept until the session ends.
  std::time_t expires = 0;
};

// The cookies the session's web requests receive and send (RFC 6265), in memory for the
// life of the process. Conservative: a cookie is kept only for the host that set it or a
// domain above it that is not a bare top-level name; a Secure cookie is neither taken from
// nor sent over plain HTTP. Safe to use from any thread.
class CookieStorage {
 public:
  // The one store of the process.
  static CookieStorage& shared();

  // Takes one "Set-Cookie" header's value from a response to `url`; false when it is
  // refused (malformed, or for a domain the URL's host may not set).
  bool setCookieFromHeader(const Url& url, std::string_view header);
  // The cookies to send to `url`: longer paths first, then the older first.
  std::vector<Cookie> cookiesForUrl(const Url& url) const;
  // "name=value; name=value" of the cookies, in their order.
  static std::string headerValue(const std::vector<Cookie>& cookies);
  void clear();

  // The clock of expiry (the system's by default), for tests.
  void setClockForTesting(std::time_t (*clock)());

 private:
  struct Stored {
    Cookie cookie;
    std::uint64_t created = 0;
  };

  std::time_t now() const;

  mutable std::mutex m_mutex;
  std::vector<Stored> m_cookies;
  std::uint64_t m_created = 0;
  std::time_t (*m_now)() = nullptr;
};

}  // namespace pf
