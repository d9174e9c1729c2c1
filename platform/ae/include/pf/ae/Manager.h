#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pf/Ref.h"
#include "pf/Timer.h"
#include "pf/ae/Constants.h"
#include "pf/ae/Event.h"
#include "pf/ae/HandlerTable.h"
#include "pf/ae/RunningApplication.h"

namespace pf {
class Runtime;
}

namespace pf::ae {

namespace detail {
struct Connection;
}

// How a send waits for its reply.
enum class SendMode {
  NoReply = 1,     // returns once the event is on its way; no reply comes
  QueueReply = 2,  // returns at once; the reply later arrives as an 'aevt'/'ansr' event
  WaitReply = 3,   // runs the loop in a private mode until the reply, the time-out or an error
};

// The events of one runtime: its handler table, its sockets and its sends. Everything runs
// on the main thread, from run-loop sources: incoming events are served in the common modes;
// a waiting send serves, in its private mode, only its reply and the incoming events that its
// filter accepts; the others are kept and handled, in order, after the wait.
class Manager {
 public:
  // Which incoming events a waiting send lets through.
  using Filter = std::function<bool(const Event& event)>;

  // The mode in which a waiting send runs the loop.
  static const std::string WaitMode;

  explicit Manager(Runtime& rt);
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // The manager of the current runtime, made on first use.
  static Manager& shared();

  HandlerTable& handlers() { return handlers_; }
  void installHandler(FourCC eventClass, FourCC eventID, HandlerTable::Handler handler);
  bool removeHandler(FourCC eventClass, FourCC eventID);

  // Makes this process reachable by process id and, when signature is not 0, by signature,
  // and lists it in the process registry. executable defaults to this program's path.
  // A signature that a live process already holds stays with it (this process is then
  // reachable by process id only). Registering again replaces the earlier registration.
  [[nodiscard]] Status registerApplication(const std::string& bundleIdentifier, FourCC signature,
                                           std::string executable = {});
  // Removes this process's sockets and registry entry (also done by the destructor).
  void unregisterApplication();
  // The registration, when there is one.
  const std::optional<RunningApplication>& registration() const { return registration_; }
  // Whether the signature's socket is this process's.
  bool holdsSignature() const { return signatureFd_ >= 0; }

  // Sends event to its target ('kpid' or 'sign' address). Returns the transport's status:
  // kErrProcessNotFound when nobody answers at the address, kErrConnectionInvalid when the
  // connection fails or is refused, kErrTimeout when a waiting send's time ran out on the
  // runtime's clock, kErrUnknownAddressType, kErrUnknownSendMode; an error of the receiver
  // comes in the reply's 'errn'. With WaitReply, reply (when not null) receives the reply.
  // timeoutSeconds: kDefaultTimeout (60 s), kNoTimeout, or seconds.
  [[nodiscard]] Status send(const Event& event, Event* reply, SendMode mode,
                            double timeoutSeconds = kDefaultTimeout, Filter filter = {});

  // What the connections of other processes may hold at once. Past either bound the
  // connection quiet the longest is dropped (and logged), so that a few stalled senders
  // cannot take the process's memory or descriptors. A message alone may be
  // Wire::kMaxPayload (128 MiB): the bound leaves room for one and a few small ones.
  struct Limits {
    std::size_t connections = 64;
    std::size_t bufferedBytes = 192u << 20;  // unfinished messages read and replies unsent
  };
  void setLimits(const Limits& limits) { limits_ = limits; }
  const Limits& limits() const { return limits_; }
  // While accept fails for want of descriptors or memory, the listeners rest this long, from
  // the first value doubling up to the second, rather than wake the loop at once again.
  static constexpr double kFirstAcceptPause = 0.05;
  static constexpr double kLongestAcceptPause = 2;

  // For tests and diagnostics.
  std::size_t connectionCount() const { return connections_.size(); }
  std::size_t incomingConnectionCount() const;
  std::size_t bufferedBytes() const;
  // How often accepting a connection failed for want of descriptors or memory.
  std::size_t failedAccepts() const { return failedAccepts_; }
  std::size_t pendingQueuedReplies() const;
  std::size_t deferredEventCount() const { return deferred_.size(); }

 private:
  using ConnectionPtr = std::shared_ptr<detail::Connection>;
  struct Deferred {
    std::uint64_t connection;
    Event event;
    bool replyWanted;
  };
  struct Wait {
    Filter filter;
  };

  int addListener(int fd);
  void onListener(int fd);
  // Stops listening for a while after accept failed with error.
  void pauseListening(int error);
  // Makes room for one more incoming connection, or false when none can go.
  bool roomForConnection();
  // Drops the connections quiet the longest until what they hold is within the limit;
  // false when c itself went.
  bool withinBufferLimit(const ConnectionPtr& c);
  // The incoming connection quiet the longest that holds bytes (any when holding is false);
  // handlers running for it keep it.
  ConnectionPtr quietest(bool holding) const;
  void drop(const ConnectionPtr& c, const std::string& why);
  ConnectionPtr addConnection(int fd, bool incoming, std::vector<std::string> modes);
  void watch(detail::Connection& c);
  void onConnection(std::uint64_t id, short revents);
  void readInput(const ConnectionPtr& c);
  void processIncoming(const ConnectionPtr& c);
  void processOutgoing(const ConnectionPtr& c);
  void refuse(ConnectionPtr c, Status status);
  void serve(std::uint64_t connection, const Event& event, bool replyWanted);
  void writeTo(ConnectionPtr c, std::string bytes);
  void flush(ConnectionPtr c);
  void finishOutgoing(ConnectionPtr c, Status status, Event reply);
  void close(std::uint64_t id);
  void scheduleDeferred();
  void runDeferred();
  bool inWait() const;

  Runtime& rt_;
  HandlerTable handlers_;
  std::optional<RunningApplication> registration_;
  std::filesystem::path folder_;
  int pidFd_ = -1;
  int signatureFd_ = -1;
  // The socket files this process made (path, inode), removed only while still its own.
  std::vector<std::pair<std::filesystem::path, std::uint64_t>> bound_;
  std::vector<int> listenerSources_;
  Limits limits_;
  std::uint64_t activity_ = 0;  // counts reads and accepts, to find who is quiet the longest
  std::size_t failedAccepts_ = 0;
  double acceptPause_ = 0;  // 0 while accepting
  pf::Ref<pf::Timer> acceptTimer_;
  std::map<std::uint64_t, ConnectionPtr> connections_;
  std::uint64_t nextConnection_ = 1;
  std::vector<Wait> waits_;
  std::deque<Deferred> deferred_;
  bool deferredScheduled_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pf::ae
