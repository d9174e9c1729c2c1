/*
 * Performs SOAP calls to the links service, using gSOAP for the transport only. Call checks the
 * endpoint, has MakeEnvelope write the request, adds the host's stored cookies, posts the text and
 * hands the body that comes back to ReadEnvelope. A failure returns false with a message in error,
 * except for a cancelled call, which sets none. Each call has a soap context of its own, while the
 * TLS setup and the default options are shared by the process.
 */
#include "app/references/FindFullText/FullTextLinksService.h"

#include <pthread.h>
#include <stdsoap2.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <memory>
#include <mutex>

#include "app/core/OZWeb/SyncAccount.h"
#include "app/references/FindFullText/FullTextText.h"
#include "formats/webcall/SoapRuntime.h"
#include "pf/CookieStorage.h"
#include "pf/HeldSigPipe.h"
#include "pf/Url.h"

namespace FullTextLinksService {

namespace {

bool isHttps(const std::string& url) {
  return url.size() >= 8 && (url[0] | 0x20) == 'h' && (url[1] | 0x20) == 't' &&
         (url[2] | 0x20) == 't' && (url[3] | 0x20) == 'p' && (url[4] | 0x20) == 's' &&
         url.compare(5, 3, "://") == 0;
}

}  // namespace

// Compares names only, folding ASCII letters whatever the locale: "Sid" and "sID" are equal, and
// the stable sort in SetCookies leaves them in the storage's order.
bool cookieCompare(const pf::Cookie& a, const pf::Cookie& b) {
  return std::lexicographical_compare(
      a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) < lower(y);
      });
}

std::string SetCookies(const std::string& endpoint) {
  const auto url = pf::Url::parse(endpoint);
  if (!url) return {};
  // The lookup uses the host's root, so the endpoint's own path plays no part in it.
  const auto root = pf::Url::parse(url->scheme() + "://" + url->host() + "/");
  if (!root) return {};
  std::vector<pf::Cookie> cookies = pf::CookieStorage::shared().cookiesForUrl(*root);
  std::stable_sort(cookies.begin(), cookies.end(), cookieCompare);
  return pf::CookieStorage::headerValue(cookies);
}

// Handed out by reference and not guarded, so changes belong before calls start on other threads.
Options& DefaultOptions() {
  static Options options;
  return options;
}

std::string Credentials() {
  std::string out = "<credentials><credential type=\"ClientID\">";
  fulltext::AppendXmlEscaped(out, fulltext::ToUtf8(SyncAccount::ClientId(kClientIdSetting)));
  return out + "</credential></credentials>";
}

// True means that an envelope was read, not that the operation worked: the caller looks at
// reply.fault. The cancelled flag is read once, before connecting, so a later cancel does not
// interrupt the transfer.
bool Call(const std::string& endpoint, const std::string& operation, const std::vector<Part>& parts,
          const Options& options, const std::atomic<bool>& cancelled, Reply& reply,
          std::string& error) {
  reply = Reply();
  if (!IsPermittedEndpoint(endpoint)) {
    error = "The links service is reached over HTTPS only.";
    return false;
  }
  std::string envelope;
  if (!MakeEnvelope(operation, parts, envelope)) {
    error = "The request holds data that is not well-formed XML.";
    return false;
  }
  if (cancelled) return false;
  const pf::HeldSigPipe holdSigPipe;  // a peer that closes mid-write
  struct soap* soap = SoapRuntime::NewContext(SOAP_C_UTFSTRING, SOAP_C_UTFSTRING);
  if (!soap) {
    error = "The SOAP library cannot be used.";
    return false;
  }
  // Releases the context on every return below. The first two calls free what the context holds
  // and need it alive, so soap_free comes last.
  const std::unique_ptr<struct soap, void (*)(struct soap*)> owner(soap, [](struct soap* s) {
    soap_destroy(s);
    soap_end(s);
    soap_free(s);
  });
  soap->connect_timeout = soap->send_timeout = soap->recv_timeout = options.timeoutSeconds;
  soap->recv_maxlength = options.maxBytes;
  soap->maxlength = static_cast<long>(options.maxBytes);
  if (isHttps(endpoint)) {
    static std::once_flag tlsReady;
    std::call_once(tlsReady, [] { soap_ssl_init(); });
    unsigned short flags = SOAP_SSL_DEFAULT;
    // With a caFile the default authorities are left out, and that file alone decides which
    // servers verify.
    if (!options.caFile.empty()) flags |= SOAP_SSL_NO_DEFAULT_CA_PATH;
    if (soap_ssl_client_context(soap, flags, nullptr, nullptr,
                                options.caFile.empty() ? nullptr : options.caFile.c_str(), nullptr,
                                nullptr)) {
      error = "The secure connection cannot be set up.";
      return false;
    }
  }
  const std::string action = std::string(kNamespace) + "#" + operation;
  soap_begin(soap);
  soap->http_content = "text/xml; charset=utf-8";
  // The call's own copy of the cookies, gone with the call.
  const std::string cookies = SetCookies(endpoint);
  // The context keeps only the pointer, so this string has to live until the request is sent.
  const std::string cookieHeader = "Cookie: " + cookies;
  if (!cookies.empty()) soap->http_extra_header = cookieHeader.c_str();
  // Holds the whole message back first, so that its length can go into the HTTP header.
  soap_set_omode(soap, SOAP_IO_STORE);
  std::size_t length = 0;
  const char* received = nullptr;
  if (soap_connect_command(soap, SOAP_POST, endpoint.c_str(), action.c_str()) ||
      soap_send_raw(soap, envelope.data(), envelope.size()) || soap_end_send(soap) ||
      soap_begin_recv(soap) || !(received = soap_http_get_body(soap, &length)) ||
      length > options.maxBytes) {
    error = "The links service could not be reached or sent no usable reply (" +
            std::to_string(soap->error) + ").";
    soap_closesock(soap);
    return false;
  }
  // Copied because the body lies in the context's memory, and by length, so that a zero byte does
  // not cut it short.
  const std::string text(received, length);
  soap_end_recv(soap);
  soap_closesock(soap);
  if (!ReadEnvelope(text, reply)) {
    error = "The links service sent a reply that is not a SOAP envelope.";
    return false;
  }
  return true;
}

}  // namespace FullTextLinksService
