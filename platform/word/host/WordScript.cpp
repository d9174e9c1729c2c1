/*
 * Carries out a small set of script statements on the word processor's application. Text is cut
 * into lines, each line that isn't blank is parsed by a scanner from left to right, and the action
 * is taken only once its whole statement has matched. The first failure ends the run and its
 * reason goes back to the caller, while the effects of earlier lines stay. Errors thrown by the
 * application become such reasons too.
 */
#include "platform/word/host/WordScript.h"

#include <cctype>
#include <optional>
#include <vector>

#include "pf/String.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"

namespace {

// A small scanner over one statement.
class Scanner {
 public:
  // Keeps a view, not a copy, so the statement's text must outlive the scanner.
  explicit Scanner(std::string_view s) : s_(s) {}

  void blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t'))
      ++i_;
  }
  bool done() {
    blanks();
    return i_ >= s_.size();
  }
  // A keyword, case-insensitive.
  bool word(std::string_view w) {
    blanks();
    if (s_.size() - i_ < w.size()) return false;
    for (std::size_t k = 0; k < w.size(); ++k)
      if (std::tolower(static_cast<unsigned char>(s_[i_ + k])) !=
          std::tolower(static_cast<unsigned char>(w[k])))
        return false;
    const std::size_t after = i_ + w.size();
    if (after < s_.size() &&
        (std::isalnum(static_cast<unsigned char>(s_[after])) || s_[after] == '_'))
      return false;
    i_ = after;
    return true;
  }
  bool punct(char c) {
    blanks();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  std::optional<long> number() {
    blanks();
    std::size_t j = i_;
    while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j])))
      ++j;
    // Nine digits at most always fit a long, so stol cannot throw; a tenth digit makes the number
    // refused with the position unmoved.
    if (j == i_ || j - i_ > 9) return std::nullopt;
    long v = std::stol(std::string(s_.substr(i_, j - i_)));
    i_ = j;
    return v;
  }
  // "text" ("" inside for a quote), Chr(n), joined by &.
  std::optional<std::string> string() {
    std::string out;
    for (;;) {
      blanks();
      if (punct('"')) {
        // From the opening quote on, characters are taken as they are, blanks included; text that
        // ends before the closing quote is malformed.
        for (;;) {
          if (i_ >= s_.size()) return std::nullopt;
          if (s_[i_] == '"') {
            // Of two quotes in a row one is kept: "a""b" gives a"b.
            if (i_ + 1 < s_.size() && s_[i_ + 1] == '"') {
              out.push_back('"');
              i_ += 2;
              continue;
            }
            ++i_;
            break;
          }
          out.push_back(s_[i_++]);
        }
      } else if (word("Chr")) {
        if (!punct('(')) return std::nullopt;
        auto n = number();
        if (!n || *n > 255 || !punct(')')) return std::nullopt;
        out.push_back(static_cast<char>(*n));
      } else {
        return std::nullopt;
      }
      // After an & the loop needs another piece, so a trailing & makes the whole string malformed.
      if (!punct('&')) return out;
    }
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

std::u16string utf16(const std::string& s) {
  auto text = pf::String::fromUtf8(s);
  return text ? text->units() : std::u16string();
}

std::string utf8(const std::u16string& s) {
  return pf::String(s).utf8().value_or("");
}

}  // namespace

std::filesystem::path WordScript::pathFromScript(const std::string& text) {
  if (text.empty() || text.front() == '/') return text;
  std::string out;
  // Colons and slashes trade places, so "tmp:a/b.dotx" becomes "/tmp/a:b.dotx".
  for (char c : text) {
    if (c == ':')
      out += '/';
    else if (c == '/')
      out += ':';
    else
      out += c;
  }
  return "/" + out;
}

std::string WordScript::documentNames() const {
  std::string out;
  for (int i = 1; i <= app_.documentCount(); ++i) {
    if (i > 1) out += " | ";
    out += utf8(app_.document(i)->name());
  }
  return out;
}

std::string WordScript::run(std::string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    bool blank = true;
    for (char c : line)
      blank = blank && (c == ' ' || c == '\t');
    if (!blank) {
      std::string why = statement(line);
      if (!why.empty()) return why;
    }
    // Steps over one line-end character, so \r\n leaves an empty line between, skipped as blank.
    // After the last line start exceeds the size, which ends the loop.
    start = end + 1;
  }
  return {};
}

std::string WordScript::statement(std::string_view s) {
  Scanner in(s);
  if (in.word("Application")) {
    if (!in.punct('.')) return "expected '.' after Application";
  }
  try {
    if (in.word("RecentFiles")) {
      long n = 0;
      // A missing number and 0 both come out as 0 and are refused, since entries count from 1.
      if (!in.punct('(') || !(n = in.number().value_or(0)) || !in.punct(')') || !in.punct('.') ||
          !in.word("Delete") || !in.done())
        return "malformed RecentFiles statement";
      if (n > static_cast<long>(app_.recentFiles().size())) return {};  // nothing to delete
      app_.deleteRecentFile(static_cast<int>(n));
      return {};
    }
    if (!in.word("Documents")) return "unknown statement";
    if (in.punct('(')) {
      auto name = in.string();
      if (!name || !in.punct(')') || !in.punct('.') || !in.word("Close") || !in.done())
        return "malformed Documents(...).Close statement";
      app_.document(utf16(*name))->close();
      return {};
    }
    if (!in.punct('.')) return "malformed Documents statement";
    const bool add = in.word("Add");
    if (!add && !in.word("Open")) return "unknown Documents method";
    // The parentheses may be left out, but an opening one requires its closing one.
    const bool paren = in.punct('(');
    auto path = in.string();
    if (!path || (paren && !in.punct(')')) || !in.done()) return "malformed Documents call";
    if (add)
      app_.add(pathFromScript(*path));
    else
      app_.open(pathFromScript(*path));
    return {};
  } catch (const pf::word::com::Error& e) {
    return e.what();
  }
}
