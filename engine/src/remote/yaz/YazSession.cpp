// The catalogue client over YAZ's ZOOM API, in a module of its own so that only the
// jobs that search a catalogue load YAZ. Every exchange runs asynchronously under our own
// poll loop: it ends at the target's time-out and at once when the search is cancelled.
#include <poll.h>
#include <strings.h>
#include <yaz/zoom.h>

#include <algorithm>
#include <chrono>
#include <type_traits>

#include "engine/src/remote/ZoomSession.h"

namespace {

using OZ::Remote::ZOutcome;
using OZ::Remote::ZRecord;
using OZ::Remote::ZTarget;
namespace Oid = OZ::Remote::Oid;
using Clock = std::chrono::steady_clock;

// Codes of remote connections.
constexpr std::int32_t kInitFailed = 23023;
constexpr std::int32_t kCannotConnect = 23026;
constexpr std::int32_t kTimedOut = 23027;
constexpr std::int32_t kReceiveFailed = 23029;
constexpr std::int32_t kSearchFailed = 23032;
constexpr std::int32_t kReadFailed = 23033;
constexpr std::int32_t kDisconnected = 23039;
// How often a wait looks at the cancel flag.
constexpr int kSliceMs = 20;

const char* syntaxName(const std::string& oid) {
  if (oid == Oid::kUniMarc) return "unimarc";
  if (oid == Oid::kSutrs) return "sutrs";
  if (oid == Oid::kXml) return "xml";
  return "usmarc";
}

std::string syntaxOidOf(const char* name) {
  if (!name) return {};
  if (!strcasecmp(name, "unimarc")) return Oid::kUniMarc;
  if (!strcasecmp(name, "sutrs")) return Oid::kSutrs;
  if (!strcasecmp(name, "xml") || !strcasecmp(name, "text-xml") ||
      !strcasecmp(name, "application-xml"))
    return Oid::kXml;
  if (!strcasecmp(name, "usmarc") || !strcasecmp(name, "marc21")) return Oid::kUsMarc;
  return name;
}

bool isMarc(const std::string& oid) {
  return oid == Oid::kUsMarc || oid == Oid::kUniMarc;
}

class YazSession final : public OZ::Remote::ZoomSession {
 public:
  YazSession() = default;
  YazSession(const YazSession&) = delete;
  YazSession& operator=(const YazSession&) = delete;
  ~YazSession() override { close(); }

  ZOutcome connect(const ZTarget& target, const std::atomic<bool>* cancel) override {
    close();
    m_target = target;
    m_cancel = cancel;
    ZOOM_options options = ZOOM_options_create();
    ZOOM_options_set(options, "async", "1");
    ZOOM_options_set(options, "databaseName", target.database.c_str());
    ZOOM_options_set(options, "preferredRecordSyntax", syntaxName(target.recordSyntaxOid));
    ZOOM_options_set(options, "elementSetName", target.elementSet.c_str());
    ZOOM_options_set(options, "implementationName", "Refloom");
    const int most = static_cast<int>(std::min<std::size_t>(target.maxMessage, 1u << 30));
    ZOOM_options_set_int(options, "maximumRecordSize", most);
    ZOOM_options_set_int(options, "preferredMessageSize", most);
    if (!target.openAuthentication.empty()) {
      ZOOM_options_set(options, "user", target.openAuthentication.c_str());
    } else {
      if (!target.userId.empty()) ZOOM_options_set(options, "user", target.userId.c_str());
      if (!target.groupId.empty()) ZOOM_options_set(options, "group", target.groupId.c_str());
      if (!target.password.empty()) ZOOM_options_set(options, "password", target.password.c_str());
    }
    m_connection = ZOOM_connection_create(options);
    ZOOM_options_destroy(options);
    ZOOM_connection_connect(m_connection, target.host.c_str(), target.port);
    return finish(kInitFailed);
  }

  ZOutcome search(const std::string& pqf, std::int64_t& hits) override {
    hits = 0;
    if (!m_connection) return {kDisconnected, "The target " + m_target.host + " is not connected."};
    dropSet();
    m_set = ZOOM_connection_search_pqf(m_connection, pqf.c_str());
    ZOutcome out = finish(kSearchFailed);
    if (out.code) return out;
    const std::size_t size = ZOOM_resultset_size(m_set);
    if (size > static_cast<std::size_t>(INT64_MAX))
      return fail(kSearchFailed, "The target sent a result count that cannot be.");
    hits = static_cast<std::int64_t>(size);
    return {};
  }

  ZOutcome present(std::int64_t start, std::int32_t count, std::vector<ZRecord>& out) override {
    if (!m_connection || !m_set)
      return {kReadFailed, "There is no result set to retrieve records from."};
    if (start < 1 || count <= 0) return {};
    const auto first = static_cast<std::size_t>(start - 1);
    ZOOM_resultset_records(m_set, nullptr, first, static_cast<std::size_t>(count));
    ZOutcome outcome = finish(kReadFailed);
    if (outcome.code) return outcome;
    for (std::size_t i = first; i < first + static_cast<std::size_t>(count); ++i) {
      ZOOM_record record = ZOOM_resultset_record_immediate(m_set, i);
      if (!record) break;  // the target sent fewer
      out.push_back(recordOf(record));
    }
    // Records already handed on are not kept twice: the set holds one batch at most.
    ZOOM_resultset_cache_reset(m_set);
    return {};
  }

  void close() override {
    dropSet();
    if (m_connection) ZOOM_connection_destroy(m_connection);
    m_connection = nullptr;
  }

  bool connected() const override { return m_connection != nullptr; }

 private:
  void dropSet() {
    if (m_set) ZOOM_resultset_destroy(m_set);
    m_set = nullptr;
  }

  ZOutcome fail(std::int32_t code, std::string message) {
    close();
    return {code, std::move(message)};
  }

  ZRecord recordOf(ZOOM_record record) {
    ZRecord r;
    const char* message = nullptr;
    const char* info = nullptr;
    const char* set = nullptr;
    if (ZOOM_record_error(record, &message, &info, &set)) {
      r.diagnostic = std::string(message ? message : "diagnostic");
      if (info && *info) r.diagnostic += std::string(": ") + info;
      return r;
    }
    r.syntaxOid = syntaxOidOf(ZOOM_record_get(record, "syntax", nullptr));
    if (r.syntaxOid.empty()) r.syntaxOid = m_target.recordSyntaxOid;
    int length = 0;
    const char* raw = ZOOM_record_get(record, "raw", &length);
    if (raw && length > 0) r.bytes.assign(raw, static_cast<std::size_t>(length));
    if (!isMarc(r.syntaxOid) || m_target.recordCharset.empty() || r.bytes.size() < 24) return r;
    // A MARC 21 record that says it is in UTF-8 (leader position 9) stays as it is.
    if (r.syntaxOid == Oid::kUsMarc && r.bytes[9] == 'a') {
      r.utf8 = true;
      return r;
    }
    const std::string type = "raw; charset=" + m_target.recordCharset + ",utf-8";
    const char* converted = ZOOM_record_get(record, type.c_str(), &length);
    if (converted && length > 0) {
      r.bytes.assign(converted, static_cast<std::size_t>(length));
      r.utf8 = true;
    }
    return r;
  }

  // Runs the connection's queued work to its end, within the time-out, and reads its error.
  ZOutcome finish(std::int32_t failCode) {
    const auto deadline = Clock::now() + m_target.timeout;
    for (;;) {
      if (m_cancel && m_cancel->load()) {
        close();
        return {ZOutcome::kCancelled, "Cancelled"};
      }
      bool ended = false;
      while (ZOOM_connection_process(m_connection))
        if (ZOOM_connection_last_event(m_connection) == ZOOM_EVENT_END) ended = true;
      if (ended || ZOOM_connection_is_idle(m_connection)) break;
      const int fd = ZOOM_connection_get_socket(m_connection);
      const int mask = ZOOM_connection_get_mask(m_connection);
      if (fd < 0 || mask == 0) break;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0)
        return fail(kTimedOut, "The target " + m_target.host + " did not answer in time.");
      pollfd p{fd, 0, 0};
      if (mask & ZOOM_SELECT_READ) p.events |= POLLIN;
      if (mask & ZOOM_SELECT_WRITE) p.events |= POLLOUT;
      if (mask & ZOOM_SELECT_EXCEPT) p.events |= POLLPRI;
      const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
      if (ready > 0) {
        int fired = 0;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) fired |= ZOOM_SELECT_READ;
        if (p.revents & POLLOUT) fired |= ZOOM_SELECT_WRITE;
        if (p.revents & POLLPRI) fired |= ZOOM_SELECT_EXCEPT;
        ZOOM_connection_fire_event_socket(m_connection, fired);
      }
    }
    const char* message = nullptr;
    const char* info = nullptr;
    const char* set = nullptr;
    const int error = ZOOM_connection_error_x(m_connection, &message, &info, &set);
    if (!error) return {};
    std::string detail = message ? message : "unknown error";
    if (info && *info) detail += std::string(" (") + info + ")";
    switch (error) {
      case ZOOM_ERROR_CONNECT:
        return fail(kCannotConnect, "Cannot connect to " + m_target.host + ":" +
                                        std::to_string(m_target.port) + ".");
      case ZOOM_ERROR_INIT:
        return fail(kInitFailed, "The target refused the session: " + detail + ".");
      case ZOOM_ERROR_CONNECTION_LOST:
        return fail(kDisconnected, "The target " + m_target.host + " closed the connection.");
      case ZOOM_ERROR_TIMEOUT:
        return fail(kTimedOut, "The target " + m_target.host + " did not answer in time.");
      case ZOOM_ERROR_DECODE:
        return fail(kReceiveFailed, "The target's answer cannot be read, or is larger than " +
                                        std::to_string(m_target.maxMessage) + " bytes.");
      default:
        break;
    }
    // A diagnostic of the target: the session stays open for the next search.
    return {failCode, "The target answered: " + detail + "."};
  }

  ZTarget m_target;
  const std::atomic<bool>* m_cancel = nullptr;
  ZOOM_connection m_connection = nullptr;
  ZOOM_resultset m_set = nullptr;
};

OZ::Remote::ZoomSession* newSession() {
  return new YazSession();
}

}  // namespace

// The module's one entry (the only name it exports), checked against the loader's type.
extern "C" __attribute__((visibility("default"))) OZ::Remote::ZoomSession*
oz_remote_NewZoomSession() {
  return newSession();
}
static_assert(std::is_same_v<decltype(&oz_remote_NewZoomSession), OZ::Remote::ZoomEntry>);
