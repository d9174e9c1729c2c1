#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/webcall/CConnectionState.h"
#include "formats/webclient/ProxyServerSettings.h"

struct soap;

namespace WT {

// How the online connections (the add-in's online library, the journal-matching client of
// both programs) reach their services: time-outs, the certificates they trust and where
// their logs go. One set per process; tests install their own.
struct OnlineTransportOptions {
  double connectTimeout = 30;
  double receiveTimeout = 600;
  // The certificates that may sign the service's: this file when set, else "cacerts.pem"
  // of the resources of the bundle that holds this code when there is one, else the
  // system's store.
  std::string caFile;
  // The folder of "SENT.log", "RECV.log", "TEST.log" (the connection's steps) and
  // "Redirects.log"; no logs when empty.
  std::filesystem::path logFolder;
  // The same for the journal-matching client's "SENT.log", "RECV.log" and "TEST.log".
  std::filesystem::path journalLogFolder;

  static OnlineTransportOptions Current();
  static void Install(const OnlineTransportOptions& options);
  // "Refloom/Logs/Refloom Online" in the user's application-support folder.
  static std::filesystem::path DefaultLogFolder();
  // "Refloom/Logs/Refloom Web" in the same folder.
  static std::filesystem::path DefaultJournalLogFolder();
};

// What an online connection's context carries besides the cancel every web call has: its
// logs, with every secret masked, and the session the sign-in page set.
class COnlineCallState : public WebCall::CConnectionState {
 public:
  static COnlineCallState* Of(struct soap* soap);

  COnlineCallState() = default;
  ~COnlineCallState() override;

  // Opens the logs in logFolder (none when empty) and attaches to the context with the
  // options' time-outs and trust, UTF-8 text both ways.
  void Open(struct soap* soap, const OnlineTransportOptions& options,
            const std::filesystem::path& logFolder);
  // Detaches from the context; the logs close and the secrets are wiped with the state.
  void Close(struct soap* soap);

  // A line of the connection's trace ("TEST.log"), with its time and every secret masked;
  // nothing while logs are off.
  void Trace(const std::string& line);

  // The logs' folder, and the message logs and the trace, when logs are on.
  std::filesystem::path logFolder;
  std::FILE* sentLog = nullptr;
  std::FILE* receivedLog = nullptr;
  std::FILE* traceLog = nullptr;

  // The session the sign-in page set (its "SID" cookie), sent with every later request; and
  // the texts the logs never show (the session, the password in the sign-in address).
  std::string sessionId;
  std::string cookieHeader;
  std::vector<std::string> secrets;
  // The system's HTTP proxy and its credentials.
  CProxyServerSettings proxy;
  // Credentials given for the proxy: they go with the next requests, and the logs never show
  // the password.
  void SetProxyCredentials(const std::string& user, const std::string& password);

 protected:
  // Chooses the proxy for the end point the connection opens to; the request's own headers
  // (the session cookie) wait until its tunnel is open, as they are not the proxy's.
  void Connecting(const char* host, int port) override;
  void Connected() override;
  void Sent(const char* bytes, std::size_t length) override;
  void Received(const char* bytes, std::size_t length) override;
  // Keeps the session cookie the sign-in page sets.
  void HeaderReceived(const char* key, const char* value) override;

 private:
  struct soap* m_context = nullptr;
  // The connection opened a tunnel through the proxy (CONNECT), whose TLS is not yet up.
  bool m_tunnelling = false;
  const char* m_heldHeader = nullptr;
};

// Opens a log of the online connections for appending, readable by its owner only and never
// through a symbolic link; null when it cannot be opened.
std::FILE* OpenOnlineLog(const std::filesystem::path& path);

// Before each request on an online context: its session cookie goes with it.
void PrepareOnlineRequest(struct soap* soap);
// The text with every secret of the context's as asterisks, for the logs.
std::string RedactedForLog(struct soap* soap, std::string text);

// One connection of an online client: the binding (a WebCall::CSoapBinding with the
// service's operations, soap_endpoint and LogFolder) with its state attached to the
// context. The end point is this object's own text.
template <class Binding>
class OZWebSoapServer : public Binding {
 public:
  OZWebSoapServer() {
    this->soap_endpoint = m_endPoint.c_str();
    const OnlineTransportOptions options = OnlineTransportOptions::Current();
    if (this->soap) m_state.Open(this->soap, options, Binding::LogFolder(options));
  }
  ~OZWebSoapServer() override { m_state.Close(this->soap); }

  COnlineCallState& State() { return m_state; }
  const COnlineCallState& State() const { return m_state; }

  // The server address the end point was found for, and the end point.
  std::string m_serverAddress;
  std::string m_endPoint;

  void SetEndPoint(const std::string& endPoint) {
    m_endPoint = endPoint;
    this->soap_endpoint = m_endPoint.c_str();
  }
  // The session cookie, empty when none was set.
  std::string SessionId() const { return m_state.sessionId; }
  // A text the logs write as asterisks from now on.
  void AddSecret(const std::string& secret) {
    if (!secret.empty()) m_state.secrets.push_back(secret);
  }

 private:
  COnlineCallState m_state;
};

}  // namespace WT
