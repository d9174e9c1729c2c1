// The online library's SOAP operations as the SOAP compiler reads them (soapcpp2 -1
// -qOlServer): SOAP 1.1, RPC style, SOAP encoding. Parameters are unqualified; the XML
// documents of the requests travel as escaped strings, the answers' documents are read as
// raw markup (XML). Our calls (OnlineCalls.h) send with the generated senders and read the
// answers themselves, so that a response element of any name is accepted.

// gsoap ns1 service name: olserver
// gsoap ns1 service namespace: urn:refloomweb/soapservices/olserver
// gsoap ns1 service style: rpc
// gsoap ns1 service encoding: encoded
// gsoap ns1 service location: https://www.refloom.example/olserver

#import "stlvector.h"

typedef char* XML;

// An ordered list of strings: one child element "string" per item.
class ns1__ArrayOfString {
 public:
  std::vector<std::string> string;
};

struct ns1__ApplicationUrlResponse {
  std::string ApplicationUrlResult;
};
struct ns1__IsSessionUserActiveResponse {
  int IsActive;
};
struct ns1__HelpUrlResponse {
  std::string HelpUrlResult;
};
struct ns1__GetOutputStylesResponse {
  ns1__ArrayOfString GetOutputStylesResult;
};
struct ns1__SearchLibraryResponse {
  XML SearchLibraryResult;
};
struct ns1__FormatBibliographyResponse {
  XML FormatBibliographyResult;
};
struct ns1__ExportEmbeddedLibraryResponse {
  int ExportEmbeddedLibraryResult;
};
struct ns1__CaptureCitationsResponse {
  ns1__ArrayOfString CaptureCitationsResult;
};
struct ns1__RisImportResponse {
  ns1__ArrayOfString RisImportResult;
};
struct ns1__DirectImportResponse {
  int DirectImportResult;
};

int ns1__ApplicationUrl(struct ns1__ApplicationUrlResponse& r);
int ns1__IsSessionUserActive(std::string version, std::string username,
                             struct ns1__IsSessionUserActiveResponse& r);
int ns1__HelpUrl(ns1__ArrayOfString parameters, struct ns1__HelpUrlResponse& r);
int ns1__GetOutputStyles(std::string version, struct ns1__GetOutputStylesResponse& r);
int ns1__SearchLibrary(std::string version, std::string xml, int searchOnlyShared,
                       struct ns1__SearchLibraryResponse& r);
int ns1__FormatBibliography(std::string version, std::string xml,
                            struct ns1__FormatBibliographyResponse& r);
int ns1__ExportEmbeddedLibrary(std::string version, std::string xml,
                               struct ns1__ExportEmbeddedLibraryResponse& r);
int ns1__CaptureCitations(std::string version, std::string url, std::string html, std::string title,
                          std::string fileURL, struct ns1__CaptureCitationsResponse& r);
int ns1__RisImport(std::string version, std::string data, std::string filter, std::string url,
                   std::string fileURL, struct ns1__RisImportResponse& r);
int ns1__DirectImport(std::string version, std::string mimeType, std::string data, int length,
                      struct ns1__DirectImportResponse& r);
