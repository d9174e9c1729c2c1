// A second process for the event tests. "serve" answers 'PNWS' events as the word
// processor's add-in does, plus a few test events; "raw-send" sends one event from another
// user straight to a socket.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/Timer.h"
#include "pf/ae/Constants.h"
#include "pf/ae/Descriptor.h"
#include "pf/ae/Event.h"
#include "pf/ae/Manager.h"
#include "pf/ae/Wire.h"

namespace ae = pf::ae;

namespace {

int gStopPipe[2] = {-1, -1};

void onTerm(int) {
  char b = 1;
  ssize_t n = ::write(gStopPipe[1], &b, 1);
  (void)n;
}

const char* option(int argc, char** argv, const char* name, const char* fallback = nullptr) {
  for (int i = 0; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return fallback;
}

bool flag(int argc, char** argv, const char* name) {
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

int serve(int argc, char** argv) {
  pf::Runtime rt;
  auto& loop = rt.mainRunLoop();
  if (::pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 2;
  struct sigaction sa {};
  sa.sa_handler = onTerm;
  ::sigaction(SIGTERM, &sa, nullptr);
  loop.addDescriptor(gStopPipe[0], POLLIN, [&loop](short) { loop.stop(); });

  const bool online = flag(argc, argv, "--online");
  const char* sig = option(argc, argv, "--signature", "");
  auto& manager = ae::Manager::shared();
  std::vector<pf::FourCC> received;
  ae::Manager::Limits limits;
  if (const char* n = option(argc, argv, "--max-connections"))
    limits.connections = std::strtoul(n, nullptr, 10);
  if (const char* n = option(argc, argv, "--max-buffered"))
    limits.bufferedBytes = std::strtoul(n, nullptr, 10);
  manager.setLimits(limits);

  manager.installHandler(
      pf::fourcc("PNWS"), ae::kTypeWildcard,
      [&](const ae::Event& event, ae::Event& reply) -> ae::Status {
        const pf::FourCC id = event.eventID();
        if (id == pf::fourcc("LINK")) {
          // What the link holds: incoming connections, buffered bytes, failed accepts.
          auto list = ae::Descriptor::list();
          for (std::size_t n : {manager.incomingConnectionCount(), manager.bufferedBytes(),
                                manager.failedAccepts()})
            list.append(ae::Descriptor::fromLong(static_cast<std::int32_t>(n)));
          reply.putParam(ae::kKeyDirectObject, list);
          return ae::kNoErr;
        }
        if (id == pf::fourcc("RCVD")) {
          auto list = ae::Descriptor::list();
          for (auto r : received)
            list.append(ae::Descriptor::fromType(r));
          reply.putParam(ae::kKeyDirectObject, list);
          return ae::kNoErr;
        }
        received.push_back(id);
        if (id == pf::fourcc("PING")) {
          // The add-in answers with RSLT only while the desktop application is its source.
          if (!online) reply.putParam(pf::fourcc("RSLT"), ae::Descriptor::fromLong(0));
        } else if (id == pf::fourcc("HANG")) {
          // Silent until the test lets it go (SIGUSR1) or ends it (SIGTERM, whose handler
          // breaks the wait); the minute is only a stop for a test that forgets.
          sigset_t release;
          sigemptyset(&release);
          sigaddset(&release, SIGUSR1);
          timespec guard{60, 0};
          (void)::sigtimedwait(&release, nullptr, &guard);
        } else if (id == pf::fourcc("ECHO")) {
          if (auto* d = event.param(ae::kKeyDirectObject)) reply.putParam(ae::kKeyDirectObject, *d);
        } else if (id == pf::fourcc("CALB")) {
          // Calls the sender back while it waits: one event its filter lets through, then one
          // it must keep for later.
          auto to = ae::Descriptor::fromProcessID(event.senderPid());
          ae::Event back(pf::fourcc("PNWS"), pf::fourcc("BACK"), to);
          ae::Event answer;
          ae::Status s = ae::Manager::shared().send(
              back, &answer, ae::SendMode::WaitReply, 10,
              [](const ae::Event& e) { return e.eventClass() == pf::fourcc("PNWS"); });
          if (s != ae::kNoErr) return s;
          ae::Event other(pf::fourcc("TEST"), pf::fourcc("OTHR"), to);
          if (ae::Status o = ae::Manager::shared().send(other, nullptr, ae::SendMode::NoReply))
            return o;
          if (auto* d = answer.param(ae::kKeyDirectObject))
            reply.putParam(ae::kKeyDirectObject, *d);
        }
        return ae::kNoErr;
      });
  manager.installHandler(ae::kClassCore, ae::kEventQuit, [&loop](const ae::Event&, ae::Event&) {
    loop.stop();
    return ae::kNoErr;
  });

  const char* bundle = option(argc, argv, "--bundle", "com.microsoft.Word");
  pf::FourCC signature = std::strlen(sig) == 4 ? pf::fourccFromText(sig) : 0;
  if (manager.registerApplication(bundle, signature) != ae::kNoErr) {
    std::fprintf(stderr, "peer: cannot register\n");
    return 3;
  }
  // A low limit of descriptors, to see what the link does when it runs out.
  if (const char* files = option(argc, argv, "--max-files")) {
    // The sanitizers check an object's type through a pipe, which a process out of
    // descriptors cannot make: a timer run first has its type checked while it still can.
    auto first = pf::Timer::make(0, false, [](pf::Timer&) {});
    loop.addTimer(first, {pf::RunLoop::Common});
    (void)loop.runOnce(pf::RunLoop::Common, 0, true);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::strtoul(files, nullptr, 10);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
  }
  std::printf("ready %d\n", static_cast<int>(::getpid()));
  std::fflush(stdout);
  if (flag(argc, argv, "--log"))
    rt.setLogSink([](std::string_view line) {
      std::printf("log %.*s\n", static_cast<int>(line.size()), line.data());
      std::fflush(stdout);
    });
  loop.run();
  return 0;
}

// Connects to a socket as another user and sends one 'PNWS'/'PING' that wants a reply.
int rawSend(int argc, char** argv) {
  const char* path = option(argc, argv, "--socket");
  const char* dropTo = option(argc, argv, "--drop-to");
  if (!path) return 2;
  if (dropTo) {
    uid_t uid = static_cast<uid_t>(std::strtoul(dropTo, nullptr, 10));
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
      std::printf("cannot-drop %d\n", errno);
      return 0;
    }
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::printf("connect-failed %d\n", errno);
    return 0;
  }
  ae::Event ping(pf::fourcc("PNWS"), pf::fourcc("PING"), ae::Descriptor::fromProcessID(1));
  std::string frame;
  if (ae::Wire::encodeEvent(ping, true, frame) != ae::kNoErr) return 2;
  if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
    std::printf("closed\n");
    return 0;
  }
  std::string in;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 10000) > 0) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
    std::uint32_t length = 0;
    if (ae::Wire::readHeader(in, length) == ae::kNoErr &&
        in.size() >= ae::Wire::kHeaderSize + length)
      break;
  }
  std::uint32_t length = 0;
  ae::Event reply;
  bool wanted = false;
  if (in.size() >= ae::Wire::kHeaderSize && ae::Wire::readHeader(in, length) == ae::kNoErr &&
      in.size() >= ae::Wire::kHeaderSize + length &&
      ae::Wire::decodeEvent(std::string_view(in).substr(ae::Wire::kHeaderSize, length), reply,
                            wanted) == ae::kNoErr) {
    std::printf("reply %d\n", static_cast<int>(reply.errorNumber()));
  } else {
    std::printf("closed\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // SIGUSR1 releases a HANG; blocked in every thread, it waits for sigtimedwait.
  sigset_t release;
  sigemptyset(&release);
  sigaddset(&release, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &release, nullptr);
  if (argc >= 2 && std::strcmp(argv[1], "serve") == 0) return serve(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "raw-send") == 0) return rawSend(argc, argv);
  std::fprintf(stderr,
               "usage: pf_ae_peer serve [--bundle ID] [--signature SIGN] [--online] [--log]\n"
               "                        [--max-files N] [--max-connections N] [--max-buffered B]\n"
               "       pf_ae_peer raw-send --socket PATH [--drop-to UID]\n");
  return 2;
}
