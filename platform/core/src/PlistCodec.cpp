/*
 * Converts between XML property list text and Value trees. Decoding first checks every character
 * of the text, then a recursive reader walks it with a single cursor and builds values on the way
 * back up. Encoding walks the tree and appends to one output string. Both directions report
 * trouble by throwing a private error type, which the two public functions catch and turn into an
 * empty result with an optional message.
 */
#include "pf/PlistCodec.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "pf/Base64.h"
#include "pf/Utf8.h"
#include "pf/XmlEscaping.h"

namespace pf {

namespace {

// Deeper nesting than this is refused, so hostile files can't exhaust the stack.
constexpr int kMaxDepth = 512;

// Reads one strictly valid UTF-8 sequence at s[i]; false (i unchanged) when there is none.
bool nextCodePoint(std::string_view s, std::size_t& i, char32_t& cp) {
  const DecodedCharacter d = decodeUtf8(s, i);
  if (!d.valid) return false;
  cp = d.c;
  i += d.length;
  return true;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The result is a view into the argument, so the text behind it must outlive it.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back()))
    s.remove_suffix(1);
  return s;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February therefore
  // belong to the year before.
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years, so the year within the
  // era stays in 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March, so 1 March gives 0 and 1 January gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days separate 0000-03-01 from 1970-01-01. For
  // 1970-01-01 the era is 4 and doe is 135080, so 584388 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil. Day 0 becomes 719468, giving era 4, yoe 369 and doy 306; then mp
// is 10, so the month is 1, the day 1 and the year 369 + 1600 + 1 = 1970.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days are taken out before dividing by 365; otherwise days late in the era would land
  // in the following year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// The month indexes the table, so it must already be known to lie in 1 to 12. Century years are
// leap only when divisible by 400: 2000 is, 1900 isn't.
unsigned daysInMonth(std::int64_t y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

// pos is a byte offset into the text; decode turns it into a line number.
struct ParseError {
  std::string message;
  std::size_t pos;
};

// Recursive descent over a borrowed text, which must outlive the reader. Each parsing method
// starts at p_ and leaves it just past what it consumed. Since fail records the current p_, some
// callers move it back before failing so that the message points at the offending element.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  // Accepts either a plist element around exactly one value or a bare value as the root. A second
  // value inside plist fails in closeTag, which expects the end tag there.
  Value document() {
    if (starts("\xEF\xBB\xBF")) p_ += 3;
    // The whitespace test tells the declaration apart from a processing instruction whose name
    // merely begins with xml; misc skips the latter.
    if (starts("<?xml") && p_ + 5 < s_.size() && isSpace(s_[p_ + 5])) declaration();
    misc(true);
    if (!starts("<") || starts("</")) fail("expected the property list's root element");
    Value v;
    std::size_t at = p_;
    Tag root = openTag();
    if (root.name == "plist") {
      if (root.empty) fail("empty property list");
      misc(false);
      if (starts("</")) fail("empty property list");
      v = value(1);
      misc(false);
      closeTag("plist");
    } else {
      // The root tag was read only to learn its name, so the cursor goes back for value to read it
      // again.
      p_ = at;
      v = value(1);
    }
    misc(false);
    if (p_ != s_.size()) fail("unexpected content after the property list");
    return v;
  }

  [[noreturn]] void fail(std::string message) const { throw ParseError{std::move(message), p_}; }

 private:
  struct Tag {
    std::string name;
    bool empty = false;
  };

  bool starts(std::string_view t) const { return s_.substr(p_).starts_with(t); }

  void skipSpace() {
    while (p_ < s_.size() && isSpace(s_[p_]))
      ++p_;
  }

  void skipPast(std::string_view end, const char* what) {
    auto found = s_.find(end, p_);
    if (found == std::string_view::npos) fail(std::string("unterminated ") + what);
    p_ = found + end.size();
  }

  // Only the encoding is examined. It is compared in upper case, so utf-8 passes; a declaration
  // without an encoding is accepted, and other encodings are refused because the text is read as
  // UTF-8.
  void declaration() {
    auto end = s_.find("?>", p_);
    if (end == std::string_view::npos) fail("unterminated XML declaration");
    std::string_view decl = s_.substr(p_, end - p_);
    auto enc = decl.find("encoding");
    if (enc != std::string_view::npos) {
      auto q = decl.find_first_of("\"'", enc);
      if (q == std::string_view::npos) fail("malformed XML declaration");
      auto q2 = decl.find(decl[q], q + 1);
      if (q2 == std::string_view::npos) fail("malformed XML declaration");
      std::string name(decl.substr(q + 1, q2 - q - 1));
      for (auto& c : name)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      if (name != "UTF-8" && name != "UTF8") fail("unsupported encoding " + name);
    }
    p_ = end + 2;
  }

  void doctype() {
    p_ += 9;
    char quote = 0;
    // Quotes are tracked so that a '>' inside a quoted identifier doesn't end the declaration.
    for (; p_ < s_.size(); ++p_) {
      char c = s_[p_];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        fail("document type declarations with an internal subset are not accepted");
      } else if (c == '>') {
        ++p_;
        return;
      }
    }
    fail("unterminated document type declaration");
  }

  // Whitespace, comments and processing instructions between elements; a
  // document type declaration only before the root.
  void misc(bool prolog) {
    for (;;) {
      skipSpace();
      if (starts("<!--")) {
        // Stepping over the opener first keeps its own dashes from being taken as part of the
        // terminator.
        p_ += 4;
        skipPast("-->", "comment");
      } else if (starts("<?")) {
        p_ += 2;
        skipPast("?>", "processing instruction");
      } else if (prolog && starts("<!DOCTYPE")) {
        doctype();
        // Just one document type declaration is allowed; a second one ends the loop and then fails
        // as an element name.
        prolog = false;
      } else {
        return;
      }
    }
  }

  // Names are limited to ASCII, so an accented letter in an element or attribute name is an error.
  static bool nameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
  }
  static bool nameChar(char c) {
    return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  }

  std::string name() {
    if (p_ >= s_.size() || !nameStart(s_[p_])) fail("expected an element name");
    std::size_t b = p_;
    while (p_ < s_.size() && nameChar(s_[p_]))
      ++p_;
    return std::string(s_.substr(b, p_ - b));
  }

  // Reads a start tag or a self-closing tag. Attributes are checked for form and then discarded,
  // so they have no effect on the resulting value.
  Tag openTag() {
    if (p_ >= s_.size()) fail("unexpected end of the text");
    if (!starts("<")) fail("expected an element");
    ++p_;
    Tag t;
    t.name = name();
    for (;;) {
      bool spaced = p_ < s_.size() && isSpace(s_[p_]);
      skipSpace();
      if (starts("/>")) {
        p_ += 2;
        t.empty = true;
        return t;
      }
      if (starts(">")) {
        ++p_;
        return t;
      }
      // Whitespace must come before each attribute, so one that directly follows the closing quote
      // of the last is malformed.
      if (!spaced) fail("malformed start tag of <" + t.name + ">");
      name();
      skipSpace();
      if (!starts("=")) fail("attribute without a value in <" + t.name + ">");
      ++p_;
      skipSpace();
      if (p_ >= s_.size() || (s_[p_] != '"' && s_[p_] != '\'')) fail("unquoted attribute value");
      char q = s_[p_++];
      auto end = s_.find(q, p_);
      if (end == std::string_view::npos) fail("unterminated attribute value");
      if (s_.substr(p_, end - p_).find('<') != std::string_view::npos)
        fail("'<' in an attribute value");
      p_ = end + 1;
    }
  }

  void closeTag(const std::string& expected) {
    if (!starts("</")) fail("expected </" + expected + ">");
    p_ += 2;
    std::string n = name();
    if (n != expected) fail("</" + n + "> closes <" + expected + ">");
    skipSpace();
    if (!starts(">")) fail("malformed end tag </" + n + ">");
    ++p_;
  }

  void appendRaw(std::string& out, std::string_view raw) {
    // Line ends are normalised as every XML reader does; a carriage return
    // that must survive is written as a character reference.
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\r') {
        out += '\n';
        // A carriage return and line feed pair yields a single newline, as does a carriage return
        // alone.
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      } else {
        out += raw[i];
      }
    }
  }

  // Called with p_ on the ampersand, which it passes only on success, so errors point at the
  // reference itself. The result goes straight to out and skips line-end normalisation.
  void reference(std::string& out) {
    auto semi = s_.find(';', p_);
    // At most 11 characters may stand between the ampersand and the semicolon. This keeps a stray
    // ampersand from pairing with a semicolon far down the text.
    if (semi == std::string_view::npos || semi - p_ > 12) fail("malformed entity reference");
    std::string_view ref = s_.substr(p_ + 1, semi - p_ - 1);
    if (ref == "lt") {
      out += '<';
    } else if (ref == "gt") {
      out += '>';
    } else if (ref == "amp") {
      out += '&';
    } else if (ref == "quot") {
      out += '"';
    } else if (ref == "apos") {
      out += '\'';
    } else if (ref.starts_with("#")) {
      // For &#x41; the digits are 41 in base 16, which is 65, the letter A. Leftover characters,
      // overflow and code points XML forbids are all refused below.
      bool hex = ref.size() > 1 && ref[1] == 'x';
      std::string_view digits = ref.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      auto [end, ec] =
          std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
          !isXmlChar(static_cast<char32_t>(cp)))
        fail("invalid character reference &" + std::string(ref) + ";");
      appendUtf8(out, static_cast<char32_t>(cp));
    } else {
      fail("unknown entity &" + std::string(ref) + ";");
    }
    p_ = semi + 1;
  }

  // Character content of a leaf element up to its end tag.
  std::string text(const Tag& t) {
    std::string out;
    // A self-closing element has no end tag to consume.
    if (t.empty) return out;
    for (;;) {
      // Text is gathered in runs up to the next markup or reference. Comments and processing
      // instructions vanish, and the runs on either side of them join up.
      std::size_t next = s_.find_first_of("<&", p_);
      if (next == std::string_view::npos) fail("unterminated <" + t.name + ">");
      appendRaw(out, s_.substr(p_, next - p_));
      p_ = next;
      if (s_[p_] == '&') {
        reference(out);
      } else if (starts("<![CDATA[")) {
        // Ampersands in a CDATA section are copied as they stand; only line ends are normalised.
        p_ += 9;
        auto end = s_.find("]]>", p_);
        if (end == std::string_view::npos) fail("unterminated CDATA section");
        appendRaw(out, s_.substr(p_, end - p_));
        p_ = end + 3;
      } else if (starts("<!--")) {
        p_ += 4;
        skipPast("-->", "comment");
      } else if (starts("<?")) {
        p_ += 2;
        skipPast("?>", "processing instruction");
      } else if (starts("</")) {
        closeTag(t.name);
        return out;
      } else {
        fail("element inside <" + t.name + ">");
      }
    }
  }

  // Between the children of a container only whitespace and markup may stand.
  bool nextChildOrEnd(const std::string& container) {
    misc(false);
    if (p_ >= s_.size()) fail("unterminated <" + container + ">");
    if (s_[p_] != '<') fail("text inside <" + container + ">");
    // The end tag is consumed here, so a container's loop is finished as soon as this returns
    // false.
    if (starts("</")) {
      closeTag(container);
      return false;
    }
    return true;
  }

  // Reads one complete element, its end tag included. The root value has depth 1 and each child of
  // a container adds one, so the limit bounds the recursion.
  Value value(int depth) {
    if (depth > kMaxDepth) fail("property list nested too deeply");
    std::size_t at = p_;
    Tag t = openTag();
    const std::string& n = t.name;
    if (n == "dict") {
      Value::Dictionary d;
      if (t.empty) return Value(std::move(d));
      while (nextChildOrEnd(n)) {
        std::size_t keyAt = p_;
        Tag k = openTag();
        if (k.name != "key") {
          // Back to the start of the wrong element, so the error gives its line.
          p_ = keyAt;
          fail("expected <key> in <dict>, found <" + k.name + ">");
        }
        std::string key = text(k);
        // Comments may stand between a key and its value.
        misc(false);
        if (starts("</")) fail("key \"" + key + "\" has no value");
        // When a key is repeated, the last value wins.
        d.insert_or_assign(std::move(key), value(depth + 1));
      }
      return Value(std::move(d));
    }
    if (n == "array") {
      Value::Array a;
      if (t.empty) return Value(std::move(a));
      while (nextChildOrEnd(n))
        a.push_back(value(depth + 1));
      return Value(std::move(a));
    }
    if (n == "string") return Value(text(t));
    if (n == "true" || n == "false") {
      // An element written with separate start and end tags is accepted as long as only whitespace
      // lies between them.
      if (!trimmed(text(t)).empty()) fail("<" + n + "> holds text");
      return Value(n == "true");
    }
    if (n == "integer") return integer(text(t));
    if (n == "real") return real(text(t));
    if (n == "date") return date(text(t));
    if (n == "data") return data(text(t));
    // No value element matched, so the cursor returns to the tag before the error is raised.
    p_ = at;
    if (n == "key") fail("<key> outside a <dict>");
    if (n == "plist") fail("<plist> inside a property list");
    fail("unknown element <" + n + ">");
  }

  // Takes an optional sign, then decimal or 0x digits, so -0x10 gives -16. The digits are parsed
  // as unsigned, which also makes a second sign malformed.
  Value integer(const std::string& raw) {
    std::string_view t = trimmed(raw);
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
      negative = t[0] == '-';
      t.remove_prefix(1);
    }
    int base = 10;
    // A bare 0x has no digits after the prefix, so it stays decimal and fails at the x.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
      base = 16;
      t.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
    if (t.empty() || ec == std::errc::invalid_argument || end != t.data() + t.size())
      fail("malformed integer \"" + raw + "\"");
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(INT64_MAX);
    // Negative numbers may be one larger in magnitude, because INT64_MIN is -9223372036854775808
    // while INT64_MAX ends in 807.
    if (ec == std::errc::result_out_of_range || magnitude > kMax + (negative ? 1 : 0))
      fail("integer out of range \"" + raw + "\"");
    // The magnitude of INT64_MIN doesn't fit a signed 64-bit integer, so that value is returned
    // directly instead of being negated.
    if (negative)
      return Value(magnitude == kMax + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude));
    return Value(static_cast<std::int64_t>(magnitude));
  }

  Value real(const std::string& raw) {
    std::string_view t = trimmed(raw);
    // from_chars takes a leading minus but not a plus.
    if (t.starts_with("+")) t.remove_prefix(1);
    double d = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    if (t.empty() || end != t.data() + t.size() ||
        (ec != std::errc() && ec != std::errc::result_out_of_range))
      fail("malformed real \"" + raw + "\"");
    return Value(d);
  }

  Value date(const std::string& raw) {
    // YYYY[-MM[-DD[THH[:MM[:SS]]]]]Z
    std::string_view t = trimmed(raw);
    // Parts left out keep these defaults: 2024-03Z means midnight on 1 March 2024.
    int parts[6] = {0, 1, 1, 0, 0, 0};
    const char seps[6] = {0, '-', '-', 'T', ':', ':'};
    std::size_t i = 0;
    int count = 0;
    for (; count < 6; ++count) {
      if (count > 0) {
        // The first separator that doesn't fit ends the loop; the check after it then demands that
        // exactly the closing Z remains.
        if (i >= t.size() || t[i] != seps[count]) break;
        ++i;
      }
      std::size_t width = count == 0 ? 4 : 2;
      if (i + width > t.size()) fail("malformed date \"" + raw + "\"");
      // Digits are checked one by one because from_chars would accept a minus sign or stop early
      // at a stray character.
      for (std::size_t k = 0; k < width; ++k)
        if (t[i + k] < '0' || t[i + k] > '9') fail("malformed date \"" + raw + "\"");
      std::from_chars(t.data() + i, t.data() + i + width, parts[count]);
      i += width;
    }
    if (i + 1 != t.size() || t[i] != 'Z') fail("malformed date \"" + raw + "\"");
    unsigned m = static_cast<unsigned>(parts[1]), d = static_cast<unsigned>(parts[2]);
    // The month range is tested before daysInMonth uses the month as an index, so the order of
    // these conditions matters. A leap second, written as 60, is refused.
    if (parts[0] < 1 || m < 1 || m > 12 || d < 1 || d > daysInMonth(parts[0], m) || parts[3] > 23 ||
        parts[4] > 59 || parts[5] > 59)
      fail("date out of range \"" + raw + "\"");
    std::int64_t secs =
        daysFromCivil(parts[0], m, d) * 86400 + parts[3] * 3600 + parts[4] * 60 + parts[5];
    return Value(Date::fromUnix(static_cast<double>(secs)));
  }

  Value data(const std::string& raw) {
    const std::optional<std::string> bytes = base64Decode(raw);
    if (!bytes) fail("malformed base64 in <data>");
    return Value(Value::Data(bytes->begin(), bytes->end()));
  }

  std::string_view s_;
  std::size_t p_ = 0;
};

// Lines count from 1, and a position at the end of the text gives the last line.
std::size_t lineOf(std::string_view s, std::size_t pos) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < pos && i < s.size(); ++i)
    if (s[i] == '\n') ++line;
  return line;
}

struct EncodeError {
  std::string message;
};

// Appends to out as it walks the tree. After an exception out holds a partial document, which
// encode discards.
class Writer {
 public:
  std::string out;

  // Writes one value with its indentation and final newline; depth serves as both the nesting
  // limit and the number of tabs. A null or an object reference anywhere in the tree makes the
  // whole encoding fail.
  void value(const Value& v, int depth) {
    if (depth > kMaxDepth) throw EncodeError{"value nested too deeply"};
    indent(depth);
    switch (v.type()) {
      case Value::Type::Null:
        throw EncodeError{"a null value has no property-list form"};
      case Value::Type::Object:
        throw EncodeError{"an object reference has no property-list form"};
      case Value::Type::Bool:
        out += v.boolValue() ? "<true/>\n" : "<false/>\n";
        return;
      case Value::Type::Integer:
        out += "<integer>" + std::to_string(v.integerValue()) + "</integer>\n";
        return;
      case Value::Type::Real:
        out += "<real>" + real(v.realValue()) + "</real>\n";
        return;
      case Value::Type::String:
        out += "<string>";
        text(*v.ifString());
        out += "</string>\n";
        return;
      case Value::Type::Data:
        out += "<data>" +
               base64Encode(std::string_view(reinterpret_cast<const char*>(v.ifData()->data()),
                                             v.ifData()->size())) +
               "</data>\n";
        return;
      case Value::Type::Date:
        out += "<date>" + date(v.dateValue()) + "</date>\n";
        return;
      case Value::Type::Array: {
        const auto& a = *v.ifArray();
        if (a.empty()) {
          out += "<array/>\n";
          return;
        }
        out += "<array>\n";
        for (const auto& item : a)
          value(item, depth + 1);
        indent(depth);
        out += "</array>\n";
        return;
      }
      case Value::Type::Dictionary: {
        const auto& d = *v.ifDictionary();
        if (d.empty()) {
          out += "<dict/>\n";
          return;
        }
        out += "<dict>\n";
        for (const auto& [key, item] : d) {
          // A key and its value sit on separate lines at the same indentation, one level below the
          // dict.
          indent(depth + 1);
          out += "<key>";
          text(key);
          out += "</key>\n";
          value(item, depth + 1);
        }
        indent(depth);
        out += "</dict>\n";
        return;
      }
    }
  }

 private:
  void indent(int depth) { out.append(static_cast<std::size_t>(depth), '\t'); }

  // Text the file could not give back as it is, is refused rather than altered.
  void text(std::string_view s) {
    // The whole string is checked before any of it is appended.
    for (std::size_t i = 0; i < s.size();) {
      char32_t c;
      if (!nextCodePoint(s, i, c)) throw EncodeError{"text is not valid UTF-8"};
      if (!isXmlChar(c)) throw EncodeError{"text holds a control character XML cannot carry"};
    }
    appendXmlEscaped(out, s);
  }

  static std::string real(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buf[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double, so
    // 0.1 stays 0.1.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, end);
  }

  static std::string date(Date d) {
    // Fractions of a second are dropped towards the past: -0.5 becomes -1, written as
    // 1969-12-31T23:59:59Z.
    double t = std::floor(d.secondsSince1970());
    // Years 1 to 9999 only: the text form has four digits.
    constexpr double kMin = -62135596800.0, kMax = 253402300799.0;
    // Written as a negated range test so that NaN, which fails every comparison, is refused as
    // well.
    if (!(t >= kMin && t <= kMax)) throw EncodeError{"date outside the years 1 to 9999"};
    auto secs = static_cast<std::int64_t>(t);
    std::int64_t days = secs / 86400, rem = secs % 86400;
    // Division truncates towards zero, so times before 1970 need a correction: -1 gives day 0 and
    // remainder -1, which becomes day -1 and second 86399.
    if (rem < 0) {
      rem += 86400;
      --days;
    }
    std::int64_t y;
    unsigned m, dd;
    civilFromDays(days, y, m, dd);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m,
                  dd, static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60),
                  static_cast<int>(rem % 60));
    return buf;
  }
};

}  // namespace

std::optional<Value> PlistCodec::decode(std::string_view xml, std::string* error) {
  // Check the whole text first, so the reader below deals in valid characters only.
  for (std::size_t i = 0; i < xml.size();) {
    // nextCodePoint leaves i alone on bad UTF-8 but moves it past a valid character XML forbids,
    // so comparing i with at tells the two errors apart.
    std::size_t at = i;
    char32_t c;
    if (!nextCodePoint(xml, i, c) || !isXmlChar(c)) {
      if (error)
        *error = "line " + std::to_string(lineOf(xml, at)) +
                 (i == at ? ": text is not valid UTF-8" : ": character not allowed in XML");
      return std::nullopt;
    }
  }
  Reader reader(xml);
  try {
    return reader.document();
  } catch (const ParseError& e) {
    // error may be null, and it is written only on failure.
    if (error) *error = "line " + std::to_string(lineOf(xml, e.pos)) + ": " + e.message;
    return std::nullopt;
  }
}

std::optional<std::string> PlistCodec::encode(const Value& value, std::string* error) {
  Writer w;
  w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  try {
    // The root value starts at depth 0, level with the plist tags.
    w.value(value, 0);
  } catch (const EncodeError& e) {
    if (error) *error = e.message;
    return std::nullopt;
  }
  w.out += "</plist>\n";
  // out is a member of a local rather than a local itself, so without the explicit move it would
  // be copied.
  return std::move(w.out);
}

}  // namespace pf
