/*
 * Holds one event value as a type code with raw bytes, a list of values or a keyed record, and
 * converts between the types. raw stores a value as the machine's own bytes and read takes it back
 * only if the size is exact. coerce is the centre: it picks a branch by the stored type, decodes
 * with integerOf, floatOf, boolOf or the text parsers, and builds the wanted type, for numbers
 * through integerAs or doubleAs. The typed accessors coerce first and then decode the result. A
 * value outside the wanted type's range gives nullopt, so callers must check.
 */
#include "pf/ae/Descriptor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace pf::ae {

namespace {

// The bytes are in host order, with no header or padding, so sizeof v is the whole length that
// read later compares.
template <class T>
std::string raw(T v) {
  std::string s(sizeof v, '\0');
  std::memcpy(s.data(), &v, sizeof v);
  return s;
}

// The exact size check lets callers tell widths apart: integerOf tries 4 bytes and then 8 for the
// same type. Copying with memcpy avoids any need for the string's data to be aligned for T.
template <class T>
std::optional<T> read(const std::string& b) {
  if (b.size() != sizeof(T)) return std::nullopt;
  T v;
  std::memcpy(&v, b.data(), sizeof v);
  return v;
}

bool isText(FourCC t) {
  return t == kTypeUtf8 || t == kTypeText;
}
bool isInteger(FourCC t) {
  return t == kTypeShort || t == kTypeLong || t == kTypeComp || t == kTypeMagnitude ||
         t == kTypeUnsigned64 || t == kTypeProcessID;
}
bool isFloat(FourCC t) {
  return t == kTypeSingle || t == kTypeDouble;
}
bool isCode(FourCC t) {
  return t == kTypeType || t == kTypeEnum || t == kTypeSignature;
}

// Only NULs at the end go: 'ab' followed by two NULs gives 'ab', while a NUL in the middle stays.
// Text of nothing but NULs becomes empty.
std::string withoutTrailingNuls(const std::string& s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == '\0')
    --n;
  return s.substr(0, n);
}

// An integer descriptor's value. A 'long' of 8 bytes is the 64-bit form some senders use;
// its low 32 bits are the value.
std::optional<std::int64_t> integerOf(const Descriptor& d) {
  const std::string& b = d.bytes();
  switch (d.type()) {
    case kTypeShort:
      if (auto v = read<std::int16_t>(b)) return *v;
      return std::nullopt;
    case kTypeLong:
      if (auto v = read<std::int32_t>(b)) return *v;
      // For 0x00000001FFFFFFFF the mask leaves 0xFFFFFFFF, which becomes -1; the high half has no
      // effect.
      if (auto v = read<std::uint64_t>(b)) return static_cast<std::int32_t>(*v & 0xFFFFFFFFu);
      return std::nullopt;
    case kTypeProcessID:
      if (auto v = read<std::int32_t>(b)) return *v;
      return std::nullopt;
    case kTypeComp:
      if (auto v = read<std::int64_t>(b)) return *v;
      return std::nullopt;
    case kTypeMagnitude:
      if (auto v = read<std::uint32_t>(b)) return *v;
      return std::nullopt;
    case kTypeUnsigned64:
      // A value above the int64 maximum has no place in the result type, so it gives nullopt
      // rather than turning negative.
      if (auto v = read<std::uint64_t>(b);
          v && *v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(*v);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Every type but single is read as an 8-byte double, so the caller must have checked isFloat
// first, as coerce does.
std::optional<double> floatOf(const Descriptor& d) {
  if (d.type() == kTypeSingle) {
    if (auto v = read<float>(d.bytes())) return *v;
    return std::nullopt;
  }
  if (auto v = read<double>(d.bytes())) return *v;
  return std::nullopt;
}

// For the true and false types the type itself is the value and the bytes are ignored. Otherwise
// one or two bytes are accepted and one nonzero byte is enough: 00 01 is true, 00 00 is false, and
// empty or three bytes give nullopt.
std::optional<bool> boolOf(const Descriptor& d) {
  if (d.type() == kTypeTrue) return true;
  if (d.type() == kTypeFalse) return false;
  const std::string& b = d.bytes();
  if (b.empty() || b.size() > 2) return std::nullopt;
  return std::any_of(b.begin(), b.end(), [](char c) { return c != 0; });
}

// The whole text must be the number: '42' gives 42, but '42 ', '+42', '4.0' and empty text give
// nullopt, as does a number too large for 64 bits.
std::optional<std::int64_t> parseInteger(const std::string& text) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

std::optional<double> parseDouble(const std::string& text) {
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars also reads 'inf' and 'nan' as numbers, so isfinite is needed to turn them away.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// Only a is folded to lower case, so b must be given in lower case already. Bytes outside A to Z
// are compared as they are.
bool asciiEqualsIgnoringCase(const std::string& a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// Each case checks the range before it narrows, so a cast cannot wrap: 40000 as a short gives
// nullopt, not -25536. Types without a case, codes and lists among them, give nullopt as well.
std::optional<Descriptor> integerAs(std::int64_t v, FourCC to) {
  auto fits = [v](auto lo, auto hi) { return v >= lo && v <= hi; };
  switch (to) {
    case kTypeShort:
      if (!fits(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()))
        return std::nullopt;
      return Descriptor::fromShort(static_cast<std::int16_t>(v));
    case kTypeLong:
    case kTypeProcessID:
      if (!fits(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
      return Descriptor(to, raw(static_cast<std::int32_t>(v)));
    case kTypeComp:
      return Descriptor::fromComp(v);
    case kTypeMagnitude:
      if (!fits(0, std::int64_t{std::numeric_limits<std::uint32_t>::max()})) return std::nullopt;
      return Descriptor(kTypeMagnitude, raw(static_cast<std::uint32_t>(v)));
    case kTypeUnsigned64:
      if (v < 0) return std::nullopt;
      return Descriptor::fromUnsigned64(static_cast<std::uint64_t>(v));
    case kTypeSingle:
      // The float may round: 16777217 becomes 16777216. This is accepted, unlike a value out of
      // range.
      return Descriptor(kTypeSingle, raw(static_cast<float>(v)));
    case kTypeDouble:
      return Descriptor::fromDouble(static_cast<double>(v));
    case kTypeBool:
      // Only 0 and 1 have a truth value here; 2 is not taken as true.
      if (v == 0 || v == 1) return Descriptor::fromBool(v == 1);
      return std::nullopt;
    case kTypeUtf8:
    case kTypeText:
      return Descriptor::fromText(std::to_string(v), to);
    default:
      return std::nullopt;
  }
}

std::optional<Descriptor> doubleAs(double v, FourCC to) {
  switch (to) {
    case kTypeSingle:
      // A finite value such as 1e39 would not fit a float and is refused, while infinities and NaN
      // pass, since a float can hold them.
      if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max()) return std::nullopt;
      return Descriptor(kTypeSingle, raw(static_cast<float>(v)));
    case kTypeDouble:
      return Descriptor::fromDouble(v);
    case kTypeUtf8:
    case kTypeText: {
      char buf[64];
      // Seventeen significant digits are enough to read the same double back, at the price of
      // longer text: 0.1 is written as 0.10000000000000001.
      std::snprintf(buf, sizeof buf, "%.17g", v);
      return Descriptor::fromText(buf, to);
    }
    default:
      // Whole numbers only, within range.
      if (!std::isfinite(v) || std::trunc(v) != v || v < -9.2e18 || v > 9.2e18) return std::nullopt;
      // The bounds of 9.2e18 lie just inside the int64 range, so this cast is defined; integerAs
      // then applies the narrower range of the wanted type. So 7.0 as a long gives 7, 7.5 gives
      // nullopt and 3e9 fails in integerAs.
      return integerAs(static_cast<std::int64_t>(v), to);
  }
}

}  // namespace

Descriptor::Descriptor() = default;

Descriptor::Descriptor(FourCC type, std::string bytes) : type_(type), bytes_(std::move(bytes)) {}

Descriptor Descriptor::fromBytes(FourCC type, const void* data, std::size_t size) {
  return Descriptor(type, std::string(static_cast<const char*>(data), size));
}

Descriptor Descriptor::fromText(std::string_view utf8, FourCC type) {
  return Descriptor(type, std::string(utf8));
}

Descriptor Descriptor::fromShort(std::int16_t v) {
  return Descriptor(kTypeShort, raw(v));
}

Descriptor Descriptor::fromLong(std::int32_t v) {
  return Descriptor(kTypeLong, raw(v));
}

Descriptor Descriptor::fromComp(std::int64_t v) {
  return Descriptor(kTypeComp, raw(v));
}

Descriptor Descriptor::fromUnsigned64(std::uint64_t v) {
  return Descriptor(kTypeUnsigned64, raw(v));
}

Descriptor Descriptor::fromDouble(double v) {
  return Descriptor(kTypeDouble, raw(v));
}

Descriptor Descriptor::fromBool(bool v) {
  return Descriptor(kTypeBool, std::string(1, v ? '\1' : '\0'));
}

Descriptor Descriptor::fromType(FourCC v) {
  return Descriptor(kTypeType, raw(v));
}

Descriptor Descriptor::fromEnum(FourCC v) {
  return Descriptor(kTypeEnum, raw(v));
}

Descriptor Descriptor::fromProcessID(pid_t pid) {
  return Descriptor(kTypeProcessID, raw(static_cast<std::int32_t>(pid)));
}

Descriptor Descriptor::fromSignature(FourCC signature) {
  return Descriptor(kTypeSignature, raw(signature));
}

Descriptor Descriptor::list() {
  Descriptor d;
  d.type_ = kTypeList;
  d.form_ = Form::List;
  return d;
}

Descriptor Descriptor::record(FourCC type) {
  Descriptor d;
  d.type_ = type;
  d.form_ = Form::Record;
  return d;
}

// Only a record may change its type; for bytes or a list the type says how the content is read, so
// the call does nothing.
void Descriptor::setRecordType(FourCC type) {
  if (form_ == Form::Record) type_ = type;
}

// Counts from 1, and on a record goes by the order in which keys were first put. The pointer
// refers into items_, so adding or removing items can leave it dangling.
const Descriptor* Descriptor::nth(long index) const {
  if (form_ == Form::Bytes || index < 1 || static_cast<std::size_t>(index) > items_.size())
    return nullptr;
  return &items_[static_cast<std::size_t>(index - 1)];
}

// Index 0 and the index just past the end both append, others replace. With three items, 4
// appends, 2 replaces the second, and 5 or -1 gives kErrIllegalIndex.
Status Descriptor::putNth(long index, Descriptor item) {
  if (form_ != Form::List) return kErrWrongDataType;
  if (index == 0 || static_cast<std::size_t>(index) == items_.size() + 1) {
    items_.push_back(std::move(item));
    return kNoErr;
  }
  if (index < 1 || static_cast<std::size_t>(index) > items_.size()) return kErrIllegalIndex;
  items_[static_cast<std::size_t>(index - 1)] = std::move(item);
  return kNoErr;
}

void Descriptor::append(Descriptor item) {
  if (form_ == Form::List) items_.push_back(std::move(item));
}

// Keys stay unique: a second put of a key replaces the item in place and keeps its position. A new
// key goes at the end of both keys_ and items_, which must stay the same length because they are
// matched by index.
void Descriptor::put(FourCC key, Descriptor item) {
  if (form_ != Form::Record) return;
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == key) {
      items_[i] = std::move(item);
      return;
    }
  keys_.push_back(key);
  items_.push_back(std::move(item));
}

const Descriptor* Descriptor::find(FourCC key) const {
  if (form_ != Form::Record) return nullptr;
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == key) return &items_[i];
  return nullptr;
}

bool Descriptor::remove(FourCC key) {
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == key) {
      // Both vectors lose the same index, or every later key would point at its neighbour's item.
      // A list or plain bytes has no keys and so never gets here.
      keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  return false;
}

// Order matters here: the same type first, then wrapping in a list, and only then conversion of
// plain bytes. Nothing is changed in this object; the result is a new descriptor or nullopt.
std::optional<Descriptor> Descriptor::coerce(FourCC to) const {
  // The bytes are not checked on this path, so a malformed value of the right type comes back as
  // it is and fails only when an accessor reads it.
  if (to == type_ || to == kTypeWildcard) return *this;
  // Anything that is not a list, a record included, becomes a list with itself as the one item.
  if (to == kTypeList && form_ != Form::List) {
    Descriptor l = list();
    l.append(*this);
    return l;
  }
  // A list or record has no conversion other than the two above; a list of one item is not
  // unwrapped.
  if (form_ != Form::Bytes) return std::nullopt;

  if (isText(type_)) {
    std::string text = withoutTrailingNuls(bytes_);
    if (isText(to)) return fromText(text, to);
    if (isCode(to)) {
      // A code is four bytes, so after trailing NULs are dropped the text must have exactly four.
      if (text.size() != 4) return std::nullopt;
      return Descriptor(to, raw(fourccFromText(text)));
    }
    if (to == kTypeBool) {
      if (asciiEqualsIgnoringCase(text, "true")) return fromBool(true);
      if (asciiEqualsIgnoringCase(text, "false")) return fromBool(false);
      return std::nullopt;
    }
    if (to == kTypeSingle || to == kTypeDouble) {
      auto v = parseDouble(text);
      return v ? doubleAs(*v, to) : std::nullopt;
    }
    // Integer targets parse strictly as integers, so '3.0' as a long gives nullopt even though a
    // double of 3.0 would convert.
    auto v = parseInteger(text);
    return v ? integerAs(*v, to) : std::nullopt;
  }
  if (isInteger(type_)) {
    auto v = integerOf(*this);
    return v ? integerAs(*v, to) : std::nullopt;
  }
  if (isFloat(type_)) {
    auto v = floatOf(*this);
    return v ? doubleAs(*v, to) : std::nullopt;
  }
  if (type_ == kTypeBool || type_ == kTypeTrue || type_ == kTypeFalse) {
    auto v = boolOf(*this);
    if (!v) return std::nullopt;
    if (to == kTypeBool) return fromBool(*v);
    if (isText(to)) return fromText(*v ? "true" : "false", to);
    // True becomes 1 and false 0, and integerAs also makes the float forms, 1.0 and 0.0.
    if (isInteger(to) || isFloat(to)) return integerAs(*v ? 1 : 0, to);
    return std::nullopt;
  }
  if (isCode(type_)) {
    auto v = read<FourCC>(bytes_);
    if (!v) return std::nullopt;
    if (isCode(to)) return Descriptor(to, raw(*v));
    if (isText(to)) return fromText(fourccText(*v), to);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::int32_t> Descriptor::toLong() const {
  // coerce would hand back an 8-byte long unchanged and the 4-byte read below would refuse it.
  // integerOf knows both widths, so a long is decoded by it directly.
  if (type_ == kTypeLong) {
    if (auto v = integerOf(*this)) return static_cast<std::int32_t>(*v);
    return std::nullopt;
  }
  auto d = coerce(kTypeLong);
  if (!d) return std::nullopt;
  return read<std::int32_t>(d->bytes_);
}

std::optional<std::int16_t> Descriptor::toShort() const {
  auto d = coerce(kTypeShort);
  if (!d) return std::nullopt;
  return read<std::int16_t>(d->bytes_);
}

std::optional<double> Descriptor::toDouble() const {
  auto d = coerce(kTypeDouble);
  if (!d) return std::nullopt;
  return read<double>(d->bytes_);
}

std::optional<bool> Descriptor::toBool() const {
  auto d = coerce(kTypeBool);
  if (!d) return std::nullopt;
  return boolOf(*d);
}

// The NULs are dropped here too, because a UTF-8 descriptor passes through coerce with its bytes
// untouched.
std::optional<std::string> Descriptor::toText() const {
  auto d = coerce(kTypeUtf8);
  if (!d) return std::nullopt;
  return withoutTrailingNuls(d->bytes_);
}

std::optional<FourCC> Descriptor::toType() const {
  auto d = coerce(kTypeType);
  if (!d) return std::nullopt;
  return read<FourCC>(d->bytes_);
}

std::optional<FourCC> Descriptor::toEnum() const {
  auto d = coerce(kTypeEnum);
  if (!d) return std::nullopt;
  return read<FourCC>(d->bytes_);
}

std::optional<pid_t> Descriptor::toProcessID() const {
  auto d = coerce(kTypeProcessID);
  if (!d) return std::nullopt;
  auto v = read<std::int32_t>(d->bytes_);
  if (!v) return std::nullopt;
  return static_cast<pid_t>(*v);
}

std::optional<FourCC> Descriptor::toSignature() const {
  auto d = coerce(kTypeSignature);
  if (!d) return std::nullopt;
  return read<FourCC>(d->bytes_);
}

// Plain bytes and an empty list have depth 1, and a list holding an empty list has 2. It recurses
// once per level, so the stack used grows with the nesting.
int Descriptor::depth() const {
  int deepest = 0;
  for (auto& item : items_)
    deepest = std::max(deepest, item.depth());
  return deepest + 1;
}

// Compares the stored form, not the meaning: a short 1 and a long 1 differ, and so do two records
// with the same keys in another order.
bool Descriptor::operator==(const Descriptor& o) const {
  return type_ == o.type_ && form_ == o.form_ && bytes_ == o.bytes_ && keys_ == o.keys_ &&
         items_ == o.items_;
}

}  // namespace pf::ae
