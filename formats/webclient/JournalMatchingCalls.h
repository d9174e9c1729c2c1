#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "formats/webcall/CSoapBinding.h"

struct soap;

namespace Transfer {
class ITransferDetails;
}

namespace WT {
struct OnlineTransportOptions;
}

// The wire of the journal-matching service: JSON requests posted to the account's JSON
// service, one method each. Every builder reads what it sends from the call's bag and
// answers the transport's code (0: the exchange and the parse succeeded); a missing bag
// value is thrown as the bag's Transfer::error before anything is sent.
namespace Venuefit {

// Members keep the order they were added in: the service reads them in that order.
using value = nlohmann::ordered_json;

// Fixed texts of the client: its id (also in the result page's address), the key and
// the public client secret it signs in with, and the application id every request names.
extern const char kClientId[];
extern const char kClientKey[];
extern const char kClientSecret[];
extern const char kApplicationId[];

// A member's text as the service's values read: a string unchanged, a number in decimal,
// a boolean as "true" or "false", a missing or null member as "null".
std::string ValueText(const value* member);
// The member at the path ("api", 0, "rval", ...), or null.
const value* Member(const value& root, const char* name);
const value* ResultOf(const value& response);

// Adds "ver" and "src" to a request object.
void _add_appID(value& request);
// Posts the request as "application/json; charset=utf-8" and reads the answer's body as
// JSON into the response; 0, or the transport's code (an unreadable body is SOAP_EOF).
int json_call(struct soap* soap, const char* endpoint, const value& request, value& response);

int soap_call_ns1__Authenticate(struct soap* soap, Transfer::ITransferDetails* details,
                                value& response);
int soap_call_ns1__RefreshAuthentication(struct soap* soap, Transfer::ITransferDetails* details,
                                         value& response);
// Posts nothing and answers 0 when no citation yields data.
int soap_call_ns1__AddCitations(struct soap* soap, Transfer::ITransferDetails* details,
                                value& response);
int soap_call_ns1__GetRequestID(struct soap* soap, Transfer::ITransferDetails* details,
                                value& response);

// Fills the citation array from the record XML texts the bag's list names; true when it
// has an element.
bool _add_citations_list(value& citations, Transfer::ITransferDetails* details);
// Raises the call error 12 (fault code "errc", text "errm") when the answer reports one.
void FailJSONError(const value& response);

}  // namespace Venuefit

// The client binding of the journal-matching service: one context, the four methods.
// Each answers 20 without sending when there is no context.
class vfSoapBinding : public WebCall::CSoapBinding {
 public:
  virtual int ns1__Authenticate(Transfer::ITransferDetails* details, Venuefit::value& response);
  virtual int ns1__RefreshAuthentication(Transfer::ITransferDetails* details,
                                         Venuefit::value& response);
  virtual int ns1__AddCitations(Transfer::ITransferDetails* details, Venuefit::value& response);
  virtual int ns1__GetRequestID(Transfer::ITransferDetails* details, Venuefit::value& response);

  // The folder of this client's logs, none when empty.
  static std::filesystem::path LogFolder(const WT::OnlineTransportOptions& options);

  const char* soap_endpoint = nullptr;
};
