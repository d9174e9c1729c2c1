#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "formats/stylefile/CTaggedArchiveException.h"
#include "formats/stylefile/ITaggedObject.h"
#include "pf/FourCC.h"

namespace Ovalith {

// One item opened and not yet finished: where its header stands and what it holds.
struct TagItem {
  enum Type : std::uint16_t { kObject = 1, kString = 2, kScalar = 3 };

  std::int32_t position = 0;  // offset of the item header from the start of the stream
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t length = 0;  // object and string: bytes including the header; scalar: the value
};

// The binary container of style files and saved searches: a 16-byte header, then one
// root item; every item is a 16-bit tag, a 16-bit type and a 32-bit length, objects nest
// further items, and every item header starts at a multiple of 4 (padding bytes 0xFB).
//
// Reading trusts nothing: an item whose length cannot be right (below 8, past the end of
// its parent or of the stream), or objects nested deeper than kMaxDepth, are refused
// with CTaggedArchiveException. A failed stream read, write or seek throws the integer -1.
//
// Strings are UTF-16 code units: characters above U+FFFF are written as surrogate pairs
// and pairs are joined again on reading.
class CTaggedArchive {
 public:
  static constexpr std::uint16_t kFormatVersion = 8;
  static constexpr std::uint16_t kHeaderLength = 16;
  static constexpr int kMaxDepth = 64;

  // An archive that reads the stream from its current position.
  explicit CTaggedArchive(std::istream& in);
  // An archive that writes the stream from its current position.
  CTaggedArchive(std::ostream& out, bool writeBigEndian);
  // A reading archive leaves the stream where its last read or seek would have.
  ~CTaggedArchive();
  CTaggedArchive(const CTaggedArchive&) = delete;
  CTaggedArchive& operator=(const CTaggedArchive&) = delete;

  // --- writing
  void WriteHeader(pf::FourCC signature, pf::FourCC kind);
  void OpenBlock(std::uint16_t tag);
  CTaggedArchive& operator<<(std::int16_t value);
  CTaggedArchive& operator<<(std::uint16_t value);
  CTaggedArchive& operator<<(std::int32_t value);
  CTaggedArchive& operator<<(bool value);
  CTaggedArchive& operator<<(const std::wstring& value);
  void StoreObject(ITaggedObject& object);

  // --- reading
  void ReadHeader(pf::FourCC& signature, pf::FourCC& kind);
  void LoadObject(ITaggedObject& object);
  std::uint16_t CurrentTag() const;
  std::uint16_t CurrentType() const;
  CTaggedArchive& operator>>(std::int16_t& value);
  CTaggedArchive& operator>>(std::uint16_t& value);
  CTaggedArchive& operator>>(std::int32_t& value);
  CTaggedArchive& operator>>(bool& value);
  CTaggedArchive& operator>>(std::wstring& value);

  bool IsBigEndian() const { return m_swapBytes; }

 private:
  // Reading
  void PushItem();
  void PopItem();
  std::int64_t AlignedEnd(const TagItem& item) const;
  std::int64_t Limit() const;  // where the top item's children must end
  void SeekTo(std::int64_t offset);
  void ReadBytes(unsigned char* out, std::size_t count);
  std::uint16_t Read16();
  std::uint32_t Read32();
  const TagItem& Top() const;

  // Writing
  void WriteBlockPadding();
  void WriteBytes(const unsigned char* data, std::size_t count);
  void Write16(std::uint16_t value);
  void Write32(std::uint32_t value);
  void WriteItemHeader(const TagItem& item);
  void WriteScalar(std::uint32_t value);
  std::int64_t WriteOffset() const;

  void CheckStream() const;
  [[noreturn]] static void Refuse(const std::wstring& why);

  std::istream* m_in = nullptr;
  std::ostream* m_out = nullptr;
  std::int64_t m_base = 0;      // stream position of offset 0
  std::int64_t m_size = 0;      // readable bytes from offset 0
  std::int64_t m_position = 0;  // logical read offset (may stand up to 3 bytes past the end)
  std::string m_bytes;          // the readable bytes, read once: items are read a few at a time
  bool m_writeBigEndian = false;
  bool m_swapBytes = false;
  std::vector<TagItem> m_itemStack;
  std::vector<std::int64_t> m_limits;  // unaligned end of each stacked item
  int m_loadDepth = 0;
};

}  // namespace Ovalith
