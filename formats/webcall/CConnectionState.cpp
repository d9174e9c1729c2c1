#include "formats/webcall/CConnectionState.h"

#include <pthread.h>
#include <signal.h>
#include <stdsoap2.h>
#include <sys/socket.h>

namespace WebCall {

namespace {

// TLS writes to the socket on its own (a close alert, an answer to the peer's records), also
// while it reads; on a socket that a cancel or the peer shut, that raises SIGPIPE, which would
// end the program. Held blocked on the thread for each step of the transport, and one raised
// meanwhile taken back.
class HeldSigPipe {
 public:
  HeldSigPipe() {
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    m_wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
  }
  ~HeldSigPipe() {
    sigset_t pending;
    sigemptyset(&pending);
    if (!m_wasPending && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const timespec none{};
      (void)sigtimedwait(&m_pipe, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
  }
  HeldSigPipe(const HeldSigPipe&) = delete;
  HeldSigPipe& operator=(const HeldSigPipe&) = delete;

 private:
  sigset_t m_pipe{};
  sigset_t m_previous{};
  bool m_wasPending = false;
};

// A time-out in the library's form: whole seconds, or a negative count of microseconds for
// a part of a second.
int libraryTimeout(double seconds) {
  if (seconds <= 0) return 0;
  if (seconds >= 1 && seconds == static_cast<double>(static_cast<int>(seconds)))
    return static_cast<int>(seconds);
  return -static_cast<int>(seconds * 1000000);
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
  // A large upload takes the time it takes.
  soap->send_timeout = 0;
  soap_set_imode(soap, settings.inputMode);
  soap_set_omode(soap, settings.outputMode);

  unsigned short flags = SOAP_SSL_DEFAULT;
  if (!settings.caFile.empty()) flags |= SOAP_SSL_NO_DEFAULT_CA_PATH;
  return soap_ssl_client_context(soap, flags, nullptr, nullptr,
                                 settings.caFile.empty() ? nullptr : settings.caFile.c_str(),
                                 nullptr, nullptr);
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

void CConnectionState::Connecting(const char*, int) {}
void CConnectionState::Sent(const char*, std::size_t) {}
void CConnectionState::Received(const char*, std::size_t) {}
void CConnectionState::HeaderReceived(const char*, const char*) {}

int CConnectionState::openSocket(struct soap* soap, const char* endpoint, const char* host,
                                 int port) {
  CConnectionState* state = Of(soap);
  if (state->m_cancelled) {
    soap->error = SOAP_TCP_ERROR;
    return SOAP_INVALID_SOCKET;
  }
  state->Connecting(host, port);
  HeldSigPipe held;
  const int socket = state->m_openSocket(soap, endpoint, host, port);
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
  state->Sent(bytes, length);
  HeldSigPipe held;
  return state->m_sendBytes(soap, bytes, length);
}

std::size_t CConnectionState::receiveBytes(struct soap* soap, char* bytes, std::size_t length) {
  CConnectionState* state = Of(soap);
  if (state->m_cancelled) return 0;
  std::size_t received = 0;
  {
    HeldSigPipe held;
    received = state->m_receiveBytes(soap, bytes, length);
  }
  if (received > 0) state->Received(bytes, received);
  return received;
}

int CConnectionState::closeConnection(struct soap* soap) {
  HeldSigPipe held;
  return Of(soap)->m_closeConnection(soap);
}

int CConnectionState::poll(struct soap* soap) {
  HeldSigPipe held;
  return Of(soap)->m_poll(soap);
}

int CConnectionState::parseHeader(struct soap* soap, const char* key, const char* value) {
  CConnectionState* state = Of(soap);
  state->HeaderReceived(key, value);
  return state->m_parseHeader(soap, key, value);
}

}  // namespace WebCall
