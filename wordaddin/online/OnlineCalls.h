#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "formats/webcall/CSoapBinding.h"
#include "formats/webclient/OnlineConnection.h"

struct soap;

// The online library's operations on a context: each sends the request with the operation's
// action (or the one given), reads the answer whatever its response element is named, and
// returns the SOAP library's code (0: the result is set; otherwise the reset value stays).
// A missing result element leaves the reset value and answers 0.
namespace WT {

// An ordered list of strings on the wire.
using ArrayOfString = std::vector<std::string>;

std::string OnlineSoapAction(const char* operation);

int soap_call_ns1__ApplicationUrl(struct soap* soap, const char* endpoint, const char* action,
                                  std::string& url);
int soap_call_ns1__IsSessionUserActive(struct soap* soap, const char* endpoint, const char* action,
                                       const std::string& version, const std::string& username,
                                       int& isActive);
int soap_call_ns1__HelpUrl(struct soap* soap, const char* endpoint, const char* action,
                           const ArrayOfString& parameters, std::string& url);
int soap_call_ns1__GetOutputStyles(struct soap* soap, const char* endpoint, const char* action,
                                   const std::string& version, ArrayOfString& styles);
int soap_call_ns1__SearchLibrary(struct soap* soap, const char* endpoint, const char* action,
                                 const std::string& version, const std::string& xml,
                                 int searchOnlyShared, std::string& result);
int soap_call_ns1__FormatBibliography(struct soap* soap, const char* endpoint, const char* action,
                                      const std::string& version, const std::string& xml,
                                      std::string& result);
int soap_call_ns1__ExportEmbeddedLibrary(struct soap* soap, const char* endpoint,
                                         const char* action, const std::string& version,
                                         const std::string& xml, int& result);
int soap_call_ns1__CaptureCitations(struct soap* soap, const char* endpoint, const char* action,
                                    const std::string& version, const std::string& url,
                                    const std::string& html, const std::string& title,
                                    const std::string& fileURL, ArrayOfString& result);
int soap_call_ns1__RisImport(struct soap* soap, const char* endpoint, const char* action,
                             const std::string& version, const std::string& data,
                             const std::string& filter, const std::string& url,
                             const std::string& fileURL, ArrayOfString& result);
int soap_call_ns1__DirectImport(struct soap* soap, const char* endpoint, const char* action,
                                const std::string& version, const std::string& mimeType,
                                const std::string& data, int length, int& result);

// The client binding of the online library service: one SOAP context and the end point
// its calls go to. Each operation answers 20 without sending when there is no context.
class olserverSoapBinding : public WebCall::CSoapBinding {
 public:
  virtual int ns1__ApplicationUrl(std::string& url);
  virtual int ns1__IsSessionUserActive(const std::string& version, const std::string& username,
                                       int& isActive);
  virtual int ns1__HelpUrl(const ArrayOfString& parameters, std::string& url);
  virtual int ns1__GetOutputStyles(const std::string& version, ArrayOfString& styles);
  virtual int ns1__SearchLibrary(const std::string& version, const std::string& xml,
                                 int searchOnlyShared, std::string& result);
  virtual int ns1__FormatBibliography(const std::string& version, const std::string& xml,
                                      std::string& result);
  virtual int ns1__ExportEmbeddedLibrary(const std::string& version, const std::string& xml,
                                         int& result);
  virtual int ns1__CaptureCitations(const std::string& version, const std::string& url,
                                    const std::string& html, const std::string& title,
                                    const std::string& fileURL, ArrayOfString& result);
  virtual int ns1__RisImport(const std::string& version, const std::string& data,
                             const std::string& filter, const std::string& url,
                             const std::string& fileURL, ArrayOfString& result);
  virtual int ns1__DirectImport(const std::string& version, const std::string& mimeType,
                                const std::string& data, int length, int& result);

  // The folder of this client's logs, none when empty.
  static std::filesystem::path LogFolder(const OnlineTransportOptions& options);

  const char* soap_endpoint = "https://www.refloom.example/olserver";
};

}  // namespace WT
