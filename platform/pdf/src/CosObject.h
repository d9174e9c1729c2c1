#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pf::pdf::cos {

// A PDF file's objects as its syntax writes them (ISO 32000 §7.3). Poppler reads and
// draws the file; this layer reads and writes the annotation dictionaries it does not
// reach, and appends the changes to the file as an incremental update.

struct ObjectRef {
  int num = 0;
  int gen = 0;
  bool operator==(const ObjectRef&) const = default;
  bool isSet() const { return num > 0; }
};

class Object;
using Items = std::vector<Object>;
// Keys in the order the file gave them, so that a rewritten dictionary reads as before.
using Dict = std::vector<std::pair<std::string, Object>>;

class Object {
 public:
  enum class Type {
    Null,
    Boolean,
    Integer,
    Real,
    String,
    Name,
    Array,
    Dictionary,
    Stream,
    Reference
  };

  Object() = default;
  static Object boolean(bool b);
  static Object integer(long long i);
  static Object real(double r);
  // String bytes as the file holds them (after escapes); hex marks how it was written.
  static Object string(std::string bytes, bool hex = false);
  static Object name(std::string name);
  static Object array(Items items = {});
  static Object dict(Dict entries = {});
  // A stream: its dictionary and its data still encoded by its filters.
  static Object stream(Dict entries, std::string data);
  static Object reference(ObjectRef ref);
  static Object number(double value);

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::Null; }
  bool isBool() const { return type_ == Type::Boolean; }
  bool isInt() const { return type_ == Type::Integer; }
  bool isNumber() const { return type_ == Type::Integer || type_ == Type::Real; }
  bool isString() const { return type_ == Type::String; }
  bool isName() const { return type_ == Type::Name; }
  bool isName(const char* n) const { return type_ == Type::Name && text_ == n; }
  bool isArray() const { return type_ == Type::Array; }
  bool isDict() const { return type_ == Type::Dictionary; }
  bool isStream() const { return type_ == Type::Stream; }
  bool isRef() const { return type_ == Type::Reference; }

  bool boolValue() const { return type_ == Type::Boolean && int_ != 0; }
  long long intValue() const;
  double numberValue() const;
  // The string's bytes or the name's text.
  const std::string& text() const { return text_; }
  bool isHexString() const { return hex_; }
  ObjectRef ref() const { return ref_; }

  // The changing forms copy shared contents first, so they are only for named objects: on a
  // temporary the copy would die with it.
  const Items& items() const&;
  Items& items() &;
  // A dictionary's (or a stream's dictionary's) entries.
  const Dict& entries() const&;
  Dict& entries() &;
  const std::string& streamData() const { return text_; }

  // Dictionary access; null for a missing key or another type.
  const Object* get(const std::string& key) const;
  void set(const std::string& key, Object value);
  void erase(const std::string& key);

 private:
  Type type_ = Type::Null;
  long long int_ = 0;
  double real_ = 0;
  bool hex_ = false;
  std::string text_;
  ObjectRef ref_;
  std::shared_ptr<Items> array_;
  std::shared_ptr<Dict> dict_;
};

// The object in PDF syntax (a stream with its data and a /Length that matches it).
std::string serialize(const Object& object);
// A real as the file writes it: no exponent, at most five decimals.
std::string formatNumber(double value);

}  // namespace pf::pdf::cos
