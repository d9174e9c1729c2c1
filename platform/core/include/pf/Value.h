#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "pf/Date.h"
#include "pf/Ref.h"

namespace pf {

// A property-list value: null, bool, integer, real, string (UTF-8), data, date, array or
// dictionary, or a reference to a platform object. Values are compared by content; object
// references by identity.
class Value {
 public:
  enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary, Object };

  using Data = std::vector<std::uint8_t>;
  using Array = std::vector<Value>;
  using Dictionary = std::map<std::string, Value, std::less<>>;

  Value() noexcept = default;
  Value(std::nullptr_t) noexcept {}
  Value(bool b) : v_(b) {}
  template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>) Value(I i)
      : v_(static_cast<std::int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(float f) : v_(static_cast<double>(f)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s ? s : "")) {}
  Value(Data d) : v_(std::move(d)) {}
  Value(pf::Date d) : v_(d) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Dictionary d) : v_(std::move(d)) {}
  template <class T>
  requires std::is_base_of_v<pf::Object, T> Value(const Ref<T>& r) : v_(Ref<pf::Object>(r)) {
    if (!r) v_ = std::monostate{};
  }

  // Empty containers of a kind.
  static Value array(std::initializer_list<Value> items = {}) { return Value(Array(items)); }
  static Value dictionary() { return Value(Dictionary{}); }
  static Value dictionary(std::initializer_list<std::pair<const std::string, Value>> items) {
    return Value(Dictionary(items));
  }

  Type type() const noexcept { return static_cast<Type>(v_.index()); }
  bool isNull() const noexcept { return type() == Type::Null; }
  bool isBool() const noexcept { return type() == Type::Bool; }
  bool isInteger() const noexcept { return type() == Type::Integer; }
  bool isReal() const noexcept { return type() == Type::Real; }
  // Integer or real.
  bool isNumber() const noexcept { return isInteger() || isReal(); }
  bool isString() const noexcept { return type() == Type::String; }
  bool isData() const noexcept { return type() == Type::Data; }
  bool isDate() const noexcept { return type() == Type::Date; }
  bool isArray() const noexcept { return type() == Type::Array; }
  bool isDictionary() const noexcept { return type() == Type::Dictionary; }
  bool isObject() const noexcept { return type() == Type::Object; }

  // Checked reads: the value when it has that kind, else the fallback. Numbers convert
  // between integer and real (a real is truncated toward zero).
  bool boolValue(bool fallback = false) const noexcept;
  std::int64_t integerValue(std::int64_t fallback = 0) const noexcept;
  double realValue(double fallback = 0) const noexcept;
  pf::Date dateValue(pf::Date fallback = {}) const noexcept;

  // Pointers to the held content, null when the value is of another kind.
  const std::string* ifString() const noexcept { return std::get_if<std::string>(&v_); }
  const Data* ifData() const noexcept { return std::get_if<Data>(&v_); }
  const Array* ifArray() const noexcept { return std::get_if<Array>(&v_); }
  Array* ifArray() noexcept { return std::get_if<Array>(&v_); }
  const Dictionary* ifDictionary() const noexcept { return std::get_if<Dictionary>(&v_); }
  Dictionary* ifDictionary() noexcept { return std::get_if<Dictionary>(&v_); }

  // The content, or an empty one when the value is of another kind.
  const std::string& stringValue() const noexcept;
  const Data& dataValue() const noexcept;
  const Array& arrayValue() const noexcept;
  const Dictionary& dictionaryValue() const noexcept;

  // The referenced object, or null.
  Ref<pf::Object> objectValue() const noexcept;
  template <class T>
  Ref<T> objectAs() const noexcept {
    return pf::cast<T>(objectValue());
  }

  // Dictionary access. find gives null when the key is absent or this is no dictionary.
  const Value* find(std::string_view key) const noexcept;
  // Turns a null value into an empty dictionary; throws std::logic_error on other kinds.
  Value& operator[](std::string_view key);
  bool erase(std::string_view key);
  // Appends to an array; a null value becomes an empty array first; throws on other kinds.
  void push_back(Value v);
  // Elements of an array or entries of a dictionary; 0 otherwise.
  std::size_t size() const noexcept;

  bool operator==(const Value& o) const noexcept;

  // A short readable form for logs and test failures ("{a = 1; b = (x, y)}").
  std::string describe() const;

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, pf::Date, Array,
               Dictionary, Ref<pf::Object>>
      v_;
};

const char* typeName(Value::Type t) noexcept;

}  // namespace pf
