/*
 * Fetches an http or https address, follows redirects and hands the body to an observer piece by
 * piece. For each hop HttpGet opens a new HttpConnection, sends the request, and reads the status
 * line and header; then it either moves on to the next address or calls OnResponse once and OnData
 * for each piece. HttpConnection hides whether bytes travel over the bare socket or the TLS
 * module, and its ReadLine and Read share one buffer, so body bytes that arrive along with the
 * header are not lost. A false return always comes with a text in error.
 */
#include "app/core/Http/HttpGet.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "app/core/Http/TlsModule.h"
#include "pf/CookieStorage.h"
#include "pf/Module.h"
#include "pf/Url.h"

namespace Http {

// The module is looked up on the first call alone. A failure is kept too, so null stays the answer
// until the program ends.
const TlsCalls* tlsCalls() {
  static const TlsCalls* calls = [] {
    std::string why;
    auto entry = reinterpret_cast<TlsEntry>(
        pf::moduleEntry(REFLOOM_TLS_MODULE, REFLOOM_TLS_MODULE_NAME, kTlsEntry, &why));
    return entry ? entry() : nullptr;
  }();
  return calls;
}

}  // namespace Http

namespace {

// What an answer's header may hold: a line (a cookie, say) and the whole header, as browsers
// bound them.
constexpr std::size_t kMaxHeaderLine = 16384;
constexpr std::size_t kMaxHeaderBytes = 256 * 1024;

// One connection, plain or TLS.
class HttpConnection {
 public:
  // The session runs over the socket and so is closed before it. This also tidies up after an Open
  // that failed once the socket was connected.
  ~HttpConnection() {
    if (m_session) m_tls->close(m_session);
    if (m_fd >= 0) ::close(m_fd);
  }

  bool Open(const std::string& host, const std::string& port, bool secure,
            const HttpGetOptions& options, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
      error = "The server " + host + " cannot be found.";
      return false;
    }
    // Addresses are tried in the resolver's order until one connects; setting m_fd back to -1 is
    // what keeps the loop going.
    for (addrinfo* a = found; a && m_fd < 0; a = a->ai_next) {
      m_fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
      if (m_fd < 0) continue;
      // The limits hold for each blocking call and not for the whole transfer, so a slow download
      // that keeps moving is not cut off.
      timeval timeout{options.timeoutSeconds, 0};
      ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
      if (::connect(m_fd, a->ai_addr, a->ai_addrlen) != 0) {
        ::close(m_fd);
        m_fd = -1;
      }
    }
    ::freeaddrinfo(found);
    if (m_fd < 0) {
      error = "Could not connect to the server " + host + ".";
      return false;
    }
    if (!secure) return true;
    m_tls = Http::tlsCalls();
    if (!m_tls) return error = "TLS is not available.", false;
    switch (m_tls->open(m_fd, host.c_str(), options.caFile.c_str(), &m_session)) {
      case Http::TlsCalls::kOpened:
        break;
      case Http::TlsCalls::kUnavailable:
        return error = "TLS is not available.", false;
      case Http::TlsCalls::kUntrusted:
        error = "The certificate of the server " + host + " is not trusted.";
        return false;
    }
    return true;
  }

  bool Write(const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
      // Either call may take only part of the data, and the loop sends the rest. MSG_NOSIGNAL
      // makes a closed connection an error here instead of a SIGPIPE that would end the process.
      const long n = m_session ? m_tls->write(m_session, data.data() + done, data.size() - done)
                               : ::send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Up to `size` bytes; 0 at the end or on failure.
  std::size_t Read(char* into, std::size_t size) {
    // Buffered bytes are given out before the server is asked again, so a call may return fewer
    // than wanted while more is to come.
    if (m_pending == m_buffer.size() && !Fill()) return 0;
    const std::size_t n = std::min(size, m_buffer.size() - m_pending);
    std::copy_n(m_buffer.data() + m_pending, n, into);
    m_pending += n;
    return n;
  }

  enum class Line { kRead, kEnded, kTooLong };
  // One line, without its end; a line longer than `most` is not read on.
  Line ReadLine(std::string& line, std::size_t most) {
    line.clear();
    for (;;) {
      if (m_pending == m_buffer.size() && !Fill()) return Line::kEnded;
      const char* start = m_buffer.data() + m_pending;
      const std::size_t available = m_buffer.size() - m_pending;
      const auto* end = static_cast<const char*>(std::memchr(start, '\n', available));
      const std::size_t taken = end ? static_cast<std::size_t>(end - start) : available;
      // One byte over the bound is let through for a '\r' that is removed below. With a bound of
      // 16384, a line of 16384 characters and "\r\n" passes, while 16385 characters without '\r'
      // are refused at the end.
      if (line.size() + taken > most + 1) return Line::kTooLong;  // its '\r' aside
      line.append(start, taken);
      m_pending += taken;
      if (end) {
        ++m_pending;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line.size() > most ? Line::kTooLong : Line::kRead;
      }
    }
  }

 private:
  // The next bytes the server sent, a buffer at a time: false at the end or on failure.
  bool Fill() {
    m_buffer.resize(kBufferBytes);
    const long n = m_session ? m_tls->read(m_session, m_buffer.data(), m_buffer.size())
                             : ::recv(m_fd, m_buffer.data(), m_buffer.size(), 0);
    // After a failure size and position are both 0, so the buffer counts as used up and no old
    // bytes are read twice.
    m_buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    m_pending = 0;
    return n > 0;
  }

  static constexpr std::size_t kBufferBytes = 16384;

  int m_fd = -1;
  const Http::TlsCalls* m_tls = nullptr;
  void* m_session = nullptr;  // the module's TLS session, when secure
  std::string m_buffer;
  std::size_t m_pending = 0;
};

std::string lowered(std::string text) {
  // The cast is needed because tolower is undefined for negative char values. The length stays the
  // same, so a position found in the lowered text also fits the original.
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// From `attachment; filename="a.pdf"; x=1` the text after the equals sign is cut at the semicolon
// and freed of its quotes, giving a.pdf. A name that is empty or has a slash is passed over for
// the last part of the path: /files/b.pdf gives b.pdf.
std::string fileNameOf(const std::string& disposition, const std::string& path) {
  const std::size_t at = lowered(disposition).find("filename=");
  if (at != std::string::npos) {
    std::string name = disposition.substr(at + 9);
    name = name.substr(0, name.find(';'));
    if (name.size() >= 2 && name.front() == '"') name = name.substr(1, name.find('"', 1) - 1);
    if (!name.empty() && name.find('/') == std::string::npos) return name;
  }
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool HttpGet(const std::string& startUrl, const HttpGetOptions& options, HttpGetObserver& observer,
             const std::atomic<bool>& cancelled, std::string& error) {
  std::string url = startUrl;
  // hop is the number of redirects followed so far. The connection lives inside the loop, so each
  // hop closes its own before the next one opens.
  for (int hop = 0;; ++hop) {
    const auto parsed = pf::Url::parse(url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https") ||
        parsed->hostName().empty()) {
      error = "The address is not a web address.";
      return false;
    }
    const bool secure = parsed->scheme() == "https";
    std::string port = secure ? "443" : "80";
    const std::string& authority = parsed->host();
    // User information before the '@' is left out of the Host header. "[::1]:8080" gives port
    // 8080, while in "[::1]" a bracket follows the last colon, which therefore belongs to the
    // address, and the default port stays.
    const std::size_t at = authority.rfind('@');
    const std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
    if (const std::size_t colon = hostPort.rfind(':');
        colon != std::string::npos && hostPort.find(']', colon) == std::string::npos)
      port = hostPort.substr(colon + 1);
    HttpConnection connection;
    if (!connection.Open(parsed->hostName(), port, secure, options, error)) return false;
    std::string target = parsed->path().empty() ? "/" : parsed->path();
    if (!parsed->query().empty()) target += "?" + parsed->query();
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + hostPort +
                          "\r\nUser-Agent: " + options.userAgent + "\r\nAccept: */*\r\n";
    if (const std::string cookies =
            pf::CookieStorage::headerValue(pf::CookieStorage::shared().cookiesForUrl(*parsed));
        !cookies.empty())
      request += "Cookie: " + cookies + "\r\n";
    // Asking the server to close is what lets a body without a length or chunks end with the
    // connection.
    if (!connection.Write(request + "Connection: close\r\n\r\n")) {
      error = "The request could not be sent.";
      return false;
    }
    std::string line;
    // "HTTP/1.1 200" has 12 characters, and its status digits start at index 9, where they are
    // read below.
    if (connection.ReadLine(line, kMaxHeaderLine) != HttpConnection::Line::kRead ||
        line.compare(0, 5, "HTTP/") != 0 || line.size() < 12) {
      error = "The server's answer cannot be read.";
      return false;
    }
    const int status = std::atoi(line.c_str() + 9);
    std::map<std::string, std::string> headers;
    // The header is read whole or the answer fails: a line or a header over its bound, or
    // one cut short, leaves nothing that could pass for the file.
    std::size_t headerBytes = line.size();
    for (;;) {
      const HttpConnection::Line read = connection.ReadLine(line, kMaxHeaderLine);
      if (read == HttpConnection::Line::kEnded) {
        error = "The server's answer ended within its header.";
        return false;
      }
      // The 2 stands for the line end, which ReadLine has removed.
      headerBytes += line.size() + 2;
      if (read == HttpConnection::Line::kTooLong || headerBytes > kMaxHeaderBytes) {
        error = "The server's answer has a header larger than the program takes.";
        return false;
      }
      if (line.empty()) break;
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      // A value of nothing but blanks finds no position, and the erase then empties it.
      value.erase(0, value.find_first_not_of(" \t"));
      std::string name = lowered(line.substr(0, colon));
      // Every answer's cookies are kept, a redirect's too: a sign-in often sets them there.
      if (name == "set-cookie") pf::CookieStorage::shared().setCookieFromHeader(*parsed, value);
      // A repeated header replaces the earlier one, which is why cookies are stored line by line
      // above.
      headers[std::move(name)] = std::move(value);
    }
    if (cancelled) return error = "Cancelled.", false;
    // With maxRedirects at 5, hops 0 to 4 may go on and a sixth redirect fails. When the observer
    // declines a valid one, the answer is treated like any other below: an error by its status, or
    // a page if acceptErrorPages is set.
    if (status >= 300 && status < 400 && headers.count("location")) {
      const auto next = parsed->resolve(headers["location"]);
      if (next && hop < options.maxRedirects && observer.OnRedirect(next->text())) {
        url = next->text();
        continue;
      }
      if (!next || hop >= options.maxRedirects) {
        error = "Too many or bad redirects.";
        return false;
      }
    }
    if (!options.acceptErrorPages && (status < 200 || status >= 300)) {
      error = "The server answered " + std::to_string(status) + ".";
      return false;
    }
    // Chunks win over a content length, which is then not even read.
    const bool chunked = lowered(headers["transfer-encoding"]).find("chunked") != std::string::npos;
    std::optional<std::uint64_t> length;
    if (!chunked && headers.count("content-length"))
      length = std::strtoull(headers["content-length"].c_str(), nullptr, 10);
    if (length && *length > options.maxBytes) {
      error = "The file is larger than the program takes.";
      return false;
    }
    std::string mime = headers["content-type"];
    // "Text/HTML ; charset=utf-8" becomes "text/html": cut at the semicolon, lowered, and trimmed
    // of trailing blanks.
    mime = lowered(mime.substr(0, mime.find(';')));
    while (!mime.empty() && mime.back() == ' ')
      mime.pop_back();
    // An unknown length is reported as 0, just like an empty body.
    if (!observer.OnResponse(length ? *length : 0, url, mime,
                             fileNameOf(headers["content-disposition"], parsed->path())))
      return error = "Cancelled.", false;

    std::uint64_t received = 0;
    char chunk[16384];
    auto deliver = [&](std::size_t n) {
      // Counted before the test, so a piece that crosses the limit never reaches the observer.
      received += n;
      if (received > options.maxBytes) {
        error = "The file is larger than the program takes.";
        return false;
      }
      if (cancelled || !observer.OnData(chunk, n)) return error = "Cancelled.", false;
      return true;
    };
    if (chunked) {
      for (;;) {
        if (connection.ReadLine(line, kMaxHeaderLine) != HttpConnection::Line::kRead)
          return error = "The answer ended early.", false;
        // The size is hexadecimal and ends at the first other character: "1a;x=y" means 26 bytes.
        const std::uint64_t size = std::strtoull(line.c_str(), nullptr, 16);
        // The last chunk. What may follow it is left unread, as the connection is closed on
        // return.
        if (size == 0) break;
        if (received + size > options.maxBytes)
          return error = "The file is larger than the program takes.", false;
        for (std::uint64_t left = size; left > 0;) {
          const std::size_t n = connection.Read(
              chunk, static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof chunk)));
          if (n == 0) return error = "The answer ended early.", false;
          if (!deliver(n)) return false;
          left -= n;
        }
        // Takes the line end that follows the chunk's data; otherwise it would be read as the next
        // size.
        if (connection.ReadLine(line, kMaxHeaderLine) != HttpConnection::Line::kRead)
          return error = "The answer ended early.", false;
      }
      return true;
    }
    for (;;) {
      std::size_t want = sizeof chunk;
      // No more is asked for than is left, so received cannot pass the length and the subtraction
      // cannot wrap.
      if (length)
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *length - received));
      if (want == 0) return true;
      const std::size_t n = connection.Read(chunk, want);
      if (n == 0) {
        // With a known length an end at this point is premature; without one it is how the body
        // finishes.
        if (length) return error = "The answer ended early.", false;
        return true;
      }
      if (!deliver(n)) return false;
    }
  }
}
