/*
 * Sends events to other processes over Unix sockets and serves the events that arrive, all on the
 * main run loop. registerApplication opens the listening sockets; each accepted connection then
 * goes through readInput, processIncoming and serve, and its reply leaves through writeTo and
 * flush. send opens one connection per event, whose reply comes back through processOutgoing and
 * finishOutgoing. connections_ is the shared state: callbacks hold a connection's id and look it
 * up again, since a handler may run the loop and close it meanwhile. During a waiting send the
 * loop runs in WaitMode, and events its filter does not accept are kept in deferred_ until a
 * common mode runs.
 */
#include "pf/ae/Manager.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <vector>

#include "pf/Clock.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/Timer.h"
#include "pf/ae/ProcessRegistry.h"
#include "pf/ae/SocketFolder.h"
#include "pf/ae/Wire.h"
#include "platform/ae/src/Connection.h"
#include "platform/ae/src/UnixSocket.h"

namespace pf::ae {

using detail::Connection;
using detail::UnixSocket;

// A run-loop mode of its own, so that a waiting send runs only the sources and timers that were
// added for it.
const std::string Manager::WaitMode = "pf.ae.WaitReply";

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

std::string selfExecutable() {
  char buf[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the returned length. A failure
  // gives an empty string.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

std::uint64_t inodeOf(const std::filesystem::path& p) {
  struct stat st;
  // lstat looks at the path itself, not at what a link there points to. 0 stands for no file, and
  // unregisterApplication then leaves the path alone.
  return ::lstat(p.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

bool breaksLine(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

// The socket of a 'kpid' or 'sign' address.
Status socketOf(const Descriptor& target, const std::filesystem::path& folder,
                std::filesystem::path& path) {
  if (target.type() == kTypeProcessID) {
    auto pid = target.toProcessID();
    // Zero and negative ids name no single process, so they end here before a path is made from
    // them.
    if (!pid || *pid <= 0) return kErrProcessNotFound;
    path = SocketFolder::pidSocket(folder, *pid);
    return kNoErr;
  }
  if (target.type() == kTypeSignature) {
    auto sig = target.toSignature();
    if (!sig || *sig == 0) return kErrProcessNotFound;
    path = SocketFolder::signatureSocket(folder, *sig);
    return kNoErr;
  }
  return kErrUnknownAddressType;
}

// A reply that carries the ids of the event it answers (a refusal carries return id 0).
Event answerTo(std::int16_t returnID, std::int32_t transactionID, const Event& reply,
               Status status) {
  Event a(kClassCore, kEventAnswer, Descriptor(), returnID, transactionID);
  if (!reply.isNull()) a.setParams(reply.params());
  a.setSenderPid(reply.senderPid());
  // An error number the reply already carries is more exact than the status and is kept.
  if (status != kNoErr && !a.hasParam(kKeyErrorNumber))
    a.putParam(kKeyErrorNumber, Descriptor::fromLong(status));
  return a;
}

}  // namespace

Manager::Manager(Runtime& rt) : rt_(rt) {}

// alive_ is cleared first: callbacks already queued on the loop hold a weak reference to it and
// return when it is false or gone.
Manager::~Manager() {
  *alive_ = false;
  unregisterApplication();
  // close erases from connections_, so the ids are collected before any is closed; erasing inside
  // the loop would break its iterator.
  std::vector<std::uint64_t> ids;
  for (auto& [id, c] : connections_)
    ids.push_back(id);
  for (auto id : ids)
    close(id);
}

Manager& Manager::shared() {
  Runtime& rt = Runtime::current();
  return rt.obtain<Manager>([&rt] { return std::make_shared<Manager>(rt); });
}

void Manager::installHandler(FourCC eventClass, FourCC eventID, HandlerTable::Handler handler) {
  handlers_.install(eventClass, eventID, std::move(handler));
}

bool Manager::removeHandler(FourCC eventClass, FourCC eventID) {
  return handlers_.remove(eventClass, eventID);
}

// Any earlier registration is dropped first, so a failed call leaves the application unregistered.
// The socket for the process id must listen or the call fails, while the signature socket is
// optional. The registry entry is written last, once the sockets it leads to are listening.
Status Manager::registerApplication(const std::string& bundleIdentifier, FourCC signature,
                                    std::string executable) {
  if (!rt_.isMainThread()) {
    rt_.reportFault("pf::ae::Manager::registerApplication off the main thread");
    return kErrConnectionInvalid;
  }
  unregisterApplication();
  if (executable.empty()) executable = selfExecutable();
  // Checked before anything is created, so this refusal has nothing to undo.
  if (breaksLine(bundleIdentifier) || breaksLine(executable)) return kErrConnectionInvalid;
  std::string why;
  auto folder = SocketFolder::locate(&why);
  if (!folder) {
    rt_.log("events: no socket folder: " + why);
    return kErrConnectionInvalid;
  }
  RunningApplication app{::getpid(), bundleIdentifier, signature, std::move(executable)};

  auto pidPath = SocketFolder::pidSocket(*folder, app.pid);
  pidFd_ = UnixSocket::listenAt(pidPath, &why);
  if (pidFd_ < 0) {
    rt_.log("events: cannot listen: " + why);
    return kErrConnectionInvalid;
  }
  // The inode is noted so that unregisterApplication can tell this socket file from one another
  // process has since put at the same path.
  bound_.push_back({pidPath, inodeOf(pidPath)});
  listenerSources_.push_back(addListener(pidFd_));
  if (signature != 0) {
    auto sigPath = SocketFolder::signatureSocket(*folder, signature);
    bool taken = false;
    signatureFd_ = UnixSocket::listenAt(sigPath, &why, &taken);
    if (signatureFd_ >= 0) {
      bound_.push_back({sigPath, inodeOf(sigPath)});
      listenerSources_.push_back(addListener(signatureFd_));
    } else if (!taken) {
      // Held by a running copy is the usual case (holdsSignature says so); only a socket
      // that could not be made at all is worth a line.
      rt_.log("events: reachable by process id only: " + why);
    }
  }
  folder_ = *folder;
  if (!ProcessRegistry::writeInfo(folder_, app)) {
    rt_.log("events: cannot write the registry entry in " + folder_.string());
    // registration_ is not set yet, so this call only stops the listeners and removes the sockets
    // made above.
    unregisterApplication();
    return kErrConnectionInvalid;
  }
  registration_ = std::move(app);
  return kNoErr;
}

// May be called when nothing or only half is set up. Open connections are left alone; only the
// listeners, socket files and registry entry go.
void Manager::unregisterApplication() {
  // The timer goes first, because its callback would add listeners again for the descriptors
  // closed below.
  if (acceptTimer_) acceptTimer_->invalidate();
  acceptTimer_.reset();
  acceptPause_ = 0;
  // The sources leave the loop before their descriptors are closed, since the kernel may give the
  // same number to an unrelated file at once.
  for (int source : listenerSources_)
    rt_.mainRunLoop().removeDescriptor(source);
  listenerSources_.clear();
  if (pidFd_ >= 0) ::close(pidFd_);
  if (signatureFd_ >= 0) ::close(signatureFd_);
  pidFd_ = signatureFd_ = -1;
  for (auto& [path, inode] : bound_)
    if (inode != 0 && inodeOf(path) == inode) ::unlink(path.c_str());
  bound_.clear();
  if (registration_) ::unlink(SocketFolder::infoFile(folder_, registration_->pid).c_str());
  registration_.reset();
}

std::size_t Manager::pendingQueuedReplies() const {
  return std::count_if(connections_.begin(), connections_.end(), [](const auto& e) {
    return !e.second->incoming && e.second->mode == SendMode::QueueReply && !e.second->done;
  });
}

// Listening goes on in WaitMode too, so a process that is being waited for can send an event back
// before it replies.
int Manager::addListener(int fd) {
  return rt_.mainRunLoop().addDescriptor(fd, POLLIN, [this, fd](short) { onListener(fd); },
                                         {RunLoop::Common, WaitMode});
}

// Accepts until the backlog is empty, so one wake-up can bring in several connections. Every
// failure that is not retried ends the loop, among them the usual one, that nothing is left to
// accept.
void Manager::onListener(int fd) {
  for (;;) {
    int c = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (c < 0) {
      // An aborted connection concerns only itself; the next one in the backlog may be good.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // The connection waits in the backlog; polling again at once would find it there
      // and fail the same way, for as long as the shortage lasts.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        pauseListening(errno);
      return;
    }
    // A successful accept ends the shortage, so the next one starts from the shortest pause and is
    // logged again.
    if (acceptPause_ > 0) {
      rt_.log("events: accepting connections again");
      acceptPause_ = 0;
    }
    // Only this user's processes may talk to us; the check comes before any byte is read.
    ucred cred{};
    if (!UnixSocket::peerCredentials(c, cred) ||
        !UnixSocket::acceptsPeer(cred, ::geteuid(), false)) {
      rt_.log("events: refused a connection from uid " + std::to_string(cred.uid) + " (pid " +
              std::to_string(cred.pid) + ")");
      ::close(c);
      continue;
    }
    if (!roomForConnection()) {
      rt_.log("events: refused a connection from pid " + std::to_string(cred.pid) + ": " +
              std::to_string(limits_.connections) + " connections are busy");
      ::close(c);
      continue;
    }
    // Incoming connections are read in WaitMode as well, or the filter of a waiting send would
    // never see an event.
    auto conn = addConnection(c, true, {RunLoop::Common, WaitMode});
    conn->peerPid = cred.pid;
    conn->lastActivity = ++activity_;
    watch(*conn);
  }
}

// Each failure in a row doubles the pause up to kLongestAcceptPause: the first pause, then twice,
// then four times as long. Both listeners are taken off the loop meanwhile, since their waiting
// connections would wake it again at once.
void Manager::pauseListening(int error) {
  ++failedAccepts_;
  acceptPause_ =
      acceptPause_ == 0 ? kFirstAcceptPause : std::min(acceptPause_ * 2, kLongestAcceptPause);
  // True at the first failure of a shortage, so the repeats do not fill the log.
  if (acceptPause_ == kFirstAcceptPause)
    rt_.log(std::string("events: cannot accept connections (") + std::strerror(error) +
            "); trying again at intervals of up to " + std::to_string(int(kLongestAcceptPause)) +
            " s");
  for (int source : listenerSources_)
    rt_.mainRunLoop().removeDescriptor(source);
  listenerSources_.clear();
  if (acceptTimer_) acceptTimer_->invalidate();
  // The timer goes with the listeners: unregisterApplication, which the destructor calls,
  // ends it.
  acceptTimer_ = Timer::make(acceptPause_, false, [this](Timer&) {
    // acceptPause_ is kept here, so if the next accept fails too, the pause grows. The descriptors
    // stayed open, so waiting connections are still in the backlog.
    for (int fd : {pidFd_, signatureFd_})
      if (fd >= 0) listenerSources_.push_back(addListener(fd));
  });
  rt_.mainRunLoop().addTimer(acceptTimer_, {RunLoop::Common, WaitMode});
}

std::size_t Manager::incomingConnectionCount() const {
  return std::count_if(connections_.begin(), connections_.end(),
                       [](const auto& e) { return e.second->incoming; });
}

std::size_t Manager::bufferedBytes() const {
  std::size_t total = 0;
  for (const auto& [id, c] : connections_)
    if (c->incoming) total += c->buffered();
  return total;
}

// The smallest lastActivity marks the connection that has been quiet the longest. One with a
// running handler is never chosen, and with holding set neither is one that holds no bytes, as
// closing it would free none. Null means there is no candidate.
Manager::ConnectionPtr Manager::quietest(bool holding) const {
  ConnectionPtr found;
  for (const auto& [id, c] : connections_) {
    if (!c->incoming || c->serving > 0 || (holding && c->buffered() == 0)) continue;
    if (!found || c->lastActivity < found->lastActivity) found = c;
  }
  return found;
}

void Manager::drop(const ConnectionPtr& c, const std::string& why) {
  rt_.log("events: dropped the connection of pid " + std::to_string(c->peerPid) +
          ", quiet the longest, holding " + std::to_string(c->buffered()) + " bytes: " + why);
  close(c->id);
}

bool Manager::roomForConnection() {
  // The test uses >= because the new connection is not counted yet: with a limit of 2 and 2 open,
  // one is dropped and the new one makes 2 again. Every round closes one, so the loop ends.
  while (incomingConnectionCount() >= limits_.connections) {
    ConnectionPtr c = quietest(false);
    if (!c) return false;
    drop(c, "more than " + std::to_string(limits_.connections) + " connections");
  }
  return true;
}

// Closes quiet connections until the total fits. It returns false only when c itself was closed,
// and the caller must then stop using it.
bool Manager::withinBufferLimit(const ConnectionPtr& c) {
  while (bufferedBytes() > limits_.bufferedBytes) {
    ConnectionPtr q = quietest(true);
    if (!q) q = c;  // every other holder is busy in a handler: the newest data goes
    drop(q,
         "the connections hold more than " + std::to_string(limits_.bufferedBytes >> 20) + " MiB");
    if (q == c) return false;
  }
  return true;
}

Manager::ConnectionPtr Manager::addConnection(int fd, bool incoming,
                                              std::vector<std::string> modes) {
  auto c = std::make_shared<Connection>();
  // Ids only count up, so a late callback with the id of a closed connection finds nothing. A
  // descriptor number would not do, as the system reuses it.
  c->id = nextConnection_++;
  c->fd = fd;
  c->incoming = incoming;
  c->modes = std::move(modes);
  connections_[c->id] = c;
  return c;
}

// Works out from the connection's state what to poll for, so it must be called after each change
// of serving, closeAfterFlush or pending output.
void Manager::watch(Connection& c) {
  if (c.fd < 0) return;
  short events = 0;
  // Input is left in the socket while a handler runs, which holds the peer back instead of growing
  // the buffer.
  if (!c.readClosed && !c.closeAfterFlush && c.serving == 0 && !c.done) events |= POLLIN;
  if (c.hasOutput()) events |= POLLOUT;
  // The same set is already watched, so the source is kept; a connection without a source goes on
  // and gets one.
  if (c.sourceId != 0 && events == c.events) return;
  auto& loop = rt_.mainRunLoop();
  if (c.sourceId != 0) loop.removeDescriptor(c.sourceId);
  c.sourceId = 0;
  c.events = events;
  // With nothing to wait for, the connection has no source at all. During a handler with no output
  // pending, for instance, a hang-up goes unnoticed until watch runs again.
  if (events == 0) return;
  c.sourceId = loop.addDescriptor(
      c.fd, events, [this, id = c.id](short revents) { onConnection(id, revents); }, c.modes);
}

void Manager::onConnection(std::uint64_t id, short revents) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  // This copy keeps the object alive, since flush, close and readInput may all erase it from the
  // map.
  ConnectionPtr c = it->second;
  if ((revents & POLLOUT) && c->hasOutput()) flush(c);
  // flush closes the connection when the write fails or the last refused byte is out.
  if (c->fd < 0) return;
  if (!(revents & (POLLIN | POLLHUP | POLLERR))) return;
  if (c->closeAfterFlush || c->serving > 0) {
    // Not reading: only a broken connection matters.
    if (revents & (POLLHUP | POLLERR)) {
      if (!c->incoming && !c->done)
        finishOutgoing(c, kErrConnectionInvalid, Event());
      else
        close(id);
    }
    return;
  }
  readInput(c);
}

// Reads until the socket has no more and handles the messages after each chunk, so a long stream
// is decoded as it comes.
void Manager::readInput(const ConnectionPtr& c) {
  std::vector<char> buf(kReadChunk);
  for (;;) {
    ssize_t n = ::recv(c->fd, buf.data(), buf.size(), 0);
    if (n > 0) {
      c->in.append(buf.data(), static_cast<std::size_t>(n));
      c->lastActivity = ++activity_;
      // False means this connection was closed to get under the limit.
      if (c->incoming && !withinBufferLimit(c)) return;
      if (c->incoming)
        processIncoming(c);
      else
        processOutgoing(c);
      // Each of these states means no more input is wanted; bytes still in the socket wait until
      // watch asks for them.
      if (c->fd < 0 || c->closeAfterFlush || c->serving > 0 || c->done) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    c->readClosed = true;  // end of file, or the connection broke
    break;
  }
  if (!c->incoming) {
    // The peer closed before its reply was whole, so the send ends with an error.
    if (!c->done) finishOutgoing(c, kErrConnectionInvalid, Event());
    return;
  }
  // A frame cut short by the end of the connection is malformed.
  if (!c->in.empty() || c->reading) {
    refuse(c, kErrNotADescriptor);
  } else if (!c->hasOutput()) {
    close(c->id);
  } else {
    // The peer may have closed only its sending side and still read, so answers not yet written go
    // out before the close.
    c->closeAfterFlush = true;
    watch(*c);
  }
}

namespace {

// Reads what has come of the connection's current frame into its event; complete once the
// frame is whole. The bytes read go from the buffer as they are taken.
Status takeFrame(detail::Connection& c, Event& event, bool& replyWanted, bool& complete) {
  complete = false;
  std::size_t pos = 0;
  // The header is read once per frame; later calls for the same frame go straight to the reader.
  if (!c.reading) {
    // kNoErr with complete still false means that more bytes are needed.
    if (c.in.size() < Wire::kHeaderSize) return kNoErr;
    std::uint32_t length = 0;
    if (Status s = Wire::readHeader(c.in, length)) return s;
    c.reader.start(length);
    c.reading = true;
    pos = Wire::kHeaderSize;
  }
  std::size_t used = 0;
  const Status s = c.reader.feed(std::string_view(c.in).substr(pos), used);
  // Only the header and the bytes feed reports as used are removed; the rest stays for the next
  // call.
  c.in.erase(0, pos + used);
  if (s != kNoErr) return s;
  if (!c.reader.done()) return kNoErr;
  c.reading = false;
  complete = true;
  return c.reader.finish(event, replyWanted);
}

}  // namespace

// One read may hold several messages, so it loops until a frame is incomplete. Each event is
// either served at once or, during a waiting send, put off unless the filter accepts it.
void Manager::processIncoming(const ConnectionPtr& c) {
  while (c->fd >= 0 && !c->closeAfterFlush && (c->reading || c->in.size() >= Wire::kHeaderSize)) {
    Event event;
    bool replyWanted = false;
    bool complete = false;
    const Status s = takeFrame(*c, event, replyWanted, complete);
    // A large message's room goes with it: the connection may stay open long after.
    if (c->in.capacity() > 4 * kReadChunk && c->in.size() < c->in.capacity() / 4)
      c->in.shrink_to_fit();
    if (s != kNoErr) {
      refuse(c, s);
      return;
    }
    if (!complete) return;
    // The sender is the process id the system gave for the socket, whatever the message says.
    event.setSenderPid(c->peerPid);
    if (inWait()) {
      bool accepted = false;
      // Without a filter, accepted stays false and every event is put off.
      if (auto& filter = waits_.back().filter) {
        try {
          accepted = filter(event);
        } catch (...) {
          accepted = false;
        }
      }
      if (!accepted) {
        // The id is stored rather than the connection, which may be closed before the event has
        // its turn.
        deferred_.push_back({c->id, std::move(event), replyWanted});
        scheduleDeferred();
        continue;
      }
    }
    // Its handler may run the loop: read nothing more from this peer until it returns.
    ++c->serving;
    watch(*c);
    serve(c->id, event, replyWanted);
    --c->serving;
    // The handler may have run the loop, or the reply failed to go out, and the connection was
    // closed.
    if (c->fd < 0) return;
    watch(*c);
  }
}

// Runs the handler and sends the reply if one is wanted. The connection is looked up only
// afterwards, because the handler may have run the loop while the peer hung up; the event is
// handled even then.
void Manager::serve(std::uint64_t connection, const Event& event, bool replyWanted) {
  Event reply = replyWanted ? Event::replyTo(event) : Event();
  (void)handlers_.dispatch(event, reply);
  if (!replyWanted) return;
  auto it = connections_.find(connection);
  if (it == connections_.end()) return;  // the sender gave up
  ConnectionPtr c = it->second;
  if (c->fd < 0 || c->closeAfterFlush) return;
  std::string frame;
  if (Status s = Wire::encodeEvent(reply, false, frame); s != kNoErr) {
    // A reply too big or too deep to carry: the sender learns why instead.
    Event failed = Event::replyTo(event);
    failed.putParam(kKeyErrorNumber, Descriptor::fromLong(s));
    if (Wire::encodeEvent(failed, false, frame) != kNoErr) return;
  }
  writeTo(c, std::move(frame));
}

// Drops the unread input, whose frame borders can no longer be found, and answers with the error
// before closing. The answer has return id 0, which processOutgoing accepts for any event.
void Manager::refuse(ConnectionPtr c, Status status) {
  rt_.log("events: refused a malformed message from pid " + std::to_string(c->peerPid));
  c->in.clear();
  c->in.shrink_to_fit();
  c->reading = false;
  // Set before writeTo, so that flush closes the connection as soon as the answer is out.
  c->closeAfterFlush = true;
  Event reply(kClassCore, kEventAnswer, Descriptor(), 0, kAnyTransactionID);
  reply.putParam(kKeyErrorNumber, Descriptor::fromLong(status));
  std::string frame;
  if (Wire::encodeEvent(reply, false, frame) == kNoErr) {
    writeTo(c, std::move(frame));
  } else {
    close(c->id);
  }
}

void Manager::writeTo(ConnectionPtr c, std::string bytes) {
  if (c->outPos > 0) {
    // Bytes already sent are cut off before more are added: with 100 bytes and outPos 60, the last
    // 40 stay in front of the new ones.
    c->out.erase(0, c->outPos);
    c->outPos = 0;
  }
  c->out += bytes;
  flush(c);
  // Checked after the flush, so only what the socket did not take counts.
  if (c->fd >= 0 && c->incoming) (void)withinBufferLimit(c);
}

// Sends as much as the socket takes and leaves the rest to the loop through watch. It may close
// the connection, so callers check fd afterwards.
void Manager::flush(ConnectionPtr c) {
  while (c->fd >= 0 && c->hasOutput()) {
    // The current piece is all sent but the writer has more, so the next one is encoded now.
    if (c->outPos == c->out.size()) c->refill();
    long n = UnixSocket::sendSome(c->fd, c->out.data() + c->outPos, c->out.size() - c->outPos);
    if (n < 0) {
      if (!c->incoming && !c->done)
        finishOutgoing(c, kErrConnectionInvalid, Event());
      else
        close(c->id);
      return;
    }
    // The socket is full; watch below asks for POLLOUT and the sending goes on from outPos.
    if (n == 0) break;
    c->outPos += static_cast<std::size_t>(n);
  }
  if (c->fd < 0) return;
  if (!c->hasOutput()) {
    c->out.clear();
    c->outPos = 0;
    if (c->closeAfterFlush) {
      close(c->id);
      return;
    }
  }
  watch(*c);
}

void Manager::processOutgoing(const ConnectionPtr& c) {
  if (c->done) return;
  Event reply;
  bool replyWanted = false;
  bool complete = false;
  const Status s = takeFrame(*c, reply, replyWanted, complete);
  // This error keeps its own status; other malformed replies are reported as kErrNotADescriptor.
  if (s == kErrMessageTooLarge) {
    finishOutgoing(c, s, Event());
    return;
  }
  if (s == kNoErr && !complete) return;
  // The answer must carry the id of the event sent, or 0, as a refusal from a peer that could not
  // read the event does.
  if (s != kNoErr || !reply.isReply() ||
      (reply.returnID() != c->returnID && reply.returnID() != 0)) {
    finishOutgoing(c, kErrNotADescriptor, Event());
    return;
  }
  reply.setSenderPid(c->peerPid);
  finishOutgoing(c, kNoErr, reply);
}

// Ends an outgoing event once, with a reply, an error or a timeout. In each case a reply event is
// built, so a queued reply's handler also hears of failures, through the error number.
void Manager::finishOutgoing(ConnectionPtr c, Status status, Event reply) {
  c->done = true;
  c->status = status;
  c->reply = answerTo(c->returnID, c->transactionID, reply, status);
  if (c->reply.senderPid() == 0) c->reply.setSenderPid(c->peerPid);
  // Closed before the dispatch below, so a handler that runs the loop finds no half-finished
  // connection. The by-value c keeps the reply alive.
  close(c->id);
  // A queued reply arrives as an event; a waiting send picks its reply up itself.
  if (c->mode == SendMode::QueueReply) {
    Event none;
    (void)handlers_.dispatch(c->reply, none);
  }
}

// A second call with the same id finds nothing and does nothing. Other holders of the pointer see
// fd as -1, while done, status and reply stay for a waiting send to pick up.
void Manager::close(std::uint64_t id) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  ConnectionPtr c = it->second;
  connections_.erase(it);
  if (c->sourceId != 0) rt_.mainRunLoop().removeDescriptor(c->sourceId);
  c->sourceId = 0;
  if (c->timer) c->timer->invalidate();
  c->timer.reset();
  c->work.reset();
  c->writer.reset();
  if (c->fd >= 0) ::close(c->fd);
  c->fd = -1;
}

bool Manager::inWait() const {
  // Both are needed: a handler accepted during a wait may run the loop in another mode, and events
  // arriving then are served at once.
  return !waits_.empty() && rt_.mainRunLoop().currentMode() == WaitMode;
}

void Manager::scheduleDeferred() {
  // One queued callback empties the whole list, so a second is not needed.
  if (deferredScheduled_ || deferred_.empty()) return;
  deferredScheduled_ = true;
  rt_.mainRunLoop().perform(
      [this, alive = std::weak_ptr<bool>(alive_)] {
        auto a = alive.lock();
        if (!a || !*a) return;
        deferredScheduled_ = false;
        runDeferred();
      },
      0, {RunLoop::Common});
}

void Manager::runDeferred() {
  while (!deferred_.empty()) {
    if (inWait()) {
      scheduleDeferred();
      return;
    }
    Deferred d = std::move(deferred_.front());
    // Taken out before it is served, because the handler may run the loop and come back here; the
    // event must not run twice.
    deferred_.pop_front();
    serve(d.connection, d.event, d.replyWanted);
  }
}

// Connects, writes what the socket takes at once, and then depends on the mode: without a reply it
// returns while the loop writes the rest, a queued reply comes later through the handlers, and a
// waiting send runs the loop until the reply or the deadline. An error number inside the reply
// does not become the return value; the caller reads it from the reply.
Status Manager::send(const Event& event, Event* reply, SendMode mode, double timeoutSeconds,
                     Filter filter) {
  if (mode != SendMode::NoReply && mode != SendMode::QueueReply && mode != SendMode::WaitReply)
    return kErrUnknownSendMode;
  if (!rt_.isMainThread()) {
    rt_.reportFault("pf::ae::Manager::send off the main thread");
    return kErrConnectionInvalid;
  }
  std::string why;
  auto folder = SocketFolder::locate(&why);
  if (!folder) {
    rt_.log("events: no socket folder: " + why);
    return kErrProcessNotFound;
  }
  std::filesystem::path path;
  if (Status s = socketOf(event.target(), *folder, path)) return s;
  // Written as it is encoded: a large event is not held a second time as its frame.
  auto writer = std::make_unique<Wire::EventWriter>();
  if (Status s = writer->start(event, mode != SendMode::NoReply)) return s;

  int fd = -1;
  Status s = UnixSocket::connectTo(path, fd);
  if (s == kErrProcessNotFound) {
    // Left by a process that ended without cleaning up.
    struct stat st;
    // Only a socket is removed; another kind of file at this path stays.
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
    if (event.target().type() == kTypeProcessID)
      if (auto pid = event.target().toProcessID())
        ::unlink(SocketFolder::infoFile(*folder, *pid).c_str());
  }
  if (s != kNoErr) return s;
  ucred cred{};
  if (!UnixSocket::peerCredentials(fd, cred) || !UnixSocket::acceptsPeer(cred, ::geteuid(), true)) {
    rt_.log("events: " + path.string() + " belongs to uid " + std::to_string(cred.uid));
    ::close(fd);
    return kErrConnectionInvalid;
  }
  // Write what goes at once, so that a broken connection is this send's error.
  std::string out;
  std::size_t sent = 0;
  for (;;) {
    if (sent == out.size()) {
      if (writer->done()) break;
      out.clear();
      sent = 0;
      writer->next(out, detail::Connection::kWriteChunk);
    }
    long n = UnixSocket::sendSome(fd, out.data() + sent, out.size() - sent);
    if (n < 0) {
      ::close(fd);
      return kErrConnectionInvalid;
    }
    // The unsent rest, from sent on, moves into the connection below and goes out when the socket
    // has room.
    if (n == 0) break;
    sent += static_cast<std::size_t>(n);
  }

  // A waiting send reads its reply in the private mode; a queued reply is read (and
  // dispatched) in the common modes only; an event without reply only finishes writing, which
  // may go on during a wait.
  std::vector<std::string> modes{RunLoop::Common};
  // Only WaitMode, so that this reply is not read while a handler runs the loop in a common mode.
  if (mode == SendMode::WaitReply) modes = {WaitMode};
  if (mode == SendMode::NoReply) modes.push_back(WaitMode);
  auto c = addConnection(fd, false, std::move(modes));
  c->peerPid = cred.pid;
  c->mode = mode;
  c->returnID = event.returnID();
  c->transactionID = event.transactionID();
  c->out = std::move(out);
  c->outPos = sent;
  if (mode == SendMode::WaitReply) {
    // The event outlives the wait: the rest is encoded as the socket takes it.
    c->writer = std::move(writer);
  } else {
    // The caller may destroy the event once send returns, so for these modes the rest is encoded
    // now, whatever its size.
    while (!writer->done())
      writer->next(c->out, std::size_t{1} << 30);
  }
  if (mode == SendMode::NoReply) {
    c->closeAfterFlush = true;
    flush(c);
    return kNoErr;
  }

  double timeout = timeoutSeconds == kDefaultTimeout ? kDefaultTimeoutSeconds : timeoutSeconds;
  bool forever = timeoutSeconds == kNoTimeout;
  // Other negative times count as 0, which for a waiting send means a timeout before the loop runs
  // once.
  if (!forever && timeout < 0) timeout = 0;
  // The reply comes from another process: a virtual clock must not jump past it.
  c->work.emplace(rt_);

  if (mode == SendMode::QueueReply) {
    if (!forever) {
      c->timer = Timer::make(timeout, false,
                             [this, id = c->id, alive = std::weak_ptr<bool>(alive_)](Timer&) {
                               auto a = alive.lock();
                               if (!a || !*a) return;
                               auto it = connections_.find(id);
                               if (it != connections_.end() && !it->second->done)
                                 finishOutgoing(it->second, kErrTimeout, Event());
                             });
      rt_.mainRunLoop().addTimer(c->timer, {RunLoop::Common});
    }
    watch(*c);
    return kNoErr;
  }

  watch(*c);
  // Waits form a stack: a handler accepted during this one may send and wait itself, and only the
  // innermost filter is asked.
  waits_.push_back({std::move(filter)});
  Clock& clock = rt_.clock();
  double deadline = forever ? std::numeric_limits<double>::infinity() : clock.monotonic() + timeout;
  Status result = kNoErr;
  // done is set by finishOutgoing, called from inside the loop, perhaps during a nested wait, so
  // it is tested again after each pass.
  while (!c->done) {
    double left = deadline - clock.monotonic();
    if (left <= 0) {
      result = kErrTimeout;
      break;
    }
    (void)rt_.mainRunLoop().runOnce(WaitMode, left, true);
  }
  waits_.pop_back();
  // After a timeout this ends the connection, and a late reply is lost; if the send has finished,
  // it is closed already and nothing happens.
  close(c->id);
  if (c->done) {
    result = c->status;
    // The caller's reply is written only on success; after an error or timeout it keeps its old
    // content.
    if (reply && result == kNoErr) *reply = std::move(c->reply);
  }
  // Events held back during the wait run in the next pass of a common mode.
  scheduleDeferred();
  return result;
}

}  // namespace pf::ae
