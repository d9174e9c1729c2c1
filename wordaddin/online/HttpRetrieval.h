#pragma once

#include <string>

struct soap;

// Plain HTTP on an online connection's context: the service description and the sign-in
// page, with redirects followed; and the address helpers the sign-in composes with.
namespace WT {

// GETs the address (UTF-8) on the context, following up to ten 301, 302, 303 and 307
// redirects that stay on the address's scheme and host; the content is the final answer's
// body. Every failure throws a CSoapException with the library's code or the HTTP status
// (308 is not followed: it fails with 308); 10000 when the call was cancelled; the last
// redirect's status when ten redirects lead nowhere; kUntrustedAddress for a redirect
// elsewhere. With the connection's logs on, every step goes to "Redirects.log".
int _http_get(struct soap* soap, const std::string& address, std::string& content);
// The same with a POST of the form (application/x-www-form-urlencoded) first: a 307 posts
// it again, the other redirects are followed with a GET.
int _http_post_form(struct soap* soap, const std::string& address, const std::string& form,
                    std::string& content);

// The path resolved against the server address (scheme defaulted); false when either is
// not a valid address or the server address is not https.
bool GetWSDLAddress(const std::string& server, std::string& address, const std::string& path);
// "https://" put in front of an address that holds no "://".
std::string EnsureServerScheme(const std::string& address);
// Whether the address is one the client may send the account to: a valid https address (no
// control characters, blanks or user information) on the host of the server address.
bool IsServiceAddress(const std::string& address, const std::string& server);
// The host of the address (scheme defaulted); empty when it is no valid address.
std::string GetHostName(const std::string& address);
// Every byte but an ASCII letter or digit as "%" and two upper-case hexadecimal digits.
std::string EncodeURLSegment(const std::string& text);

}  // namespace WT
