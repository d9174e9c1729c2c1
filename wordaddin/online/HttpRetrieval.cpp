/*
 * Fetches a page over a gSOAP context by GET or form POST, following redirects by hand so that
 * each target can be checked before anything is sent to it. Both public calls run one loop, which
 * sends, reads the answer's header, then either moves to the checked target or reads the body.
 * Failures leave by exception, and local objects restore the context's modes and close the log on
 * the way out. The address helpers default a missing scheme to https and compare hosts without
 * regard to case.
 */
#include "wordaddin/online/HttpRetrieval.h"

#include <stdsoap2.h>

#include <strings.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <optional>

#include "formats/webcall/error/CSoapException.h"
#include "formats/webclient/OnlineConnection.h"
#include "pf/Url.h"

namespace WT {

namespace {

// 308 is left out on purpose, so the loop treats it like any other failing status.
bool isFollowedRedirect(int code) {
  return code == 301 || code == 302 || code == 303 || code == 307;
}

// The redirect log of one retrieval: each pass's lines are held until its answer came, so a
// pass that fails to connect leaves nothing.
class RedirectLog {
 public:
  // Without a call state or a log folder m_file stays null, which turns the other methods into
  // no-ops.
  explicit RedirectLog(struct soap* soap) : m_soap(soap) {
    const COnlineCallState* state = COnlineCallState::Of(soap);
    if (!state || state->logFolder.empty()) return;
    m_file = OpenOnlineLog(state->logFolder / "Redirects.log");
  }
  ~RedirectLog() {
    if (m_file) std::fclose(m_file);
  }
  RedirectLog(const RedirectLog&) = delete;
  RedirectLog& operator=(const RedirectLog&) = delete;

  void Start(int count, const std::string& address) {
    if (!m_file) return;
    char line[64];
    std::snprintf(line, sizeof line, "Start Time: %lld\n",
                  static_cast<long long>(std::time(nullptr)));
    // Assigns rather than appends, so lines held from an unanswered pass cannot run into this one.
    m_held = line;
    m_held += "Connect/Redirect #" + std::to_string(count) + ": " +
              RedactedForLog(m_soap, address) + "\n\n";
  }
  void Answered(int code) {
    if (!m_file) return;
    char line[96];
    std::snprintf(line, sizeof line, "Return Code: %d\nEnd Time: %lld\n", code,
                  static_cast<long long>(std::time(nullptr)));
    m_held += line;
    Write(m_held);
    m_held.clear();
  }
  void Received(const std::string& content) {
    if (!m_file) return;
    // The page content goes through the same redaction as the addresses before it reaches the
    // file.
    Write("Received Content:\n" + RedactedForLog(m_soap, content) + "\nReturn OK.\n");
  }

 private:
  void Write(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), m_file);
    // Flushed at once, so the lines are in the file even if the process ends before the destructor
    // closes it.
    std::fflush(m_file);
  }
  struct soap* m_soap;
  std::FILE* m_file = nullptr;
  std::string m_held;
};

// Restores the context's modes however the retrieval ends.
class ModesKept {
 public:
  explicit ModesKept(struct soap* soap)
      : m_soap(soap), m_input(soap->imode), m_output(soap->omode) {
    // Adds keep-alive to the output flags already set; the destructor puts the saved value back.
    soap_set_omode(soap, SOAP_IO_KEEPALIVE);
  }
  ~ModesKept() {
    m_soap->imode = m_input;
    m_soap->omode = m_output;
  }
  ModesKept(const ModesKept&) = delete;
  ModesKept& operator=(const ModesKept&) = delete;

 private:
  struct soap* m_soap;
  soap_mode m_input;
  soap_mode m_output;
};

bool cancelled(struct soap* soap) {
  const COnlineCallState* state = COnlineCallState::Of(soap);
  return state && state->IsCancelled();
}

// A failure of the context: 10000 when the call was cancelled, else its code.
[[noreturn]] void failRetrieval(struct soap* soap, int code) {
  // The code was passed by value, so closing the socket cannot change what is reported.
  soap_closesock(soap);
  // Cancellation outranks the code, since a cancelled call usually shows up as some transport
  // error. A code of 0 becomes SOAP_EOF so that FailSoapError still throws.
  FailSoapError(cancelled(soap) ? SoapError::kCancelled : (code ? code : SOAP_EOF), "", "");
  throw CSoapException(code, "", "");  // not reached: FailSoapError throws for nonzero codes
}

// Equal lengths are required first, because strncasecmp alone would accept a mere prefix.
bool sameHostName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// A redirect's target, completed against the address it came from; nothing when it leaves
// that address's scheme or host, where the session cookie and the sign-in must not go.
std::optional<std::string> redirectTarget(const std::string& from, const char* location) {
  const std::optional<pf::Url> base = pf::Url::parse(from);
  if (!base || !location) return std::nullopt;
  // A relative location is completed here: "login" against a path of /a/b gives /a/login.
  const std::optional<pf::Url> target = base->resolve(location);
  if (!target || target->scheme() != base->scheme() ||
      !sameHostName(target->hostName(), base->hostName()) ||
      target->host().find('@') != std::string::npos)
    return std::nullopt;
  // The absolute text becomes the base for the next redirect, so relative locations can be
  // chained.
  return target->text();
}

// Sends the form as a POST; the answer's header is then read by the caller.
int postForm(struct soap* soap, const std::string& address, const std::string& form) {
  soap->http_content = "application/x-www-form-urlencoded";
  // This first pass only counts the bytes, since the Content-Length has to be known before the
  // header goes out.
  if (soap_begin_count(soap) || soap_send_raw(soap, form.data(), form.size()) ||
      soap_end_count(soap))
    return soap->error;
  // Set again so that the request itself carries the type whatever the counting pass did to the
  // field.
  soap->http_content = "application/x-www-form-urlencoded";
  PrepareOnlineRequest(soap);
  // SOAP_POST_FILE makes gSOAP send http_content as the content type in place of a SOAP one.
  if (soap_connect_command(soap, SOAP_POST_FILE, address.c_str(), nullptr) ||
      soap_send_raw(soap, form.data(), form.size()) || soap_end_send(soap))
    return soap->error;
  return SOAP_OK;
}

// A null form means GET. The caller's content stays untouched until a final answer has arrived.
int httpRetrieve(struct soap* soap, const std::string& address, const std::string* form,
                 std::string& content) {
  if (!soap) FailSoapError(SoapError::kNoContext, "", "");
  ModesKept modes(soap);
  RedirectLog log(soap);
  std::string current = address;
  int code = 0;
  // At most ten requests go out; if the tenth is answered with another redirect, the loop ends
  // with that status in code.
  for (int count = 1; count <= 10; ++count) {
    log.Start(count, current);
    soap_begin(soap);
    if (form) {
      if (postForm(soap, current, *form)) failRetrieval(soap, soap->error);
    } else {
      PrepareOnlineRequest(soap);
      if (soap_GET(soap, current.c_str(), nullptr)) failRetrieval(soap, soap->error);
    }
    // The return value is not needed: the status is read from soap->error, where a redirect also
    // appears as an error.
    soap_begin_recv(soap);
    code = soap->error;
    log.Answered(code);
    if (!isFollowedRedirect(code)) {
      if (code != 0) failRetrieval(soap, code);
      break;
    }
    // After the header is read, endpoint holds the Location value; it is taken now because the
    // next connect overwrites it.
    const std::optional<std::string> target = redirectTarget(current, soap->endpoint);
    if (!target) failRetrieval(soap, SoapError::kUntrustedAddress);
    current = *target;
    // Only a 307 repeats the request as it was; the others fetch the target.
    if (code != 307) form = nullptr;
    // The redirect status still counts as an error in the context and is cleared before the rest
    // of the answer is read.
    soap->error = SOAP_OK;
    soap_end_recv(soap);
    // Checked between passes so that a cancelled call does not open another connection.
    if (cancelled(soap)) failRetrieval(soap, SoapError::kCancelled);
    soap_closesock(soap);
  }
  // Ten redirects that lead nowhere are a failure, not an empty page.
  if (isFollowedRedirect(code)) failRetrieval(soap, code);

  content.clear();
  std::size_t length = 0;
  const char* body = soap_http_get_body(soap, &length);
  if (soap->error) failRetrieval(soap, soap->error);
  // The body lies in the context's memory, so it is copied. Using the length keeps embedded zero
  // bytes, and a null body leaves content empty.
  if (body) content.assign(body, length);
  if (soap_end_recv(soap)) failRetrieval(soap, soap->error);
  soap_closesock(soap);
  // Reached only after the whole message was read, so the log's "Return OK." stands for a complete
  // retrieval.
  log.Received(content);
  return 0;
}

}  // namespace

int _http_get(struct soap* soap, const std::string& address, std::string& content) {
  return httpRetrieve(soap, address, nullptr, content);
}

int _http_post_form(struct soap* soap, const std::string& address, const std::string& form,
                    std::string& content) {
  return httpRetrieve(soap, address, &form, content);
}

// A server without a scheme gets https, while one given as http is refused. The address is written
// only on success.
bool GetWSDLAddress(const std::string& server, std::string& address, const std::string& path) {
  const std::optional<pf::Url> base = pf::Url::parse(EnsureServerScheme(server));
  if (!base || base->host().empty() || base->scheme() != "https") return false;
  const std::optional<pf::Url> resolved = base->resolve(path);
  if (!resolved) return false;
  address = resolved->text();
  return true;
}

std::string EnsureServerScheme(const std::string& address) {
  if (address.find("://") != std::string::npos) return address;
  return "https://" + address;
}

bool IsServiceAddress(const std::string& address, const std::string& server) {
  // The grammar refuses control characters and blanks, so the address cannot add a line to
  // a request.
  const std::optional<pf::Url> url = pf::Url::parse(address);
  // Only the server gets a default scheme; the address itself has to name https.
  const std::optional<pf::Url> home = pf::Url::parse(EnsureServerScheme(server));
  if (!url || !home || url->scheme() != "https" || url->host().find('@') != std::string::npos)
    return false;
  const std::string host = url->hostName();
  // An empty host is refused, or two addresses without a host would match.
  return !host.empty() && sameHostName(host, home->hostName());
}

std::string GetHostName(const std::string& address) {
  const std::optional<pf::Url> url = pf::Url::parse(EnsureServerScheme(address));
  return url ? url->hostName() : std::string();
}

// Works byte by byte, so a UTF-8 character gives several escapes: C3 A9 becomes "%C3%A9", and a
// blank "%20".
std::string EncodeURLSegment(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    // Without the unsigned cast a negative char would widen to eight hexadecimal digits and not
    // fit the buffer.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9')) {
      out += c;
      continue;
    }
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%.2X", byte);
    out += escaped;
  }
  return out;
}

}  // namespace WT
