#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pf::word::detail {

// The word processor's find patterns over a text. With wildcards: ? one character, * the
// shortest run, [abc] [a-z] [!x] sets, {n} {n,} {n,m} and @ repeat the token before
// (greedily), < and > word edges, ( ) group without effect, \c the character c. Wildcard
// matching is case-sensitive; plain matching follows matchCase.
class Pattern {
 public:
  static std::optional<Pattern> compile(const std::u16string& text, bool wildcards, bool matchCase);
  // The first match starting at or after from: [start, end) into text.
  std::optional<std::pair<std::size_t, std::size_t>> search(const std::u16string& text,
                                                            std::size_t from) const;

 private:
  struct Token {
    enum Kind { Char, Any, Star, Set, WordStart, WordEnd } kind = Char;
    char16_t ch = 0;
    std::vector<std::pair<char16_t, char16_t>> ranges;
    bool negate = false;
    int min = 1, max = 1;
  };
  bool matchOne(const Token& t, char16_t c) const;
  long matchFrom(const std::u16string& text, std::size_t ti, std::size_t pos, int depth) const;

  std::vector<Token> tokens_;
  bool matchCase_ = true;
};

}  // namespace pf::word::detail
