/*
 * Builds PDF values and turns them back into PDF syntax. The factories set a type tag and the
 * field that goes with it; the number, container and key lookups check that tag and give a neutral
 * result for another type. Arrays and dictionaries sit behind shared pointers, so copying an
 * object is cheap, and the non-const items() and entries() detach a shared container before
 * handing it out, which set() and erase() rely on. serialize() walks the tree through
 * appendObject(), which recurses directly for arrays and through appendDict() for dictionaries and
 * streams.
 */
#include "platform/pdf/src/CosObject.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace pf::pdf::cos {

namespace {

// A function-local static lets items() return a reference that stays valid when there is no array
// behind it.
const Items& emptyArray() {
  static const Items none;
  return none;
}

const Dict& emptyDict() {
  static const Dict none;
  return none;
}

// Tells which bytes of a name can be written as they are. '#' is refused because it begins an
// escape, and so are bytes from 0x7f up, which leaves only printable ASCII in a written name.
bool isRegularNameChar(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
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
    case '#':
      return false;
    default:
      return true;
  }
}

void appendName(std::string& out, const std::string& name) {
  out += '/';
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : name) {
    if (isRegularNameChar(c)) {
      out += static_cast<char>(c);
    } else {
      // Two hex digits stand for the byte: the name "A B" becomes /A#20B, and Parser::parseName()
      // turns that back.
      out += '#';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

void appendString(std::string& out, const std::string& bytes, bool hex) {
  static const char* digits = "0123456789ABCDEF";
  bool binary = hex;
  // One control byte other than a line end or tab is enough to switch the whole string to the hex
  // form.
  for (unsigned char c : bytes)
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') binary = true;
  if (binary) {
    out += '<';
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    out += '>';
    return;
  }
  out += '(';
  for (unsigned char c : bytes) {
    switch (c) {
      case '(':
      case ')':
      case '\\':
        // Parentheses are escaped even when they balance, so the closing one is never in doubt.
        out += '\\';
        out += static_cast<char>(c);
        break;
      case '\r':
        // A raw carriage return would be read back as a line feed, so it has to go out as an
        // escape.
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += static_cast<char>(c);
    }
  }
  out += ')';
}

void appendObject(std::string& out, const Object& o, int depth);

void appendDict(std::string& out, const Dict& entries, int depth) {
  out += "<<";
  for (const auto& [key, value] : entries) {
    appendName(out, key);
    // Without this space the key A with the value 1 would run together as /A1, a different name.
    out += ' ';
    appendObject(out, value, depth + 1);
    out += ' ';
  }
  out += ">>";
}

void appendObject(std::string& out, const Object& o, int depth) {
  // Bounds the recursion so that a very deep tree cannot exhaust the stack; what lies below the
  // limit is written as null.
  if (depth > 512) {
    out += "null";
    return;
  }
  switch (o.type()) {
    case Object::Type::Null:
      out += "null";
      break;
    case Object::Type::Boolean:
      out += o.boolValue() ? "true" : "false";
      break;
    case Object::Type::Integer:
      out += std::to_string(o.intValue());
      break;
    case Object::Type::Real:
      out += formatNumber(o.numberValue());
      break;
    case Object::Type::String:
      appendString(out, o.text(), o.isHexString());
      break;
    case Object::Type::Name:
      appendName(out, o.text());
      break;
    case Object::Type::Array:
      out += '[';
      for (std::size_t i = 0; i < o.items().size(); ++i) {
        if (i) out += ' ';
        appendObject(out, o.items()[i], depth + 1);
      }
      out += ']';
      break;
    case Object::Type::Dictionary:
      appendDict(out, o.entries(), depth);
      break;
    case Object::Type::Stream: {
      Dict entries;
      // The stored Length may no longer fit the data, so it is dropped and a direct one with the
      // real byte count goes in last. The object itself stays unchanged, since this works on a
      // copy of the entries.
      for (const auto& e : o.entries())
        if (e.first != "Length") entries.push_back(e);
      entries.emplace_back("Length",
                           Object::integer(static_cast<long long>(o.streamData().size())));
      appendDict(out, entries, depth);
      out += "\nstream\n";
      out += o.streamData();
      // The line feed before endstream is not part of the data and is not counted in Length.
      out += "\nendstream";
      break;
    }
    case Object::Type::Reference:
      out += std::to_string(o.ref().num) + " " + std::to_string(o.ref().gen) + " R";
      break;
  }
}

}  // namespace

Object Object::boolean(bool b) {
  Object o;
  o.type_ = Type::Boolean;
  o.int_ = b ? 1 : 0;
  return o;
}

Object Object::integer(long long i) {
  Object o;
  o.type_ = Type::Integer;
  o.int_ = i;
  return o;
}

Object Object::real(double r) {
  Object o;
  o.type_ = Type::Real;
  // PDF syntax has no infinity or NaN, so those become 0.
  o.real_ = std::isfinite(r) ? r : 0.0;
  return o;
}

Object Object::number(double value) {
  // Whole values become integers: 3.0 gives Integer 3, while 2.5 stays Real. Under 1e15 a double
  // holds whole numbers exactly, so the cast loses nothing.
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
    return integer(static_cast<long long>(value));
  return real(value);
}

Object Object::string(std::string bytes, bool hex) {
  Object o;
  o.type_ = Type::String;
  o.text_ = std::move(bytes);
  o.hex_ = hex;
  return o;
}

Object Object::name(std::string name) {
  Object o;
  o.type_ = Type::Name;
  o.text_ = std::move(name);
  return o;
}

Object Object::array(Items items) {
  Object o;
  o.type_ = Type::Array;
  o.array_ = std::make_shared<Items>(std::move(items));
  return o;
}

Object Object::dict(Dict entries) {
  Object o;
  o.type_ = Type::Dictionary;
  o.dict_ = std::make_shared<Dict>(std::move(entries));
  return o;
}

Object Object::stream(Dict entries, std::string data) {
  Object o;
  o.type_ = Type::Stream;
  o.dict_ = std::make_shared<Dict>(std::move(entries));
  // A stream keeps its data in the same field as a string's bytes, which is why streamData()
  // returns text_.
  o.text_ = std::move(data);
  return o;
}

Object Object::reference(ObjectRef ref) {
  Object o;
  o.type_ = Type::Reference;
  o.ref_ = ref;
  return o;
}

long long Object::intValue() const {
  if (type_ == Type::Integer) return int_;
  // The range check comes first because casting an out-of-range double is undefined. The fraction
  // is cut towards zero, so -2.7 gives -2.
  if (type_ == Type::Real && std::isfinite(real_) &&
      std::fabs(real_) < static_cast<double>(std::numeric_limits<long long>::max()))
    return static_cast<long long>(real_);
  return 0;
}

double Object::numberValue() const {
  if (type_ == Type::Integer) return static_cast<double>(int_);
  if (type_ == Type::Real) return real_;
  return 0;
}

const Items& Object::items() const& {
  return type_ == Type::Array && array_ ? *array_ : emptyArray();
}

Items& Object::items() & {
  // Asking for a changeable array turns any other type into an empty array, and its old value is
  // lost.
  if (type_ != Type::Array) *this = array();
  // Copies share their contents until one of them changes.
  if (array_.use_count() > 1) array_ = std::make_shared<Items>(*array_);
  return *array_;
}

const Dict& Object::entries() const& {
  return (type_ == Type::Dictionary || type_ == Type::Stream) && dict_ ? *dict_ : emptyDict();
}

Dict& Object::entries() & {
  if (type_ != Type::Dictionary && type_ != Type::Stream) *this = dict();
  // As in items(), a shared dictionary is copied before the caller can change it, so other copies
  // keep their entries. A reference taken earlier from entries() may then belong to the old
  // container.
  if (dict_.use_count() > 1) dict_ = std::make_shared<Dict>(*dict_);
  return *dict_;
}

const Object* Object::get(const std::string& key) const {
  for (const auto& [k, v] : entries())
    if (k == key) return &v;
  return nullptr;
}

// Replaces the value in place, so the key keeps its position; a new key goes to the end. An object
// that is neither a dictionary nor a stream becomes a dictionary first.
void Object::set(const std::string& key, Object value) {
  Dict& d = entries();
  for (auto& [k, v] : d) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  d.emplace_back(key, std::move(value));
}

void Object::erase(const std::string& key) {
  // Checking first avoids the side effects of the non-const entries(): a missing key neither
  // copies shared entries nor turns another type into a dictionary.
  if (!get(key)) return;
  Dict& d = entries();
  for (auto it = d.begin(); it != d.end(); ++it) {
    if (it->first == key) {
      d.erase(it);
      return;
    }
  }
}

std::string formatNumber(double value) {
  if (!std::isfinite(value)) return "0";
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.5f", value);
  std::string s = buffer;
  // Trailing zeros go first and then a bare point: 2.5 prints as 2.50000 and ends as 2.5.
  while (!s.empty() && s.back() == '0')
    s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -0.000001 rounds to -0.00000 and is trimmed to -0, so the sign is
  // removed here.
  if (s == "-0") s = "0";
  return s;
}

std::string serialize(const Object& object) {
  std::string out;
  appendObject(out, object, 0);
  return out;
}

}  // namespace pf::pdf::cos
