#include "formats/webclient/OnlineConnection.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdsoap2.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include "formats/webcall/error/CSoapException.h"
#include "pf/KnownFolder.h"
#include "pf/SecretString.h"

namespace WT {

namespace {

std::mutex& optionsLock() {
  static std::mutex lock;
  return lock;
}

OnlineTransportOptions& installedOptions() {
  static OnlineTransportOptions options;
  return options;
}

std::string redacted(const COnlineCallState* state, std::string text) {
  // A session cookie and a sign-in password are masked wherever they stand, also before the
  // connection knows them (the answer that sets the cookie is logged as it arrives).
  // The journal-matching service's token travels in its address and its answers, the
  // password as the sign-in's second argument.
  // A proxy's credentials go in a header of their own.
  for (const char* key : {"SID=", "password=", "authToken=", "\"authenticationToken\":\"",
                          "\"p2\":\"", "Proxy-Authorization: Basic "}) {
    const std::size_t keyLength = std::strlen(key);
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      const std::size_t from = at + keyLength;
      const std::size_t end = text.find_first_of("; &\r\n\"", from);
      const std::size_t length = (end == std::string::npos ? text.size() : end) - from;
      if (length > 0) text.replace(from, length, "********");
    }
  }
  if (!state) return text;
  for (const std::string& secret : state->secrets)
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + 8))
      text.replace(at, secret.size(), "********");
  return text;
}

void logBytes(const COnlineCallState* state, std::FILE* file, const char* bytes,
              std::size_t length) {
  const std::string shown = redacted(state, std::string(bytes, length));
  std::fwrite(shown.data(), 1, shown.size(), file);
  std::fflush(file);
}

// The first line of a message: a request's method and target, or an answer's status.
std::string firstLineOf(const char* bytes, std::size_t length) {
  const std::string_view text(bytes, length);
  return std::string(text.substr(0, std::min(text.find_first_of("\r\n"), std::size_t{512})));
}

bool startsMessage(const char* bytes, std::size_t length,
                   std::initializer_list<const char*> starts) {
  for (const char* start : starts) {
    const std::size_t n = std::strlen(start);
    if (length >= n && std::memcmp(bytes, start, n) == 0) return true;
  }
  return false;
}

// "cacerts.pem" among the resources of the bundle that holds this code, when there is one.
std::string bundledCertificates() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&bundledCertificates), &info) || !info.dli_fname)
    return {};
  std::error_code error;
  const std::filesystem::path file =
      std::filesystem::path(info.dli_fname).parent_path() / "Resources" / "cacerts.pem";
  // The library takes the path in a buffer of 1024 bytes.
  if (!std::filesystem::is_regular_file(file, error) || file.native().size() >= 1024) return {};
  return file.native();
}

}  // namespace

OnlineTransportOptions OnlineTransportOptions::Current() {
  std::lock_guard guard(optionsLock());
  return installedOptions();
}

void OnlineTransportOptions::Install(const OnlineTransportOptions& options) {
  std::lock_guard guard(optionsLock());
  installedOptions() = options;
}

std::filesystem::path OnlineTransportOptions::DefaultLogFolder() {
  const std::optional<std::string> support =
      pf::KnownFolder::path(pf::KnownFolder::Kind::ApplicationSupport, false);
  if (!support) return {};
  return std::filesystem::path(*support) / "Refloom" / "Logs" / "Refloom Online";
}

std::filesystem::path OnlineTransportOptions::DefaultJournalLogFolder() {
  const std::filesystem::path online = DefaultLogFolder();
  return online.empty() ? online : online.parent_path() / "Refloom Web";
}

std::FILE* OpenOnlineLog(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "ab");
  if (!file) ::close(fd);
  return file;
}

void PrepareOnlineRequest(struct soap* soap) {
  COnlineCallState* state = COnlineCallState::Of(soap);
  if (!state || state->sessionId.empty()) return;
  state->cookieHeader = "Cookie: SID=" + state->sessionId;
  soap->http_extra_header = state->cookieHeader.c_str();
}

std::string RedactedForLog(struct soap* soap, std::string text) {
  return redacted(COnlineCallState::Of(soap), std::move(text));
}

COnlineCallState* COnlineCallState::Of(struct soap* soap) {
  return static_cast<COnlineCallState*>(WebCall::CConnectionState::Of(soap));
}

COnlineCallState::~COnlineCallState() {
  for (std::string& secret : secrets)
    pf::wipeMemory(secret.data(), secret.size());
  if (sentLog) std::fclose(sentLog);
  if (receivedLog) std::fclose(receivedLog);
  if (traceLog) std::fclose(traceLog);
}

void COnlineCallState::Open(struct soap* soap, const OnlineTransportOptions& options,
                            const std::filesystem::path& logs) {
  if (!logs.empty()) {
    std::error_code error;
    std::filesystem::create_directories(logs, error);
    logFolder = logs;
    sentLog = OpenOnlineLog(logs / "SENT.log");
    receivedLog = OpenOnlineLog(logs / "RECV.log");
    traceLog = OpenOnlineLog(logs / "TEST.log");
  }
  Settings settings;
  settings.connectTimeout = options.connectTimeout;
  settings.receiveTimeout = options.receiveTimeout;
  settings.inputMode = SOAP_C_UTFSTRING;
  settings.outputMode = SOAP_C_UTFSTRING;
  settings.caFile = options.caFile.empty() ? bundledCertificates() : options.caFile;
  // A failed TLS set-up fails the calls over TLS themselves.
  const int tls = Attach(soap, settings);
  m_context = soap;
  proxy.InitProxyServerSettings(soap);
  Trace("Opened: connect time-out " + std::to_string(options.connectTimeout) +
        " s, receive time-out " + std::to_string(options.receiveTimeout) + " s, certificates " +
        (settings.caFile.empty() ? std::string("of the system") : settings.caFile) +
        (tls ? ", TLS set-up failed with code " + std::to_string(tls) : std::string()));
}

void COnlineCallState::Close(struct soap* soap) {
  Trace("Closed");
  if (Detach(soap)) {
    // The context refers to the proxy's texts, which go with this state.
    soap->proxy_host = nullptr;
    soap->proxy_userid = nullptr;
    soap->proxy_passwd = nullptr;
  }
  m_context = nullptr;
}

void COnlineCallState::SetProxyCredentials(const std::string& user, const std::string& password) {
  proxy.SetCredentials(m_context, user, password);
  if (!password.empty()) secrets.push_back(password);
}

void COnlineCallState::Connected() {
  if (!m_context) return;
  if (m_heldHeader) m_context->http_extra_header = m_heldHeader;
  m_heldHeader = nullptr;
  // Inside the tunnel the requests are the service's: the proxy's credentials stay out.
  if (m_tunnelling && m_context->ssl) {
    m_context->proxy_userid = nullptr;
    m_context->proxy_passwd = nullptr;
  }
}

void COnlineCallState::Trace(const std::string& line) {
  if (!traceLog) return;
  const std::string stamped =
      "[" + std::to_string(static_cast<long long>(std::time(nullptr))) + "] " + line + "\n";
  logBytes(this, traceLog, stamped.data(), stamped.size());
}

void COnlineCallState::Connecting(const char* host, int port) {
  m_tunnelling = false;
  proxy.Choose(m_context, host ? host : "");
  Trace(std::string("Connect: ") + (host ? host : "") + ":" + std::to_string(port) +
        (proxy.Server().empty() ? std::string()
                                : " through the proxy " + proxy.Server().host + ":" +
                                      std::to_string(proxy.Server().port)));
  // The library would send the extra header with the tunnel's CONNECT and then drop it.
  if (m_context && m_context->proxy_host) {
    m_heldHeader = m_context->http_extra_header;
    m_context->http_extra_header = nullptr;
  }
}

void COnlineCallState::Sent(const char* bytes, std::size_t length) {
  if (length >= 8 && std::strncmp(bytes, "CONNECT ", 8) == 0) m_tunnelling = true;
  if (sentLog) logBytes(this, sentLog, bytes, length);
  if (startsMessage(bytes, length, {"GET ", "POST ", "PUT ", "HEAD "}))
    Trace("Send: " + firstLineOf(bytes, length) + " (" + std::to_string(length) + " bytes)");
}

void COnlineCallState::Received(const char* bytes, std::size_t length) {
  if (receivedLog) logBytes(this, receivedLog, bytes, length);
  if (startsMessage(bytes, length, {"HTTP/"})) Trace("Answer: " + firstLineOf(bytes, length));
}

void COnlineCallState::HeaderReceived(const char* key, const char* value) {
  // Before the tunnel's TLS is up only the proxy can answer; one that refuses the credentials
  // it asked for with 401 (tinyproxy does) means what 407 says.
  if (m_tunnelling && m_context && m_context->status == 401 && !m_context->ssl)
    m_context->status = SoapError::kProxyAuthenticationRequired;
  if (!key || !value || strcasecmp(key, "Set-Cookie") || std::strncmp(value, "SID=", 4)) return;
  std::string session(value + 4);
  session = session.substr(0, session.find(';'));
  while (!session.empty() && session.back() == ' ')
    session.pop_back();
  if (!sessionId.empty()) pf::wipeMemory(sessionId.data(), sessionId.size());
  sessionId = session;
  if (!session.empty()) secrets.push_back(session);
}

}  // namespace WT
