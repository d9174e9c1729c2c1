/*
 * Reaches the runtime's workspace, decides which URLs may be opened, and builds file URLs from
 * paths.
 */
#include "pf/Workspace.h"

#include <cctype>

#include "pf/Runtime.h"

namespace pf {

Workspace& Workspace::shared() {
  return Runtime::current().workspace();
}

bool Workspace::isOpenableURL(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
      return false;
    // Lowered so that "HTTP:" matches the list of accepted schemes below.
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  if (scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "mailto" &&
      scheme != "file")
    return false;
  // Refuses a bare scheme such as "mailto:".
  if (url.size() == colon + 1) return false;
  // Refuses spaces and control characters anywhere in the URL; bytes from 0x80 up pass.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

std::string Workspace::fileURL(const std::filesystem::path& absolutePath,
                               std::string_view fragment) {
  static const char* hex = "0123456789ABCDEF";
  // Escapes byte by byte, so a space (0x20) becomes %20. Slashes stay in the path, where they
  // separate folders, but become %2F in the fragment.
  auto encode = [&](std::string_view s, bool keepSlash) {
    std::string out;
    for (unsigned char c : s) {
      if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
          (keepSlash && c == '/')) {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
    return out;
  };
  std::string url = "file://" + encode(absolutePath.string(), true);
  if (!fragment.empty()) url += "#" + encode(fragment, false);
  return url;
}

}  // namespace pf
