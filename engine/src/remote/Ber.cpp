#include "engine/src/remote/Ber.h"

#include <charconv>

namespace OZ::Remote {

void BerWriter::tag(TagClass cls, bool constructed, std::uint32_t number) {
  const auto first =
      static_cast<unsigned char>((static_cast<unsigned>(cls) << 6) | (constructed ? 0x20u : 0u));
  if (number < 31) {
    m_out += static_cast<char>(first | number);
    return;
  }
  m_out += static_cast<char>(first | 0x1F);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>(number & 0x7F));
    number >>= 7;
  } while (number);
  for (std::size_t i = 0; i + 1 < digits.size(); ++i)
    digits[i] = static_cast<char>(digits[i] | 0x80);
  m_out += digits;
}

static std::string berLengthBytes(std::size_t n) {
  if (n < 0x80) return std::string(1, static_cast<char>(n));
  std::string bytes;
  while (n) {
    bytes.insert(bytes.begin(), static_cast<char>(n & 0xFF));
    n >>= 8;
  }
  return std::string(1, static_cast<char>(0x80 | bytes.size())) + bytes;
}

void BerWriter::length(std::size_t n) {
  m_out += berLengthBytes(n);
}

void BerWriter::begin(TagClass cls, std::uint32_t number) {
  tag(cls, true, number);
  m_open.push_back(m_out.size());
}

void BerWriter::end() {
  const std::size_t start = m_open.back();
  m_open.pop_back();
  m_out.insert(start, berLengthBytes(m_out.size() - start));
}

void BerWriter::integer(TagClass cls, std::uint32_t number, std::int64_t value) {
  std::string bytes;
  for (int i = 7; i >= 0; --i)
    bytes += static_cast<char>((static_cast<std::uint64_t>(value) >> (i * 8)) & 0xFF);
  // The shortest form: drop leading bytes that only repeat the sign.
  std::size_t skip = 0;
  while (skip < 7) {
    const auto b = static_cast<unsigned char>(bytes[skip]);
    const auto next = static_cast<unsigned char>(bytes[skip + 1]);
    if ((b == 0x00 && !(next & 0x80)) || (b == 0xFF && (next & 0x80)))
      ++skip;
    else
      break;
  }
  tag(cls, false, number);
  length(8 - skip);
  m_out += bytes.substr(skip);
}

void BerWriter::boolean(TagClass cls, std::uint32_t number, bool value) {
  tag(cls, false, number);
  length(1);
  m_out += static_cast<char>(value ? 0xFF : 0x00);
}

void BerWriter::octets(TagClass cls, std::uint32_t number, std::string_view bytes) {
  tag(cls, false, number);
  length(bytes.size());
  m_out += bytes;
}

void BerWriter::null(TagClass cls, std::uint32_t number) {
  tag(cls, false, number);
  length(0);
}

void BerWriter::oid(TagClass cls, std::uint32_t number, std::string_view dotted) {
  std::vector<std::uint32_t> arcs;
  while (!dotted.empty()) {
    std::uint32_t arc = 0;
    auto [end, ec] = std::from_chars(dotted.data(), dotted.data() + dotted.size(), arc);
    if (ec != std::errc()) break;
    arcs.push_back(arc);
    dotted.remove_prefix(static_cast<std::size_t>(end - dotted.data()));
    if (!dotted.empty()) dotted.remove_prefix(1);
  }
  std::string bytes;
  auto arc = [&](std::uint32_t v) {
    std::string part;
    do {
      part.insert(part.begin(), static_cast<char>(v & 0x7F));
      v >>= 7;
    } while (v);
    for (std::size_t i = 0; i + 1 < part.size(); ++i)
      part[i] = static_cast<char>(part[i] | 0x80);
    bytes += part;
  };
  if (arcs.size() >= 2) {
    arc(arcs[0] * 40 + arcs[1]);
    for (std::size_t i = 2; i < arcs.size(); ++i)
      arc(arcs[i]);
  }
  octets(cls, number, bytes);
}

void BerWriter::bits(TagClass cls, std::uint32_t number, const std::vector<int>& set, int count) {
  std::string bytes(static_cast<std::size_t>((count + 7) / 8), '\0');
  for (int bit : set)
    if (bit >= 0 && bit < count)
      bytes[static_cast<std::size_t>(bit / 8)] |= static_cast<char>(0x80 >> (bit % 8));
  const int unused = static_cast<int>(bytes.size()) * 8 - count;
  octets(cls, number, std::string(1, static_cast<char>(unused)) + bytes);
}

std::string BerWriter::take() {
  return std::move(m_out);
}

std::optional<std::int64_t> BerElement::integer() const {
  if (content.empty() || content.size() > 8) return std::nullopt;
  std::int64_t value = (static_cast<unsigned char>(content[0]) & 0x80) ? -1 : 0;
  for (char c : content)
    value = static_cast<std::int64_t>((static_cast<std::uint64_t>(value) << 8) |
                                      static_cast<unsigned char>(c));
  return value;
}

std::optional<bool> BerElement::boolean() const {
  if (content.size() != 1) return std::nullopt;
  return content[0] != 0;
}

std::optional<std::string> BerElement::oid() const {
  if (content.empty()) return std::nullopt;
  std::string out;
  std::uint64_t value = 0;
  bool first = true;
  for (char c : content) {
    const auto b = static_cast<unsigned char>(c);
    if (value > (UINT64_MAX >> 7)) return std::nullopt;
    value = (value << 7) | (b & 0x7F);
    if (b & 0x80) continue;
    if (first) {
      const std::uint64_t top = value < 80 ? value / 40 : 2;
      out = std::to_string(top) + "." + std::to_string(value - top * 40);
      first = false;
    } else {
      out += "." + std::to_string(value);
    }
    value = 0;
  }
  if (static_cast<unsigned char>(content.back()) & 0x80) return std::nullopt;
  return out;
}

std::optional<std::vector<BerElement>> BerElement::children() const {
  if (!constructed) return std::nullopt;
  std::vector<BerElement> out;
  std::string_view rest = content;
  while (!rest.empty()) {
    auto child = readBer(rest);
    if (!child) return std::nullopt;
    out.push_back(*child);
  }
  return out;
}

namespace {

struct BerHeader {
  TagClass cls;
  bool constructed;
  std::uint32_t number;
  std::size_t headerSize;
  std::uint64_t length;
};

// 0: more bytes needed; -1: malformed; 1: read.
int readBerHeader(std::string_view in, BerHeader& h) {
  std::size_t at = 0;
  if (in.size() < 2) return 0;
  const auto first = static_cast<unsigned char>(in[at++]);
  h.cls = static_cast<TagClass>(first >> 6);
  h.constructed = (first & 0x20) != 0;
  h.number = first & 0x1F;
  if (h.number == 0x1F) {
    h.number = 0;
    for (int n = 0;; ++n) {
      if (at >= in.size()) return 0;
      if (n == 4) return -1;  // tag numbers beyond 28 bits are none of ours
      const auto b = static_cast<unsigned char>(in[at++]);
      h.number = (h.number << 7) | (b & 0x7F);
      if (!(b & 0x80)) break;
    }
  }
  if (at >= in.size()) return 0;
  const auto lead = static_cast<unsigned char>(in[at++]);
  if (lead < 0x80) {
    h.length = lead;
  } else {
    const int count = lead & 0x7F;
    if (count == 0 || count > 8) return -1;  // indefinite or absurd
    if (in.size() < at + static_cast<std::size_t>(count)) return 0;
    h.length = 0;
    for (int i = 0; i < count; ++i)
      h.length = (h.length << 8) | static_cast<unsigned char>(in[at++]);
    if (h.length > (UINT64_MAX >> 2)) return -1;
  }
  h.headerSize = at;
  return 1;
}

}  // namespace

std::int64_t berElementSize(std::string_view head) {
  BerHeader h{};
  const int rc = readBerHeader(head, h);
  if (rc <= 0) return rc;
  if (h.length > static_cast<std::uint64_t>(INT64_MAX) - h.headerSize) return -1;
  return static_cast<std::int64_t>(h.headerSize + h.length);
}

std::optional<BerElement> readBer(std::string_view& in) {
  BerHeader h{};
  if (readBerHeader(in, h) != 1) return std::nullopt;
  if (h.length > in.size() - h.headerSize) return std::nullopt;
  BerElement e;
  e.cls = h.cls;
  e.constructed = h.constructed;
  e.number = h.number;
  e.content = in.substr(h.headerSize, static_cast<std::size_t>(h.length));
  in.remove_prefix(h.headerSize + static_cast<std::size_t>(h.length));
  return e;
}

}  // namespace OZ::Remote
