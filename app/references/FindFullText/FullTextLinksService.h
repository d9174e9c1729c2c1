#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pf {
struct Cookie;
}

// The links web service: SOAP 1.1 calls in RPC style, posted through the SOAP library's
// HTTP(S) transport with verified peers and a cap on the reply. Requests are written and
// replies read here as text, so that no record text can change a request's structure and
// no reply reaches a parser that follows external entities. No engine is needed: the fuzz
// build holds this file.
namespace FullTextLinksService {

inline constexpr char kNamespace[] = "urn:refloomweb/soapservices/linksservices1_0/service";
inline constexpr char kDescriptionPath[] = "/wsdl?service=linksservices";
// The setting that replaces the client id the service knows this program by.
inline constexpr char kClientIdSetting[] = "linksServiceClientId";

struct Options {
  // PEM file of trusted authorities; empty: the system's.
  std::string caFile;
  std::uint64_t maxBytes = 4ull << 20;
  int timeoutSeconds = 30;
};
// What every call of the process is given (tests trust their own authorities here).
Options& DefaultOptions();

// One part of a request: a literal XML fragment, or text that is escaped.
struct Part {
  std::string name;
  std::string value;
  bool xml = false;
};

struct Reply {
  bool fault = false;
  std::string faultCode;
  // The response's parts by local name: their content as written (elements and escaped
  // text), and their plain text.
  std::map<std::string, std::string> xml;
  std::map<std::string, std::string> text;
};

// The credentials fragment with the client id of the setting (built-in when unset).
std::string Credentials();
// Puts "<xml>" before the first "<records>" and "</xml>" at the end; false (text unchanged)
// without "<records>".
bool AddHvxmlRoot(std::string& text);
// The envelope of one call. An XML part must be one well-formed element without a document
// type (an XML declaration in front is dropped); false otherwise, and nothing is sent.
bool MakeEnvelope(const std::string& operation, const std::vector<Part>& parts,
                  std::string& envelope);
// Reads a reply envelope: its fault, or the parts of its response; false when it is not a
// SOAP envelope with a body.
bool ReadEnvelope(const std::string& body, Reply& reply);
// HTTPS anywhere; plain HTTP only to this machine.
bool IsPermittedEndpoint(const std::string& url);

// Orders cookies by name, case aside.
bool cookieCompare(const pf::Cookie& a, const pf::Cookie& b);
// The Cookie header's value of a call to the endpoint: the process's cookies for its scheme,
// host and "/", in cookieCompare's order; empty without any.
std::string SetCookies(const std::string& endpoint);

// Posts one call and reads its reply; false when no reply could be read (error says why).
// The call sends SetCookies' cookies; the reply's cookies are not kept.
bool Call(const std::string& endpoint, const std::string& operation, const std::vector<Part>& parts,
          const Options& options, const std::atomic<bool>& cancelled, Reply& reply,
          std::string& error);

// A link of a links-service reply ("links.record.link").
struct Link {
  std::string cls, type, href;
};
// The links of a reply, in document order; hasLinks says whether a "links" root exists.
// False when the reply does not parse.
bool ReadLinksReply(const std::string& reply, std::vector<Link>& links, bool& hasLinks);
// A reply sent as escaped text ("&lt;links..."): replaced by the document it holds; true
// when it was.
bool UnescapeReply(std::string& reply);
// The SOAP address of a service description ("definitions.service.port.address/location");
// empty without one.
std::string EndpointFromDescription(const std::string& description);
// The rules text of a signatures reply: the text of its one "xml.signature" element; empty
// unless there is exactly one.
std::string SignaturesFromReply(const std::string& reply);

}  // namespace FullTextLinksService
