#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "formats/webcall/testsupport/SyncTestAccount.h"

namespace SyncTestService {

// One request as the service received it.
struct JournalEntry {
  std::string method;
  // The request target as sent (absolute through a proxy), and its path and query.
  std::string target;
  std::string path;
  std::map<std::string, std::string> query;
  // The fields of a form body (application/x-www-form-urlencoded).
  std::map<std::string, std::string> form;
  // Header names in lower case.
  std::map<std::string, std::string> headers;
  bool chunked = false;
  // The body as it arrived (de-chunked), and the XRPC document (the root part of a
  // multipart body).
  std::string body;
  std::string document;
  // The wire names of the request's functions, in order.
  std::vector<std::string> functions;
  // Attachments by content id (without its angle brackets).
  std::map<std::string, std::string> attachments;
};

// Something the service does instead of answering as the account would, for the next
// request whose first function has that wire name (any request when it is empty).
struct ScriptedFault {
  enum class Kind {
    // Answers with this body (a malformed or partial reply, say), status 200, and closes
    // the connection.
    rawReply,
    // An error element at the response's level.
    errorReply,
    // An error element inside the first function.
    errorInFunction,
    // The first function answers with this rc and no error.
    notOK,
    // An HTTP status of its own, with a short text body.
    httpStatus,
    // Closes the connection without answering.
    drop,
    // Keeps the answer back until Release(); the connection stays open.
    hold,
    // Answers a download with two attachments (the text, then the account's data).
    twoAttachments,
    // Does what the request asks, then closes the connection without answering: the
    // answer is lost on its way.
    lostAnswer,
    // Answers with a reply `length` bytes long (its Content-Length says so), made as it is
    // sent: a list of references without end, until the client stops taking it.
    largeReply,
    // Answers with a reply of `length` bytes one byte every `interval` seconds, until the
    // client hangs up or the service stops.
    trickle,
  };
  ScriptedFault(Kind what, std::string functionName = {}, std::string body = {},
                std::string faultCode = {}, int httpStatus = 500)
      : kind(what),
        function(std::move(functionName)),
        text(std::move(body)),
        code(std::move(faultCode)),
        status(httpStatus) {}

  Kind kind = Kind::rawReply;
  std::string function;
  std::string text;
  std::string code;
  int status = 500;
  std::uint64_t length = 0;
  double interval = 0;
};

// A plain web page the service serves at a path, for the clients that fetch pages.
struct Page {
  int status = 200;
  std::string contentType = "text/html";
  std::string body;
  // Further header lines (a redirect's "Location", say).
  std::vector<std::pair<std::string, std::string>> headers;
  // Without a length: the body ends where the connection does.
  bool omitLength = false;
};

// A sync service for tests and manual trials, on loopback: HTTP, or HTTPS with a
// certificate the caller made. Each connection is served by a thread of its own, so
// several calls are in flight at once. Stopped and joined by its destructor.
class Service {
 public:
  struct Options {
    // Both set: HTTPS with this certificate and key (PEM files).
    std::string certificateFile;
    std::string keyFile;
    // 0: a free port.
    std::uint16_t port = 0;
    // Closes a connection, without saying so in the answer, once it has answered this many
    // requests (as a server that ends idle or long-lived connections does); 0: never.
    std::size_t requestsPerConnection = 0;
  };

  explicit Service(Options options);
  Service() : Service(Options{}) {}
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  std::uint16_t Port() const { return m_port; }
  bool Secure() const { return m_secure; }
  // The service's address: "http(s)://<host>:<port>/ozwservices/xrpc".
  std::string Url(const std::string& host = "127.0.0.1") const;
  // "http(s)://<host>:<port>".
  std::string Origin(const std::string& host = "127.0.0.1") const;
  // Serves the page at the path (query and all) from now on.
  void ServePage(const std::string& target, Page page);
  // Answers every request to the path (query aside) with the page the handler makes of it,
  // for services of other protocols on the same loopback server. The handler runs under
  // the service's lock: it must not call the service.
  void ServeCalls(const std::string& path, std::function<Page(const JournalEntry&)> handler);
  // The same for a service of the account that also reads the account (its sessions, say).
  void ServeCalls(const std::string& path,
                  std::function<Page(const JournalEntry&, const SyncTestAccount&)> handler);
  // Withdraws the handler of the path, waiting for a call of it under way: an object whose
  // handler it is calls this before it goes, as a request held back may be answered later.
  void StopServingCalls(const std::string& path);

  // The account, under the service's lock for the length of the call.
  void WithAccount(const std::function<void(SyncTestAccount&)>& use);

  std::vector<JournalEntry> Journal() const;
  void ClearJournal();
  // The connections accepted so far.
  std::size_t Connections() const;
  // Waits until the journal holds count entries; false after timeoutSeconds (a safety net
  // only: tests wait for what must come).
  bool WaitForJournal(std::size_t count, double timeoutSeconds = 60) const;

  void Script(ScriptedFault fault);
  // Requests held back, waiting.
  std::size_t Held() const;
  bool WaitForHeld(std::size_t count, double timeoutSeconds = 60) const;
  // Lets every held request be answered.
  void Release();

  // Stops accepting and closes every connection (also done by the destructor).
  void Stop();

 private:
  struct Connection;

  void acceptLoop();
  void serve(std::shared_ptr<Connection> connection);
  std::string answer(JournalEntry& entry, bool& close, bool& hold, bool& drop,
                     std::optional<ScriptedFault>& streamed);
  // Sends a reply that is made as it goes (largeReply, trickle).
  void stream(Connection& connection, const ScriptedFault& fault, const std::string& function);
  std::optional<ScriptedFault> takeScript(const std::string& function);

  Options m_options;
  bool m_secure = false;
  int m_listener = -1;
  std::uint16_t m_port = 0;
  void* m_tls = nullptr;  // SSL_CTX

  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  SyncTestAccount m_account;
  std::vector<JournalEntry> m_journal;
  std::deque<ScriptedFault> m_scripts;
  std::map<std::string, Page> m_pages;
  std::map<std::string, std::function<Page(const JournalEntry&, const SyncTestAccount&)>>
      m_handlers;
  std::size_t m_held = 0;
  std::size_t m_accepted = 0;
  std::uint64_t m_releases = 0;
  bool m_stopping = false;

  std::thread m_acceptor;
  std::vector<std::shared_ptr<Connection>> m_connections;
  std::vector<std::thread> m_workers;
};

// Makes a self-signed certificate and its key (PEM) in folder with the openssl command,
// for host names and addresses (subject alternative names such as "DNS:localhost",
// "IP:127.0.0.1"); false when openssl fails.
bool MakeSelfSignedCertificate(const std::string& folder, const std::string& commonName,
                               const std::vector<std::string>& alternativeNames,
                               std::string& certificateFile, std::string& keyFile);

}  // namespace SyncTestService
