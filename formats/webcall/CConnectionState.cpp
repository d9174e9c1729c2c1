#include "formats/webcall/CConnectionState.h"

#include <poll.h>
#include <stdsoap2.h>
#include <strings.h>
#include <sys/socket.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <string>

#include "formats/webcall/tls/SharedTrust.h"
#include "pf/HeldSigPipe.h"
#include "pf/Module.h"

namespace WebCall {

namespace {

// A time-out in the library's form: whole seconds, or a negative count of microseconds for
// a part of a second.
int libraryTimeout(double seconds) {
  if (seconds <= 0) return 0;
  // Microseconds only as far as they fit; a longer wait in whole seconds, rounded up.
  if (seconds >= 2000) return static_cast<int>(std::min(std::ceil(seconds), 2e9));
  if (seconds >= 1 && seconds == std::floor(seconds)) return static_cast<int>(seconds);
  // The shortest wait the library has: never 0, which would wait without end.
  return -std::max(static_cast<int>(seconds * 1000000), 1);
}

// The module that shares the certificates between calls; null when it cannot be loaded.
const SharedTrustCalls* sharedTrust() {
  static const SharedTrustCalls* calls = [] {
    std::string why;
    auto entry = reinterpret_cast<SharedTrustEntry>(pf::moduleEntry(
        REFLOOM_WEBCALL_TLS_MODULE, REFLOOM_WEBCALL_TLS_MODULE_NAME, kSharedTrustEntry, &why));
    return entry ? entry() : nullptr;
  }();
  return calls;
}

// Whether the peer has closed or reset the socket; a peer that is only silent has not.
bool peerClosed(int socket) {
  if (socket < 0) return false;
  pollfd polled{socket, POLLIN, 0};
  if (::poll(&polled, 1, 0) <= 0) return false;
  if (polled.revents & (POLLHUP | POLLERR)) return true;
  char next = 0;
  const ssize_t peeked = ::recv(socket, &next, 1, MSG_PEEK | MSG_DONTWAIT);
  return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Of two waits in seconds (0: without end), the shorter.
double shorterWait(double a, double b) {
  if (a <= 0) return b;
  if (b <= 0) return a;
  return std::min(a, b);
}

}  // namespace

CConnectionState* CConnectionState::Of(struct soap* soap) {
  return soap ? static_cast<CConnectionState*>(soap->user) : nullptr;
}

CConnectionState::~CConnectionState() = default;

int CConnectionState::Attach(struct soap* soap, const Settings& settings) {
  static std::once_flag tlsReady;
  std::call_once(tlsReady, [] { soap_ssl_init(); });

  soap->user = this;
  m_openSocket = soap->fopen;
  m_closeSocket = soap->fclosesocket;
  m_sendBytes = soap->fsend;
  m_receiveBytes = soap->frecv;
  m_parseHeader = soap->fparsehdr;
  m_closeConnection = soap->fclose;
  m_poll = soap->fpoll;
  soap->fopen = openSocket;
  soap->fclosesocket = closeSocket;
  soap->fsend = sendBytes;
  soap->frecv = receiveBytes;
  soap->fparsehdr = parseHeader;
  if (m_closeConnection) soap->fclose = closeConnection;
  if (m_poll) soap->fpoll = poll;

  soap->connect_timeout = libraryTimeout(settings.connectTimeout);
  soap->recv_timeout = libraryTimeout(settings.receiveTimeout);
  // A large upload takes the time it takes, within the call's.
  soap->send_timeout = 0;
  m_connectSeconds = settings.connectTimeout;
  m_receiveSeconds = settings.receiveTimeout;
  m_settingsCallSeconds = m_callSeconds = settings.callSeconds;
  m_maxReplyBytes = settings.maxReplyBytes;
  soap_set_imode(soap, settings.inputMode);
  soap_set_omode(soap, settings.outputMode);

  // The TLS context is made when a secure connection opens: reading the system's store of
  // certificates takes tens of milliseconds, which a call over plain HTTP need not pay.
  m_caFile = settings.caFile;
  m_tlsMade = false;
  return 0;
}

int CConnectionState::MakeTls(struct soap* soap) {
  // The context is made without certificates, then given the ones read once for the process.
  if (const SharedTrustCalls* shared = sharedTrust();
      shared &&
      soap_ssl_client_context(soap, SOAP_SSL_DEFAULT | SOAP_SSL_NO_DEFAULT_CA_PATH, nullptr,
                              nullptr, nullptr, nullptr, nullptr) == 0 &&
      shared->trust(soap->ctx, m_caFile.c_str()) == 1) {
    m_tlsMade = true;
    return 0;
  }
  // Else the context reads them itself.
  unsigned short flags = SOAP_SSL_DEFAULT;
  if (!m_caFile.empty()) flags |= SOAP_SSL_NO_DEFAULT_CA_PATH;
  const int made =
      soap_ssl_client_context(soap, flags, nullptr, nullptr,
                              m_caFile.empty() ? nullptr : m_caFile.c_str(), nullptr, nullptr);
  m_tlsMade = made == 0;
  return made;
}

bool CConnectionState::Detach(struct soap* soap) {
  if (!soap || soap->user != this) return false;
  soap_closesock(soap);
  // The context outlives this part of the connection: it gets its own transport back.
  soap->fopen = m_openSocket;
  soap->fclosesocket = m_closeSocket;
  soap->fsend = m_sendBytes;
  soap->frecv = m_receiveBytes;
  soap->fparsehdr = m_parseHeader;
  soap->fclose = m_closeConnection;
  soap->fpoll = m_poll;
  soap->user = nullptr;
  return true;
}

void CConnectionState::Cancel() {
  m_cancelled = true;
  std::lock_guard guard(m_socketLock);
  // Shut down, not closed: the socket's number stays ours until the call's own thread
  // closes it.
  if (m_socket >= 0) ::shutdown(m_socket, SHUT_RDWR);
}

void CConnectionState::ClearCancelled() {
  m_cancelled = false;
}

bool CConnectionState::IsCancelled() const {
  return m_cancelled;
}

void CConnectionState::BeginCall(Clock::time_point latest) {
  m_callStart = Clock::now();
  m_latest = latest;
  m_callSeconds = m_settingsCallSeconds;
  m_received = 0;
  m_streamed = 0;
  m_openedInCall = false;
  m_sentInCall = false;
  m_peerClosed = false;
  m_failure = Failure::none;
}

bool CConnectionState::KeptConnectionBroke() const {
  return !m_openedInCall && m_sentInCall && m_peerClosed && m_received == 0 && !m_cancelled &&
         (m_failure == Failure::none || m_failure == Failure::stoppedAnswering);
}

void CConnectionState::AllowCallSeconds(double seconds) {
  m_callSeconds = seconds;
}

void CConnectionState::Streamed(std::size_t length) {
  m_streamed += length;
}

CConnectionState::Clock::time_point CConnectionState::Deadline() const {
  if (m_callStart == Clock::time_point::min()) return Clock::time_point::max();
  Clock::time_point own = Clock::time_point::max();
  if (m_callSeconds > 0)
    own = m_callStart +
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_callSeconds));
  return std::min(own, m_latest);
}

bool CConnectionState::SetFailure(Failure failure) {
  if (m_failure != Failure::none) return false;
  m_failure = failure;
  return true;
}

bool CConnectionState::TimeLeft(double& seconds) {
  seconds = 0;
  const Clock::time_point deadline = Deadline();
  if (deadline == Clock::time_point::max()) return true;
  seconds = std::chrono::duration<double>(deadline - Clock::now()).count();
  if (seconds > 0) return true;
  (void)SetFailure(deadline == m_latest ? Failure::latestPassed : Failure::callTooSlow);
  return false;
}

void CConnectionState::Connecting(const char*, int) {}
void CConnectionState::Connected() {}
void CConnectionState::Sent(const char*, std::size_t) {}
void CConnectionState::Received(const char*, std::size_t) {}
void CConnectionState::HeaderReceived(const char*, const char*) {}

int CConnectionState::openSocket(struct soap* soap, const char* endpoint, const char* host,
                                 int port) {
  CConnectionState* state = Of(soap);
  double left = 0;
  if (state->m_cancelled || !state->TimeLeft(left)) {
    soap->error = SOAP_TCP_ERROR;
    return SOAP_INVALID_SOCKET;
  }
  soap->connect_timeout = libraryTimeout(shorterWait(state->m_connectSeconds, left));
  // A secure connection verifies the service's chain and host name; without its context the
  // call fails here, before anything is sent.
  if (endpoint && strncasecmp(endpoint, "https:", 6) == 0 && !state->m_tlsMade) {
    if (state->MakeTls(soap) != 0) {
      if (!soap->error) soap->error = SOAP_SSL_ERROR;
      return SOAP_INVALID_SOCKET;
    }
  }
  state->Connecting(host, port);
  state->m_openedInCall = true;
  pf::HeldSigPipe held;
  const int socket = state->m_openSocket(soap, endpoint, host, port);
  state->Connected();
  std::lock_guard guard(state->m_socketLock);
  state->m_socket = socket;
  if (state->m_cancelled && socket >= 0) ::shutdown(socket, SHUT_RDWR);
  return socket;
}

int CConnectionState::closeSocket(struct soap* soap, int socket) {
  CConnectionState* state = Of(soap);
  std::lock_guard guard(state->m_socketLock);
  if (state->m_socket == socket) state->m_socket = -1;
  return state->m_closeSocket(soap, socket);
}

int CConnectionState::sendBytes(struct soap* soap, const char* bytes, std::size_t length) {
  CConnectionState* state = Of(soap);
  double left = 0;
  if (!state->TimeLeft(left)) return SOAP_EOF;
  soap->send_timeout = libraryTimeout(left);
  state->m_sentInCall = true;
  state->Sent(bytes, length);
  pf::HeldSigPipe heldPipe;
  const int result = state->m_sendBytes(soap, bytes, length);
  // A send the deadline cut short failed for the deadline.
  if (result != SOAP_OK) {
    (void)state->TimeLeft(left);
    if (state->m_received == 0) state->m_peerClosed = peerClosed(soap->socket);
  }
  return result;
}

std::size_t CConnectionState::receiveBytes(struct soap* soap, char* bytes, std::size_t length) {
  CConnectionState* state = Of(soap);
  double left = 0;
  if (state->m_cancelled || !state->TimeLeft(left)) return 0;
  soap->recv_timeout = libraryTimeout(shorterWait(state->m_receiveSeconds, left));
  std::size_t received = 0;
  {
    pf::HeldSigPipe heldPipe;
    received = state->m_receiveBytes(soap, bytes, length);
  }
  if (received == 0) {
    if (state->m_received == 0) state->m_peerClosed = peerClosed(soap->socket);
    // The request went out and the peer closed, kept silent for the time-out, or the socket
    // failed; the deadline's failure when that is what ended the wait. (An end that was
    // the reply's own fails nothing: the failure only explains a call that failed.)
    if (state->TimeLeft(left) && !state->m_cancelled)
      (void)state->SetFailure(Failure::stoppedAnswering);
    return 0;
  }
  state->m_received += received;
  state->Received(bytes, received);
  const std::uint64_t held = state->m_received - std::min(state->m_streamed, state->m_received);
  if (state->m_maxReplyBytes && held > state->m_maxReplyBytes) {
    (void)state->SetFailure(Failure::replyTooLarge);
    return 0;
  }
  return received;
}

int CConnectionState::closeConnection(struct soap* soap) {
  pf::HeldSigPipe held;
  return Of(soap)->m_closeConnection(soap);
}

int CConnectionState::poll(struct soap* soap) {
  pf::HeldSigPipe held;
  return Of(soap)->m_poll(soap);
}

int CConnectionState::parseHeader(struct soap* soap, const char* key, const char* value) {
  CConnectionState* state = Of(soap);
  state->HeaderReceived(key, value);
  return state->m_parseHeader(soap, key, value);
}

}  // namespace WebCall
