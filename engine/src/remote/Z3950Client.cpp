/*
 * Builds a prefix query from a list of terms and passes it to a session created through a module
 * loaded on demand. connect() must come before search() and present(), which return an error while
 * there is no session. Session outcomes pass through one conversion to Status.
 */
#include "engine/src/remote/Z3950Client.h"

#include "HVServices/ResultCodes.h"
#include "pf/Module.h"

namespace OZ::Remote {

namespace {

using Store::Status;

// YAZ's calls, loaded once; null when the module cannot be loaded.
ZoomEntry zoomEntry(std::string& why) {
  static std::string failure;
  // Runs once per process, so a failed load is not tried again; the kept reason is handed to every
  // later caller.
  static const ZoomEntry entry = [] {
    return reinterpret_cast<ZoomEntry>(
        pf::moduleEntry(OZ_ZOOM_MODULE, OZ_ZOOM_MODULE_NAME, kZoomEntry, &failure));
  }();
  why = failure;
  return entry;
}

// A term in double quotes, its quotes and backslashes escaped.
std::string quoted(const std::string& term) {
  std::string out = "\"";
  for (char c : term) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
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

std::string Z3950Client::prefixQuery(const std::vector<ZTerm>& query) {
  std::string out;
  // Folds from the left, putting each operator before everything built so far. A, B with op 1,
  // then C with op 0 gives "@and @or A B C", that is (A or B) and C. The first term's op is
  // ignored.
  for (const ZTerm& t : query) {
    std::string term;
    for (auto [type, value] : t.attributes)
      term += "@attr " + std::to_string(type) + "=" + std::to_string(value) + " ";
    term += quoted(t.term);
    if (out.empty()) {
      out = term;
      continue;
    }
    const char* op = t.op == 1 ? "@or " : t.op == 2 ? "@not " : "@and ";
    out = op + out + " " + term;
  }
  return out;
}

Status Z3950Client::result(const ZOutcome& outcome) {
  if (outcome.code == 0) return Status::ok();
  if (outcome.code == ZOutcome::kCancelled)
    return Status::error(HVServices::kErrRemoteDBStopped, "The search was cancelled.");
  // The code is narrowed to 16 bits, so session codes must fit that range.
  return Status::error(static_cast<std::int16_t>(outcome.code), outcome.message);
}

Status Z3950Client::connect(const ZTarget& target) {
  // Any earlier session is ended before a new one is made.
  close();
  std::string why;
  ZoomEntry entry = zoomEntry(why);
  if (!entry) return Status::error(23026, "The catalogue client cannot be loaded: " + why);
  m_session.reset(entry());
  return result(m_session->connect(target, m_cancel));
}

Status Z3950Client::search(const std::vector<ZTerm>& query, std::int64_t& hits) {
  // Cleared first, so a call without a session reports no hits.
  hits = 0;
  if (!m_session) return Status::error(23039, "The target is not connected.");
  return result(m_session->search(prefixQuery(query), hits));
}

Status Z3950Client::present(std::int64_t start, std::int32_t count, std::vector<ZRecord>& out) {
  if (!m_session) return Status::error(23039, "The target is not connected.");
  return result(m_session->present(start, count, out));
}

// Can be called repeatedly; the destructor and connect() both rely on that.
void Z3950Client::close() {
  if (m_session) m_session->close();
  m_session.reset();
}

}  // namespace OZ::Remote
