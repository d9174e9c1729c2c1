/*
 * Keeps cookies in memory: it parses response headers into cookies, picks those that go with a
 * request and joins them into a header value. Name, domain and path together identify a cookie; a
 * new one replaces its match, and one that has already expired just removes it. An expiry of 0
 * means that none was given, so real expiry times are kept at 1 or above. The creation number
 * decides both the sending order among equal path lengths and which cookie is dropped when a limit
 * is passed.
 */
#include "pf/CookieStorage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace pf {

namespace {

// Beyond these a cookie or a domain's share is dropped, the oldest first: a server cannot
// grow the store without bound.
constexpr std::size_t kMaxCookieBytes = 4096;
constexpr std::size_t kMaxPerDomain = 50;
constexpr std::size_t kMaxCookies = 3000;

// Changes ASCII letters alone, whatever the locale; other bytes pass unchanged.
std::string cookieLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view cookieTrimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// This catches CR and LF, which would break up a header line when the cookie is sent back. A tab
// is let through.
bool cookieHasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7F;
  });
}

bool cookieIsIpAddress(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return true;  // IPv6
  return !host.empty() && std::all_of(host.begin(), host.end(),
                                      [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

bool cookieDomainMatches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.' && !cookieIsIpAddress(host);
}

bool cookiePathMatches(std::string_view requestPath, std::string_view cookiePath) {
  if (requestPath == cookiePath) return true;
  if (!requestPath.starts_with(cookiePath)) return false;
  // "/docs" covers "/docs/a" but not "/docsets". The cookie path must not be empty, which holds
  // because stored paths start with a slash; the request path is longer here, so the index is in
  // range.
  return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// The folder of the request's path: where a cookie without a path applies.
std::string cookieDefaultPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return "/";
  const std::size_t slash = path.rfind('/');
  // "/a/b" gives "/a", and "/b" gives "/".
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

bool cookieIsDelimiter(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Digits and the colon fall in the gap between 0x2F and 0x3B, so "10:18:14" stays one token.
  return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) ||
         (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
}

// Leading digits (between min and max of them) not followed by another digit.
std::optional<int> cookieLeadingNumber(std::string_view token, std::size_t min, std::size_t max,
                                       std::size_t& used) {
  used = 0;
  int value = 0;
  while (used < token.size() && std::isdigit(static_cast<unsigned char>(token[used]))) {
    // A digit too many refuses the number instead of cutting it: with max 2, "2021" is not read as
    // 20, and so is left for the year.
    if (used == max) return std::nullopt;
    value = value * 10 + (token[used] - '0');
    ++used;
  }
  if (used < min) return std::nullopt;
  return value;
}

// A cookie date as browsers read it (RFC 6265, 5.1.1); nothing when it is not one.
std::optional<std::time_t> parseCookieDate(std::string_view text) {
  // Each token fills the first open field it fits, so the parts may come in different orders. In
  // "Wed, 09 Jun 2021 10:18:14 GMT", "Wed" fits nothing, 09 becomes the day, "Jun" becomes month
  // 5, 2021 is too long for a day and becomes the year, and "GMT" is passed over.
  std::optional<int> hour, minute, second, day, month, year;
  static constexpr std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && cookieIsDelimiter(text[i]))
      ++i;
    const std::size_t start = i;
    while (i < text.size() && !cookieIsDelimiter(text[i]))
      ++i;
    const std::string_view token = text.substr(start, i - start);
    if (token.empty()) continue;
    std::size_t used = 0;
    if (!hour) {
      std::string_view rest = token;
      std::size_t n = 0;
      const auto h = cookieLeadingNumber(rest, 1, 2, n);
      if (h && n < rest.size() && rest[n] == ':') {
        rest.remove_prefix(n + 1);
        const auto m = cookieLeadingNumber(rest, 1, 2, n);
        if (m && n < rest.size() && rest[n] == ':') {
          rest.remove_prefix(n + 1);
          if (const auto s = cookieLeadingNumber(rest, 1, 2, n)) {
            // The three are set together or not at all, so checking the hour below also vouches
            // for minute and second.
            hour = h, minute = m, second = s;
            continue;
          }
        }
      }
    }
    if (!day) {
      if (const auto d = cookieLeadingNumber(token, 1, 2, used)) {
        day = d;
        continue;
      }
    }
    if (!month && token.size() >= 3) {
      // The first three letters decide, so "June" is read like "Jun".
      const std::string prefix = cookieLower(token.substr(0, 3));
      const auto it = std::find(kMonths.begin(), kMonths.end(), prefix);
      if (it != kMonths.end()) {
        month = static_cast<int>(it - kMonths.begin());
        continue;
      }
    }
    if (!year) {
      if (const auto y = cookieLeadingNumber(token, 2, 4, used)) year = y;
    }
  }
  if (!hour || !day || !month || !year) return std::nullopt;
  int y = *year;
  // 94 becomes 1994 and 21 becomes 2021. A three-digit year stays as it is and fails the 1601
  // limit below.
  if (y >= 70 && y <= 99) y += 1900;
  if (y >= 0 && y <= 69) y += 2000;
  if (*day < 1 || *day > 31 || y < 1601 || *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = *month;
  tm.tm_mday = *day;
  tm.tm_hour = *hour;
  tm.tm_min = *minute;
  tm.tm_sec = *second;
  // timegm reads the fields as UTC and writes the normalised date back into tm: 31 February 2021
  // comes back as day 3, which the next check compares with the day given.
  const std::time_t at = timegm(&tm);
  // 31 February and the like roll over: not a date.
  if (tm.tm_mday != *day) return std::nullopt;
  return at;
}

}  // namespace

CookieStorage& CookieStorage::shared() {
  static CookieStorage* storage = new CookieStorage;  // outlives every worker at exit
  return *storage;
}

void CookieStorage::setClockForTesting(std::time_t (*clock)()) {
  const std::lock_guard lock(m_mutex);
  m_now = clock;
}

std::time_t CookieStorage::now() const {
  return m_now ? m_now() : std::time(nullptr);
}

// False means that the header was refused. True also covers a header whose cookie had expired and
// so removed its match without storing anything.
bool CookieStorage::setCookieFromHeader(const Url& url, std::string_view header) {
  if (url.scheme() != "http" && url.scheme() != "https") return false;
  const std::string host = cookieLower(url.hostName());
  if (host.empty() || cookieHasControl(header)) return false;
  const std::size_t semicolon = header.find(';');
  const std::string_view pair = header.substr(0, semicolon);
  // The first equals sign splits the pair, so "a=b=c" has the value "b=c".
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return false;
  Cookie cookie;
  cookie.name = cookieTrimmed(pair.substr(0, equals));
  cookie.value = cookieTrimmed(pair.substr(equals + 1));
  if (cookie.name.empty() || cookie.name.size() + cookie.value.size() > kMaxCookieBytes)
    return false;

  const std::time_t current = now();
  std::optional<std::time_t> expires, maxAge;
  std::optional<std::string> domain, path;
  std::string_view attributes =
      semicolon == std::string_view::npos ? std::string_view() : header.substr(semicolon + 1);
  // A later attribute overrides an earlier one of the same name. A malformed Max-Age or an empty
  // Domain is passed over and leaves the earlier one, while an unreadable Expires or a Path
  // without a leading slash clears it.
  while (!attributes.empty()) {
    const std::size_t end = attributes.find(';');
    const std::string_view attribute = attributes.substr(0, end);
    attributes = end == std::string_view::npos ? std::string_view() : attributes.substr(end + 1);
    const std::size_t eq = attribute.find('=');
    const std::string key = cookieLower(cookieTrimmed(attribute.substr(0, eq)));
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : cookieTrimmed(attribute.substr(eq + 1));
    if (key == "expires") {
      expires = parseCookieDate(value);
    } else if (key == "max-age") {
      std::size_t start = value.starts_with('-') ? 1 : 0;
      if (start == value.size()) continue;
      long long seconds = 0;
      bool digits = true;
      for (std::size_t k = start; k < value.size() && digits; ++k) {
        digits = std::isdigit(static_cast<unsigned char>(value[k])) != 0;
        // Capping at each step keeps a long row of digits from overflowing. A non-digit spoils the
        // sum too, but the attribute is then dropped.
        seconds = std::min<long long>(seconds * 10 + (value[k] - '0'), 1LL << 40);
      }
      if (!digits) continue;
      // Zero or a negative age becomes time 1: long past, yet distinct from 0, which would mean no
      // expiry.
      maxAge = start || seconds == 0 ? std::time_t(1) : current + seconds;
    } else if (key == "domain") {
      std::string_view d = value;
      // ".example.com" and "example.com" mean the same domain.
      if (d.starts_with('.')) d.remove_prefix(1);
      if (!d.empty()) domain = cookieLower(d);
    } else if (key == "path") {
      if (value.starts_with('/'))
        path = std::string(value);
      else
        path.reset();
    } else if (key == "secure") {
      cookie.secure = true;
    }
  }
  // A secure cookie comes only from a secure answer.
  if (cookie.secure && url.scheme() != "https") return false;
  // A Domain that names the host itself is treated like none at all and leaves hostOnly at its
  // default.
  if (domain && *domain != host) {
    // A bare top-level name ("com", "localhost") is never a cookie's domain, nor is a domain
    // above an address.
    if (domain->find('.') == std::string::npos || !cookieDomainMatches(host, *domain)) return false;
    cookie.domain = *domain;
    cookie.hostOnly = false;
  } else {
    cookie.domain = host;
  }
  cookie.path = path ? *path : cookieDefaultPath(url.path());
  // Max-Age wins over Expires, in whichever order they came. A date at or before the epoch is
  // raised to 1 so that it still counts as expired.
  if (maxAge)
    cookie.expires = *maxAge;
  else if (expires)
    cookie.expires = std::max<std::time_t>(*expires, 1);
  const bool removal = cookie.expires != 0 && cookie.expires <= current;

  const std::lock_guard lock(m_mutex);
  std::uint64_t created = ++m_created;
  const auto same = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const Stored& s) {
    return s.cookie.name == cookie.name && s.cookie.domain == cookie.domain &&
           s.cookie.path == cookie.path;
  });
  if (same != m_cookies.end()) {
    // A replaced cookie hands on its number, so a new value changes neither its place in the
    // sending order nor its age for eviction.
    created = same->created;
    m_cookies.erase(same);
  }
  if (removal) return true;
  m_cookies.push_back({std::move(cookie), created});
  // This refers to an element of the list and holds only until an erase below shifts it;
  // oldestOf() has finished using it by then.
  const std::string& stored = m_cookies.back().cookie.domain;
  const auto oldestOf = [&](auto keep) {
    auto oldest = m_cookies.end();
    for (auto it = m_cookies.begin(); it != m_cookies.end(); ++it)
      if (keep(*it) && (oldest == m_cookies.end() || it->created < oldest->created)) oldest = it;
    return oldest;
  };
  if (std::count_if(m_cookies.begin(), m_cookies.end(), [&](const Stored& s) {
        return s.cookie.domain == stored;
      }) > static_cast<long>(kMaxPerDomain))
    m_cookies.erase(oldestOf([&](const Stored& s) { return s.cookie.domain == stored; }));
  if (m_cookies.size() > kMaxCookies) m_cookies.erase(oldestOf([](const Stored&) { return true; }));
  return true;
}

std::vector<Cookie> CookieStorage::cookiesForUrl(const Url& url) const {
  std::vector<Cookie> found;
  if (url.scheme() != "http" && url.scheme() != "https") return found;
  const std::string host = cookieLower(url.hostName());
  const std::string requestPath = url.path().empty() ? "/" : url.path();
  const bool secure = url.scheme() == "https";
  // These point into the stored list, so the lock must be held until the cookies have been copied
  // out below.
  std::vector<const Stored*> matching;
  const std::lock_guard lock(m_mutex);
  const std::time_t current = now();
  for (const Stored& s : m_cookies) {
    const Cookie& c = s.cookie;
    // Expired cookies are passed over but not erased here, as this method is const.
    if (c.expires != 0 && c.expires <= current) continue;
    if (c.secure && !secure) continue;
    if (c.hostOnly ? host != c.domain : !cookieDomainMatches(host, c.domain)) continue;
    if (!cookiePathMatches(requestPath, c.path)) continue;
    matching.push_back(&s);
  }
  // Longer paths come first, so a cookie for "/docs" precedes one for "/"; between equal lengths
  // the older one leads.
  std::stable_sort(matching.begin(), matching.end(), [](const Stored* a, const Stored* b) {
    if (a->cookie.path.size() != b->cookie.path.size())
      return a->cookie.path.size() > b->cookie.path.size();
    return a->created < b->created;
  });
  found.reserve(matching.size());
  for (const Stored* s : matching)
    found.push_back(s->cookie);
  return found;
}

// Keeps the order given: a=1 and b=2 become "a=1; b=2", and an empty list gives an empty string.
std::string CookieStorage::headerValue(const std::vector<Cookie>& cookies) {
  std::string out;
  for (const Cookie& c : cookies) {
    if (!out.empty()) out += "; ";
    out += c.name;
    out += '=';
    out += c.value;
  }
  return out;
}

void CookieStorage::clear() {
  const std::lock_guard lock(m_mutex);
  m_cookies.clear();
}

}  // namespace pf
