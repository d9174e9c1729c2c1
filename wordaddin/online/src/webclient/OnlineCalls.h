#pragma once

#include <string>

#include "wordaddin/online/src/webclient/OnlineConnection.h"

struct soap;

// The online library's operations on a context: each sends the request with the operation's
// action (or the one given), reads the answer whatever its response element is named, and
// returns the SOAP library's code (0: the result is set; otherwise the reset value stays).
// A missing result element leaves the reset value and answers 0.
namespace WT {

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

}  // namespace WT
