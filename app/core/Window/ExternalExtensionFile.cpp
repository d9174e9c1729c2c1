/*
 * Pulls one text member out of a small JSON file. ReadExternalUpdateURL checks the file's kind and
 * size and loads it; ExternalUpdateURLOfJSON checks the encoding and runs JsonReader over it. The
 * reader is a recursive descent parser whose methods share the position i_ and move it forward as
 * they accept input. A false from one of them ends the whole parse, so the position is not
 * restored on failure.
 */
#include "app/core/Window/ExternalExtensionFile.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>

#include "pf/String.h"
#include "pf/Unicode.h"
#include "pf/Utf8.h"

namespace {

constexpr std::uintmax_t kMaxFileSize = 1 << 20;
constexpr int kMaxDepth = 64;

// A strict reader of RFC 8259 JSON that keeps only the top object's string members.
class JsonReader {
 public:
  // Only a view is kept, so the text must outlive the reader.
  explicit JsonReader(std::string_view text) : s_(text) {}

  // Reads the whole text; false when it is not one JSON object.
  bool readTopObject(std::string_view member, std::optional<std::string>& value) {
    skipSpace();
    if (!object(0, member, &value)) return false;
    skipSpace();
    // Anything but white space after the closing brace makes the text invalid.
    return i_ == s_.size();
  }

 private:
  bool value(int depth) {
    if (depth > kMaxDepth || i_ >= s_.size()) return false;
    switch (s_[i_]) {
      case '{':
        return object(depth + 1, {}, nullptr);
      case '[':
        return array(depth + 1);
      case '"': {
        // The string is still decoded in full, so a bad escape in an unwanted value fails the
        // parse.
        std::string ignored;
        return string(ignored);
      }
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number();
    }
  }

  // Keeps the last value of `member` when it is text, and forgets one that is not.
  bool object(int depth, std::string_view member, std::optional<std::string>* found) {
    // The top object has depth 0 and each nested object or array adds one; depth 65 is refused,
    // which bounds the recursion on the stack.
    if (depth > kMaxDepth || !eat('{')) return false;
    skipSpace();
    if (eat('}')) return true;
    for (;;) {
      // A key is required here after a comma too, so a trailing comma as in {"a":1,} is refused.
      skipSpace();
      std::string key;
      if (!string(key)) return false;
      skipSpace();
      if (!eat(':')) return false;
      skipSpace();
      // Nested objects get a null found, so a member of the same name deeper down is not picked
      // up. The key is compared after its escapes are decoded.
      if (found && key == member) {
        if (i_ < s_.size() && s_[i_] == '"') {
          std::string text;
          if (!string(text)) return false;
          *found = std::move(text);
        } else {
          if (!value(depth)) return false;
          // The last duplicate wins even when it is no text: "x" followed by 1 leaves nothing.
          found->reset();
        }
      } else if (!value(depth)) {
        return false;
      }
      skipSpace();
      if (eat('}')) return true;
      if (!eat(',')) return false;
    }
  }

  bool array(int depth) {
    if (!eat('[')) return false;
    skipSpace();
    if (eat(']')) return true;
    for (;;) {
      skipSpace();
      if (!value(depth)) return false;
      skipSpace();
      if (eat(']')) return true;
      if (!eat(',')) return false;
    }
  }

  bool string(std::string& out) {
    if (!eat('"')) return false;
    while (i_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return true;
      // Control characters must be written as escapes; a raw line break inside a string is an
      // error.
      if (c < 0x20) return false;
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      if (i_ >= s_.size()) return false;
      const char e = s_[i_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out.push_back(e);
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (pf::isLeadSurrogate(cp)) {
            std::uint32_t low = 0;
            if (!eat('\\') || !eat('u') || !hex4(low) || !pf::isTrailSurrogate(low)) return false;
            cp = pf::surrogatePairValue(cp, low);
          } else if (pf::isTrailSurrogate(cp)) {
            return false;
          }
          pf::appendUtf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  bool number() {
    const std::size_t start = i_;
    eat('-');
    // After a leading zero no more digits are read, so 01 stops at the 1 and the caller fails on
    // finding neither comma nor closing bracket.
    if (eat('0')) {
    } else if (!digits()) {
      return false;
    }
    if (eat('.') && !digits()) return false;
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (!eat('+')) eat('-');
      if (!digits()) return false;
    }
    return i_ > start;
  }

  bool digits() {
    const std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9')
      ++i_;
    return i_ > start;
  }

  bool literal(std::string_view word) {
    // substr shortens itself at the end of the text, so a cut-off word simply compares unequal.
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  bool hex4(std::uint32_t& out) {
    if (i_ + 4 > s_.size()) return false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      // Each digit shifts the earlier ones up four bits: 00e9 gives 0xE9.
      out <<= 4;
      if (c >= '0' && c <= '9')
        out |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        out |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        out |= static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return false;
    }
    return true;
  }

  bool eat(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

std::optional<std::string> ExternalUpdateURLOfJSON(std::string_view json) {
  // The reader copies bytes from 0x80 up without checking them, so the encoding is verified first.
  if (!pf::String::fromUtf8(json)) return std::nullopt;
  std::optional<std::string> url;
  JsonReader reader(json);
  // A url found before a later syntax error is dropped with the failed parse.
  if (!reader.readTopObject("external_update_url", url)) return std::nullopt;
  return url;
}

std::optional<std::string> ReadExternalUpdateURL(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  const auto size = std::filesystem::file_size(file, ec);
  // The size is checked before reading, so an oversized file is never loaded into memory.
  if (ec || size > kMaxFileSize) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return ExternalUpdateURLOfJSON(text);
}
