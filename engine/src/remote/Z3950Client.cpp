#include "engine/src/remote/Z3950Client.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/src/remote/Ber.h"

namespace OZ::Remote {

namespace {

using Clock = std::chrono::steady_clock;
using Store::Status;
constexpr auto kCtx = TagClass::kContext;
constexpr auto kUni = TagClass::kUniversal;

// Codes of remote connections.
constexpr std::int16_t kInitFailed = 23023;
constexpr std::int16_t kRefused = 23025;
constexpr std::int16_t kCannotConnect = 23026;
constexpr std::int16_t kTimedOut = 23027;
constexpr std::int16_t kSendFailed = 23028;
constexpr std::int16_t kReceiveFailed = 23029;
constexpr std::int16_t kSearchFailed = 23032;
constexpr std::int16_t kReadFailed = 23033;
constexpr std::int16_t kDisconnected = 23039;

// The protocol's message types.
constexpr std::uint32_t kInitRequest = 20;
constexpr std::uint32_t kInitResponse = 21;
constexpr std::uint32_t kSearchRequest = 22;
constexpr std::uint32_t kSearchResponse = 23;
constexpr std::uint32_t kPresentRequest = 24;
constexpr std::uint32_t kPresentResponse = 25;
constexpr std::uint32_t kClose = 48;

int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), INT32_MAX));
}

bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, msLeft(deadline));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return true;  // let the read or write report it
  }
}

// A diagnostic record (DefaultDiagFormat) as text: "code: additional information".
std::string diagnosticText(const BerElement& diag) {
  auto parts = diag.children();
  if (!parts) return "an unreadable diagnostic";
  std::string code, info;
  for (const BerElement& p : *parts) {
    if (p.is(kUni, kUniversalInteger)) {
      if (auto v = p.integer()) code = std::to_string(*v);
    } else if (p.is(kUni, kUniversalVisibleString) || p.is(kUni, kUniversalGeneralString)) {
      info = std::string(p.content.substr(0, 500));
    }
  }
  return "diagnostic " + code + (info.empty() ? "" : ": " + info);
}

// The records of a search or present response.
Status readRecords(const BerElement& records, std::vector<ZRecord>& out) {
  if (records.is(kCtx, 130)) {
    ZRecord r;
    r.diagnostic = diagnosticText(records);
    out.push_back(std::move(r));
    return Status::ok();
  }
  if (!records.is(kCtx, 28)) return Status::ok();
  auto list = records.children();
  if (!list) return Status::error(kReadFailed, "The target sent records that cannot be read.");
  for (const BerElement& npr : *list) {
    auto fields = npr.children();
    if (!fields) return Status::error(kReadFailed, "The target sent a record that cannot be read.");
    ZRecord r;
    for (const BerElement& f : *fields) {
      if (!f.is(kCtx, 1)) continue;
      auto choice = f.children();
      if (!choice || choice->size() != 1) continue;
      const BerElement& which = choice->front();
      if (which.is(kCtx, 2)) {
        auto diag = which.children();
        if (diag && !diag->empty()) r.diagnostic = diagnosticText(diag->front());
        if (r.diagnostic.empty()) r.diagnostic = "a diagnostic";
        continue;
      }
      if (!which.is(kCtx, 1)) continue;
      auto external = which.children();
      if (!external || external->size() != 1 || !external->front().is(kUni, kUniversalExternal))
        continue;
      auto parts = external->front().children();
      if (!parts) continue;
      for (const BerElement& p : *parts) {
        if (p.is(kUni, kUniversalOid)) {
          r.syntaxOid = p.oid().value_or("");
        } else if (p.is(kCtx, 1)) {  // octet-aligned
          r.bytes = std::string(p.content);
        } else if (p.is(kCtx, 0)) {  // single ASN.1 type: a text record
          std::string_view inner = p.content;
          if (auto text = readBer(inner)) r.bytes = std::string(text->content);
        }
      }
    }
    out.push_back(std::move(r));
  }
  return Status::ok();
}

}  // namespace

const char* Oid::recordSyntax(std::wstring_view name) {
  if (name == L"UNIMARC") return kUniMarc;
  if (name == L"SUTRS") return kSutrs;
  if (name == L"XML") return kXml;
  return kUsMarc;
}

Z3950Client::~Z3950Client() {
  close();
}

Status Z3950Client::fail(std::int32_t code, const std::string& message) {
  close();
  return Status::error(static_cast<std::int16_t>(code), message);
}

std::string Z3950Client::encodeInit(const ZTarget& target) {
  BerWriter w;
  w.begin(kCtx, kInitRequest);
  w.bits(kCtx, 3, {0, 1, 2}, 3);    // versions 1 to 3
  w.bits(kCtx, 4, {0, 1, 2}, 16);   // search, present, delete set
  w.integer(kCtx, 5, 1024 * 1024);  // preferred message size
  w.integer(kCtx, 6, static_cast<std::int64_t>(target.maxMessage));
  if (!target.openAuthentication.empty()) {
    w.begin(kCtx, 7);
    w.octets(kUni, kUniversalVisibleString, target.openAuthentication);
    w.end();
  } else if (!target.userId.empty() || !target.password.empty() || !target.groupId.empty()) {
    w.begin(kCtx, 7);
    w.begin(kUni, kUniversalSequence);
    if (!target.groupId.empty()) w.octets(kCtx, 0, target.groupId);
    if (!target.userId.empty()) w.octets(kCtx, 1, target.userId);
    if (!target.password.empty()) w.octets(kCtx, 2, target.password);
    w.end();
    w.end();
  }
  w.octets(kCtx, 110, "Refloom");
  w.octets(kCtx, 111, "Refloom");
  w.octets(kCtx, 112, "1");
  w.end();
  return w.take();
}

std::string Z3950Client::encodeSearch(const ZTarget& target, const std::vector<ZTerm>& query) {
  BerWriter w;
  w.begin(kCtx, kSearchRequest);
  w.integer(kCtx, 13, 0);  // small set: none, records come by present
  w.integer(kCtx, 14, 1);
  w.integer(kCtx, 15, 0);
  w.boolean(kCtx, 16, true);
  w.octets(kCtx, 17, "default");
  w.begin(kCtx, 18);
  w.octets(kCtx, 105, target.database);
  w.end();
  w.begin(kCtx, 21);  // query: type 1
  w.begin(kCtx, 1);
  w.oid(kUni, kUniversalOid, Oid::kBib1);
  // Left-deep: ((t1 op t2) op t3) ...
  auto operand = [&](const ZTerm& t) {
    w.begin(kCtx, 0);
    w.begin(kCtx, 102);
    w.begin(kCtx, 44);
    for (auto [type, value] : t.attributes) {
      w.begin(kUni, kUniversalSequence);
      w.integer(kCtx, 120, type);
      w.integer(kCtx, 121, value);
      w.end();
    }
    w.end();
    w.octets(kCtx, 45, t.term);
    w.end();
    w.end();
  };
  for (std::size_t i = query.size(); i-- > 1;)
    w.begin(kCtx, 1);
  if (!query.empty()) operand(query[0]);
  for (std::size_t i = 1; i < query.size(); ++i) {
    operand(query[i]);
    w.begin(kCtx, 46);
    w.null(kCtx, static_cast<std::uint32_t>(std::clamp(query[i].op, 0, 2)));
    w.end();
    w.end();
  }
  w.end();
  w.end();
  w.oid(kCtx, 104, target.recordSyntaxOid);
  w.end();
  return w.take();
}

std::string Z3950Client::encodePresent(const ZTarget& target, std::int64_t start,
                                       std::int32_t count) {
  BerWriter w;
  w.begin(kCtx, kPresentRequest);
  w.octets(kCtx, 31, "default");
  w.integer(kCtx, 30, start);
  w.integer(kCtx, 29, count);
  if (!target.elementSet.empty()) {
    w.begin(kCtx, 19);
    w.octets(kCtx, 0, target.elementSet);
    w.end();
  }
  w.oid(kCtx, 104, target.recordSyntaxOid);
  w.end();
  return w.take();
}

Status Z3950Client::connect(const ZTarget& target) {
  close();
  m_target = target;
  const auto deadline = Clock::now() + target.timeout;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(target.port);
  if (target.host.empty() || ::getaddrinfo(target.host.c_str(), port.c_str(), &hints, &found) != 0)
    return fail(kCannotConnect, "The host " + target.host + " cannot be found.");
  int lastError = 0;
  for (addrinfo* a = found; a && m_fd < 0; a = a->ai_next) {
    const int fd =
        ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      if (!waitFor(fd, POLLOUT, deadline)) {
        ::close(fd);
        ::freeaddrinfo(found);
        return fail(kTimedOut, "The connection to " + target.host + " timed out.");
      }
      socklen_t len = sizeof lastError;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &lastError, &len);
      rc = lastError ? -1 : 0;
    } else if (rc != 0) {
      lastError = errno;
    }
    if (rc == 0)
      m_fd = fd;
    else
      ::close(fd);
  }
  ::freeaddrinfo(found);
  if (m_fd < 0)
    return fail(lastError == ECONNREFUSED ? kRefused : kCannotConnect,
                "The host " + target.host + " refused the connection on port " + port + ": " +
                    std::strerror(lastError) + ".");
  std::string response;
  if (Status s = exchange(encodeInit(target), response); !s) return s;
  std::string_view in = response;
  auto pdu = readBer(in);
  if (!pdu || !pdu->is(kCtx, kInitResponse))
    return fail(kInitFailed, "The target did not answer the initialisation.");
  auto fields = pdu->children();
  if (!fields) return fail(kInitFailed, "The target's initialisation answer cannot be read.");
  for (const BerElement& f : *fields)
    if (f.is(kCtx, 12) && !f.boolean().value_or(false))
      return fail(kInitFailed, "The target refused the session" +
                                   std::string(target.userId.empty() && target.password.empty()
                                                   ? "."
                                                   : ": check the user id and password."));
  return Status::ok();
}

Status Z3950Client::search(const std::vector<ZTerm>& query, std::int64_t& hits) {
  hits = 0;
  m_diagnostic.clear();
  if (m_fd < 0) return Status::error(kDisconnected, "The target is not connected.");
  std::string response;
  if (Status s = exchange(encodeSearch(m_target, query), response); !s) return s;
  std::string_view in = response;
  auto pdu = readBer(in);
  if (!pdu || !pdu->is(kCtx, kSearchResponse))
    return fail(kSearchFailed, "The target did not answer the search.");
  auto fields = pdu->children();
  if (!fields) return fail(kSearchFailed, "The target's answer to the search cannot be read.");
  bool ok = true;
  std::vector<ZRecord> diagnostics;
  for (const BerElement& f : *fields) {
    if (f.is(kCtx, 23)) {
      auto count = f.integer();
      if (!count || *count < 0)
        return fail(kSearchFailed, "The target sent a result count that cannot be.");
      hits = *count;
    } else if (f.is(kCtx, 22)) {
      ok = f.boolean().value_or(false);
    } else if (f.is(kCtx, 130) || f.is(kCtx, 28)) {
      (void)readRecords(f, diagnostics);
    }
  }
  if (!ok) {
    for (const ZRecord& r : diagnostics)
      if (!r.diagnostic.empty()) m_diagnostic = r.diagnostic;
    hits = 0;
    return Status::error(kSearchFailed,
                         "The target could not search" +
                             (m_diagnostic.empty() ? std::string(".") : ": " + m_diagnostic + "."));
  }
  return Status::ok();
}

Status Z3950Client::present(std::int64_t start, std::int32_t count, std::vector<ZRecord>& out) {
  m_diagnostic.clear();
  if (m_fd < 0) return Status::error(kDisconnected, "The target is not connected.");
  std::string response;
  if (Status s = exchange(encodePresent(m_target, start, count), response); !s) return s;
  std::string_view in = response;
  auto pdu = readBer(in);
  if (!pdu || !pdu->is(kCtx, kPresentResponse))
    return fail(kReadFailed, "The target did not answer the request for records.");
  auto fields = pdu->children();
  if (!fields) return fail(kReadFailed, "The target's records cannot be read.");
  const std::size_t before = out.size();
  for (const BerElement& f : *fields)
    if (f.is(kCtx, 28) || f.is(kCtx, 130))
      if (Status s = readRecords(f, out); !s) return fail(s.code(), s.message());
  // A whole answer of one diagnostic is a failure of the request, not a record.
  if (out.size() == before + 1 && out.back().bytes.empty() && !out.back().diagnostic.empty()) {
    m_diagnostic = out.back().diagnostic;
    out.pop_back();
    return Status::error(kReadFailed, "The target sent no records: " + m_diagnostic + ".");
  }
  return Status::ok();
}

void Z3950Client::close() {
  if (m_fd < 0) return;
  // A polite close, without waiting for its answer.
  BerWriter w;
  w.begin(TagClass::kContext, kClose);
  w.integer(TagClass::kContext, 211, 0);
  w.end();
  const std::string bye = w.take();
  (void)::send(m_fd, bye.data(), bye.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(m_fd);
  m_fd = -1;
}

Status Z3950Client::exchange(const std::string& request, std::string& response) {
  const auto deadline = Clock::now() + m_target.timeout;
  std::size_t sent = 0;
  while (sent < request.size()) {
    if (!waitFor(m_fd, POLLOUT, deadline))
      return fail(kTimedOut, "The target " + m_target.host + " did not take the request in time.");
    const ssize_t n = ::send(m_fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return fail(kSendFailed, "The request could not be sent to " + m_target.host + ".");
    sent += static_cast<std::size_t>(n);
  }
  response.clear();
  std::int64_t size = 0;
  char buffer[65536];
  for (;;) {
    if (size == 0) size = berElementSize(response);
    if (size < 0) return fail(kReceiveFailed, "The target sent something that is no answer.");
    if (size > 0 && static_cast<std::uint64_t>(size) > m_target.maxMessage)
      return fail(kReceiveFailed, "The target's answer is larger than " +
                                      std::to_string(m_target.maxMessage / (1024 * 1024)) +
                                      " MB and is refused.");
    if (size > 0 && response.size() >= static_cast<std::size_t>(size)) break;
    if (!waitFor(m_fd, POLLIN, deadline))
      return fail(kTimedOut, "The target " + m_target.host + " did not answer in time.");
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0)
      return fail(kDisconnected, "The target " + m_target.host + " closed the connection.");
    response.append(buffer, static_cast<std::size_t>(n));
  }
  // Bytes past the answer would belong to no request: the target is out of step.
  if (response.size() != static_cast<std::size_t>(size))
    return fail(kReceiveFailed, "The target sent more than one answer.");
  return Status::ok();
}

}  // namespace OZ::Remote
