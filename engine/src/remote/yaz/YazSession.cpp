// The catalogue client over YAZ, in a module of its own so that only the jobs that search a
// catalogue load YAZ.
//
// YAZ serves here as the protocol's codec only (its encoders and decoders of the Z39.50
// messages, its query parser and its record character sets), not as its connection layer
// (ZOOM). ZOOM keeps a state of the exchange that the target's answers drive, and asserts on
// those it does not expect (a target that answered Init twice ended the whole program), and it
// reads an answer whole, to a hundred megabytes and more, before its size is looked at. So the
// socket, the state of the exchange and the framing of answers are ours: an answer is read
// under the size bound as it arrives, must be the answer to the request just sent (anything
// else ends the session), and only then goes to YAZ's decoder, which keeps nothing from one
// answer to the next. A helper process would contain the same faults at the cost of a
// program to ship and a protocol of its own; with the exchange validated first there is
// nothing left for a target to drive in YAZ but the decoding of one bounded message.
//
// Every exchange ends at the target's time-out and at once when the search is cancelled.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <yaz/diagbib1.h>
#include <yaz/oid_db.h>
#include <yaz/oid_std.h>
#include <yaz/oid_util.h>
#include <yaz/pquery.h>
#include <yaz/proto.h>
#include <yaz/record_render.h>
#include <yaz/wrbuf.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "engine/src/remote/BerFrame.h"
#include "engine/src/remote/ZoomSession.h"

namespace {

using OZ::Remote::BerFrame;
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
constexpr std::size_t kReadPiece = 64 * 1024;
// The context-specific tags of the answers the client asks for, and of a target's Close.
constexpr std::uint32_t kInitResponseTag = 21;
constexpr std::uint32_t kSearchResponseTag = 23;
constexpr std::uint32_t kPresentResponseTag = 25;
constexpr std::uint32_t kCloseTag = 48;
constexpr int kContextClass = 2;

bool isMarc(const std::string& oid) {
  return oid == Oid::kUsMarc || oid == Oid::kUniMarc;
}

// The record syntax's identifier as the engine names it.
std::string syntaxOidOf(const Odr_oid* oid) {
  if (!oid) return {};
  if (!oid_oidcmp(oid, yaz_oid_recsyn_text_xml) || !oid_oidcmp(oid, yaz_oid_recsyn_xml) ||
      !oid_oidcmp(oid, yaz_oid_recsyn_application_xml))
    return Oid::kXml;
  char text[OID_STR_MAX];
  return oid_oid_to_dotstring(oid, text) ? std::string(text) : std::string();
}

std::string diagnosticText(const Z_DefaultDiagFormat* diagnostic) {
  if (!diagnostic) return "diagnostic";
  std::string text = "diagnostic";
  if (diagnostic->condition) {
    const char* words = diagbib1_str(static_cast<int>(*diagnostic->condition));
    text = words ? words : "diagnostic " + std::to_string(*diagnostic->condition);
  }
  const char* info = diagnostic->which == Z_DefaultDiagFormat_v2Addinfo ? diagnostic->u.v2Addinfo
                                                                        : diagnostic->u.v3Addinfo;
  if (info && *info) text += std::string(": ") + info;
  return text;
}

std::string diagnosticText(const Z_DiagRec* record) {
  if (record && record->which == Z_DiagRec_defaultFormat)
    return diagnosticText(record->u.defaultFormat);
  return "diagnostic";
}

// The diagnostics that stand instead of records, as text; empty when there are records.
std::string recordsDiagnostic(const Z_Records* records) {
  if (!records) return {};
  if (records->which == Z_Records_NSD) return diagnosticText(records->u.nonSurrogateDiagnostic);
  if (records->which == Z_Records_multipleNSD) {
    const Z_DiagRecs* list = records->u.multipleNonSurDiagnostics;
    return list && list->num_diagRecs > 0 ? diagnosticText(list->diagRecs[0]) : "diagnostic";
  }
  return {};
}

// A name lookup that a cancel or the time-out does not wait for: it runs on a thread of its
// own, which finishes on its own when nobody waits any more.
struct Lookup {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  int status = 0;
  addrinfo* found = nullptr;
  ~Lookup() {
    if (found) ::freeaddrinfo(found);
  }
};

class YazSession final : public OZ::Remote::ZoomSession {
 public:
  YazSession() : m_out(odr_createmem(ODR_ENCODE)), m_in(odr_createmem(ODR_DECODE)) {}
  YazSession(const YazSession&) = delete;
  YazSession& operator=(const YazSession&) = delete;
  ~YazSession() override {
    close();
    odr_destroy(m_out);
    odr_destroy(m_in);
  }

  ZOutcome connect(const ZTarget& target, const std::atomic<bool>* cancel) override {
    close();
    m_target = target;
    m_cancel = cancel;
    m_deadline = Clock::now() + m_target.timeout;
    if (ZOutcome opened = open(); opened.code) return opened;

    odr_reset(m_out);
    Z_APDU* apdu = zget_APDU(m_out, Z_APDU_initRequest);
    Z_InitRequest* init = apdu->u.initRequest;
    ODR_MASK_SET(init->protocolVersion, Z_ProtocolVersion_2);
    ODR_MASK_SET(init->protocolVersion, Z_ProtocolVersion_3);
    const auto most = static_cast<Odr_int>(std::min<std::size_t>(m_target.maxMessage, 1u << 30));
    init->preferredMessageSize = odr_intdup(m_out, most);
    init->maximumRecordSize = odr_intdup(m_out, most);
    init->implementationName = odr_strdup(m_out, "Refloom");
    init->idAuthentication = authentication();
    Z_APDU* answer = nullptr;
    if (ZOutcome out = exchange(apdu, kInitResponseTag, Z_APDU_initResponse, kInitFailed, answer);
        out.code)
      return out;
    const Z_InitResponse* response = answer->u.initResponse;
    if (!response->result || !*response->result) {
      std::string why;
      if (const Z_DefaultDiagFormat* diagnostic =
              yaz_decode_init_diag(0, const_cast<Z_InitResponse*>(response)))
        why = ": " + diagnosticText(diagnostic);
      return fail(kInitFailed, "The target refused the session" + why + ".");
    }
    return {};
  }

  ZOutcome search(const std::string& pqf, std::int64_t& hits) override {
    hits = 0;
    if (m_socket < 0) return {kDisconnected, "The target " + m_target.host + " is not connected."};
    m_haveSet = false;
    m_deadline = Clock::now() + m_target.timeout;
    odr_reset(m_out);
    Z_APDU* apdu = zget_APDU(m_out, Z_APDU_searchRequest);
    Z_SearchRequest* request = apdu->u.searchRequest;
    Z_RPNQuery* rpn = p_query_rpn(m_out, pqf.c_str());
    if (!rpn) return {kSearchFailed, "The query cannot be sent to the target."};
    auto* query = static_cast<Z_Query*>(odr_malloc(m_out, sizeof(Z_Query)));
    query->which = Z_Query_type_1;
    query->u.type_1 = rpn;
    request->query = query;
    databases(request->databaseNames, request->num_databaseNames);
    request->preferredRecordSyntax = odr_getoidbystr(m_out, m_target.recordSyntaxOid.c_str());
    Z_APDU* answer = nullptr;
    if (ZOutcome out =
            exchange(apdu, kSearchResponseTag, Z_APDU_searchResponse, kSearchFailed, answer);
        out.code)
      return out;
    const Z_SearchResponse* response = answer->u.searchResponse;
    const std::string diagnostic = recordsDiagnostic(response->records);
    if (!diagnostic.empty() || (response->searchStatus && !*response->searchStatus))
      // A diagnostic of the target: the session stays open for the next search.
      return {kSearchFailed,
              "The target answered: " + (diagnostic.empty() ? "no result" : diagnostic) + "."};
    const Odr_int count = response->resultCount ? *response->resultCount : 0;
    if (count < 0) return fail(kSearchFailed, "The target sent a result count that cannot be.");
    hits = count;
    m_haveSet = true;
    return {};
  }

  ZOutcome present(std::int64_t start, std::int32_t count, std::vector<ZRecord>& out) override {
    if (m_socket < 0 || !m_haveSet)
      return {kReadFailed, "There is no result set to retrieve records from."};
    if (start < 1 || count <= 0) return {};
    m_deadline = Clock::now() + m_target.timeout;
    odr_reset(m_out);
    Z_APDU* apdu = zget_APDU(m_out, Z_APDU_presentRequest);
    Z_PresentRequest* request = apdu->u.presentRequest;
    request->resultSetStartPoint = odr_intdup(m_out, start);
    request->numberOfRecordsRequested = odr_intdup(m_out, count);
    request->preferredRecordSyntax = odr_getoidbystr(m_out, m_target.recordSyntaxOid.c_str());
    if (!m_target.elementSet.empty()) {
      auto* names = static_cast<Z_ElementSetNames*>(odr_malloc(m_out, sizeof(Z_ElementSetNames)));
      names->which = Z_ElementSetNames_generic;
      names->u.generic = odr_strdup(m_out, m_target.elementSet.c_str());
      auto* composition =
          static_cast<Z_RecordComposition*>(odr_malloc(m_out, sizeof(Z_RecordComposition)));
      composition->which = Z_RecordComp_simple;
      composition->u.simple = names;
      request->recordComposition = composition;
    }
    Z_APDU* answer = nullptr;
    if (ZOutcome outcome =
            exchange(apdu, kPresentResponseTag, Z_APDU_presentResponse, kReadFailed, answer);
        outcome.code)
      return outcome;
    const Z_PresentResponse* response = answer->u.presentResponse;
    if (const std::string diagnostic = recordsDiagnostic(response->records); !diagnostic.empty())
      return {kReadFailed, "The target answered: " + diagnostic + "."};
    if (!response->records || response->records->which != Z_Records_DBOSD) return {};
    const Z_NamePlusRecordList* list = response->records->u.databaseOrSurDiagnostics;
    // The target sends as many as it will; more than asked for are not taken.
    for (int i = 0; list && i < list->num_records && i < count; ++i)
      if (list->records[i]) out.push_back(recordOf(list->records[i]));
    return {};
  }

  void close() override {
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
    m_inbox.clear();
    m_haveSet = false;
  }

  bool connected() const override { return m_socket >= 0; }

 private:
  ZOutcome fail(std::int32_t code, std::string message) {
    close();
    return {code, std::move(message)};
  }

  ZOutcome timedOut() {
    return fail(kTimedOut, "The target " + m_target.host + " did not answer in time.");
  }

  bool cancelled() const { return m_cancel && m_cancel->load(); }

  ZOutcome cancelledOutcome() {
    close();
    return {ZOutcome::kCancelled, "Cancelled"};
  }

  long long msLeft() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
  }

  // Waits for the socket within the exchange's time: 1 ready, 0 time-out, -1 cancelled,
  // -2 failed.
  int wait(short events) {
    for (;;) {
      if (cancelled()) return -1;
      const long long left = msLeft();
      if (left <= 0) return 0;
      pollfd p{m_socket, events, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
      if (ready > 0) return 1;
      if (ready < 0 && errno != EINTR) return -2;
    }
  }

  ZOutcome open() {
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host = m_target.host, port = std::to_string(m_target.port)] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      const int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
      std::lock_guard guard(lookup->lock);
      lookup->status = status;
      lookup->found = found;
      lookup->finished = true;
      lookup->done.notify_all();
    }).detach();
    {
      std::unique_lock guard(lookup->lock);
      while (!lookup->finished) {
        if (cancelled()) return cancelledOutcome();
        if (msLeft() <= 0) return timedOut();
        lookup->done.wait_for(guard, std::chrono::milliseconds(kSliceMs));
      }
    }
    const ZOutcome cannot{kCannotConnect, "Cannot connect to " + m_target.host + ":" +
                                              std::to_string(m_target.port) + "."};
    if (lookup->status != 0 || !lookup->found) return cannot;
    for (const addrinfo* a = lookup->found; a; a = a->ai_next) {
      m_socket =
          ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
      if (m_socket < 0) continue;
      if (::connect(m_socket, a->ai_addr, a->ai_addrlen) == 0) return {};
      if (errno == EINPROGRESS) {
        const int ready = wait(POLLOUT);
        if (ready == -1) return cancelledOutcome();
        if (ready == 0) return timedOut();
        int error = 0;
        socklen_t size = sizeof error;
        if (ready == 1 && ::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
            error == 0)
          return {};
      }
      close();
    }
    return cannot;
  }

  Z_IdAuthentication* authentication() {
    const ZTarget& t = m_target;
    auto* auth = static_cast<Z_IdAuthentication*>(odr_malloc(m_out, sizeof(Z_IdAuthentication)));
    if (!t.openAuthentication.empty()) {
      auth->which = Z_IdAuthentication_open;
      auth->u.open = odr_strdup(m_out, t.openAuthentication.c_str());
      return auth;
    }
    if (t.groupId.empty() && t.password.empty()) {
      if (t.userId.empty()) return nullptr;
      auth->which = Z_IdAuthentication_open;
      auth->u.open = odr_strdup(m_out, t.userId.c_str());
      return auth;
    }
    auto* pass = static_cast<Z_IdPass*>(odr_malloc(m_out, sizeof(Z_IdPass)));
    const auto text = [&](const std::string& s) {
      return s.empty() ? nullptr : odr_strdup(m_out, s.c_str());
    };
    pass->groupId = text(t.groupId);
    pass->userId = text(t.userId);
    pass->password = text(t.password);
    auth->which = Z_IdAuthentication_idPass;
    auth->u.idPass = pass;
    return auth;
  }

  // The target's databases: its name, or names joined with "+".
  void databases(Z_DatabaseName**& names, int& count) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    const std::string& all = m_target.database.empty() ? std::string("Default") : m_target.database;
    while (at <= all.size()) {
      const std::size_t plus = std::min(all.find('+', at), all.size());
      if (plus > at) parts.push_back(all.substr(at, plus - at));
      at = plus + 1;
    }
    if (parts.empty()) parts.emplace_back("Default");
    names =
        static_cast<Z_DatabaseName**>(odr_malloc(m_out, sizeof(Z_DatabaseName*) * parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i)
      names[i] = odr_strdup(m_out, parts[i].c_str());
    count = static_cast<int>(parts.size());
  }

  // Sends the request and reads its answer, which must be the one asked for: `answer` is
  // decoded into the session's decoding memory, valid until the next exchange.
  ZOutcome exchange(Z_APDU* request, std::uint32_t tag, int which, std::int32_t failCode,
                    Z_APDU*& answer) {
    if (!z_APDU(m_out, &request, 0, nullptr))
      return {failCode, "The request cannot be encoded for the target."};
    int length = 0;
    const char* bytes = odr_getbuf(m_out, &length, nullptr);
    // An answer that came before anything was asked belongs to no request.
    if (ZOutcome early = unasked(); early.code) return early;
    if (ZOutcome sent = send(bytes, static_cast<std::size_t>(length)); sent.code) return sent;

    BerFrame frame(m_target.maxMessage);
    for (;;) {
      const BerFrame::State state = frame.scan(m_inbox);
      // The answer's tag is known from its first bytes: anything but the answer to this
      // request ends the session before the rest is read or decoded.
      if (frame.started() &&
          (frame.tagClass() != kContextClass || !frame.constructed() || frame.tagNumber() != tag)) {
        if (frame.tagClass() == kContextClass && frame.tagNumber() == kCloseTag)
          return fail(kDisconnected, "The target " + m_target.host + " closed the session.");
        return outOfTurn();
      }
      if (state == BerFrame::State::kComplete) break;
      if (state == BerFrame::State::kTooLarge) return tooLarge();
      if (state == BerFrame::State::kBad) return unreadable();
      if (ZOutcome more = receive(); more.code) return more;
    }
    // The decoded answer may point into its bytes: they are kept beside it.
    const std::size_t size = frame.size();
    m_answer.assign(m_inbox, 0, size);
    m_inbox.erase(0, size);
    odr_reset(m_in);
    odr_setbuf(m_in, m_answer.data(), static_cast<int>(m_answer.size()), 0);
    answer = nullptr;
    if (!z_APDU(m_in, &answer, 0, nullptr) || !answer || answer->which != which)
      return unreadable();
    // More than one answer to one request.
    if (!m_inbox.empty()) return outOfTurn();
    return {};
  }

  ZOutcome outOfTurn() {
    return fail(kReceiveFailed,
                "The target " + m_target.host + " sent an answer that was not asked for.");
  }
  ZOutcome unreadable() { return fail(kReceiveFailed, "The target's answer cannot be read."); }
  ZOutcome tooLarge() {
    return fail(kReceiveFailed, "The target's answer is larger than " +
                                    std::to_string(m_target.maxMessage) +
                                    " bytes, more than the client takes.");
  }

  // Bytes waiting before a request: a target that answers what was not asked, or one that
  // ended the session (a Close, or the connection closed) while it was idle.
  ZOutcome unasked() {
    if (!m_inbox.empty()) return outOfTurn();
    pollfd p{m_socket, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return {};
    unsigned char first[2] = {};
    const ssize_t got = ::recv(m_socket, first, sizeof first, MSG_PEEK);
    if (got < 0) return {};
    if (got == 0)
      return fail(kDisconnected, "The target " + m_target.host + " closed the connection.");
    // The Close's tag: context-specific, constructed, number 48 in the long form.
    if (got == 2 && first[0] == 0xBF && first[1] == kCloseTag)
      return fail(kDisconnected, "The target " + m_target.host + " closed the session.");
    return outOfTurn();
  }

  ZOutcome send(const char* bytes, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::send(m_socket, bytes + done, length - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        return fail(kDisconnected, "The target " + m_target.host + " closed the connection.");
      const int ready = wait(POLLOUT);
      if (ready == -1) return cancelledOutcome();
      if (ready == 0) return timedOut();
      if (ready < 0)
        return fail(kDisconnected, "The target " + m_target.host + " closed the connection.");
    }
    return {};
  }

  // Appends what the target sent next.
  ZOutcome receive() {
    for (;;) {
      const int ready = wait(POLLIN);
      if (ready == -1) return cancelledOutcome();
      if (ready == 0) return timedOut();
      if (ready < 0) break;
      char piece[kReadPiece];
      const ssize_t n = ::recv(m_socket, piece, sizeof piece, 0);
      if (n > 0) {
        m_inbox.append(piece, static_cast<std::size_t>(n));
        return {};
      }
      if (n == 0) break;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
    }
    return fail(kDisconnected, "The target " + m_target.host + " closed the connection.");
  }

  ZRecord recordOf(Z_NamePlusRecord* npr) {
    ZRecord r;
    if (npr->which == Z_NamePlusRecord_surrogateDiagnostic) {
      r.diagnostic = diagnosticText(npr->u.surrogateDiagnostic);
      return r;
    }
    if (npr->which != Z_NamePlusRecord_databaseRecord || !npr->u.databaseRecord) {
      r.diagnostic = "The target sent a record in a form the client does not read.";
      return r;
    }
    const Z_External* external = npr->u.databaseRecord;
    r.syntaxOid = syntaxOidOf(external->direct_reference);
    if (r.syntaxOid.empty()) r.syntaxOid = m_target.recordSyntaxOid;
    const Odr_oct* octets = nullptr;
    if (external->which == Z_External_octet) octets = external->u.octet_aligned;
    if (external->which == Z_External_sutrs) octets = external->u.sutrs;
    if (octets && octets->buf && octets->len > 0) {
      r.bytes.assign(octets->buf, static_cast<std::size_t>(octets->len));
    } else {
      // Any other form as YAZ renders it.
      r.bytes = rendered(npr, "raw");
    }
    if (!isMarc(r.syntaxOid) || m_target.recordCharset.empty() || r.bytes.size() < 24) return r;
    // A MARC 21 record that says it is in UTF-8 (leader position 9) stays as it is.
    if (r.syntaxOid == Oid::kUsMarc && r.bytes[9] == 'a') {
      r.utf8 = true;
      return r;
    }
    const std::string converted =
        rendered(npr, "raw; charset=" + m_target.recordCharset + ",utf-8");
    if (!converted.empty()) {
      r.bytes = converted;
      r.utf8 = true;
    }
    return r;
  }

  static std::string rendered(Z_NamePlusRecord* npr, const std::string& type) {
    std::unique_ptr<std::remove_pointer_t<WRBUF>, void (*)(WRBUF)> buffer(wrbuf_alloc(),
                                                                          wrbuf_destroy);
    int length = 0;
    const char* text = yaz_record_render(npr, nullptr, buffer.get(), type.c_str(), &length);
    return text && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
  }

  ZTarget m_target;
  const std::atomic<bool>* m_cancel = nullptr;
  Clock::time_point m_deadline;
  int m_socket = -1;
  bool m_haveSet = false;
  // Received and not yet taken: the answer being read; and the last answer decoded.
  std::string m_inbox;
  std::string m_answer;
  ODR m_out;
  ODR m_in;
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
