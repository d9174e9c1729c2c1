/*
 * Parses, resolves, escapes and unescapes URLs, and converts between file URLs and absolute paths.
 * Url::parse splits the text, checks the characters of its parts and keeps the original text
 * beside them. Url::resolve splits that text again, merges it with a reference and sends the
 * joined result back through parse, as fromFilePath does with the URL it builds. Failures are
 * reported as nullopt.
 */
#include "pf/Url.h"

#include <cctype>

namespace pf {

namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}
bool isPchar(char c) {
  return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@';
}

// Needs a character that has passed isHex; anything else would fall through to the upper-case
// formula and give a meaningless number.
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Every character passes `allowed` or starts a well-formed %XX escape.
template <typename Allowed>
bool valid(std::string_view s, Allowed allowed) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      // Both digits must lie inside the string, so "%4" at the end is refused before s[i + 2] is
      // read.
      if (i + 2 >= s.size()) return false;
      if (!isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      i += 2;
    } else if (!allowed(s[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Works on bytes, so a character outside ASCII becomes several escapes: C3 A9 gives "%C3%A9". A
// '%' is escaped too unless `keep` lists it, so text that is already encoded would be encoded
// twice.
std::string Url::percentEncode(std::string_view bytes, std::string_view keep) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    if (isUnreserved(c) || keep.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      // Made unsigned first, as a negative char would give a negative index into `digits`.
      const auto b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(digits[b >> 4]);
      out.push_back(digits[b & 0xF]);
    }
  }
  return out;
}

// One malformed escape fails the whole text. '+' stays '+', and the result may hold any byte,
// including NUL.
std::optional<std::string> Url::percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
    // For example "%4A" gives 4 * 16 + 10 = 74, the letter J.
    out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
    i += 2;
  }
  return out;
}

std::optional<Url> Url::parse(std::string_view text) {
  Url url;
  const size_t colon = text.find(':');
  // A scheme is required and must begin with a letter, so relative references such as "a/b" are
  // refused here; resolve handles those.
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
  for (size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  for (size_t i = 0; i < colon; ++i)
    url.scheme_.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))));

  std::string_view rest = text.substr(colon + 1);
  // The order of the cuts matters. The fragment goes first because it may contain '?' and '/',
  // then the query because it may contain '/', and only then is the authority looked for.
  const size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.fragment_ = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  const size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    url.query_ = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  if (rest.substr(0, 2) == "//") {
    url.hasAuthority_ = true;
    rest = rest.substr(2);
    const size_t slash = rest.find('/');
    // The host part keeps any user name and port; hostName strips them. Without a slash, substr
    // takes all that is left and the path stays empty.
    url.host_ = std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  url.path_ = std::string(rest);

  auto queryChar = [](char c) { return isPchar(c) || c == '/' || c == '?'; };
  auto pathChar = [](char c) { return isPchar(c) || c == '/'; };
  auto authorityChar = [](char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '[' || c == ']';
  };
  // Also catches a second '#': in "a:b#c#d" the fragment is "c#d", and '#' is not an allowed
  // character there.
  if (!valid(url.host_, authorityChar) || !valid(url.path_, pathChar) ||
      !valid(url.query_, queryChar) || !valid(url.fragment_, queryChar))
    return std::nullopt;
  // Without an authority a path cannot begin with "//".
  if (!url.hasAuthority_ && url.path_.substr(0, 2) == "//") return std::nullopt;
  // Kept as given, with the scheme's original case. It is also what tells "a:b?" from "a:b", as
  // query_ is empty for both.
  url.text_ = std::string(text);
  return url;
}

namespace {

// The parts of a reference; a part that is absent differs from one that is empty.
struct Reference {
  std::optional<std::string_view> scheme, authority, query, fragment;
  std::string_view path;
};

// Splits without checking characters. The views point into the caller's text, which must outlive
// the result.
Reference splitReference(std::string_view text) {
  Reference r;
  const size_t end = text.find_first_of("/?#");
  const size_t colon = text.find(':');
  // The colon must come before any '/', '?' or '#', so in "a/b:c" it belongs to the path. With
  // none of them, `end` is npos and any colon position passes.
  if (colon != std::string_view::npos && colon > 0 && colon < end && isAlpha(text[0])) {
    bool schemeChars = true;
    for (size_t i = 1; i < colon; ++i)
      schemeChars = schemeChars && (isAlpha(text[i]) || isDigit(text[i]) || text[i] == '+' ||
                                    text[i] == '-' || text[i] == '.');
    if (schemeChars) {
      r.scheme = text.substr(0, colon);
      text = text.substr(colon + 1);
    }
  }
  if (const size_t hash = text.find('#'); hash != std::string_view::npos) {
    r.fragment = text.substr(hash + 1);
    text = text.substr(0, hash);
  }
  if (const size_t question = text.find('?'); question != std::string_view::npos) {
    r.query = text.substr(question + 1);
    text = text.substr(0, question);
  }
  if (text.substr(0, 2) == "//") {
    text = text.substr(2);
    const size_t slash = text.find('/');
    r.authority = text.substr(0, slash);
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
  }
  r.path = text;
  return r;
}

// Moves segments from `in` to `out`, dropping "." and letting ".." take back the last one. For
// "/a/b/../c", `out` grows to "/a/b", shrinks to "/a" and ends as "/a/c".
std::string removeDotSegments(std::string_view in) {
  std::string out;
  while (!in.empty()) {
    if (in.substr(0, 3) == "../") {
      in.remove_prefix(3);
    } else if (in.substr(0, 2) == "./") {
      in.remove_prefix(2);
    } else if (in.substr(0, 3) == "/./") {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.substr(0, 4) == "/../" || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      // Removes the last segment with its slash. With nothing left to remove, `out` stays empty,
      // so "/../a" gives "/a".
      const size_t last = out.rfind('/');
      out.erase(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // A leading slash moves together with its segment. Searching from 0 would find that same
      // slash, move nothing and loop forever.
      const size_t next = in.find('/', in.front() == '/' ? 1 : 0);
      out.append(in.substr(0, next));
      in = next == std::string_view::npos ? std::string_view() : in.substr(next);
    }
  }
  return out;
}

}  // namespace

std::optional<Url> Url::resolve(std::string_view reference) const {
  const Reference r = splitReference(reference);
  // Split from the text rather than taken from the members, because an absent query or authority
  // must be told from an empty one.
  const Reference base = splitReference(text_);
  std::string scheme, path;
  std::optional<std::string_view> authority, query;
  if (r.scheme) {
    scheme = std::string(*r.scheme);
    authority = r.authority;
    path = removeDotSegments(r.path);
    query = r.query;
  } else {
    scheme = scheme_;
    if (r.authority) {
      authority = r.authority;
      path = removeDotSegments(r.path);
      query = r.query;
    } else {
      authority = base.authority;
      if (r.path.empty()) {
        path = std::string(base.path);
        // An empty path refers to the same document, so the old query stays unless the reference
        // brings its own, even an empty one.
        query = r.query ? r.query : base.query;
      } else {
        if (r.path.front() == '/') {
          path = removeDotSegments(r.path);
        } else if (base.authority && base.path.empty()) {
          path = removeDotSegments("/" + std::string(r.path));
        } else {
          // Keeps the base path up to and including its last slash, so "/a/b" with "c" merges to
          // "/a/c". A base path without a slash is replaced whole.
          const size_t slash = base.path.rfind('/');
          std::string merged(slash == std::string_view::npos ? std::string_view()
                                                             : base.path.substr(0, slash + 1));
          merged.append(r.path);
          path = removeDotSegments(merged);
        }
        query = r.query;
      }
    }
  }
  std::string out = scheme + ":";
  if (authority) out.append("//").append(*authority);
  out.append(path);
  if (query) out.append("?").append(*query);
  if (r.fragment) out.append("#").append(*r.fragment);
  // Parsing again checks the reference's characters and refuses a path that starts with "//" when
  // there is no authority.
  return parse(out);
}

// Strips user name and port: "user@h:80" gives "h".
std::string Url::hostName() const {
  std::string_view host = host_;
  if (const size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  // Brackets are handled before the search for a port, because the address inside has colons of
  // its own: "[::1]:80" gives "::1".
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    return std::string(host.substr(1, close == std::string_view::npos ? close : close - 1));
  }
  if (const size_t colon = host.find(':'); colon != std::string_view::npos)
    host = host.substr(0, colon);
  return std::string(host);
}

std::optional<Url> Url::fromFilePath(std::string_view path, bool isFolder) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
    return std::nullopt;
  // '%', '?' and '#' are not in the kept set, so in a file name they are escaped and cannot be
  // read as an escape, query or fragment.
  std::string encoded = percentEncode(path, "/!$&'()*+,;=:@");
  if (isFolder && encoded.back() != '/') encoded.push_back('/');
  return parse("file://" + encoded);
}

std::optional<std::string> Url::filePath() const {
  // Only an empty authority or exactly "localhost" counts as this machine; a port or a user name
  // makes it fail.
  if (!isFileUrl() || (hasAuthority_ && !host_.empty() && host_ != "localhost"))
    return std::nullopt;
  auto decoded = percentDecode(path_);
  // Checked after decoding, as "%00" turns into a NUL only then.
  if (!decoded || decoded->empty() || decoded->front() != '/' ||
      decoded->find('\0') != std::string::npos)
    return std::nullopt;
  // Trailing slashes are dropped, so the folder mark added by fromFilePath does not survive a
  // round trip; the root "/" is kept.
  while (decoded->size() > 1 && decoded->back() == '/')
    decoded->pop_back();
  return decoded;
}

}  // namespace pf
