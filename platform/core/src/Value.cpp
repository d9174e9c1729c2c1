/*
 * Reads, edits, compares and prints a variant value. Getters convert only between integer and
 * real; for other types they return the caller's fallback or an empty result. operator[] and
 * push_back turn a null value into the container they need and throw on any other wrong type, so
 * nested data can grow from a null Value. describe walks the value recursively and appends to a
 * single string.
 */
#include "pf/Value.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace pf {

bool Value::boolValue(bool fallback) const noexcept {
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  return fallback;
}

std::int64_t Value::integerValue(std::int64_t fallback) const noexcept {
  if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
  // The limits below are 2^63 and -2^63, which a double holds exactly, unlike INT64_MAX. The lower
  // one is itself a valid integer, hence the strict comparison.
  if (auto* d = std::get_if<double>(&v_)) {
    // Out-of-range and NaN reals have no integer; converting them is undefined.
    if (std::isnan(*d) || *d >= 9223372036854775808.0 || *d < -9223372036854775808.0)
      return fallback;
    // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<std::int64_t>(*d);
  }
  return fallback;
}

double Value::realValue(double fallback) const noexcept {
  if (auto* d = std::get_if<double>(&v_)) return *d;
  // Integers beyond 2^53 may be rounded, as a double cannot hold them all.
  if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  return fallback;
}

pf::Date Value::dateValue(pf::Date fallback) const noexcept {
  if (auto* d = std::get_if<pf::Date>(&v_)) return *d;
  return fallback;
}

const std::string& Value::stringValue() const noexcept {
  // Static, so the returned reference stays valid after the call. The data, array and dictionary
  // getters rely on the same arrangement.
  static const std::string empty;
  auto* s = ifString();
  return s ? *s : empty;
}

const Value::Data& Value::dataValue() const noexcept {
  static const Data empty;
  auto* d = ifData();
  return d ? *d : empty;
}

const Value::Array& Value::arrayValue() const noexcept {
  static const Array empty;
  auto* a = ifArray();
  return a ? *a : empty;
}

const Value::Dictionary& Value::dictionaryValue() const noexcept {
  static const Dictionary empty;
  auto* d = ifDictionary();
  return d ? *d : empty;
}

Ref<pf::Object> Value::objectValue() const noexcept {
  if (auto* r = std::get_if<Ref<pf::Object>>(&v_)) return *r;
  return {};
}

// Null means either a missing key or a value that is no dictionary; a key stored with a null value
// still gives a pointer. The pointer refers into this value's dictionary, so erasing the entry
// invalidates it.
const Value* Value::find(std::string_view key) const noexcept {
  auto* d = ifDictionary();
  if (!d) return nullptr;
  auto it = d->find(key);
  return it == d->end() ? nullptr : &it->second;
}

Value& Value::operator[](std::string_view key) {
  if (isNull()) v_ = Dictionary{};
  auto* d = ifDictionary();
  if (!d)
    throw std::logic_error(std::string("pf::Value: not a dictionary but ") + typeName(type()));
  auto it = d->find(key);
  // Inserts a null value for a missing key, so even reading through operator[] adds the key; find
  // leaves the dictionary alone.
  if (it == d->end()) it = d->emplace(std::string(key), Value()).first;
  return it->second;
}

bool Value::erase(std::string_view key) {
  auto* d = ifDictionary();
  if (!d) return false;
  auto it = d->find(key);
  if (it == d->end()) return false;
  d->erase(it);
  return true;
}

// The argument is a separate object, so pushing a copy of one of this array's own elements
// survives the array's reallocation.
void Value::push_back(Value v) {
  if (isNull()) v_ = Array{};
  auto* a = ifArray();
  if (!a) throw std::logic_error(std::string("pf::Value: not an array but ") + typeName(type()));
  a->push_back(std::move(v));
}

// Counts elements of arrays and entries of dictionaries; strings and data give 0, whatever their
// length.
std::size_t Value::size() const noexcept {
  if (auto* a = ifArray()) return a->size();
  if (auto* d = ifDictionary()) return d->size();
  return 0;
}

bool Value::operator==(const Value& o) const noexcept {
  // Types must match first, so integer 1 and real 1.0 are unequal although each getter would
  // convert the other.
  if (v_.index() != o.v_.index()) return false;
  // Objects are equal only when they are the same object; their contents are not compared.
  if (auto* r = std::get_if<Ref<pf::Object>>(&v_))
    return r->get() == std::get<Ref<pf::Object>>(o.v_).get();
  return v_ == o.v_;
}

namespace {

void describeString(const std::string& s, std::string& out) {
  // Empty text is not plain, so it prints as "" instead of vanishing. Bytes from 0x80 up stay
  // unquoted, which keeps non-ASCII UTF-8 readable; a space forces quotes.
  bool plain = !s.empty();
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '_' || c == '.' || c == '-' || c >= 0x80)) plain = false;
  if (plain) {
    out += s;
    return;
  }
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

void describeInto(const Value& v, std::string& out) {
  char buf[64];
  switch (v.type()) {
    case Value::Type::Null:
      out += "null";
      break;
    case Value::Type::Bool:
      out += v.boolValue() ? "true" : "false";
      break;
    case Value::Type::Integer:
      out += std::to_string(v.integerValue());
      break;
    case Value::Type::Real:
      // Seventeen significant digits are enough to read back the same double, at the price of
      // output such as 0.10000000000000001 for 0.1.
      std::snprintf(buf, sizeof buf, "%.17g", v.realValue());
      out += buf;
      break;
    case Value::Type::String:
      describeString(v.stringValue(), out);
      break;
    case Value::Type::Data: {
      out += '<';
      for (auto b : v.dataValue()) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
      }
      out += '>';
      break;
    }
    case Value::Type::Date:
      std::snprintf(buf, sizeof buf, "@%.17g", v.dateValue().secondsSince2001());
      out += buf;
      break;
    case Value::Type::Array: {
      out += '(';
      bool first = true;
      // Separators go before each element but the first, giving (1, 2) here and {a = 1; b = 2} for
      // dictionaries.
      for (auto& e : v.arrayValue()) {
        if (!first) out += ", ";
        first = false;
        describeInto(e, out);
      }
      out += ')';
      break;
    }
    case Value::Type::Dictionary: {
      out += '{';
      bool first = true;
      for (auto& [k, e] : v.dictionaryValue()) {
        if (!first) out += "; ";
        first = false;
        describeString(k, out);
        out += " = ";
        describeInto(e, out);
      }
      out += '}';
      break;
    }
    case Value::Type::Object:
      std::snprintf(buf, sizeof buf, "<object %p>", static_cast<void*>(v.objectValue().get()));
      out += buf;
      break;
  }
}

}  // namespace

std::string Value::describe() const {
  std::string out;
  describeInto(*this, out);
  return out;
}

const char* typeName(Value::Type t) noexcept {
  switch (t) {
    case Value::Type::Null:
      return "null";
    case Value::Type::Bool:
      return "bool";
    case Value::Type::Integer:
      return "integer";
    case Value::Type::Real:
      return "real";
    case Value::Type::String:
      return "string";
    case Value::Type::Data:
      return "data";
    case Value::Type::Date:
      return "date";
    case Value::Type::Array:
      return "array";
    case Value::Type::Dictionary:
      return "dictionary";
    case Value::Type::Object:
      return "object";
  }
  // Reached only by a number outside the enumeration.
  return "?";
}

}  // namespace pf
