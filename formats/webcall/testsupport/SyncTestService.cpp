#include "formats/webcall/testsupport/SyncTestService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <stdexcept>

extern char** environ;

namespace SyncTestService {

namespace {

constexpr char kServicePath[] = "/ozwservices/xrpc";
constexpr char kReplyBoundary[] = "uuid:5a1e7c3e-refloom-test-boundary";
constexpr char kRootContentId[] = "<root.message@refloom.test>";

std::string lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string urlDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// The fields of a query or of a form body, decoded.
std::map<std::string, std::string> formFields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t amp = text.find('&', from);
    const std::string pair =
        text.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
    const std::size_t equals = pair.find('=');
    if (!pair.empty())
      fields[urlDecode(pair.substr(0, equals))] =
          equals == std::string::npos ? "" : urlDecode(pair.substr(equals + 1));
    if (amp == std::string::npos) break;
    from = amp + 1;
  }
  return fields;
}

// A parameter of a header value such as boundary="x" or start=<y>.
std::string headerParameter(const std::string& value, const std::string& name) {
  const std::string lowered = lower(value);
  std::size_t at = 0;
  while ((at = lowered.find(name + "=", at)) != std::string::npos) {
    if (at == 0 || lowered[at - 1] == ';' || lowered[at - 1] == ' ') break;
    at += name.size();
  }
  if (at == std::string::npos) return {};
  std::size_t from = at + name.size() + 1;
  if (from < value.size() && value[from] == '"') {
    const std::size_t end = value.find('"', from + 1);
    return value.substr(from + 1, end == std::string::npos ? std::string::npos : end - from - 1);
  }
  const std::size_t end = value.find(';', from);
  return trim(value.substr(from, end == std::string::npos ? std::string::npos : end - from));
}

struct Part {
  std::map<std::string, std::string> headers;
  std::string body;
};

// The parts of a multipart body.
std::vector<Part> multipartParts(const std::string& body, const std::string& boundary) {
  std::vector<Part> parts;
  const std::string delimiter = "--" + boundary;
  std::size_t at = body.find(delimiter);
  while (at != std::string::npos) {
    std::size_t start = at + delimiter.size();
    if (body.compare(start, 2, "--") == 0) break;
    if (body.compare(start, 2, "\r\n") == 0) start += 2;
    const std::size_t headersEnd = body.find("\r\n\r\n", start);
    if (headersEnd == std::string::npos) break;
    const std::size_t next = body.find("\r\n" + delimiter, headersEnd + 4);
    if (next == std::string::npos) break;
    Part part;
    std::size_t line = start;
    while (line < headersEnd) {
      const std::size_t lineEnd = body.find("\r\n", line);
      const std::string header = body.substr(line, lineEnd - line);
      const std::size_t colon = header.find(':');
      if (colon != std::string::npos)
        part.headers[lower(trim(header.substr(0, colon)))] = trim(header.substr(colon + 1));
      line = lineEnd + 2;
    }
    part.body = body.substr(headersEnd + 4, next - headersEnd - 4);
    parts.push_back(std::move(part));
    at = next + 2;
  }
  return parts;
}

std::string withoutBrackets(std::string id) {
  if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
  return id;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

}  // namespace

struct Service::Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  std::string buffer;

  ~Connection() {
    if (ssl) SSL_free(ssl);
    if (fd >= 0) ::close(fd);
  }

  bool readMore() {
    char chunk[16384];
    const int n = ssl ? SSL_read(ssl, chunk, sizeof chunk)
                      : static_cast<int>(::recv(fd, chunk, sizeof chunk, 0));
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  bool readLine(std::string& line) {
    std::size_t end;
    while ((end = buffer.find("\r\n")) == std::string::npos)
      if (buffer.size() > 65536 || !readMore()) return false;
    line = buffer.substr(0, end);
    buffer.erase(0, end + 2);
    return true;
  }

  bool readExact(std::size_t count, std::string& out) {
    while (buffer.size() < count)
      if (!readMore()) return false;
    out.append(buffer, 0, count);
    buffer.erase(0, count);
    return true;
  }

  bool writeAll(const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
      const int n =
          ssl ? SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done))
              : static_cast<int>(::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
};

Service::Service(Options options) : m_options(std::move(options)) {
  m_secure = !m_options.certificateFile.empty() && !m_options.keyFile.empty();
  if (m_secure) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context ||
        SSL_CTX_use_certificate_chain_file(context, m_options.certificateFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, m_options.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      if (context) SSL_CTX_free(context);
      throw std::runtime_error("the test service's certificate cannot be used");
    }
    m_tls = context;
  }
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(m_options.port);
  if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_listener, 64) != 0) {
    ::close(m_listener);
    throw std::runtime_error("the test service cannot listen on loopback");
  }
  socklen_t length = sizeof address;
  ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  m_acceptor = std::thread([this] { acceptLoop(); });
}

Service::~Service() {
  Stop();
  if (m_tls) SSL_CTX_free(static_cast<SSL_CTX*>(m_tls));
}

void Service::Stop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard guard(m_lock);
    if (m_stopping && !m_acceptor.joinable()) return;
    m_stopping = true;
    if (m_listener >= 0) ::shutdown(m_listener, SHUT_RDWR);
    for (const auto& connection : m_connections)
      ::shutdown(connection->fd, SHUT_RDWR);
    m_changed.notify_all();
  }
  if (m_acceptor.joinable()) m_acceptor.join();
  {
    std::lock_guard guard(m_lock);
    workers.swap(m_workers);
  }
  for (std::thread& worker : workers)
    worker.join();
  if (m_listener >= 0) ::close(m_listener);
  m_listener = -1;
}

std::string Service::Origin(const std::string& host) const {
  return std::string(m_secure ? "https://" : "http://") + host + ":" + std::to_string(m_port);
}

void Service::ServeCalls(const std::string& path,
                         std::function<Page(const JournalEntry&)> handler) {
  ServeCalls(path, [answer = std::move(handler)](const JournalEntry& entry,
                                                 const SyncTestAccount&) { return answer(entry); });
}

void Service::ServeCalls(const std::string& path,
                         std::function<Page(const JournalEntry&, const SyncTestAccount&)> handler) {
  std::lock_guard guard(m_lock);
  m_handlers[path] = std::move(handler);
}

void Service::StopServingCalls(const std::string& path) {
  std::lock_guard guard(m_lock);
  m_handlers.erase(path);
}

void Service::ServePage(const std::string& target, Page page) {
  std::lock_guard guard(m_lock);
  m_pages[target] = std::move(page);
}

std::string Service::Url(const std::string& host) const {
  return std::string(m_secure ? "https://" : "http://") + host + ":" + std::to_string(m_port) +
         kServicePath;
}

void Service::WithAccount(const std::function<void(SyncTestAccount&)>& use) {
  std::lock_guard guard(m_lock);
  use(m_account);
}

std::vector<JournalEntry> Service::Journal() const {
  std::lock_guard guard(m_lock);
  return m_journal;
}

void Service::ClearJournal() {
  std::lock_guard guard(m_lock);
  m_journal.clear();
}

std::size_t Service::Connections() const {
  std::lock_guard guard(m_lock);
  return m_accepted;
}

bool Service::WaitForJournal(std::size_t count, double timeoutSeconds) const {
  std::unique_lock guard(m_lock);
  return m_changed.wait_for(guard, std::chrono::duration<double>(timeoutSeconds),
                            [&] { return m_journal.size() >= count; });
}

void Service::Script(ScriptedFault fault) {
  std::lock_guard guard(m_lock);
  m_scripts.push_back(std::move(fault));
}

std::size_t Service::Held() const {
  std::lock_guard guard(m_lock);
  return m_held;
}

bool Service::WaitForHeld(std::size_t count, double timeoutSeconds) const {
  std::unique_lock guard(m_lock);
  return m_changed.wait_for(guard, std::chrono::duration<double>(timeoutSeconds),
                            [&] { return m_held >= count; });
}

void Service::Release() {
  std::lock_guard guard(m_lock);
  ++m_releases;
  m_changed.notify_all();
}

std::optional<ScriptedFault> Service::takeScript(const std::string& function) {
  for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it) {
    if (it->function.empty() || it->function == function) {
      ScriptedFault fault = *it;
      m_scripts.erase(it);
      return fault;
    }
  }
  return std::nullopt;
}

void Service::acceptLoop() {
  for (;;) {
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard guard(m_lock);
    if (m_stopping) {
      if (fd >= 0) ::close(fd);
      return;
    }
    if (fd < 0) continue;
    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    ++m_accepted;
    m_connections.push_back(connection);
    m_workers.emplace_back([this, connection] { serve(connection); });
  }
}

void Service::serve(std::shared_ptr<Connection> connection) {
  // A client that hangs up mid-answer (one over its size cap, say) must not end the test
  // program: OpenSSL writes to the socket without MSG_NOSIGNAL. Held on this thread only.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  if (m_tls) {
    connection->ssl = SSL_new(static_cast<SSL_CTX*>(m_tls));
    SSL_set_fd(connection->ssl, connection->fd);
    if (SSL_accept(connection->ssl) != 1) {
      ERR_clear_error();
      return;
    }
  }
  for (std::size_t answered = 0;; ++answered) {
    if (m_options.requestsPerConnection && answered == m_options.requestsPerConnection) break;
    std::string line;
    if (!connection->readLine(line) || line.empty()) break;
    JournalEntry entry;
    const std::size_t space = line.find(' ');
    const std::size_t second = line.find(' ', space + 1);
    if (space == std::string::npos || second == std::string::npos) break;
    entry.method = line.substr(0, space);
    entry.target = line.substr(space + 1, second - space - 1);
    const bool http10 = line.substr(second + 1) == "HTTP/1.0";
    for (;;) {
      std::string header;
      if (!connection->readLine(header)) return;
      if (header.empty()) break;
      const std::size_t colon = header.find(':');
      if (colon != std::string::npos)
        entry.headers[lower(trim(header.substr(0, colon)))] = trim(header.substr(colon + 1));
    }
    if (lower(entry.headers["transfer-encoding"]) == "chunked") {
      entry.chunked = true;
      for (;;) {
        std::string size;
        if (!connection->readLine(size)) return;
        const std::size_t count = std::stoul(size, nullptr, 16);
        if (count == 0) {
          std::string trailer;
          while (connection->readLine(trailer) && !trailer.empty()) {
          }
          break;
        }
        if (!connection->readExact(count, entry.body)) return;
        std::string end;
        if (!connection->readLine(end)) return;
      }
    } else if (entry.headers.count("content-length")) {
      if (!connection->readExact(std::stoul(entry.headers["content-length"]), entry.body)) return;
    }
    // The path and query of the target, also of a proxy's absolute target.
    std::string target = entry.target;
    const std::size_t scheme = target.find("://");
    if (scheme != std::string::npos) {
      const std::size_t pathStart = target.find('/', scheme + 3);
      target = pathStart == std::string::npos ? "/" : target.substr(pathStart);
    }
    const std::size_t question = target.find('?');
    entry.path = target.substr(0, question);
    if (question != std::string::npos) entry.query = formFields(target.substr(question + 1));
    const std::string contentType = entry.headers["content-type"];
    if (lower(contentType).rfind("application/x-www-form-urlencoded", 0) == 0)
      entry.form = formFields(entry.body);
    if (lower(contentType).rfind("multipart/", 0) == 0) {
      const std::vector<Part> parts =
          multipartParts(entry.body, headerParameter(contentType, "boundary"));
      const std::string start = headerParameter(contentType, "start");
      bool rootFound = false;
      for (const Part& part : parts) {
        auto id = part.headers.find("content-id");
        const std::string contentId = id == part.headers.end() ? "" : id->second;
        if (!rootFound && (start.empty() || contentId == start)) {
          entry.document = part.body;
          rootFound = true;
        } else {
          entry.attachments[withoutBrackets(contentId)] = part.body;
        }
      }
    } else {
      entry.document = entry.body;
    }
    if (std::optional<XmlNode> root = ParseXml(entry.document)) {
      for (const XmlNode* function : root->Children("fn"))
        if (const std::string* name = function->Attribute("name")) entry.functions.push_back(*name);
      // A SOAP call is known by its operation, the first element of its body.
      if (const XmlNode* soapBody = root->name == "Envelope" ? root->Child("Body") : nullptr;
          soapBody && !soapBody->children.empty())
        entry.functions.push_back(soapBody->children.front().name);
    }

    bool close = http10 || lower(entry.headers["connection"]) == "close";
    bool hold = false;
    bool drop = false;
    std::optional<ScriptedFault> streamed;
    const std::string reply = answer(entry, close, hold, drop, streamed);
    if (streamed) {
      stream(*connection, *streamed, entry.functions.empty() ? "" : entry.functions.front());
      break;
    }
    if (drop) break;
    if (!connection->writeAll(reply) || close) break;
  }
  // The connection ends here, although its record stays until the service stops.
  if (connection->ssl) SSL_shutdown(connection->ssl);
  ::shutdown(connection->fd, SHUT_RDWR);
}

std::string Service::answer(JournalEntry& entry, bool& close, bool& hold, bool& drop,
                            std::optional<ScriptedFault>& streamed) {
  std::unique_lock guard(m_lock);
  m_journal.push_back(entry);
  m_changed.notify_all();
  std::optional<ScriptedFault> fault =
      takeScript(entry.functions.empty() ? std::string() : entry.functions.front());
  using Kind = ScriptedFault::Kind;
  if (fault && (fault->kind == Kind::largeReply || fault->kind == Kind::trickle)) {
    streamed = fault;
    return {};
  }
  if (fault && fault->kind == Kind::hold) {
    const std::uint64_t seen = m_releases;
    ++m_held;
    m_changed.notify_all();
    m_changed.wait(guard, [&] { return m_releases != seen || m_stopping; });
    --m_held;
    hold = true;
    if (m_stopping) {
      drop = true;
      return {};
    }
    fault.reset();
  }
  if (fault && fault->kind == Kind::drop) {
    drop = true;
    return {};
  }

  int status = 200;
  std::string contentType = "text/xml; charset=utf-8";
  std::string body;
  std::vector<std::string> attachments;
  std::string target = entry.path;
  if (!entry.target.empty() && entry.target.front() == '/') target = entry.target;
  // A client behind a proxy names the whole address, also inside the proxy's tunnel.
  if (const std::size_t scheme = entry.target.find("://"); scheme != std::string::npos)
    if (const std::size_t start = entry.target.find('/', scheme + 3); start != std::string::npos)
      target = entry.target.substr(start);
  const auto pageReply = [&close](const Page& page) {
    std::string reply =
        "HTTP/1.1 " + std::to_string(page.status) + " " + reason(page.status) + "\r\n";
    reply += "Content-Type: " + page.contentType + "\r\n";
    for (const auto& [name, value] : page.headers)
      reply += name + ": " + value + "\r\n";
    if (page.omitLength)
      close = true;
    else
      reply += "Content-Length: " + std::to_string(page.body.size()) + "\r\n";
    reply += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    return reply + "\r\n" + page.body;
  };
  if (const auto page = m_pages.find(target); page != m_pages.end() && !fault)
    return pageReply(page->second);
  if (const auto handler = m_handlers.find(entry.path); handler != m_handlers.end() && !fault)
    return pageReply(handler->second(entry, m_account));
  const std::string first = entry.functions.empty() ? "" : entry.functions.front();
  if (fault && fault->kind == Kind::httpStatus) {
    status = fault->status;
    contentType = "text/plain";
    body = fault->text.empty() ? reason(status) : fault->text;
  } else if (fault && fault->kind == Kind::rawReply) {
    // A reply that may be partial ends its connection, as a failing server's would.
    body = fault->text;
    close = true;
  } else if (fault && fault->kind == Kind::errorReply) {
    body = ReplyDocument({ErrorElement(fault->code, fault->text)});
  } else if (fault && fault->kind == Kind::errorInFunction) {
    body = ReplyDocument({"<fn name=\"" + EscapeXml(first) + "\" rc=\"Error\">" +
                          ErrorElement(fault->code, fault->text) + "</fn>"});
  } else if (fault && fault->kind == Kind::notOK) {
    body = ReplyDocument({FunctionResult(first, fault->text, {})});
  } else if (entry.path != kServicePath) {
    status = 404;
    contentType = "text/plain";
    body = "There is nothing here.";
  } else {
    std::string error;
    std::optional<XmlNode> root = ParseXml(entry.document, &error);
    if (!root || root->name != "request") {
      body = ReplyDocument(
          {ErrorElement("Server.malformedRequest", "The request cannot be read: " + error)});
    } else {
      RequestContext context;
      context.authToken = entry.query["authToken"];
      context.sharedLibraryId = entry.query["shared_library_id"];
      context.clientId = entry.query["clientid"];
      context.attachments = entry.attachments;
      std::vector<std::string> results;
      for (const XmlNode* function : root->Children("fn")) {
        FunctionOutcome outcome = m_account.Handle(*function, context);
        results.push_back(outcome.xml);
        for (std::string& data : outcome.attachments)
          attachments.push_back(std::move(data));
      }
      body = ReplyDocument(results);
    }
    if (fault && fault->kind == Kind::twoAttachments)
      attachments.insert(attachments.begin(), fault->text);
  }
  if (fault && fault->kind == Kind::lostAnswer) {
    drop = true;
    return {};
  }

  if (!attachments.empty()) {
    std::string multipart = std::string("\r\n--") + kReplyBoundary +
                            "\r\nContent-Type: application/xop+xml; charset=UTF-8; "
                            "type=\"text/xml\"\r\nContent-Transfer-Encoding: binary\r\n"
                            "Content-ID: " +
                            kRootContentId + "\r\n\r\n" + body;
    for (std::size_t i = 0; i < attachments.size(); ++i)
      multipart += std::string("\r\n--") + kReplyBoundary +
                   "\r\nContent-Type: application/octet-stream\r\n"
                   "Content-Transfer-Encoding: binary\r\nContent-ID: <data" +
                   std::to_string(i) + "@refloom.test>\r\n\r\n" + attachments[i];
    multipart += std::string("\r\n--") + kReplyBoundary + "--\r\n";
    body = std::move(multipart);
    contentType = std::string("multipart/related; boundary=\"") + kReplyBoundary +
                  "\"; type=\"application/xop+xml\"; start=\"" + kRootContentId +
                  "\"; start-info=\"text/xml\"";
  }
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  reply += "Content-Type: " + contentType + "\r\n";
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  reply += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
  reply += "\r\n" + body;
  return reply;
}

void Service::stream(Connection& connection, const ScriptedFault& fault,
                     const std::string& function) {
  using Kind = ScriptedFault::Kind;
  // A reply of the asked length: lists of a thousand references each (as a chunk carries
  // them; no list longer than a reader takes), padded with spaces between elements to the
  // length and closed.
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><response><fn name=\"" +
                           EscapeXml(function) + "\" rc=\"OK\"><map>";
  const std::string tail = "</map></fn></response>";
  const std::string reference =
      "<map><val name=\"guid\">ref-0000000000</val><val name=\"title\">Tidal notes on the "
      "drift of kelp</val><val name=\"year\">2011</val><list name=\"authors\"><val>Marrow, "
      "Quill</val></list></map>";
  std::string unit = "<list name=\"references\">";
  for (int i = 0; i < 1000; ++i)
    unit += reference;
  unit += "</list>";
  const std::uint64_t length = std::max<std::uint64_t>(fault.length, head.size() + tail.size());
  const std::string header =
      "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
      "Content-Length: " +
      std::to_string(length) + "\r\nConnection: close\r\n\r\n";
  const std::uint64_t total = header.size() + length;
  const std::uint64_t bodyEnd = header.size() + length - tail.size();
  const std::uint64_t listStart = header.size() + head.size();
  const std::uint64_t listEnd =
      listStart + (length - head.size() - tail.size()) / unit.size() * unit.size();
  // Appends the reply's bytes from `at` up to `end`, a run of one part at a time: a flood
  // made byte by byte would leave the client waiting on the service.
  const auto append = [&](std::uint64_t at, std::uint64_t end, std::string& out) {
    while (at < end) {
      std::uint64_t n = 0;
      if (at < header.size()) {
        n = std::min<std::uint64_t>(end, header.size()) - at;
        out.append(header, at, n);
      } else if (at < listStart) {
        n = std::min(end, listStart) - at;
        out.append(head, at - header.size(), n);
      } else if (at < listEnd) {
        const std::uint64_t offset = (at - listStart) % unit.size();
        n = std::min({end, listEnd, at + (unit.size() - offset)}) - at;
        out.append(unit, offset, n);
      } else if (at < bodyEnd) {
        n = std::min(end, bodyEnd) - at;
        out.append(n, ' ');
      } else {
        n = end - at;
        out.append(tail, at - bodyEnd, n);
      }
      at += n;
    }
  };
  const auto stopping = [&] {
    std::lock_guard guard(m_lock);
    return m_stopping;
  };
  std::string piece;
  if (fault.kind == Kind::trickle) {
    for (std::uint64_t at = 0; at < total; ++at) {
      piece.clear();
      append(at, at + 1, piece);
      if (!connection.writeAll(piece)) return;
      std::unique_lock guard(m_lock);
      if (m_changed.wait_for(guard, std::chrono::duration<double>(fault.interval),
                             [&] { return m_stopping; }))
        return;
    }
    return;
  }
  for (std::uint64_t at = 0; at < total && !stopping();) {
    const std::uint64_t end = std::min<std::uint64_t>(total, at + 65536);
    piece.clear();
    append(at, end, piece);
    at = end;
    if (!connection.writeAll(piece)) return;
  }
}

bool MakeSelfSignedCertificate(const std::string& folder, const std::string& commonName,
                               const std::vector<std::string>& alternativeNames,
                               std::string& certificateFile, std::string& keyFile) {
  certificateFile = folder + "/service-cert.pem";
  keyFile = folder + "/service-key.pem";
  std::string names = "subjectAltName=";
  for (std::size_t i = 0; i < alternativeNames.size(); ++i)
    names += (i ? "," : "") + alternativeNames[i];
  const std::string subject = "/CN=" + commonName + "/O=Refloom Test Service";
  std::vector<std::string> arguments = {"openssl", "req",     "-x509", "-newkey", "rsa:2048",
                                        "-nodes",  "-keyout", keyFile, "-out",    certificateFile,
                                        "-days",   "2",       "-subj", subject};
  if (!alternativeNames.empty()) {
    arguments.push_back("-addext");
    arguments.push_back(names);
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace SyncTestService
