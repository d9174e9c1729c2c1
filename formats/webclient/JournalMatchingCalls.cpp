/*
 * Builds the JSON requests of the journal-matching service, posts them over gSOAP's HTTP layer and
 * raises the errors that the service reports in its answers. Each call takes its address and
 * arguments from the bag, has methodRequest wrap them in an envelope, and lets postRequest send it
 * through json_call and pass the parsed answer to FailJSONError. Transport and parse failures come
 * back as return codes, while missing bag values and service errors are raised, so a caller must
 * handle both. Calls other than the sign-in need akServiceURL in the bag beforehand; nothing here
 * puts it there.
 */
#include "formats/webclient/JournalMatchingCalls.h"

#include <stdsoap2.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "formats/transfer/ITransferDetails.h"
#include "formats/webcall/error/CSoapException.h"
#include "formats/webclient/OnlineConnection.h"
#include "foundation/XML-Lite/CXMLTree.h"
#include "pf/SecretString.h"
#include "pf/TextConversion.h"

namespace Venuefit {

// A const array at namespace scope is local to its source file unless declared extern first, so
// these definitions depend on the header included above.
const char kClientId[] = "Q7xKpL2vRt9NmWc4HsDyB8e";
// The service tells clients apart by these; they are public (every copy of the program
// carries them) and authenticate no one: the user's own name and password do.
const char kClientKey[] = "Rf20JmKeyHv8TqW3LcNx5a";
const char kClientSecret[] = "Pw4PzK5eVx3GcM9bZt3";
const char kApplicationId[] = "Refloom 20.4 \"\" [bld 18004]";

namespace {

constexpr const char* kJsonContentType = "application/json; charset=utf-8";

std::string bagText(Transfer::ITransferDetails* details, const char* key) {
  // A null bag is reported just like a bag that lacks the key.
  if (!details) throw Transfer::errNoSuchKey;
  std::string text;
  Transfer::ThrowOnError(Transfer::GetString(*details, key, text));
  return text;
}

// {"ver", "src", "api": [{"name", "args"}]}, "args" only for a method that takes some.
value methodRequest(const char* method, const value* args) {
  value request = value::object();
  // Runs before "api" is added, because members are written in insertion order: "ver", "src",
  // "api".
  _add_appID(request);
  value call = value::object();
  call["name"] = method;
  if (args) call["args"] = *args;
  request["api"] = value::array({std::move(call)});
  return request;
}

// An exchange, then the service's own error when the exchange succeeded.
int postRequest(struct soap* soap, const std::string& address, const value& request,
                value& response) {
  const int code = json_call(soap, address.c_str(), request, response);
  // Skipped after a failed exchange, when the response may be the caller's old value or a
  // discarded one.
  if (code == SOAP_OK) FailJSONError(response);
  return code;
}

// The members of a citation and where each comes from in the record XML.
struct CitationMember {
  const char* name;
  const wchar_t* path;
  // True makes every match an entry of a JSON array; false joins the matches into one string.
  bool list;
};
// The order of the rows is the order of the members in each citation sent.
constexpr CitationMember kCitationMembers[] = {
    {"utid", L"record.accession-num", false},
    {"journal", L"record.titles.secondary-title", false},
    {"title", L"record.titles.title", false},
    {"year", L"record.dates.year", false},
    {"authors", L"record.contributors.authors.author", true},
};

// The element's text with that of its runs of styled text, however deep.
std::wstring elementText(const Ovalith::CElement& element) {
  std::wstring text;
  Ovalith::_xml_iter iter{};
  // Without a start node or a working iterator, the element's own content() has to do.
  if (!element.iter().start ||
      Ovalith::xmliter_create(element.iter().start, &iter, Ovalith::iter_data) != 0)
    return element.content();
  while (const Ovalith::_xml_node* data = Ovalith::xmliter_next(&iter))
    if (data->u.data.text) text.append(data->u.data.text, data->u.data.len - 1);
  return text;
}

}  // namespace

std::string ValueText(const value* member) {
  if (!member || member->is_null()) return "null";
  if (member->is_string()) return member->get<std::string>();
  if (member->is_boolean()) return member->get<bool>() ? "true" : "false";
  if (member->is_number_integer()) return std::to_string(member->get<std::int64_t>());
  if (member->is_number_unsigned()) return std::to_string(member->get<std::uint64_t>());
  // Fractions, arrays and objects come out as their JSON text.
  return member->dump();
}

// Takes a single step, not a path. The pointer leads into root, so it holds only while root lives
// and is not changed.
const value* Member(const value& root, const char* name) {
  if (!root.is_object()) return nullptr;
  const auto found = root.find(name);
  return found == root.end() ? nullptr : &*found;
}

// A request names one method, so only the first "api" entry is read: {"api":[{"rval":5}]} gives
// the 5.
const value* ResultOf(const value& response) {
  const value* api = Member(response, "api");
  if (!api || !api->is_array() || api->empty()) return nullptr;
  return Member((*api)[0], "rval");
}

void _add_appID(value& request) {
  request["ver"] = "1.0";
  request["src"] = value{{"app.id", kApplicationId}};
}

int json_call(struct soap* soap, const char* endpoint, const value& request, value& response) {
  if (!soap) return SOAP_EOM;
  // dump() throws on text that is not valid UTF-8; here that happens before the context is
  // touched.
  const std::string body = request.dump();
  soap_begin(soap);
  soap->http_content = kJsonContentType;
  // A first pass that only counts the body, so that its length is known when the HTTP header is
  // written. Both passes must send the same bytes.
  if (soap_begin_count(soap) || soap_send_raw(soap, body.data(), body.size()) ||
      soap_end_count(soap))
    return soap_closesock(soap);
  soap->http_content = kJsonContentType;
  // SOAP_POST_FILE takes its content type from http_content, which therefore has to be set before
  // connecting.
  if (soap_connect_command(soap, SOAP_POST_FILE, endpoint, nullptr) ||
      soap_send_raw(soap, body.data(), body.size()) || soap_end_send(soap))
    return soap_closesock(soap);
  if (soap_begin_recv(soap)) return soap_closesock(soap);
  std::size_t length = 0;
  const char* text = soap_http_get_body(soap, &length);
  // The body call returns a pointer and no code, so a failed read shows only in soap->error.
  if (soap->error) return soap_closesock(soap);
  if (soap_end_recv(soap)) return soap_closesock(soap);
  soap_closesock(soap);
  // With exceptions turned off, a body that is not JSON gives a discarded value, reported as
  // SOAP_SYNTAX_ERROR; the response has been overwritten by then.
  response = value::parse(text ? text : "", text ? text + length : nullptr, nullptr, false);
  return response.is_discarded() ? SOAP_SYNTAX_ERROR : SOAP_OK;
}

int soap_call_ns1__Authenticate(struct soap* soap, Transfer::ITransferDetails* details,
                                value& response) {
  const std::string address = bagText(details, Transfer::akJSONServer);
  value args = value::object();
  args["p1"] = bagText(details, Transfer::akUser);
  std::string password = bagText(details, Transfer::akPassword);
  // Listed before the request goes out, so the entry is there during the exchange; an empty
  // password is not listed.
  if (WT::COnlineCallState* state = WT::COnlineCallState::Of(soap))
    if (!password.empty()) state->secrets.push_back(password);
  args["p2"] = password;
  args["p3"] = kClientKey;
  args["p4"] = kClientSecret;
  const value request = methodRequest("UserStore.authenticate", &args);
  // The arguments took their own copy above, so clearing this string does not alter what is sent.
  pf::wipeMemory(password.data(), password.size());
  return postRequest(soap, address, request, response);
}

int soap_call_ns1__RefreshAuthentication(struct soap* soap, Transfer::ITransferDetails* details,
                                         value& response) {
  const std::string address = bagText(details, Transfer::akServiceURL);
  return postRequest(soap, address, methodRequest("UserStore.refreshAuthentication", nullptr),
                     response);
}

int soap_call_ns1__AddCitations(struct soap* soap, Transfer::ITransferDetails* details,
                                value& response) {
  const std::string address = bagText(details, Transfer::akServiceURL);
  value args = value::object();
  // Read before the citations, so a missing request ID throws even when there would be nothing to
  // post.
  args["p1"] = bagText(details, Transfer::akRequestID);
  value citations = value::array();
  // The response stays as the caller passed it, so SOAP_OK alone does not prove that the service
  // answered.
  if (!_add_citations_list(citations, details)) return SOAP_OK;
  args["p2"] = std::move(citations);
  return postRequest(soap, address, methodRequest("Venuefit.addCitations", &args), response);
}

int soap_call_ns1__GetRequestID(struct soap* soap, Transfer::ITransferDetails* details,
                                value& response) {
  const std::string address = bagText(details, Transfer::akServiceURL);
  return postRequest(soap, address, methodRequest("Venuefit.getRequestID", nullptr), response);
}

bool _add_citations_list(value& citations, Transfer::ITransferDetails* details) {
  if (!details) throw Transfer::errNoSuchKey;
  void* address = nullptr;
  Transfer::ThrowOnError(details->GetInfo(Transfer::kCitations, &address));
  citations = value::array();
  if (!address) return false;
  // The bag hands over an untyped pointer; the cast is right only while kCitations is stored as
  // exactly this vector type.
  const auto& texts = *static_cast<const std::vector<std::wstring>*>(address);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string xml = pf::wideToUtf8Replacing(texts[i]);
    if (xml.empty()) continue;
    Ovalith::CXMLTree tree;
    if (!tree.set_buffer(xml.data(), xml.size(), Ovalith::XML_OPT_DATA)) continue;
    for (const CitationMember& member : kCitationMembers) {
      Ovalith::CElementCollection found;
      if (!tree.set_query(member.path) || !tree.get_collection(found, true)) continue;
      if (member.list) {
        value names = value::array();
        for (const Ovalith::CElement& author : found)
          names.push_back(pf::wideToUtf8Replacing(elementText(author)));
        // Indexing by i keeps each citation at its text's position, since writing past the end
        // fills the gap with nulls. If the second of three texts is empty, the result is [{..},
        // null, {..}]; skipped texts at the end add nothing.
        citations[i][member.name] = std::move(names);
        continue;
      }
      std::wstring text;
      for (const Ovalith::CElement& element : found) {
        const std::wstring own = elementText(element);
        // Empty matches add no separator: "A", "" and "B" become "A\nB".
        if (own.empty()) continue;
        if (!text.empty()) text += L'\n';
        text += own;
      }
      if (!text.empty()) citations[i][member.name] = pf::wideToUtf8Replacing(text);
    }
  }
  return !citations.empty();
}

void FailJSONError(const value& response) {
  const value* api = Member(response, "api");
  const value* first = api && api->is_array() && !api->empty() ? &(*api)[0] : nullptr;
  // A string at the top level wins; otherwise the first "api" entry is asked, where a number
  // serves too and a missing member reads as "null".
  const auto text = [&](const char* name) {
    const value* top = Member(response, name);
    if (top && top->is_string()) return top->get<std::string>();
    return ValueText(first ? Member(*first, name) : nullptr);
  };
  const std::string code = text("errc");
  const std::string message = text("errm");
  // A code of "null" means that none was reported. A code without a message is still raised:
  // {"api":[{"errc":110}]} gives "110" with the text "null".
  if (!code.empty() && code != "null" && !message.empty())
    FailSoapError(SoapError::kFault, code.c_str(), message.c_str());
}

}  // namespace Venuefit

// Testing the context first means that a null one yields the code even when the bag is null or
// incomplete, which would otherwise throw. The address comes from the bag, not from soap_endpoint;
// the three methods below work alike.
int vfSoapBinding::ns1__Authenticate(Transfer::ITransferDetails* details,
                                     Venuefit::value& response) {
  return soap ? Venuefit::soap_call_ns1__Authenticate(soap, details, response) : SOAP_EOM;
}

int vfSoapBinding::ns1__RefreshAuthentication(Transfer::ITransferDetails* details,
                                              Venuefit::value& response) {
  return soap ? Venuefit::soap_call_ns1__RefreshAuthentication(soap, details, response) : SOAP_EOM;
}

int vfSoapBinding::ns1__AddCitations(Transfer::ITransferDetails* details,
                                     Venuefit::value& response) {
  return soap ? Venuefit::soap_call_ns1__AddCitations(soap, details, response) : SOAP_EOM;
}

int vfSoapBinding::ns1__GetRequestID(Transfer::ITransferDetails* details,
                                     Venuefit::value& response) {
  return soap ? Venuefit::soap_call_ns1__GetRequestID(soap, details, response) : SOAP_EOM;
}

std::filesystem::path vfSoapBinding::LogFolder(const WT::OnlineTransportOptions& options) {
  return options.journalLogFolder;
}
