#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pf {

// A URL as RFC 3986 writes it: parsing refuses anything outside the grammar
// (spaces, raw non-ASCII, bad percent escapes) instead of guessing.
class Url {
 public:
  [[nodiscard]] static std::optional<Url> parse(std::string_view text);
  // The file URL of an absolute POSIX path (UTF-8); a folder's URL ends in "/".
  [[nodiscard]] static std::optional<Url> fromFilePath(std::string_view path, bool isFolder);

  const std::string& text() const { return text_; }
  const std::string& scheme() const { return scheme_; }  // lower case
  const std::string& host() const { return host_; }      // as written (escaped)
  const std::string& path() const { return path_; }      // as written (escaped)
  const std::string& query() const { return query_; }
  const std::string& fragment() const { return fragment_; }
  bool isFileUrl() const { return scheme_ == "file"; }

  // The POSIX path of a local file URL, decoded, without a trailing "/" (but
  // "/" itself); nothing for other URLs or a path holding a zero byte.
  [[nodiscard]] std::optional<std::string> filePath() const;

  // The reference resolved against this URL as its base (RFC 3986, section 5.2), then
  // parsed: nothing when the result is not a URL of the grammar.
  [[nodiscard]] std::optional<Url> resolve(std::string_view reference) const;
  // The host of the authority, without user information and port.
  std::string hostName() const;

  // Escapes every byte outside the unreserved set and `keep`.
  static std::string percentEncode(std::string_view bytes, std::string_view keep = {});
  // Undoes %XX escapes; nothing when one is malformed.
  [[nodiscard]] static std::optional<std::string> percentDecode(std::string_view text);

  friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

 private:
  Url() = default;

  std::string text_;
  std::string scheme_;
  std::string host_;
  std::string path_;
  std::string query_;
  std::string fragment_;
  bool hasAuthority_ = false;
};

}  // namespace pf
