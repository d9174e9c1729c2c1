/*
 * Carries out the online library's SOAP calls on top of the gSOAP stubs in OlServer. Each free
 * function sets up the context through CallSetUp, resets its output, sends the request and lets
 * receiveAnyName read the answer and copy the result out. The binding's methods forward to these
 * functions with the binding's own context and endpoint. Errors come back as gSOAP codes, with
 * SOAP_OK for success, and the output is meaningful only then. The context is shared by every call
 * on a binding, so one call has to finish before the next starts.
 */
#include "wordaddin/online/OnlineCalls.h"

#include "OlServerH.h"

namespace WT {

namespace {

// The binding's namespace table: SOAP 1.1 written, later envelopes and schema years read.
struct Namespace kOnlineNamespaces[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope",
     nullptr},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding",
     nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance",
     nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"ns1", "urn:refloomweb/soapservices/olserver", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr}};

// Used only for a null endpoint; an empty string is passed on as it is.
constexpr const char* kFallbackEndPoint = "https://www.refloom.example/olserver";

// Reads the answer: the response element under any name (a null tag matches every element),
// the result copied out only when the whole message ended cleanly.
template <class Response, class Copy>
int receiveAnyName(struct soap* soap,
                   Response* (*get)(struct soap*, Response*, const char*, const char*),
                   void (*reset)(struct soap*, Response*), Copy copy) {
  Response response;
  // Puts the members at their defaults, so that an element the answer omits is still copied as a
  // defined value.
  reset(soap, &response);
  // The parts have to be read in the order they arrive; the first failure stops the chain and its
  // code is returned through soap_closesock.
  if (soap_begin_recv(soap) || soap_envelope_begin_in(soap) || soap_recv_header(soap) ||
      soap_body_begin_in(soap))
    return soap_closesock(soap);
  // A fault would pass for a response element of another name: it is looked for first.
  if (!soap_peek_element(soap) && !soap_match_tag(soap, soap->tag, "SOAP-ENV:Fault")) {
    // With 0 as its second argument, soap_recv_fault reads a fault only when the error is a
    // missing or mismatched tag, so the mismatch is set by hand here.
    soap->error = SOAP_TAG_MISMATCH;
    return soap_recv_fault(soap, 0);
  }
  // Looking ahead may have left an error, for instance when the tag is not a fault. Cleared, the
  // test after get sees only what get itself reported.
  soap->error = SOAP_OK;
  get(soap, &response, nullptr, nullptr);
  if (soap->error) return soap_recv_fault(soap, 0);
  // A message cut off after the response element fails here, before anything is copied out.
  if (soap_body_end_in(soap) || soap_envelope_end_in(soap) || soap_end_recv(soap))
    return soap_closesock(soap);
  // response is a local, so copy has to move what the caller needs into the caller's own variables
  // before this returns.
  copy(response);
  // soap_closesock hands back the context's error, which is SOAP_OK at this point.
  return soap_closesock(soap);
}

// Every call starts with the binding's namespaces and a fresh message.
struct CallSetUp {
  // endpoint and action are references to the caller's variables, so the object has to be built
  // before either is used in a send. All its work is done here; it keeps nothing.
  CallSetUp(struct soap* soap, const char*& endpoint, std::string& action, const char* given,
            const char* operation) {
    soap_set_namespaces(soap, kOnlineNamespaces);
    if (!endpoint) endpoint = kFallbackEndPoint;
    // A given action wins; with null, an operation such as "HelpUrl" yields the service's urn
    // followed by "#HelpUrl".
    action = given ? given : OnlineSoapAction(operation);
    PrepareOnlineRequest(soap);
  }
};

// Building a std::string from a null pointer is undefined, so an absent text element is turned
// into an empty string here.
std::string literal(const char* text) {
  return text ? std::string(text) : std::string();
}

OlServer::ns1__ArrayOfString toWire(struct soap* soap, const ArrayOfString& items) {
  OlServer::ns1__ArrayOfString wire;
  // Defaults come first, because setting them after the assignment would reset the strings.
  wire.soap_default(soap);
  wire.string = items;
  return wire;
}

}  // namespace

// operation must not be null, since it is appended as a C string.
std::string OnlineSoapAction(const char* operation) {
  return std::string("urn:refloomweb/soapservices/olserver#") + operation;
}

// The pattern of all the calls here: a null endpoint or action is filled in by the set-up, a
// failed send returns at once, and otherwise the answer decides the return code.
int soap_call_ns1__ApplicationUrl(struct soap* soap, const char* endpoint, const char* action,
                                  std::string& url) {
  std::string soapAction;
  CallSetUp setUp(soap, endpoint, soapAction, action, "ApplicationUrl");
  // Cleared before sending, so that no failure can leave an earlier call's address in the caller's
  // string.
  url.clear();
  // The receive step is skipped after a failed send, as there is no answer to read.
  if (OlServer::soap_send_ns1__ApplicationUrl(soap, endpoint, soapAction.c_str()))
    return soap->error;
  return receiveAnyName(
      soap, &OlServer::soap_get_ns1__ApplicationUrlResponse,
      &OlServer::soap_default_ns1__ApplicationUrlResponse,
      [&](const OlServer::ns1__ApplicationUrlResponse& r) { url = r.ApplicationUrlResult; });
}

int soap_call_ns1__IsSessionUserActive(struct soap* soap, const char* endpoint, const char* action,
                                       const std::string& version, const std::string& username,
                                       int& isActive) {
  std::string soapAction;
  CallSetUp setUp(soap, endpoint, soapAction, action, "IsSessionUserActive");
  // isActive is also 0 after a failure, so only the return code tells a failed call from an answer
  // of 0.
  isActive = 0;
  if (OlServer::soap_send_ns1__IsSessionUserActive(soap, endpoint, soapAction.c_str(), version,
                                                   username))
    return soap->error;
  return receiveAnyName(
      soap, &OlServer::soap_get_ns1__IsSessionUserActiveResponse,
      &OlServer::soap_default_ns1__IsSessionUserActiveResponse,
      [&](const OlServer::ns1__IsSessionUserActiveResponse& r) { isActive = r.IsActive; });
}

int soap_call_ns1__HelpUrl(struct soap* soap, const char* endpoint, const char* action,
                           const ArrayOfString& parameters, std::string& url) {
  std::string soapAction;
  CallSetUp setUp(soap, endpoint, soapAction, action, "HelpUrl");
  url.clear();
  // The wrapped list is a temporary that lives until the send returns, which is long enough
  // because the receive step does not use it.
  if (OlServer::soap_send_ns1__HelpUrl(soap, endpoint, soapAction.c_str(),
                                       toWire(soap, parameters)))
    return soap->error;
  return receiveAnyName(soap, &OlServer::soap_get_ns1__HelpUrlResponse,
                        &OlServer::soap_default_ns1__HelpUrlResponse,
                        [&](const OlServer::ns1__HelpUrlResponse& r) { url = r.HelpUrlResult; });
}

// An empty list together with SOAP_OK is an answer without styles; after a failure the list is
// empty too, but the code is not SOAP_OK.
int soap_call_ns1__GetOutputStyles(struct soap* soap, const char* endpoint, const char* action,
                                   const std::string& version, ArrayOfString& styles) {
  std::string soapAction;
  CallSetUp setUp(soap, endpoint, soapAction, action, "GetOutputStyles");
  styles.clear();
  if (OlServer::soap_send_ns1__GetOutputStyles(soap, endpoint, soapAction.c_str(), version))
    return soap->error;
  return receiveAnyName(soap, &OlServer::soap_get_ns1__GetOutputStylesResponse,
                        &OlServer::soap_default_ns1__GetOutputStylesResponse,
                        [&](const OlServer::ns1__GetOutputStylesResponse& r) {
                          // The wire type wraps the strings in an object; only its inner list goes
                          // to the caller.
                          styles = r.GetOutputStylesResult.string;
                        });
}

// xml is handed to the stub as one string and is not checked here; searchOnlyShared goes out as
// the plain int it was given.
int soap_call_ns1__SearchLibrary(struct soap* soap, const char* endpoint, const char* action,
                                 const std::string& version, const std::string& xml,
                                 int searchOnlyShared, std::string& result) {
  std::string soapAction;
  CallSetUp setUp(soap, endpoint, soapAction, action, "SearchLibrary");
  result.clear();
  if (OlServer::soap_send_ns1__SearchLibrary(soap, endpoint, soapAction.c_str(), version, xml,
                                             searchOnlyShared))
    return soap->error;
  return receiveAnyName(soap, &OlServer::soap_get_ns1__SearchLibraryResponse,
                        &OlServer::soap_default_ns1__SearchLibraryResponse,
                        [&](const OlServer::ns1__SearchLibraryResponse& r) {
                          // The result is a pointer that may be null, so an answer without it and
                          // one with empty text look the same to the caller.
                          result = literal(r.SearchLibraryResult);
                        });
}

// The formatted text comes back in this same call, unlike WTServer::FormatBibliography, whose
// result arrives later as an event.
int soap_call_ns1__FormatBibliography(struct soap* soap, const char* endpoint, const char* action,
                                      const std::string& version, const std::string& xml,
                                      std::string& result) {
  std::string soapAction;
  CallSetUp setUp(soap, endpoint, soapAction, action, "FormatBibliography");
  result.clear();
  if (OlServer::soap_send_ns1__FormatBibliography(soap, endpoint, soapAction.c_str(), version, xml))
    return soap->error;
  return receiveAnyName(soap, &OlServer::soap_get_ns1__FormatBibliographyResponse,
                        &OlServer::soap_default_ns1__FormatBibliographyResponse,
                        [&](const OlServer::ns1__FormatBibliographyResponse& r) {
                          // Copied into the caller's string, so it no longer depends on the
                          // response once the call is over.
                          result = literal(r.FormatBibliographyResult);
                        });
}

// Two results have to be looked at: the return code for the transport and any fault, and result
// for the number the service answered.
int soap_call_ns1__ExportEmbeddedLibrary(struct soap* soap, const char* endpoint,
                                         const char* action, const std::string& version,
                                         const std::string& xml, int& result) {
  std::string soapAction;
  CallSetUp setUp(soap, endpoint, soapAction, action, "ExportEmbeddedLibrary");
  // The starting value stays in place when the send or the receive step fails.
  result = 0;
  if (OlServer::soap_send_ns1__ExportEmbeddedLibrary(soap, endpoint, soapAction.c_str(), version,
                                                     xml))
    return soap->error;
  return receiveAnyName(soap, &OlServer::soap_get_ns1__ExportEmbeddedLibraryResponse,
                        &OlServer::soap_default_ns1__ExportEmbeddedLibraryResponse,
                        [&](const OlServer::ns1__ExportEmbeddedLibraryResponse& r) {
                          result = r.ExportEmbeddedLibraryResult;
                        });
}

// Five neighbouring parameters are strings, so the compiler will not notice two that were swapped;
// the order here is the stub's order.
int soap_call_ns1__CaptureCitations(struct soap* soap, const char* endpoint, const char* action,
                                    const std::string& version, const std::string& url,
                                    const std::string& html, const std::string& title,
                                    const std::string& fileURL, ArrayOfString& result) {
  std::string soapAction;
  CallSetUp setUp(soap, endpoint, soapAction, action, "CaptureCitations");
  result.clear();
  if (OlServer::soap_send_ns1__CaptureCitations(soap, endpoint, soapAction.c_str(), version, url,
                                                html, title, fileURL))
    return soap->error;
  return receiveAnyName(soap, &OlServer::soap_get_ns1__CaptureCitationsResponse,
                        &OlServer::soap_default_ns1__CaptureCitationsResponse,
                        [&](const OlServer::ns1__CaptureCitationsResponse& r) {
                          // Replaces the caller's list as a whole, and only after the message
                          // ended cleanly.
                          result = r.CaptureCitationsResult.string;
                        });
}

// The order differs from CaptureCitations: data and filter come before url, so arguments cannot be
// carried over from one call to the other by position.
int soap_call_ns1__RisImport(struct soap* soap, const char* endpoint, const char* action,
                             const std::string& version, const std::string& data,
                             const std::string& filter, const std::string& url,
                             const std::string& fileURL, ArrayOfString& result) {
  std::string soapAction;
  CallSetUp setUp(soap, endpoint, soapAction, action, "RisImport");
  result.clear();
  if (OlServer::soap_send_ns1__RisImport(soap, endpoint, soapAction.c_str(), version, data, filter,
                                         url, fileURL))
    return soap->error;
  return receiveAnyName(
      soap, &OlServer::soap_get_ns1__RisImportResponse,
      &OlServer::soap_default_ns1__RisImportResponse,
      [&](const OlServer::ns1__RisImportResponse& r) { result = r.RisImportResult.string; });
}

// length is sent beside data as given and is not compared with data.size() here.
int soap_call_ns1__DirectImport(struct soap* soap, const char* endpoint, const char* action,
                                const std::string& version, const std::string& mimeType,
                                const std::string& data, int length, int& result) {
  std::string soapAction;
  CallSetUp setUp(soap, endpoint, soapAction, action, "DirectImport");
  result = 0;
  if (OlServer::soap_send_ns1__DirectImport(soap, endpoint, soapAction.c_str(), version, mimeType,
                                            data, length))
    return soap->error;
  return receiveAnyName(
      soap, &OlServer::soap_get_ns1__DirectImportResponse,
      &OlServer::soap_default_ns1__DirectImportResponse,
      [&](const OlServer::ns1__DirectImportResponse& r) { result = r.DirectImportResult; });
}

// Passes the folder on unchanged, so an empty one stays empty.
std::filesystem::path olserverSoapBinding::LogFolder(const OnlineTransportOptions& options) {
  return options.logFolder;
}

// Without a context the answer is SOAP_EOM, gSOAP's out-of-memory code. The null action makes the
// set-up build the operation's own.
int olserverSoapBinding::ns1__ApplicationUrl(std::string& url) {
  return soap ? soap_call_ns1__ApplicationUrl(soap, soap_endpoint, nullptr, url) : SOAP_EOM;
}

// Without a context isActive keeps its old value, because the reset happens in the function this
// forwards to.
int olserverSoapBinding::ns1__IsSessionUserActive(const std::string& version,
                                                  const std::string& username, int& isActive) {
  return soap ? soap_call_ns1__IsSessionUserActive(soap, soap_endpoint, nullptr, version, username,
                                                   isActive)
              : SOAP_EOM;
}

// A null soap_endpoint is allowed here; the set-up then uses the fallback address.
int olserverSoapBinding::ns1__HelpUrl(const ArrayOfString& parameters, std::string& url) {
  return soap ? soap_call_ns1__HelpUrl(soap, soap_endpoint, nullptr, parameters, url) : SOAP_EOM;
}

// The version is a parameter and not kept by the binding, so the caller supplies it with each call
// that needs it.
int olserverSoapBinding::ns1__GetOutputStyles(const std::string& version, ArrayOfString& styles) {
  return soap ? soap_call_ns1__GetOutputStyles(soap, soap_endpoint, nullptr, version, styles)
              : SOAP_EOM;
}

// Faults and transport errors come back as the return code, unlike the HTTP retrieval functions,
// which throw.
int olserverSoapBinding::ns1__SearchLibrary(const std::string& version, const std::string& xml,
                                            int searchOnlyShared, std::string& result) {
  return soap ? soap_call_ns1__SearchLibrary(soap, soap_endpoint, nullptr, version, xml,
                                             searchOnlyShared, result)
              : SOAP_EOM;
}

// The call blocks until the answer was read or the context gave up.
int olserverSoapBinding::ns1__FormatBibliography(const std::string& version, const std::string& xml,
                                                 std::string& result) {
  return soap
             ? soap_call_ns1__FormatBibliography(soap, soap_endpoint, nullptr, version, xml, result)
             : SOAP_EOM;
}

// SOAP_OK says only that the service answered; its own number is in result.
int olserverSoapBinding::ns1__ExportEmbeddedLibrary(const std::string& version,
                                                    const std::string& xml, int& result) {
  return soap ? soap_call_ns1__ExportEmbeddedLibrary(soap, soap_endpoint, nullptr, version, xml,
                                                     result)
              : SOAP_EOM;
}

// Forwards the strings in the order they are declared, which has to stay that of the free
// function.
int olserverSoapBinding::ns1__CaptureCitations(const std::string& version, const std::string& url,
                                               const std::string& html, const std::string& title,
                                               const std::string& fileURL, ArrayOfString& result) {
  return soap ? soap_call_ns1__CaptureCitations(soap, soap_endpoint, nullptr, version, url, html,
                                                title, fileURL, result)
              : SOAP_EOM;
}

// As with the other methods, result is emptied only when there is a context to call on.
int olserverSoapBinding::ns1__RisImport(const std::string& version, const std::string& data,
                                        const std::string& filter, const std::string& url,
                                        const std::string& fileURL, ArrayOfString& result) {
  return soap ? soap_call_ns1__RisImport(soap, soap_endpoint, nullptr, version, data, filter, url,
                                         fileURL, result)
              : SOAP_EOM;
}

// data and length are forwarded separately, so a caller that changes one has to consider the
// other.
int olserverSoapBinding::ns1__DirectImport(const std::string& version, const std::string& mimeType,
                                           const std::string& data, int length, int& result) {
  return soap ? soap_call_ns1__DirectImport(soap, soap_endpoint, nullptr, version, mimeType, data,
                                            length, result)
              : SOAP_EOM;
}

}  // namespace WT
