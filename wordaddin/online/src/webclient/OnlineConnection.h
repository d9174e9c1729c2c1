#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

struct soap;

namespace WT {

// How the add-in's online connections reach the service: time-outs, the certificates they
// trust and where their logs go. One set per process; tests install their own.
struct OnlineTransportOptions {
  double connectTimeout = 30;
  double receiveTimeout = 600;
  // The certificates that may sign the service's: this file when set, else "cacerts.pem"
  // of the add-in's resources when there is one, else the system's store.
  std::string caFile;
  // The folder of "SENT.log", "RECV.log" and "Redirects.log"; no logs when
  // empty.
  std::filesystem::path logFolder;
  // The same for the journal-matching client's "SENT.log" and "RECV.log".
  std::filesystem::path journalLogFolder;

  static OnlineTransportOptions Current();
  static void Install(const OnlineTransportOptions& options);
  // "Refloom/Logs/Refloom Online" in the user's application-support folder.
  static std::filesystem::path DefaultLogFolder();
  // "Refloom/Logs/Refloom Web" in the same folder.
  static std::filesystem::path DefaultJournalLogFolder();
};

// The state one online context carries besides the library's (its user pointer names it):
// the cancelled mark and the socket as the cancelling thread may reach it.
struct COnlineCallState {
  static COnlineCallState* Of(struct soap* soap);

  std::atomic<bool> cancelled{false};
  // The socket is closed only by the thread that runs the call, under the lock, so that a
  // cancel never shuts down a number reused meanwhile.
  std::mutex socketLock;
  int socket = -1;
  // The logs' folder, and the message logs, when logs are on.
  std::filesystem::path logFolder;
  std::FILE* sentLog = nullptr;
  std::FILE* receivedLog = nullptr;

  // The session the sign-in page set (its "SID" cookie), sent with every later request; and
  // the texts the logs never show (the session, the password in the sign-in address).
  std::string sessionId;
  std::string cookieHeader;
  std::vector<std::string> secrets;

  int (*sendBytes)(struct soap*, const char*, std::size_t) = nullptr;
  int (*parseHeader)(struct soap*, const char*, const char*) = nullptr;
  std::size_t (*receiveBytes)(struct soap*, char*, std::size_t) = nullptr;
  int (*openSocket)(struct soap*, const char*, const char*, int) = nullptr;
  int (*closeSocket)(struct soap*, int) = nullptr;
};

// Before each request on an online context: its session cookie goes with it.
void PrepareOnlineRequest(struct soap* soap);
// The text with every secret of the context's as asterisks, for the logs.
std::string RedactedForLog(struct soap* soap, std::string text);

// An ordered list of strings on the wire.
using ArrayOfString = std::vector<std::string>;

// The client binding of the online library service: one SOAP context and the end point
// its calls go to. Each operation answers 20 without sending when there is no context.
class olserverSoapBinding {
 public:
  olserverSoapBinding();
  virtual ~olserverSoapBinding();
  olserverSoapBinding(const olserverSoapBinding&) = delete;
  olserverSoapBinding& operator=(const olserverSoapBinding&) = delete;

  virtual int ns1__ApplicationUrl(std::string& url);
  virtual int ns1__IsSessionUserActive(const std::string& version, const std::string& username,
                                       int& isActive);
  virtual int ns1__HelpUrl(const ArrayOfString& parameters, std::string& url);
  virtual int ns1__GetOutputStyles(const std::string& version, ArrayOfString& styles);
  virtual int ns1__SearchLibrary(const std::string& version, const std::string& xml,
                                 int searchOnlyShared, std::string& result);
  virtual int ns1__FormatBibliography(const std::string& version, const std::string& xml,
                                      std::string& result);
  virtual int ns1__ExportEmbeddedLibrary(const std::string& version, const std::string& xml,
                                         int& result);
  virtual int ns1__CaptureCitations(const std::string& version, const std::string& url,
                                    const std::string& html, const std::string& title,
                                    const std::string& fileURL, ArrayOfString& result);
  virtual int ns1__RisImport(const std::string& version, const std::string& data,
                             const std::string& filter, const std::string& url,
                             const std::string& fileURL, ArrayOfString& result);
  virtual int ns1__DirectImport(const std::string& version, const std::string& mimeType,
                                const std::string& data, int length, int& result);

  // The folder of this client's logs, none when empty.
  static std::filesystem::path LogFolder(const OnlineTransportOptions& options);

  struct soap* soap = nullptr;
  const char* soap_endpoint = nullptr;
};

// One connection of the online client: the binding with its time-outs, UTF-8 text,
// verified TLS, logs and the cancel hooks. The end point is this object's own text.
template <class Binding>
class OZWebSoapServer : public Binding {
 public:
  OZWebSoapServer();
  ~OZWebSoapServer() override;

  // The server address the end point was found for, and the end point.
  std::string m_serverAddress;
  std::string m_endPoint;

  void SetEndPoint(const std::string& endPoint);
  // The session cookie, empty when none was set.
  std::string SessionId() const { return m_state.sessionId; }
  // A text the logs write as asterisks from now on.
  void AddSecret(const std::string& secret);
  // From the main thread while a call runs: marks the call cancelled and shuts its socket,
  // so that the call ends at once.
  void CloseConnection();
  // Before the next call: clears the cancelled mark.
  void ClearCancelled();
  bool IsCancelled() const;

 private:
  COnlineCallState m_state;
};

}  // namespace WT
