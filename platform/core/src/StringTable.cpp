/*
 * Reads a text file of "key" = "value"; entries into a map and answers lookups from it. load()
 * reads the file and hands its text to parse(), which drops a byte order mark, checks the UTF-8
 * and runs the Parser over it. The Parser moves one position forward through the text and stops at
 * the first error, which travels back with its line number and, from load(), the file's name.
 */
#include "pf/StringTable.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "pf/Utf8.h"

namespace pf {

namespace {

class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {}

  // Fills `out` as it reads, so after a failure it holds the entries before the error; parse()
  // drops that table. A repeated key takes the later value.
  bool run(std::unordered_map<std::string, std::string>& out) {
    for (;;) {
      if (!skipSpace()) return false;
      if (pos_ >= t_.size()) return true;
      std::string key, value;
      if (!token(key)) return false;
      if (!skipSpace()) return false;
      if (peek() == ';') {  // a lone key stands for itself
        ++pos_;
        out[key] = key;
        continue;
      }
      if (peek() != '=') return fail("expected '=' after the key");
      ++pos_;
      if (!skipSpace()) return false;
      if (!token(value)) return false;
      if (!skipSpace()) return false;
      if (peek() != ';') return fail("expected ';' after the value");
      ++pos_;
      out[std::move(key)] = std::move(value);
    }
  }

  std::string error;

 private:
  // Answers NUL at the end of the text, so a check for '=' or ';' there fails with its usual
  // message and reads nothing past the end.
  char peek() const { return pos_ < t_.size() ? t_[pos_] : '\0'; }

  bool fail(const std::string& what) {
    // Lines are counted from the start, only when an error is reported, so parsing keeps no line
    // count.
    int line = 1;
    for (std::size_t i = 0; i < pos_ && i < t_.size(); ++i)
      if (t_[i] == '\n') ++line;
    error = "line " + std::to_string(line) + ": " + what;
    return false;
  }

  bool skipSpace() {
    while (pos_ < t_.size()) {
      char c = t_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos_;
      } else if (t_.substr(pos_, 2) == "//") {
        while (pos_ < t_.size() && t_[pos_] != '\n')
          ++pos_;
      } else if (t_.substr(pos_, 2) == "/*") {
        auto end = t_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) return fail("unterminated comment");
        pos_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  bool hex(int digits, char32_t& cp) {
    cp = 0;
    for (int i = 0; i < digits; ++i) {
      if (pos_ >= t_.size() || !std::isxdigit(static_cast<unsigned char>(t_[pos_])))
        return fail("bad \\u escape");
      char c = t_[pos_++];
      // Builds the value digit by digit: "00e9" goes 0, 0, 14, 14 * 16 + 9 = 233.
      cp = cp * 16 + (std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return true;
  }

  bool token(std::string& out) {
    // Without quotes a token runs over the characters listed here. The slash is one of them, and
    // comments are looked for only between tokens, so "a//b" is one token.
    if (peek() != '"') {
      std::size_t start = pos_;
      while (pos_ < t_.size()) {
        unsigned char c = t_[pos_];
        if (std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '$' || c == '/' || c == ':')
          ++pos_;
        else
          break;
      }
      if (pos_ == start) return fail("expected a quoted string");
      out.assign(t_.substr(start, pos_ - start));
      return true;
    }
    ++pos_;
    for (;;) {
      if (pos_ >= t_.size()) return fail("unterminated string");
      char c = t_[pos_++];
      if (c == '"') return true;
      // A line break inside quotes is taken as part of the string.
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= t_.size()) return fail("unterminated string");
      char e = t_[pos_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case '"':
        case '\'':
        case '\\':
          out += e;
          break;
        case 'u':
        case 'U': {
          char32_t cp;
          if (!hex(4, cp)) return false;
          if (isLeadSurrogate(cp)) {
            // A surrogate pair spelled as two escapes.
            char32_t lo = 0;
            if (t_.substr(pos_, 2) != "\\u" && t_.substr(pos_, 2) != "\\U")
              return fail("unpaired surrogate escape");
            pos_ += 2;
            if (!hex(4, lo)) return false;
            if (!isTrailSurrogate(lo)) return fail("unpaired surrogate escape");
            cp = surrogatePairValue(cp, lo);
          } else if (isTrailSurrogate(cp)) {
            return fail("unpaired surrogate escape");
          }
          appendUtf8(out, cp);
          break;
        }
        default:
          return fail(std::string("unknown escape \\") + e);
      }
    }
  }

  std::string_view t_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<StringTable> StringTable::parse(std::string_view text, std::string* error) {
  // The mark must go before parsing, or token() would meet it where the first key is expected.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (!isValidUtf8(text)) {
    if (error) *error = "not UTF-8 text";
    return std::nullopt;
  }
  StringTable table;
  Parser p(text);
  if (!p.run(table.entries_)) {
    if (error) *error = p.error;
    return std::nullopt;
  }
  return table;
}

std::optional<StringTable> StringTable::load(const std::filesystem::path& file,
                                             std::string* error) {
  std::error_code ec;
  // A missing file is an empty table and not an error, so lookups then fall back to their
  // defaults.
  if (!std::filesystem::exists(file, ec)) return StringTable();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = file.string() + ": cannot be read";
    return std::nullopt;
  }
  std::ostringstream s;
  s << in.rdbuf();
  std::string why;
  auto t = parse(s.str(), &why);
  if (!t && error) *error = file.string() + ": " + why;
  return t;
}

// The pointer refers to the string inside the table, so it must not be used after the table is
// gone.
const std::string* StringTable::find(std::string_view key) const {
  auto it = entries_.find(std::string(key));
  return it == entries_.end() ? nullptr : &it->second;
}

// The order is the table's text, then `value`, then the key itself. An entry with empty text
// counts as found and is returned empty.
std::string StringTable::localized(std::string_view key, std::string_view value) const {
  if (auto* v = find(key)) return *v;
  if (!value.empty()) return std::string(value);
  return std::string(key);
}

}  // namespace pf
