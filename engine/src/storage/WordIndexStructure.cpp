/*
 * Turns the word index's segment list from its stored bytes into a Structure and back, so that
 * WordIndexBuild::finish can append the shards' segments to the library's list. The record is a
 * four-byte cookie, then varints: level count, total segment count and write counter, followed by
 * each level with its segments. Encoding must keep the order that decoding reads.
 */
#include "engine/src/storage/WordIndexStructure.h"

namespace OZ::Store::IndexLayout {

// SQLite's variable-length integers.
bool readVarint(const std::string& in, std::size_t& at, std::uint64_t& out) {
  out = 0;
  for (int i = 0; i < 9; ++i) {
    if (at >= in.size()) return false;
    const auto byte = static_cast<unsigned char>(in[at++]);
    // A ninth byte gives all eight of its bits, since 8 × 7 + 8 = 64, and so has no continuation
    // flag.
    if (i == 8) {
      out = (out << 8) | byte;
      return true;
    }
    out = (out << 7) | (byte & 0x7f);
    if (!(byte & 0x80)) return true;
  }
  return false;
}

void writeVarint(std::string& out, std::uint64_t v) {
  unsigned char buf[10];
  int n = 0;
  if (v >> 56) {
    unsigned char nine[9];
    nine[8] = static_cast<unsigned char>(v & 0xff);
    v >>= 8;
    for (int i = 7; i >= 0; --i) {
      nine[i] = static_cast<unsigned char>((v & 0x7f) | 0x80);
      v >>= 7;
    }
    out.append(reinterpret_cast<const char*>(nine), 9);
    return;
  }
  do {
    buf[n++] = static_cast<unsigned char>((v & 0x7f) | 0x80);
    v >>= 7;
  } while (v);
  // The lowest group goes out last, so it loses its continuation bit: 300 is held as 0xAC, 0x82
  // and written as 0x82, 0x2C.
  buf[0] &= 0x7f;
  for (int i = n - 1; i >= 0; --i)
    out.push_back(static_cast<char>(buf[i]));
}

bool decodeStructure(const std::string& in, Structure& out) {
  if (in.size() < 4) return false;
  // From here on a false return can leave `out` partly filled.
  out = {};
  out.cookie = in.substr(0, 4);
  std::size_t at = 4;
  std::uint64_t levels = 0, total = 0;
  if (!readVarint(in, at, levels) || !readVarint(in, at, total) ||
      !readVarint(in, at, out.writes) || levels > kMaxLevels)
    return false;
  std::uint64_t counted = 0;
  for (std::uint64_t l = 0; l < levels; ++l) {
    Level level;
    std::uint64_t count = 0;
    if (!readVarint(in, at, level.merging) || !readVarint(in, at, count) || count > kMaxSegment)
      return false;
    for (std::uint64_t s = 0; s < count; ++s) {
      Segment seg;
      if (!readVarint(in, at, seg.id) || !readVarint(in, at, seg.firstPage) ||
          !readVarint(in, at, seg.lastPage) || seg.id == 0 || seg.id > kMaxSegment)
        return false;
      level.segments.push_back(seg);
    }
    counted += count;
    out.levels.push_back(std::move(level));
  }
  // Anything left over is a layout this does not know.
  return at == in.size() && counted == total;
}

std::string encodeStructure(const Structure& s) {
  std::string out = s.cookie;
  // Counted afresh, because Structure does not keep the stored total and segments may have been
  // added since decoding.
  std::uint64_t total = 0;
  for (const Level& l : s.levels)
    total += l.segments.size();
  writeVarint(out, s.levels.size());
  writeVarint(out, total);
  writeVarint(out, s.writes);
  for (const Level& l : s.levels) {
    writeVarint(out, l.merging);
    writeVarint(out, l.segments.size());
    for (const Segment& seg : l.segments) {
      writeVarint(out, seg.id);
      writeVarint(out, seg.firstPage);
      writeVarint(out, seg.lastPage);
    }
  }
  return out;
}

}  // namespace OZ::Store::IndexLayout
