#include "formats/webcall/testsupport/TinyProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace SyncTestService {

namespace {

// A port nothing listens on now; tinyproxy binds it a moment later.
std::uint16_t freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  std::uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool acceptsConnections(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

TinyProxy::TinyProxy(const std::filesystem::path& folder, const Credentials& credentials)
    : m_folder(folder) {
  const std::uint16_t port = freeLoopbackPort();
  if (!port) {
    m_why = "no free loopback port";
    return;
  }
  const std::filesystem::path config = folder / "tinyproxy.conf";
  {
    std::ofstream out(config);
    out << "Port " << port << "\nListen 127.0.0.1\nTimeout 60\nLogFile \""
        << (folder / "tinyproxy.log").string() << "\"\nLogLevel Info\nMaxClients 16\n"
        << "Allow 127.0.0.1\n";
    if (!credentials.user.empty())
      out << "BasicAuth " << credentials.user << " " << credentials.password << "\n";
  }
  const std::string output = (folder / "tinyproxy.out").string();
  m_pid = ::fork();
  if (m_pid == 0) {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
    }
    ::execlp("tinyproxy", "tinyproxy", "-d", "-c", config.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (m_pid < 0) {
    m_why = "fork failed";
    return;
  }
  for (int wait = 0; wait < 500; ++wait) {
    if (acceptsConnections(port)) {
      m_port = port;
      return;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      std::ifstream in(output);
      std::ostringstream said;
      said << in.rdbuf();
      m_why = "tinyproxy ended: " + said.str();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_why = "tinyproxy did not listen on its port";
}

TinyProxy::~TinyProxy() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  int status = 0;
  ::waitpid(m_pid, &status, 0);
}

std::string TinyProxy::Address() const {
  return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string TinyProxy::Log() const {
  std::ifstream in(m_folder / "tinyproxy.log");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace SyncTestService
