#include "formats/webcall/testsupport/OnlineLibraryTestService.h"

#include <utility>

namespace SyncTestService {

namespace {

constexpr const char* kOnlineNamespace = "urn:refloomweb/soapservices/olserver";

std::string onlineEnvelope(const std::string& body) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") +
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:ns1=\"" +
         kOnlineNamespace + "\"><SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

}  // namespace

Service::Options SecureLoopbackOptions(const std::string& folder) {
  Service::Options options;
  if (!MakeSelfSignedCertificate(folder, "localhost", {"DNS:localhost", "IP:127.0.0.1"},
                                 options.certificateFile, options.keyFile))
    return {};
  return options;
}

OnlineLibraryTestService::OnlineLibraryTestService(Service& service)
    : m_service(service), m_applicationUrl(service.Origin() + "/app") {
  service.ServeCalls("/olserver", [this](const JournalEntry& entry) { return answer(entry); });
  service.ServeCalls("/app", [this](const JournalEntry& entry) { return signIn(entry); });
  Page description;
  description.contentType = "text/xml; charset=utf-8";
  description.body =
      "<?xml version=\"1.0\"?><wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
      "xmlns:wsdlsoap=\"http://schemas.xmlsoap.org/wsdl/soap/\"><wsdl:service name=\"olserver\">"
      "<wsdl:port name=\"olserver\"><wsdlsoap:address location=\"" +
      service.Origin() + "/olserver\"/></wsdl:port></wsdl:service></wsdl:definitions>";
  service.ServePage("/wsdl?service=olserver", description);
}

OnlineLibraryTestService::~OnlineLibraryTestService() {
  m_service.StopServingCalls("/olserver");
  m_service.StopServingCalls("/app");
}

void OnlineLibraryTestService::SetAccount(const std::string& email, const std::string& password) {
  std::lock_guard guard(m_lock);
  m_email = email;
  m_password = password;
  m_session.clear();
}

void OnlineLibraryTestService::SetApplicationUrl(const std::string& url) {
  std::lock_guard guard(m_lock);
  m_applicationUrl = url;
}

void OnlineLibraryTestService::EndSessions() {
  std::lock_guard guard(m_lock);
  m_session.clear();
}

std::vector<std::pair<std::string, std::string>> OnlineLibraryTestService::SignIns() const {
  std::lock_guard guard(m_lock);
  return m_signIns;
}

Page OnlineLibraryTestService::signIn(const JournalEntry& entry) {
  Page page;
  std::lock_guard guard(m_lock);
  // The sign-in is a form posted to the page; what an address carries is no sign-in.
  const auto field = [&entry](const char* name) {
    const auto found = entry.form.find(name);
    return entry.method != "POST" || found == entry.form.end() ? std::string() : found->second;
  };
  if (field("func") != "slogin") {
    page.body = "home";
    return page;
  }
  m_signIns.emplace_back(field("username"), field("password"));
  if (m_email.empty() || field("username") != m_email || field("password") != m_password) {
    page.body = "refused";
    return page;
  }
  m_session = "s" + std::to_string(++m_sessions) + "-7f3a";
  page.headers.emplace_back("Set-Cookie", "SID=" + m_session + "; Path=/");
  page.body = "signed in";
  return page;
}

void OnlineLibraryTestService::SetAnswer(const std::string& operation, Answer answer) {
  std::lock_guard guard(m_lock);
  m_answers[operation] = std::move(answer);
}

void OnlineLibraryTestService::QueueAnswer(const std::string& operation, Answer answer) {
  std::lock_guard guard(m_lock);
  m_queued[operation].push_back(std::move(answer));
}

std::vector<OnlineLibraryTestService::Call> OnlineLibraryTestService::Calls() const {
  std::lock_guard guard(m_lock);
  return m_calls;
}

std::vector<OnlineLibraryTestService::Call> OnlineLibraryTestService::CallsOf(
    const std::string& operation) const {
  std::vector<Call> found;
  for (Call& call : Calls())
    if (call.operation == operation) found.push_back(std::move(call));
  return found;
}

std::string OnlineLibraryTestService::TextResult(const std::string& name, const std::string& text) {
  return "<" + name + ">" + EscapeXml(text) + "</" + name + ">";
}

std::string OnlineLibraryTestService::RawResult(const std::string& name,
                                                const std::string& markup) {
  return "<" + name + ">" + markup + "</" + name + ">";
}

std::string OnlineLibraryTestService::ArrayResult(const std::string& name,
                                                  const std::vector<std::string>& items) {
  std::string out = "<" + name + ">";
  for (const std::string& item : items)
    out += "<string>" + EscapeXml(item) + "</string>";
  return out + "</" + name + ">";
}

Page OnlineLibraryTestService::answer(const JournalEntry& entry) {
  Call call;
  call.envelope = entry.document;
  if (const auto action = entry.headers.find("soapaction"); action != entry.headers.end())
    call.action = action->second;
  if (const auto cookie = entry.headers.find("cookie"); cookie != entry.headers.end())
    call.cookie = cookie->second;
  Page page;
  page.contentType = "text/xml; charset=utf-8";
  const std::optional<XmlNode> root = ParseXml(entry.document);
  const XmlNode* body = root ? root->Child("Body") : nullptr;
  if (!body || body->children.empty()) {
    page.status = 400;
    page.body = "not a SOAP request";
    return page;
  }
  const XmlNode& operation = body->children.front();
  call.operation = operation.name;
  for (const XmlNode& parameter : operation.children) {
    call.parameters[parameter.name] = parameter.text;
    for (const XmlNode* item : parameter.Children("string"))
      call.arrays[parameter.name].push_back(item->text);
  }

  Answer reply;
  {
    std::lock_guard guard(m_lock);
    m_calls.push_back(call);
    const bool inSession =
        !m_session.empty() && call.cookie.find("SID=" + m_session) != std::string::npos;
    if (!m_email.empty() && call.operation == "ApplicationUrl") {
      reply = Answer::Result("<ApplicationUrlResult>" + EscapeXml(m_applicationUrl) +
                             "</ApplicationUrlResult>");
    } else if (!m_email.empty() && !inSession && call.operation != "HelpUrl") {
      reply = Answer::Fault("SOAP-ENV:Server.Authorization.InvalidSession", "Please sign in.");
    } else if (!m_email.empty() && call.operation == "IsSessionUserActive") {
      reply = Answer::Result("<IsActive>1</IsActive>");
    } else if (auto queued = m_queued.find(call.operation);
               queued != m_queued.end() && !queued->second.empty()) {
      reply = std::move(queued->second.front());
      queued->second.pop_front();
    } else if (auto standing = m_answers.find(call.operation); standing != m_answers.end()) {
      reply = standing->second;
    }
  }
  if (!reply.faultCode.empty()) {
    page.status = 500;
    std::string fault = "<SOAP-ENV:Fault><faultcode>" + EscapeXml(reply.faultCode) +
                        "</faultcode><faultstring>" + EscapeXml(reply.faultString) +
                        "</faultstring>";
    if (!reply.faultDetail.empty())
      fault += "<detail>" + EscapeXml(reply.faultDetail) + "</detail>";
    page.body = onlineEnvelope(fault + "</SOAP-ENV:Fault>");
    return page;
  }
  const std::string name =
      reply.responseName.empty() ? call.operation + "Response" : reply.responseName;
  page.body = onlineEnvelope("<ns1:" + name + ">" + reply.inner + "</ns1:" + name + ">");
  return page;
}

}  // namespace SyncTestService
