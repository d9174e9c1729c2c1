/*
 * Reads PDF syntax by recursive descent over data_, with pos_ as the single cursor that the
 * methods share. parseValue() looks at the next character and hands over to the name, string,
 * number or stream reader; those expect the cursor just past the opening mark. Broken input rarely
 * stops the reading: damaged_ is set, a substitute value is returned and parsing goes on.
 * Lookahead is done by saving and restoring pos_, or with a second Parser on the same data.
 * parseIndirectObject() is stricter and gives nothing when the "num gen obj" header does not
 * match.
 */
#include "platform/pdf/src/CosParser.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace pf::pdf::cos {

namespace {

// Deepest nesting parseValue() follows; it bounds the recursion on input such as a long run of
// '['.
constexpr int kMaxNesting = 256;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A last lone digit counts as followed by 0.
std::string finishHex(std::string& out, int high) {
  // The lone digit is the high half of the byte, so a final 7 gives 0x70.
  if (high >= 0) out += static_cast<char>(high * 16);
  return std::move(out);
}

}  // namespace

bool isPdfWhitespace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isPdfDelimiter(char c) {
  switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
      return true;
    default:
      return false;
  }
}

void Parser::skipSpace() {
  while (pos_ < data_.size()) {
    const char c = data_[pos_];
    if (isPdfWhitespace(c)) {
      ++pos_;
    } else if (c == '%') {
      // Stops at the line end without taking it; the next round of the outer loop skips it as
      // whitespace.
      while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r')
        ++pos_;
    } else {
      break;
    }
  }
}

bool Parser::atEnd() {
  skipSpace();
  return pos_ >= data_.size();
}

// Moves the cursor past spaces and comments but leaves the word itself unread. The result is a
// view into data_, and it is empty at a delimiter or at the end.
std::string_view Parser::peekWord() {
  skipSpace();
  std::size_t end = pos_;
  while (end < data_.size() && !isPdfWhitespace(data_[end]) && !isPdfDelimiter(data_[end]))
    ++end;
  return data_.substr(pos_, end - pos_);
}

std::optional<std::string_view> Parser::keyword() {
  const std::string_view word = peekWord();
  // A word that starts like a number is left in place, so the caller can still read it as one.
  if (word.empty() || std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '+' ||
      word[0] == '-' || word[0] == '.')
    return std::nullopt;
  pos_ += word.size();
  return word;
}

std::optional<long long> Parser::integer() {
  const std::string_view word = peekWord();
  // Eighteen characters always fit a long long, so strtoll cannot overflow. On failure the word
  // stays unread, which lets parseNumberOrReference() try for a generation number.
  if (word.empty() || word.size() > 18) return std::nullopt;
  std::size_t i = 0;
  if (word[0] == '+' || word[0] == '-') i = 1;
  if (i == word.size()) return std::nullopt;
  for (std::size_t k = i; k < word.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(word[k]))) return std::nullopt;
  pos_ += word.size();
  return std::strtoll(std::string(word).c_str(), nullptr, 10);
}

Object Parser::parseObject() {
  return parseValue(0);
}

Object Parser::parseValue(int depth) {
  skipSpace();
  // Nothing is consumed when the nesting limit is hit, so the loops that call this must move the
  // cursor on themselves.
  if (pos_ >= data_.size() || depth > kMaxNesting) {
    damaged_ = true;
    return Object();
  }
  const char c = data_[pos_];
  if (c == '/') {
    ++pos_;
    return Object::name(parseName());
  }
  if (c == '(') {
    ++pos_;
    return Object::string(parseLiteralString());
  }
  if (c == '<') {
    // Two '<' open a dictionary, a single one opens a hex string, so this test has to come first.
    if (pos_ + 1 < data_.size() && data_[pos_ + 1] == '<') {
      pos_ += 2;
      Dict entries;
      for (;;) {
        skipSpace();
        if (pos_ >= data_.size()) {
          damaged_ = true;
          break;
        }
        if (data_[pos_] == '>') {
          const bool closed = pos_ + 1 < data_.size() && data_[pos_ + 1] == '>';
          if (!closed) damaged_ = true;
          // A lone '>' also ends the dictionary, but marks the input as damaged.
          pos_ += closed ? 2 : 1;
          break;
        }
        if (data_[pos_] != '/') {
          // Junk where a key should be: skip a value and go on.
          damaged_ = true;
          const std::size_t before = pos_;
          (void)parseValue(depth + 1);
          // Forces progress when the skipped value consumed nothing, as happens at the nesting
          // limit; otherwise the loop would not end.
          if (pos_ == before) ++pos_;
          continue;
        }
        ++pos_;
        std::string key = parseName();
        Object value = parseValue(depth + 1);
        bool replaced = false;
        // For a repeated key the last value wins but the first position stays: << /A 1 /B 2 /A 3
        // >> gives A 3, then B 2. The linear search keeps the entries in file order.
        for (auto& e : entries) {
          if (e.first == key) {
            e.second = std::move(value);
            replaced = true;
            break;
          }
        }
        if (!replaced) entries.emplace_back(std::move(key), std::move(value));
      }
      Object dict = Object::dict(std::move(entries));
      // peekWord() skips whitespace, so the position is kept to undo that when no stream follows.
      const std::size_t afterDict = pos_;
      if (peekWord() == "stream") {
        pos_ += 6;
        std::string data = readStreamData(dict);
        // The dictionary was just built and is not shared, so its entries can be moved out without
        // a copy.
        return Object::stream(std::move(dict.entries()), std::move(data));
      }
      pos_ = afterDict;
      return dict;
    }
    ++pos_;
    return Object::string(parseHexString(), true);
  }
  if (c == '[') {
    ++pos_;
    Items items;
    for (;;) {
      skipSpace();
      if (pos_ >= data_.size()) {
        damaged_ = true;
        break;
      }
      if (data_[pos_] == ']') {
        ++pos_;
        break;
      }
      const std::size_t before = pos_;
      items.push_back(parseValue(depth + 1));
      // The same guard as for dictionaries: an element that consumed nothing must not be tried
      // again at the same place.
      if (pos_ == before) ++pos_;
    }
    return Object::array(std::move(items));
  }
  if (c == '+' || c == '-' || c == '.' || std::isdigit(static_cast<unsigned char>(c)))
    return parseNumberOrReference();
  const std::string_view word = peekWord();
  if (word.empty()) {
    ++pos_;  // a stray delimiter
    damaged_ = true;
    return Object();
  }
  pos_ += word.size();
  if (word == "true") return Object::boolean(true);
  if (word == "false") return Object::boolean(false);
  // An unknown word is consumed and reads as null, but only a real null leaves the damage mark
  // unset.
  if (word != "null") damaged_ = true;
  return Object();
}

// Reads one number, then looks ahead for a generation and R. "12 0 R" becomes a reference, while
// in "12 0 5" the cursor returns to just after 12, so that 0 and 5 are read as values of their
// own.
Object Parser::parseNumberOrReference() {
  const std::string_view word = peekWord();
  const std::size_t start = pos_;
  pos_ += word.size();
  bool isInt = !word.empty();
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char ch = word[i];
    // A sign counts only in first place; a point or any other character sends the word to the
    // real-number branch.
    if (!std::isdigit(static_cast<unsigned char>(ch)) && !(i == 0 && (ch == '+' || ch == '-')))
      isInt = false;
  }
  if (!isInt) {
    const std::string text(word);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    const bool read = end && end != text.c_str();
    // A partly readable word keeps its leading number: 12abc gives 12 with the damage mark, and a
    // word with no number in it, such as --5, gives 0.
    if (!read || *end != '\0' || !std::isfinite(value)) damaged_ = true;
    return Object::real(read ? value : 0.0);
  }
  const std::string text(word);
  const long long value = word.size() > 18 ? 0 : std::strtoll(text.c_str(), nullptr, 10);
  // "num gen R": a reference.
  const std::size_t afterFirst = pos_;
  if (value > 0) {
    if (std::optional<long long> gen = integer()) {
      if (*gen >= 0 && *gen < 65536 && peekWord() == "R") {
        // peekWord() left the cursor on R, so one step passes it.
        ++pos_;
        return Object::reference(ObjectRef{static_cast<int>(value), static_cast<int>(*gen)});
      }
    }
  }
  // Gives back whatever integer() consumed while looking for a reference.
  pos_ = afterFirst;
  (void)start;
  return Object::integer(value);
}

// Expects the cursor just after '/'. A name ends at whitespace or a delimiter, so "/" followed by
// a space gives an empty name.
std::string Parser::parseName() {
  std::string name;
  while (pos_ < data_.size()) {
    const char c = data_[pos_];
    if (isPdfWhitespace(c) || isPdfDelimiter(c)) break;
    // Needs two hex digits after '#': A#20B reads as "A B". Otherwise the '#' is kept as an
    // ordinary character.
    if (c == '#' && pos_ + 2 < data_.size() && hexValue(data_[pos_ + 1]) >= 0 &&
        hexValue(data_[pos_ + 2]) >= 0) {
      name += static_cast<char>(hexValue(data_[pos_ + 1]) * 16 + hexValue(data_[pos_ + 2]));
      pos_ += 3;
      continue;
    }
    name += c;
    ++pos_;
  }
  return name;
}

std::string Parser::parseLiteralString() {
  std::string out;
  // Counts the opening parenthesis the caller has passed. Balanced inner pairs are kept as text,
  // so (a(b)c) reads as a(b)c and only the last ')' ends the string.
  int depth = 1;
  while (pos_ < data_.size()) {
    char c = data_[pos_++];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return out;
    } else if (c == '\\') {
      if (pos_ >= data_.size()) break;
      c = data_[pos_++];
      switch (c) {
        case 'n':
          out += '\n';
          continue;
        case 'r':
          out += '\r';
          continue;
        case 't':
          out += '\t';
          continue;
        case 'b':
          out += '\b';
          continue;
        case 'f':
          out += '\f';
          continue;
        case '\r':
          // A backslash at a line end joins the lines and adds nothing; a CR LF pair counts as one
          // line end.
          if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
          continue;
        case '\n':
          continue;
        default:
          if (c >= '0' && c <= '7') {
            // Takes up to three octal digits and keeps the low eight bits: \53 is 5 * 8 + 3 = 43,
            // a plus sign, and \777 is 511, cut to 255.
            int value = c - '0';
            for (int k = 0;
                 k < 2 && pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '7'; ++k)
              value = value * 8 + (data_[pos_++] - '0');
            out += static_cast<char>(value & 0xff);
            continue;
          }
          // Other escapes just lose the backslash. This covers \( and \), which therefore do not
          // touch the depth count.
          out += c;
          continue;
      }
    } else if (c == '\r') {
      // An end of line in a string reads as a line feed.
      if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
      c = '\n';
    }
    out += c;
  }
  damaged_ = true;  // cut off by the end
  return out;
}

std::string Parser::parseHexString() {
  std::string out;
  // Holds the first digit of a pair, or -1 between pairs. Characters that are not hex digits are
  // skipped, so <48 6 5> gives the bytes 48 and 65.
  int high = -1;
  while (pos_ < data_.size()) {
    const char c = data_[pos_++];
    if (c == '>') return finishHex(out, high);
    const int v = hexValue(c);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  damaged_ = true;  // cut off by the end
  return finishHex(out, high);
}

std::string Parser::readStreamData(const Object& dict) {
  // The data starts after the end of line that follows "stream".
  if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
  if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
  const std::size_t start = pos_;
  std::optional<long long> length;
  if (const Object* l = dict.get("Length")) {
    // A direct length is used as it is; a reference needs the lengths_ callback, and without one
    // the length counts as missing.
    if (l->isInt())
      length = l->intValue();
    else if (l->isRef() && lengths_)
      length = lengths_(l->ref());
  }
  auto endstreamAt = [&](std::size_t at) {
    // The probe is a separate parser, so pos_ stays put. It skips the line end before the keyword,
    // and comparing only nine characters also accepts endstream with text stuck to it.
    Parser probe(data_, at);
    return probe.peekWord().substr(0, 9) == "endstream";
  };
  // The stated length is trusted only if it fits the remaining bytes and endstream follows.
  // Comparing with what remains, rather than adding first, avoids overflow on a huge value.
  if (length && *length >= 0 && static_cast<std::size_t>(*length) <= data_.size() - start &&
      endstreamAt(start + static_cast<std::size_t>(*length))) {
    pos_ = start + static_cast<std::size_t>(*length);
  } else {
    // A wrong or missing length: the data runs to "endstream".
    const std::size_t found = data_.find("endstream", start);
    std::size_t end = found == std::string_view::npos ? data_.size() : found;
    pos_ = end;
    // Removes one line end before the keyword, in reverse order: for "abc", CR, LF, endstream the
    // LF goes first and then the CR, leaving abc.
    if (end > start && data_[end - 1] == '\n') --end;
    if (end > start && data_[end - 1] == '\r') --end;
    const std::string data(data_.substr(start, end - start));
    (void)keyword();
    return data;
  }
  std::string data(data_.substr(start, pos_ - start));
  (void)keyword();  // endstream
  return data;
}

// Reads "num gen obj" and the value after it, leaving endobj unread. On failure the cursor stays
// after the parts that did match, so a caller that wants to retry must set the position itself.
std::optional<std::pair<ObjectRef, Object>> Parser::parseIndirectObject() {
  const std::optional<long long> num = integer();
  // Object numbers start at 1, and the upper bound keeps the later cast to int in range.
  if (!num || *num <= 0 || *num > 100000000) return std::nullopt;
  const std::optional<long long> gen = integer();
  if (!gen || *gen < 0 || *gen > 65535) return std::nullopt;
  // An absent keyword compares unequal too, so this one test covers both a wrong word and none.
  if (keyword() != std::string_view("obj")) return std::nullopt;
  Object object = parseObject();
  return std::make_pair(ObjectRef{static_cast<int>(*num), static_cast<int>(*gen)},
                        std::move(object));
}

}  // namespace pf::pdf::cos
