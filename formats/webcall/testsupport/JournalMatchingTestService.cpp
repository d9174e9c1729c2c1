#include "formats/webcall/testsupport/JournalMatchingTestService.h"

#include <nlohmann/json.hpp>

namespace SyncTestService {

namespace {

using Json = nlohmann::json;

std::string journalError(const std::string& code, const std::string& message) {
  return Json{{"errc", code}, {"errm", message}}.dump();
}

std::string journalResult(const Json& result) {
  return Json{{"api", Json::array({Json{{"rval", result}}})}}.dump();
}

}  // namespace

JournalMatchingTestService::JournalMatchingTestService(Service& service)
    : m_service(service), m_origin(service.Origin()) {
  service.ServeCalls("/json", [this](const JournalEntry& entry, const SyncTestAccount& account) {
    return answer(entry, account);
  });
}

JournalMatchingTestService::~JournalMatchingTestService() {
  m_service.StopServingCalls("/json");
}

void JournalMatchingTestService::SetAccount(const std::string& user, const std::string& password) {
  std::lock_guard guard(m_lock);
  m_user = user;
  m_password = password;
}

void JournalMatchingTestService::SetExpiration(std::int64_t milliseconds) {
  std::lock_guard guard(m_lock);
  m_expiration = milliseconds;
}

void JournalMatchingTestService::QueueAnswer(const std::string& method, const std::string& body) {
  std::lock_guard guard(m_lock);
  m_queued[method].push_back(body);
}

std::vector<JournalMatchingTestService::Call> JournalMatchingTestService::Calls() const {
  std::lock_guard guard(m_lock);
  return m_calls;
}

std::vector<std::string> JournalMatchingTestService::Methods() const {
  std::vector<std::string> methods;
  for (const Call& call : Calls())
    methods.push_back(call.method);
  return methods;
}

std::vector<std::string> JournalMatchingTestService::Tokens() const {
  std::lock_guard guard(m_lock);
  return m_tokens;
}

std::vector<std::string> JournalMatchingTestService::RequestIds() const {
  std::lock_guard guard(m_lock);
  return m_requestIds;
}

Page JournalMatchingTestService::answer(const JournalEntry& entry, const SyncTestAccount& account) {
  Call call;
  call.body = entry.body;
  if (const auto id = entry.query.find("clientid"); id != entry.query.end())
    call.clientId = id->second;
  if (const auto token = entry.query.find("authToken"); token != entry.query.end())
    call.authToken = token->second;
  const Json request = Json::parse(entry.body, nullptr, false);
  const Json* method = nullptr;
  if (request.is_object() && request.contains("api") && request["api"].is_array() &&
      !request["api"].empty() && request["api"][0].is_object() &&
      request["api"][0].contains("name"))
    method = &request["api"][0]["name"];
  if (method && method->is_string()) call.method = method->get<std::string>();

  Page page;
  page.contentType = "application/json; charset=utf-8";
  std::lock_guard guard(m_lock);
  m_calls.push_back(call);
  if (call.method.empty()) {
    page.status = 400;
    page.body = "not a request";
    return page;
  }
  if (auto queued = m_queued.find(call.method);
      queued != m_queued.end() && !queued->second.empty()) {
    page.body = queued->second.front();
    queued->second.pop_front();
    return page;
  }
  const auto issue = [this] {
    const std::string token = "tk" + std::to_string(m_tokens.size() + 1) + "-5e0c";
    m_tokens.push_back(token);
    m_valid.insert(token);
    return journalResult(Json{{"authenticationToken", token}, {"expiration", m_expiration}});
  };
  if (call.method == "UserStore.authenticate") {
    const Json& args = request["api"][0].value("args", Json::object());
    if (m_user.empty() || args.value("p1", "") != m_user || args.value("p2", "") != m_password)
      page.body = journalError("Server.AuthenticationToken.invalidUserCredentials",
                               "The e-mail address or password is not right.");
    else
      page.body = issue();
    return page;
  }
  // The account's own sessions hold here too, as the application signs in through the
  // account's sync service.
  if (!m_valid.count(call.authToken) && !account.SessionIsLive(call.authToken)) {
    page.body = journalError("Server.AuthenticationToken.expired", "Please sign in again.");
    return page;
  }
  if (call.method == "UserStore.refreshAuthentication") {
    m_valid.erase(call.authToken);
    page.body = issue();
  } else if (call.method == "Venuefit.getRequestID") {
    m_requestIds.push_back("rq-" + std::to_string(m_requestIds.size() + 1) + "b7");
    page.body = journalResult(m_requestIds.back());
  } else if (call.method == "Venuefit.addCitations") {
    page.body = journalResult(true);
  } else {
    page.body = journalError("Server.NoSuchMethod", "No such method.");
  }
  return page;
}

}  // namespace SyncTestService
