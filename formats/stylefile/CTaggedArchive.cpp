/*
 * Reads and writes a tree of tagged items in a binary stream, in either byte order. A writer calls
 * WriteHeader, then OpenBlock followed by one << or StoreObject for each item; StoreObject calls
 * back into the object to write its members. A reader calls ReadHeader, then LoadObject, which
 * steps through the children and hands each to the object's Load, where >> takes the value of the
 * item on top of the stack. Both directions share the item stack and the byte order flag, which
 * the header calls set and which must therefore come first.
 */
#include "formats/stylefile/CTaggedArchive.h"

#include <algorithm>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "pf/Unicode.h"
#include "pf/Utf16.h"

namespace Ovalith {

namespace {

constexpr unsigned char kPadByte = 0xFB;

// Rounds up to a multiple of 4 by adding 3 and clearing the two low bits: 13 gives 16, and 16
// stays 16.
std::int64_t AlignUp(std::int64_t offset) {
  return (offset + 3) & ~std::int64_t{3};
}

// Restores the loading depth on every way out of LoadObject.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
  ~DepthGuard() { --m_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& m_depth;
};

}  // namespace

// Takes everything from the current position to the end into memory, then puts the stream back at
// its start. Reads afterwards touch m_bytes alone, and the destructor moves the stream.
CTaggedArchive::CTaggedArchive(std::istream& in) : m_in(&in) {
  const std::streampos start = in.tellg();
  if (start < 0) throw -1;
  m_base = static_cast<std::int64_t>(start);
  in.seekg(0, std::ios::end);
  const std::streampos end = in.tellg();
  in.seekg(start);
  CheckStream();
  if (end < start) throw -1;
  m_size = static_cast<std::int64_t>(end) - m_base;
  m_bytes.resize(static_cast<std::size_t>(m_size));
  in.read(m_bytes.data(), static_cast<std::streamsize>(m_size));
  CheckStream();
  in.seekg(start);
  CheckStream();
}

CTaggedArchive::~CTaggedArchive() {
  // The position can lie in padding that the stream does not have, so it is held to the end.
  if (m_in && !m_in->fail()) m_in->seekg(m_base + std::min(m_position, m_size));
}

CTaggedArchive::CTaggedArchive(std::ostream& out, bool writeBigEndian)
    : m_out(&out), m_writeBigEndian(writeBigEndian) {
  const std::streampos start = out.tellp();
  if (start < 0) throw -1;
  m_base = static_cast<std::int64_t>(start);
}

// --- stream access

void CTaggedArchive::CheckStream() const {
  if (m_in && m_in->fail()) throw -1;
  if (m_out && m_out->fail()) throw -1;
}

void CTaggedArchive::Refuse(const std::wstring& why) {
  throw CTaggedArchiveException(CTaggedArchiveException::kBadFormat, why);
}

void CTaggedArchive::SeekTo(std::int64_t offset) {
  // An item's aligned end may lie up to three bytes past the end of the stream.
  m_position = offset;
}

void CTaggedArchive::ReadBytes(unsigned char* out, std::size_t count) {
  // Guards the end of the data only; the bounds of the parent item are checked in PushItem.
  if (m_position < 0 || m_position + static_cast<std::int64_t>(count) > m_size) throw -1;
  std::copy_n(m_bytes.data() + m_position, count, reinterpret_cast<char*>(out));
  m_position += static_cast<std::int64_t>(count);
}

// The value is put together from single bytes, so the result does not depend on the byte order of
// the machine; m_swapBytes means that the stream is big-endian.
std::uint16_t CTaggedArchive::Read16() {
  unsigned char b[2];
  ReadBytes(b, 2);
  return m_swapBytes ? static_cast<std::uint16_t>((b[0] << 8) | b[1])
                     : static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t CTaggedArchive::Read32() {
  unsigned char b[4];
  ReadBytes(b, 4);
  if (m_swapBytes)
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           b[3];
  return b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
         (std::uint32_t{b[3]} << 24);
}

std::int64_t CTaggedArchive::WriteOffset() const {
  const std::streampos p = m_out->tellp();
  if (p < 0) throw -1;
  return static_cast<std::int64_t>(p) - m_base;
}

void CTaggedArchive::WriteBytes(const unsigned char* data, std::size_t count) {
  m_out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count));
  CheckStream();
}

void CTaggedArchive::Write16(std::uint16_t value) {
  unsigned char b[2];
  if (m_swapBytes) {
    b[0] = static_cast<unsigned char>(value >> 8);
    b[1] = static_cast<unsigned char>(value);
  } else {
    b[0] = static_cast<unsigned char>(value);
    b[1] = static_cast<unsigned char>(value >> 8);
  }
  WriteBytes(b, 2);
}

void CTaggedArchive::Write32(std::uint32_t value) {
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) {
    const int shift = m_swapBytes ? 24 - 8 * i : 8 * i;
    b[i] = static_cast<unsigned char>(value >> shift);
  }
  WriteBytes(b, 4);
}

// --- writing

void CTaggedArchive::WriteHeader(pf::FourCC signature, pf::FourCC kind) {
  m_swapBytes = m_writeBigEndian;
  // The version is two single bytes, high byte first in both byte orders, because a reader meets
  // it before the mark that tells the order.
  const unsigned char version[2] = {0x00, kFormatVersion};
  WriteBytes(version, 2);
  const unsigned char mark[2] = {static_cast<unsigned char>(m_swapBytes ? 0x00 : 0xFF),
                                 static_cast<unsigned char>(m_swapBytes ? 0xFF : 0x00)};
  WriteBytes(mark, 2);
  Write16(0);
  Write16(kHeaderLength);
  for (pf::FourCC code : {signature, kind}) {
    const std::string text = pf::fourccText(code);
    WriteBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
}

void CTaggedArchive::WriteBlockPadding() {
  const std::int64_t p = WriteOffset();
  const unsigned char pad[3] = {kPadByte, kPadByte, kPadByte};
  // Offset 13 needs (4 - 1) % 4 = 3 bytes; the outer remainder turns the 4 of an aligned offset
  // into 0.
  const std::size_t n = static_cast<std::size_t>((4 - p % 4) % 4);
  if (n > 0) WriteBytes(pad, n);
}

// Writes padding alone and remembers where the header will stand. The header follows with the
// value, since type and length are not known yet, so exactly one << or StoreObject must come
// before the next sibling is opened.
void CTaggedArchive::OpenBlock(std::uint16_t tag) {
  WriteBlockPadding();
  TagItem item;
  item.position = static_cast<std::int32_t>(WriteOffset());
  item.tag = tag;
  m_itemStack.push_back(item);
}

void CTaggedArchive::WriteItemHeader(const TagItem& item) {
  Write16(item.tag);
  Write16(item.type);
  Write32(item.length);
}

// A scalar has no body: its value stands in the length field, and the item is 8 bytes long. An
// empty stack means that no OpenBlock came before.
void CTaggedArchive::WriteScalar(std::uint32_t value) {
  if (m_itemStack.empty()) throw -1;
  TagItem item = m_itemStack.back();
  m_itemStack.pop_back();
  item.type = TagItem::kScalar;
  item.length = value;
  WriteItemHeader(item);
}

CTaggedArchive& CTaggedArchive::operator<<(std::int16_t value) {
  // Widened through the signed type, so -1 is stored as 0xFFFFFFFF; reading it as 16 or 32 bits
  // gives -1 again.
  WriteScalar(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
  return *this;
}

CTaggedArchive& CTaggedArchive::operator<<(std::uint16_t value) {
  WriteScalar(value);
  return *this;
}

CTaggedArchive& CTaggedArchive::operator<<(std::int32_t value) {
  WriteScalar(static_cast<std::uint32_t>(value));
  return *this;
}

CTaggedArchive& CTaggedArchive::operator<<(bool value) {
  WriteScalar(value ? 1u : 0u);
  return *this;
}

CTaggedArchive& CTaggedArchive::operator<<(const std::wstring& value) {
  if (m_itemStack.empty()) throw -1;
  std::u16string units;
  units.reserve(value.size());
  for (wchar_t w : value) {
    const auto c = static_cast<char32_t>(w);
    // An unpaired surrogate read from a file goes back as it came, so that the file is
    // written back identical; every other value is written as its UTF-16 form.
    if (pf::isSurrogate(c))
      units.push_back(static_cast<char16_t>(c));
    else
      pf::appendUtf16(units, c);
  }
  TagItem item = m_itemStack.back();
  m_itemStack.pop_back();
  item.type = TagItem::kString;
  // Counts code units, not characters: two plain letters make 8 + 4 = 12, and one character above
  // U+FFFF makes 12 as well.
  item.length = static_cast<std::uint32_t>(8 + 2 * units.size());
  WriteItemHeader(item);
  for (char16_t u : units)
    Write16(u);
  return *this;
}

// Writes the header with length 0 to hold its place, lets the object write its members, then seeks
// back and writes the header again with the true length. The output stream must therefore be
// seekable. The item stays on the stack meanwhile, so that members stack above it.
void CTaggedArchive::StoreObject(ITaggedObject& object) {
  if (m_itemStack.empty()) throw -1;
  m_itemStack.back().type = TagItem::kObject;
  m_itemStack.back().length = 0;
  WriteItemHeader(m_itemStack.back());
  const std::size_t depth = m_itemStack.size();
  object.Store(*this);
  if (m_itemStack.size() != depth) throw -1;  // a member was opened and never written
  TagItem item = m_itemStack.back();
  m_itemStack.pop_back();
  const std::int64_t end = WriteOffset();
  // An object at 16 holding one scalar at 24 ends at 32 and gets length 16. Padding after the last
  // member is not counted, as it is written only when a next item opens.
  item.length = static_cast<std::uint32_t>(end - item.position);
  m_out->seekp(m_base + item.position);
  CheckStream();
  WriteItemHeader(item);
  m_out->seekp(m_base + end);
  CheckStream();
}

// --- reading

void CTaggedArchive::ReadHeader(pf::FourCC& signature, pf::FourCC& kind) {
  m_swapBytes = false;
  m_itemStack.clear();
  m_limits.clear();
  SeekTo(0);
  unsigned char b[4];
  ReadBytes(b, 2);
  if (((b[0] << 8) | b[1]) < kFormatVersion) Refuse(L"format version below 8");
  ReadBytes(b, 2);
  if (b[0] == 0xFF && b[1] == 0x00)
    m_swapBytes = false;
  else if (b[0] == 0x00 && b[1] == 0xFF)
    m_swapBytes = true;
  else
    Refuse(L"no byte-order mark");
  (void)Read16();  // reserved
  const std::uint16_t headerLength = Read16();
  for (pf::FourCC* code : {&signature, &kind}) {
    ReadBytes(b, 4);
    *code = pf::fourccFromText(std::string_view(reinterpret_cast<const char*>(b), 4));
  }
  // A header of another length moves the start of the root item to the offset it names.
  if (headerLength != kHeaderLength) SeekTo(headerLength);
}

std::int64_t CTaggedArchive::AlignedEnd(const TagItem& item) const {
  // The length field of a scalar is its value, so its extent is fixed at 8.
  const std::int64_t extent = item.type == TagItem::kScalar ? 8 : item.length;
  return AlignUp(std::int64_t{item.position} + extent);
}

std::int64_t CTaggedArchive::Limit() const {
  return m_limits.empty() ? m_size : m_limits.back();
}

const TagItem& CTaggedArchive::Top() const {
  if (m_itemStack.empty()) throw -1;
  return m_itemStack.back();
}

// Reads the header at the current position and makes it the top item. The checks run before the
// push, so an item on the stack has an extent of at least 8 and lies within its parent; later
// length arithmetic relies on that.
void CTaggedArchive::PushItem() {
  const std::int64_t limit = Limit();
  TagItem item;
  if (m_position > INT32_MAX - 8) Refuse(L"an item beyond 2 GiB");
  item.position = static_cast<std::int32_t>(m_position);
  if (m_position + 8 > limit) Refuse(L"an item header past the end of its parent");
  item.tag = Read16();
  item.type = Read16();
  item.length = Read32();
  const std::int64_t extent = item.type == TagItem::kScalar ? 8 : std::int64_t{item.length};
  if (extent < 8) Refuse(L"an item shorter than its header");
  if (std::int64_t{item.position} + extent > limit) Refuse(L"an item past the end of its parent");
  m_itemStack.push_back(item);
  // The unaligned end is kept as the bound for children: a string of length 10 at 24 has limit 34,
  // while AlignedEnd gives 36.
  m_limits.push_back(std::int64_t{item.position} + extent);
}

void CTaggedArchive::PopItem() {
  const TagItem item = Top();
  m_itemStack.pop_back();
  m_limits.pop_back();
  // Goes to the item's end whatever Load consumed, so a tag that Load ignores is skipped whole.
  SeekTo(AlignedEnd(item));
}

// With an empty stack this reads the root item; called from within a Load, it reads the children
// of the item now on top, and the outer loop pops that item.
void CTaggedArchive::LoadObject(ITaggedObject& object) {
  DepthGuard depth(m_loadDepth);
  if (m_loadDepth > kMaxDepth) Refuse(L"objects nested too deeply");
  if (m_itemStack.empty()) PushItem();
  const TagItem parent = Top();
  if (parent.type != TagItem::kObject) {  // only objects have children
    if (m_itemStack.size() == 1) PopItem();
    return;
  }
  const std::size_t level = m_itemStack.size();
  const std::int64_t end = AlignedEnd(parent);
  SeekTo(std::int64_t{parent.position} + 8);
  // After a last child that ends unaligned, the position can be past the parent's limit but not
  // beyond its aligned end; the second test stops there instead of reading a header.
  while (m_position < end && m_position < m_limits.back()) {
    PushItem();
    object.Load(*this);
    // Load must leave the stack as it found it, or PopItem would remove the wrong item.
    if (m_itemStack.size() != level + 1) throw -1;
    PopItem();
  }
  if (m_itemStack.size() == 1) PopItem();
}

std::uint16_t CTaggedArchive::CurrentTag() const {
  return Top().tag;
}

std::uint16_t CTaggedArchive::CurrentType() const {
  return Top().type;
}

CTaggedArchive& CTaggedArchive::operator>>(std::int16_t& value) {
  // Takes the low 16 bits of the length field without looking at the type. For a string or object
  // that field is a byte count, so CurrentType has to tell them apart.
  value = static_cast<std::int16_t>(Top().length);
  return *this;
}

CTaggedArchive& CTaggedArchive::operator>>(std::uint16_t& value) {
  value = static_cast<std::uint16_t>(Top().length);
  return *this;
}

CTaggedArchive& CTaggedArchive::operator>>(std::int32_t& value) {
  value = static_cast<std::int32_t>(Top().length);
  return *this;
}

CTaggedArchive& CTaggedArchive::operator>>(bool& value) {
  value = Top().length != 0;
  return *this;
}

CTaggedArchive& CTaggedArchive::operator>>(std::wstring& value) {
  const TagItem item = Top();
  value.clear();
  if (item.type == TagItem::kScalar) return *this;  // no characters to read
  // PushItem refused lengths below 8, so this cannot wrap. An odd byte at the end is dropped:
  // length 11 gives one unit.
  const std::uint32_t count = (item.length - 8) / 2;
  // Starting from the item's own position lets the same string be read more than once.
  SeekTo(std::int64_t{item.position} + 8);
  std::u16string units;
  units.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i)
    units.push_back(static_cast<char16_t>(Read16()));
  value.reserve(count);
  for (std::size_t at = 0; at < units.size();) {
    const pf::DecodedCharacter d = pf::decodeUtf16(units, at);
    // A surrogate pair is joined into one character; an unpaired one is kept as it is.
    value.push_back(static_cast<wchar_t>(d.valid ? d.c : units[at]));
    at += d.valid ? d.length : 1;
  }
  return *this;
}

}  // namespace Ovalith
