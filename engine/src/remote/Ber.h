#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OZ::Remote {

// Basic Encoding Rules, as much as the catalogue protocol needs: definite lengths
// only, tags of any number, integers up to 64 bits.
enum class TagClass : std::uint8_t { kUniversal = 0, kApplication = 1, kContext = 2, kPrivate = 3 };

inline constexpr std::uint32_t kUniversalBoolean = 1;
inline constexpr std::uint32_t kUniversalInteger = 2;
inline constexpr std::uint32_t kUniversalBitString = 3;
inline constexpr std::uint32_t kUniversalOctetString = 4;
inline constexpr std::uint32_t kUniversalNull = 5;
inline constexpr std::uint32_t kUniversalOid = 6;
inline constexpr std::uint32_t kUniversalExternal = 8;
inline constexpr std::uint32_t kUniversalSequence = 16;
inline constexpr std::uint32_t kUniversalVisibleString = 26;
inline constexpr std::uint32_t kUniversalGeneralString = 27;

class BerWriter {
 public:
  // A constructed element; its length is written when it ends.
  void begin(TagClass cls, std::uint32_t number);
  void end();
  void integer(TagClass cls, std::uint32_t number, std::int64_t value);
  void boolean(TagClass cls, std::uint32_t number, bool value);
  void octets(TagClass cls, std::uint32_t number, std::string_view bytes);
  void null(TagClass cls, std::uint32_t number);
  // A dotted object identifier ("1.2.840.10003.5.10").
  void oid(TagClass cls, std::uint32_t number, std::string_view dotted);
  // A bit string of `count` bits with the given bits set.
  void bits(TagClass cls, std::uint32_t number, const std::vector<int>& set, int count);
  // The encoding; every begun element must have ended.
  std::string take();

 private:
  void tag(TagClass cls, bool constructed, std::uint32_t number);
  void length(std::size_t n);

  std::string m_out;
  std::vector<std::size_t> m_open;  // where each open element's contents begin
};

struct BerElement {
  TagClass cls = TagClass::kUniversal;
  bool constructed = false;
  std::uint32_t number = 0;
  std::string_view content;

  bool is(TagClass c, std::uint32_t n) const { return cls == c && number == n; }
  // The contents read as an integer; nothing when longer than 64 bits or empty.
  std::optional<std::int64_t> integer() const;
  std::optional<bool> boolean() const;
  std::optional<std::string> oid() const;
  // The elements inside a constructed one; nothing when they do not fill it exactly.
  std::optional<std::vector<BerElement>> children() const;
};

// Reads the element at the start of `in` and moves past it. Nothing when the bytes
// are not a whole, well-formed element.
std::optional<BerElement> readBer(std::string_view& in);

// How long the element at the start of `head` is, header included, once enough of
// it is there to tell: 0 while more bytes are needed, -1 when it cannot be an element.
std::int64_t berElementSize(std::string_view head);

}  // namespace OZ::Remote
