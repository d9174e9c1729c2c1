#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pf/FourCC.h"
#include "pf/ae/Constants.h"

namespace pf::ae {

// A typed value: a four-character type and either bytes, a list of descriptors or a record
// (keyword → descriptor). Numbers are kept in the machine's byte order, as peers on the same
// machine read them. A value type: copies are deep.
class Descriptor {
 public:
  enum class Form : std::uint8_t { Bytes = 0, List = 1, Record = 2 };

  // The null descriptor (type 'null', no data).
  Descriptor();
  Descriptor(FourCC type, std::string bytes);

  static Descriptor fromBytes(FourCC type, const void* data, std::size_t size);
  // UTF-8 text as 'utf8' (or 'TEXT' when asked), without a terminator.
  static Descriptor fromText(std::string_view utf8, FourCC type = kTypeUtf8);
  static Descriptor fromShort(std::int16_t v);
  static Descriptor fromLong(std::int32_t v);
  static Descriptor fromComp(std::int64_t v);
  static Descriptor fromUnsigned64(std::uint64_t v);
  static Descriptor fromDouble(double v);
  // 'bool' with one byte, 0 or 1.
  static Descriptor fromBool(bool v);
  static Descriptor fromType(FourCC v);
  static Descriptor fromEnum(FourCC v);
  // Addresses.
  static Descriptor fromProcessID(pid_t pid);
  static Descriptor fromSignature(FourCC signature);
  static Descriptor list();
  static Descriptor record(FourCC type = kTypeRecord);

  FourCC type() const { return type_; }
  Form form() const { return form_; }
  bool isNull() const { return form_ == Form::Bytes && type_ == kTypeNull; }
  bool isList() const { return form_ == Form::List; }
  bool isRecord() const { return form_ == Form::Record; }

  // The data of a bytes descriptor (empty for lists and records).
  const std::string& bytes() const { return bytes_; }
  // A record keeps its items under another type (as an event's parameters under 'aevt').
  void setRecordType(FourCC type);

  // Lists and records: items in order. For a list, index 1 is the first item.
  std::size_t count() const { return items_.size(); }
  const Descriptor* nth(long index) const;
  // Appends to a list (index 0 or count + 1) or replaces the item at index 1..count.
  [[nodiscard]] Status putNth(long index, Descriptor item);
  void append(Descriptor item);
  const std::vector<Descriptor>& items() const { return items_; }

  // Records: parameters by keyword; put replaces an item of the same keyword in place.
  void put(FourCC key, Descriptor item);
  const Descriptor* find(FourCC key) const;
  Descriptor* find(FourCC key) { return const_cast<Descriptor*>(std::as_const(*this).find(key)); }
  bool has(FourCC key) const { return find(key) != nullptr; }
  bool remove(FourCC key);
  const std::vector<FourCC>& keys() const { return keys_; }

  // The same value as another type, or nullopt when there is no such coercion. Every type
  // coerces to itself and to '****'; the rest are the usual ones between text ('utf8',
  // 'TEXT'), numbers ('shor', 'long', 'comp', 'magn', 'ucom', 'sing', 'doub'), 'bool',
  // codes ('type', 'enum', 'sign', four-byte text), 'kpid' and 'list' (a one-item list).
  std::optional<Descriptor> coerce(FourCC toType) const;

  // Typed reads through coerce().
  std::optional<std::int32_t> toLong() const;
  std::optional<std::int16_t> toShort() const;
  std::optional<double> toDouble() const;
  std::optional<bool> toBool() const;
  // Text as UTF-8 without terminating NUL bytes (some senders add one).
  std::optional<std::string> toText() const;
  std::optional<FourCC> toType() const;
  std::optional<FourCC> toEnum() const;
  std::optional<pid_t> toProcessID() const;
  std::optional<FourCC> toSignature() const;

  // Greatest nesting (a bytes descriptor is 1 deep).
  int depth() const;

  bool operator==(const Descriptor& o) const;

 private:
  FourCC type_ = kTypeNull;
  Form form_ = Form::Bytes;
  std::string bytes_;
  std::vector<Descriptor> items_;
  std::vector<FourCC> keys_;  // records: one per item
};

}  // namespace pf::ae
