#pragma once

#include <cstdint>
#include <string>

// The error of every web call of the program and of the add-in: a code, the fault code
// of a SOAP fault (or of the sync service's error element) and its text, both UTF-8.
// A plain value: thrown by value, caught by reference, copied into the closures that
// carry it to the main queue.
class CSoapException {
 public:
  // Null texts are taken as empty.
  CSoapException(std::int32_t errorCode, const char* faultCode, const char* description);

  std::int32_t GetErrorCode() const { return m_errorCode; }
  std::string GetFaultCode() const { return m_faultCode; }
  std::string GetDescription() const { return m_description; }
  // For the user: the description alone for a fault (12); otherwise "Soap error: ", the
  // code, a carriage return and the description. Undecodable text contributes nothing.
  std::wstring GetErrorMessage() const;
  // A fault (12) whose fault code names a rejected session or sign-in.
  bool IsAuthorizationFailure() const;

 private:
  std::int32_t m_errorCode;
  std::string m_faultCode;
  std::string m_description;
};

// Raises the error of a call; a code of 0 is no error and returns.
void FailSoapError(std::int32_t errorCode, const char* faultCode, const char* description);

// The codes that the web clients set or test themselves; the values are fixed. Any other
// code is the SOAP library's own transport or parse code, or an HTTP status.
namespace SoapError {
inline constexpr std::int32_t kNone = 0;
// The transport's codes that the clients tell apart (the SOAP library's numbering).
inline constexpr std::int32_t kEndOfFile = -1;
inline constexpr std::int32_t kClientFault = 1;
inline constexpr std::int32_t kTagMismatch = 3;
inline constexpr std::int32_t kNoMethod = 13;
inline constexpr std::int32_t kTcpError = 28;
inline constexpr std::int32_t kHttpError = 29;
inline constexpr std::int32_t kSslError = 30;
inline constexpr std::int32_t kVersionMismatch = 39;
// A call that ended with an exception of another kind.
inline constexpr std::int32_t kClientException = 6;
// The service answered with a fault; fault code and description carry its words.
inline constexpr std::int32_t kFault = 12;
// The binding had no SOAP context to call with.
inline constexpr std::int32_t kNoContext = 20;
// No end point of the service was found.
inline constexpr std::int32_t kNoEndpoint = 39;
// The HTTP proxy asks for credentials.
inline constexpr std::int32_t kProxyAuthenticationRequired = 407;
// The call was cancelled.
inline constexpr std::int32_t kCancelled = 10000;
// The online session's user is not active.
inline constexpr std::int32_t kInactiveUser = 10001;
// What the transport saw of a service that misbehaved (the description carries the bound
// that acted, in bytes or seconds, as decimal text): a reply over the size bound; a call
// past its time; a call past the latest end its caller gave (a sync run's); a service that
// took the request and then fell silent or closed before its reply was complete; a reply
// that came whole but cannot be read.
inline constexpr std::int32_t kReplyTooLarge = 10002;
inline constexpr std::int32_t kCallTooSlow = 10003;
inline constexpr std::int32_t kRunTooLong = 10004;
inline constexpr std::int32_t kStoppedAnswering = 10005;
inline constexpr std::int32_t kUnreadableReply = 10006;
// An address the client would send the account to is not https on the configured host.
inline constexpr std::int32_t kUntrustedAddress = 10007;
// The service's answer could not be read.
inline constexpr std::int32_t kUnreadableAnswer = 10008;
}  // namespace SoapError
