#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "formats/webcall/testsupport/SyncTestService.h"

namespace SyncTestService {

// The journal-matching JSON service of the online account on a loopback service, scripted
// by the test: it serves "/json" (the four methods), records every request's body as it
// arrived, and answers as an account would, or with what the test queued for a method. The
// tokens it issued and the live sessions of the service's sync account are both valid.
class JournalMatchingTestService {
 public:
  struct Call {
    std::string method;  // "api"[0]."name"; empty when the body is no request
    std::string body;
    std::string clientId;   // the address's "clientid"
    std::string authToken;  // the address's "authToken"
  };

  explicit JournalMatchingTestService(Service& service);
  // Stops answering: a request the service still holds back (that of a cancelled call, say)
  // is answered without it.
  ~JournalMatchingTestService();
  JournalMatchingTestService(const JournalMatchingTestService&) = delete;
  JournalMatchingTestService& operator=(const JournalMatchingTestService&) = delete;

  // "UserStore.authenticate" accepts this pair only, answering a new token that expires
  // at the given time (milliseconds since 1970).
  void SetAccount(const std::string& user, const std::string& password);
  void SetExpiration(std::int64_t milliseconds);
  // The next call of the method gets this body (JSON text) instead.
  void QueueAnswer(const std::string& method, const std::string& body);

  std::vector<Call> Calls() const;
  std::vector<std::string> Methods() const;
  // The tokens the service issued, in order.
  std::vector<std::string> Tokens() const;
  // The request ids it handed out, in order.
  std::vector<std::string> RequestIds() const;

  // The JSON service's address: "<origin>/json".
  std::string Address() const { return m_origin + "/json"; }

 private:
  Page answer(const JournalEntry& entry, const SyncTestAccount& account);

  Service& m_service;
  std::string m_origin;
  mutable std::mutex m_lock;
  std::string m_user;
  std::string m_password;
  std::int64_t m_expiration = 0;
  std::vector<std::string> m_tokens;
  std::set<std::string> m_valid;
  std::vector<std::string> m_requestIds;
  std::map<std::string, std::deque<std::string>> m_queued;
  std::vector<Call> m_calls;
};

}  // namespace SyncTestService
