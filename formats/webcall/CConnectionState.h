#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

struct soap;

namespace WebCall {

// What one connection of a web client attaches to its SOAP context (the context's user
// pointer names it): the set-up every client gives a context, the cancel of the call under
// way, the socket as the cancelling thread reaches it, and the bounds of a call (its
// deadline, its reply's size), around the library's own transport, which it wraps: the
// bounds act as the bytes pass, not after the library has read them. A client's state
// derives from it for what its requests and logs need, and sees the transport through the
// protected hooks.
class CConnectionState {
 public:
  // How the context reaches the service.
  struct Settings {
    // Seconds; a part of a second is honoured, 0 waits without end.
    double connectTimeout = 30;
    double receiveTimeout = 600;
    // The library's modes added to the context's, for what it reads and what it writes.
    int inputMode = 0;
    int outputMode = 0;
    // The certificates that may sign the service's; the system's store when empty.
    std::string caFile;
    // Bytes of one reply that are held (what goes on to a file through an attachment stream
    // is not); 0 holds any. The bound acts as the bytes arrive: the reply is refused there.
    std::uint64_t maxReplyBytes = 0;
    // Seconds a call may take from BeginCall to its reply's last byte; 0 gives no end.
    double callSeconds = 0;
  };

  // How the transport itself failed the last call, where it knows more than the library's
  // code tells.
  enum class Failure {
    none,
    // The reply went over Settings::maxReplyBytes.
    replyTooLarge,
    // The call went past its own time.
    callTooSlow,
    // The call went past the latest end its caller gave BeginCall.
    latestPassed,
    // After the request went out, nothing came for the receive time-out, or the
    // connection closed before the reply was complete.
    stoppedAnswering,
  };
  using Clock = std::chrono::steady_clock;

  // The state attached to a context, or null for a context with none.
  static CConnectionState* Of(struct soap* soap);

  CConnectionState() = default;
  virtual ~CConnectionState();
  CConnectionState(const CConnectionState&) = delete;
  CConnectionState& operator=(const CConnectionState&) = delete;

  // Takes the context: its transport goes through this state, its time-outs and modes are
  // set, and its TLS checks the service's certificate chain and host name, so that what a
  // call carries goes to no other peer. The TLS context is made as the first secure
  // connection opens, which fails when it cannot be made. Answers 0.
  int Attach(struct soap* soap, const Settings& settings);
  // Closes the context's socket and gives the context its own transport back; false (and
  // nothing done) when the context is not attached to this state.
  bool Detach(struct soap* soap);

  // Any thread, while a call runs: marks the connection cancelled and shuts its socket, so
  // that a request blocked on it fails at once; a call not yet connected never connects,
  // and nothing more is read.
  void Cancel();
  // Before the next call on the same connection.
  void ClearCancelled();
  bool IsCancelled() const;

  // The call's thread, before its request: the call's time starts, to end at the latest at
  // `latest`, and its reply's count starts at 0.
  void BeginCall(Clock::time_point latest = Clock::time_point::max());
  // A call that moves a file takes this long instead (still ending by the latest end).
  void AllowCallSeconds(double seconds);
  // Reply bytes that went to a file rather than being held.
  void Streamed(std::size_t length);
  // After the call: how the transport failed it, when it did.
  Failure LastFailure() const { return m_failure; }
  // After a failed call: whether it failed on a connection kept from an earlier call because
  // the peer had closed it, after its request went out and before any byte of an answer
  // came, and not for a cancel, a time-out or a deadline: a request that changes nothing may
  // be made again on a new connection.
  bool KeptConnectionBroke() const;
  // The seconds the call was given, and the reply bound, for the user's message.
  double CallSeconds() const { return m_callSeconds; }
  std::uint64_t MaxReplyBytes() const { return m_maxReplyBytes; }

 protected:
  // The transport as it passes, for a client's logs and sessions; nothing by default.
  // Connecting comes before the socket opens (and a proxy's tunnel with it), Connected after
  // (whether it opened or not); Sent before the bytes go; Received after they came;
  // HeaderReceived before the library reads an answer's header.
  virtual void Connecting(const char* host, int port);
  virtual void Connected();
  virtual void Sent(const char* bytes, std::size_t length);
  virtual void Received(const char* bytes, std::size_t length);
  virtual void HeaderReceived(const char* key, const char* value);

 private:
  static int openSocket(struct soap* soap, const char* endpoint, const char* host, int port);
  static int closeSocket(struct soap* soap, int socket);
  static int sendBytes(struct soap* soap, const char* bytes, std::size_t length);
  static std::size_t receiveBytes(struct soap* soap, char* bytes, std::size_t length);
  static int parseHeader(struct soap* soap, const char* key, const char* value);
  static int closeConnection(struct soap* soap);
  static int poll(struct soap* soap);

  // When the call must have ended (Clock::time_point::max() without an end).
  Clock::time_point Deadline() const;
  // The seconds the call has left (0: no end); false, with the failure recorded, once it has
  // none.
  bool TimeLeft(double& seconds);
  // Records the call's first failure only.
  bool SetFailure(Failure failure);
  // The context's TLS, trusting the certificates of Settings::caFile; the library's code.
  int MakeTls(struct soap* soap);

  double m_connectSeconds = 0;
  double m_receiveSeconds = 0;
  double m_settingsCallSeconds = 0;
  double m_callSeconds = 0;
  std::uint64_t m_maxReplyBytes = 0;
  Clock::time_point m_callStart = Clock::time_point::min();
  Clock::time_point m_latest = Clock::time_point::max();
  std::uint64_t m_received = 0;
  std::uint64_t m_streamed = 0;
  // Whether the call opened its socket, sent anything on it, and found that the peer had
  // closed it (rather than fallen silent).
  bool m_openedInCall = false;
  bool m_sentInCall = false;
  bool m_peerClosed = false;
  Failure m_failure = Failure::none;
  std::string m_caFile;
  bool m_tlsMade = false;

  std::atomic<bool> m_cancelled{false};
  // The socket is closed only by the thread that runs the call, under the lock, so that a
  // cancel never shuts down a number reused meanwhile.
  std::mutex m_socketLock;
  int m_socket = -1;

  // The library's own transport, which these hooks wrap.
  int (*m_openSocket)(struct soap*, const char*, const char*, int) = nullptr;
  int (*m_closeSocket)(struct soap*, int) = nullptr;
  int (*m_sendBytes)(struct soap*, const char*, std::size_t) = nullptr;
  std::size_t (*m_receiveBytes)(struct soap*, char*, std::size_t) = nullptr;
  int (*m_parseHeader)(struct soap*, const char*, const char*) = nullptr;
  int (*m_closeConnection)(struct soap*) = nullptr;
  int (*m_poll)(struct soap*) = nullptr;
};

}  // namespace WebCall
