#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "formats/webcall/testsupport/SyncTestService.h"
#include "formats/webcall/testsupport/XrpcTestDocument.h"

namespace SyncTestService {

// Options of a loopback service over https: a self-signed certificate for 127.0.0.1 and
// "localhost" made in folder; a client that is to reach the service trusts its
// certificateFile. Plain HTTP (no files) when the certificate cannot be made.
Service::Options SecureLoopbackOptions(const std::string& folder);

// The online library's SOAP service on a loopback service, scripted by the test: it serves
// "/olserver" (the operations), "/wsdl?service=olserver" (a description naming that end
// point) and records every call. Each operation answers with what the test set for it.
class OnlineLibraryTestService {
 public:
  // One call as the service read it.
  struct Call {
    std::string operation;
    std::string action;
    // The parameter elements by name, their text decoded; an array's items under its name.
    std::map<std::string, std::string> parameters;
    std::map<std::string, std::vector<std::string>> arrays;
    std::string cookie;
    std::string envelope;
  };
  // An answer: the inner XML of the response element (the result element and whatever
  // else), or a SOAP fault.
  struct Answer {
    std::string inner;
    std::string responseName;  // empty: the operation's name followed by "Response"
    std::string faultCode;     // set: a fault with this code and the texts below
    std::string faultString;
    std::string faultDetail;

    static Answer Result(std::string innerXml, std::string responseElement = {}) {
      Answer answer;
      answer.inner = std::move(innerXml);
      answer.responseName = std::move(responseElement);
      return answer;
    }
    static Answer Fault(std::string code, std::string text, std::string detail = {}) {
      Answer answer;
      answer.faultCode = std::move(code);
      answer.faultString = std::move(text);
      answer.faultDetail = std::move(detail);
      return answer;
    }
  };

  explicit OnlineLibraryTestService(Service& service);
  // Stops answering: a request the service still holds back is answered without it.
  ~OnlineLibraryTestService();
  OnlineLibraryTestService(const OnlineLibraryTestService&) = delete;
  OnlineLibraryTestService& operator=(const OnlineLibraryTestService&) = delete;

  // An account to sign in to: "ApplicationUrl" answers the service's "/app", where a
  // posted form "func=slogin&username=..&password=.." sets a session cookie "SID" for the
  // right pair; from then on every call but "HelpUrl" without that session fails with the
  // fault "Server.Authorization.InvalidSession" (and "IsSessionUserActive" answers 1 with
  // it).
  void SetAccount(const std::string& email, const std::string& password);
  // The address "ApplicationUrl" answers (the sign-in page) instead of the service's "/app".
  void SetApplicationUrl(const std::string& url);
  // Ends every session, as the service does when one expires.
  void EndSessions();
  // The sign-in requests, as (user name, password) received.
  std::vector<std::pair<std::string, std::string>> SignIns() const;

  // The answer every later call of the operation gets.
  void SetAnswer(const std::string& operation, Answer answer);
  // An answer for the next call of the operation only, ahead of the standing one.
  void QueueAnswer(const std::string& operation, Answer answer);
  std::vector<Call> Calls() const;
  std::vector<Call> CallsOf(const std::string& operation) const;

  // A result element holding text, escaped; holding raw markup; an array of strings.
  static std::string TextResult(const std::string& name, const std::string& text);
  static std::string RawResult(const std::string& name, const std::string& markup);
  static std::string ArrayResult(const std::string& name, const std::vector<std::string>& items);

 private:
  Page answer(const JournalEntry& entry);
  Page signIn(const JournalEntry& entry);

  Service& m_service;
  std::string m_applicationUrl;
  std::string m_email;
  std::string m_password;
  std::string m_session;
  int m_sessions = 0;
  std::vector<std::pair<std::string, std::string>> m_signIns;

  mutable std::mutex m_lock;
  std::map<std::string, Answer> m_answers;
  std::map<std::string, std::deque<Answer>> m_queued;
  std::vector<Call> m_calls;
};

}  // namespace SyncTestService
