/*
 * Compiles a find pattern into a list of tokens and matches it against text by backtracking.
 * compile refuses a malformed pattern with nullopt. search tries one start after another, and
 * matchFrom matches the tokens from there, calling itself for the rest of the list and using
 * matchOne for single characters. A compiled pattern keeps nothing of a search, so it can be used
 * again.
 */
#include "platform/word/src/Wildcard.h"

#include <unicode/uchar.h>

namespace pf::word::detail {

namespace {
bool isWordChar(char16_t c) {
  return u_isalnum(c) || c == u'_';
}
char16_t fold(char16_t c) {
  return static_cast<char16_t>(u_tolower(c));
}
}  // namespace

std::optional<Pattern> Pattern::compile(const std::u16string& s, bool wildcards, bool matchCase) {
  Pattern p;
  p.matchCase_ = wildcards || matchCase;
  if (s.empty()) return std::nullopt;
  for (std::size_t i = 0; i < s.size(); ++i) {
    Token t;
    const char16_t c = s[i];
    if (!wildcards) {
      t.ch = c;
      p.tokens_.push_back(t);
      continue;
    }
    switch (c) {
      case u'\\':
        if (i + 1 >= s.size()) return std::nullopt;
        t.ch = s[++i];
        break;
      case u'?':
        t.kind = Token::Any;
        break;
      case u'*':
        t.kind = Token::Star;
        break;
      case u'<':
        t.kind = Token::WordStart;
        break;
      case u'>':
        t.kind = Token::WordEnd;
        break;
      case u'(':
      case u')':
        continue;
      case u'[': {
        t.kind = Token::Set;
        std::size_t j = i + 1;
        if (j < s.size() && s[j] == u'!') t.negate = true, ++j;
        bool closed = false;
        for (; j < s.size(); ++j) {
          // A closing bracket in first place is a member, not the end: "[]a]" holds ] and a.
          if (s[j] == u']' && !t.ranges.empty()) {
            closed = true;
            break;
          }
          char16_t a = s[j];
          if (a == u'\\' && j + 1 < s.size()) a = s[++j];
          char16_t b = a;
          // A hyphen makes a range only between two characters; in "[a-]" it is a member itself.
          if (j + 2 < s.size() && s[j + 1] == u'-' && s[j + 2] != u']') {
            b = s[j + 2];
            j += 2;
          }
          if (b < a) return std::nullopt;
          t.ranges.emplace_back(a, b);
        }
        if (!closed) return std::nullopt;
        i = j;
        break;
      }
      case u'@':
      case u'{': {
        // A repeat changes the token before it instead of adding one, so it needs such a token,
        // and * cannot be repeated.
        if (p.tokens_.empty() || p.tokens_.back().kind == Token::Star) return std::nullopt;
        Token& prev = p.tokens_.back();
        if (c == u'@') {
          prev.min = 1;
          prev.max = -1;
          continue;
        }
        std::size_t close = s.find(u'}', i);
        if (close == std::u16string::npos) return std::nullopt;
        std::string body;
        for (std::size_t k = i + 1; k < close; ++k)
          body.push_back(static_cast<char>(s[k]));
        const auto comma = body.find(',');
        try {
          // A max of -1 means no upper limit: {2} gives 2 and 2, {2,} gives 2 and -1, {2,5} gives
          // 2 and 5. In {,5} the first number is missing, so stoi throws and the pattern is
          // refused.
          prev.min = std::stoi(body.substr(0, comma));
          prev.max = comma == std::string::npos ? prev.min
                     : comma + 1 == body.size() ? -1
                                                : std::stoi(body.substr(comma + 1));
        } catch (...) {
          return std::nullopt;
        }
        if (prev.min < 0 || (prev.max >= 0 && prev.max < prev.min)) return std::nullopt;
        i = close;
        continue;
      }
      default:
        t.ch = c;
    }
    p.tokens_.push_back(t);
  }
  return p;
}

bool Pattern::matchOne(const Token& t, char16_t c) const {
  switch (t.kind) {
    case Token::Char:
      return matchCase_ ? c == t.ch : fold(c) == fold(t.ch);
    case Token::Any:
      return true;
    case Token::Set: {
      bool in = false;
      for (const auto& [a, b] : t.ranges)
        if (c >= a && c <= b) in = true;
      return in != t.negate;
    }
    default:
      return false;
  }
}

long Pattern::matchFrom(const std::u16string& text, std::size_t ti, std::size_t pos,
                        int depth) const {
  // Each level handles one token, so depth equals ti, and a pattern of more than 10000 tokens
  // matches nothing.
  if (depth > 10000) return -1;
  if (ti == tokens_.size()) return static_cast<long>(pos);
  const Token& t = tokens_[ti];
  switch (t.kind) {
    case Token::Star:
      for (std::size_t p = pos; p <= text.size(); ++p) {
        long r = matchFrom(text, ti + 1, p, depth + 1);
        if (r >= 0) return r;
      }
      return -1;
    case Token::WordStart:
      if (pos < text.size() && isWordChar(text[pos]) && (pos == 0 || !isWordChar(text[pos - 1])))
        return matchFrom(text, ti + 1, pos, depth + 1);
      return -1;
    case Token::WordEnd:
      if (pos > 0 && isWordChar(text[pos - 1]) && (pos == text.size() || !isWordChar(text[pos])))
        return matchFrom(text, ti + 1, pos, depth + 1);
      return -1;
    default: {
      std::size_t n = 0;
      const std::size_t limit = t.max < 0 ? text.size() : static_cast<std::size_t>(t.max);
      while (n < limit && pos + n < text.size() && matchOne(t, text[pos + n]))
        ++n;
      // Gives back one repetition at a time until the rest matches: "a@ab" on "aaab" first takes
      // three a, then two, and ends at 4. k is signed so that it can pass below 0 when min is 0.
      // If fewer than min were found, the loop does not run and the match fails.
      for (long k = static_cast<long>(n); k >= t.min; --k) {
        long r = matchFrom(text, ti + 1, pos + static_cast<std::size_t>(k), depth + 1);
        if (r >= 0) return r;
      }
      return -1;
    }
  }
}

std::optional<std::pair<std::size_t, std::size_t>> Pattern::search(const std::u16string& text,
                                                                   std::size_t from) const {
  for (std::size_t s = from; s < text.size(); ++s) {
    long e = matchFrom(text, 0, s, 0);
    // An empty match does not count, so a caller that goes on from the end of a match moves
    // forward.
    if (e > static_cast<long>(s)) return std::make_pair(s, static_cast<std::size_t>(e));
  }
  return std::nullopt;
}

}  // namespace pf::word::detail
