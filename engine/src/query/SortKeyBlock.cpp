/*
 * Packs numbered keys into one string and reads them back: a version byte, then for each entry a
 * byte for its place, the key's length and the key's bytes. Decoding takes only strictly rising
 * places, so entries must be encoded in that order, with places below 256.
 */
#include "engine/src/query/SortKeyBlock.h"

namespace OZ::Query {

namespace {

constexpr unsigned char kVersion = 1;
// No key comes near this; a longer length is damage.
constexpr std::size_t kMaxKeyBytes = 1 << 20;

}  // namespace

std::string SortKeyBlock::encode(const std::vector<Entry>& entries) {
  std::string out;
  std::size_t size = 1;
  for (const Entry& e : entries)
    size += 4 + e.second.size();
  out.reserve(size);
  out.push_back(static_cast<char>(kVersion));
  for (const auto& [place, key] : entries) {
    out.push_back(static_cast<char>(place));
    std::size_t length = key.size();
    do {
      const auto low = static_cast<unsigned char>(length & 0x7F);
      length >>= 7;
      // The high bit tells that another byte follows: length 300 becomes 0xAC 0x02, and an empty
      // key still writes one zero byte.
      out.push_back(static_cast<char>(length ? low | 0x80 : low));
    } while (length);
    out.append(key);
  }
  return out;
}

bool SortKeyBlock::decode(std::string_view value, std::vector<Entry>& entries) {
  entries.clear();
  if (value.empty() || static_cast<unsigned char>(value[0]) != kVersion) return false;
  std::size_t at = 1;
  int previous = -1;
  bool damaged = false;
  while (at < value.size() && !damaged) {
    const int place = static_cast<unsigned char>(value[at++]);
    if (place <= previous) {
      damaged = true;
      break;
    }
    std::size_t length = 0;
    int shift = 0;
    bool ended = false;
    // At most four bytes of 7 bits; a length that runs on or is cut short leaves `ended` false.
    while (at < value.size() && shift < 28) {
      const auto byte = static_cast<unsigned char>(value[at++]);
      length |= static_cast<std::size_t>(byte & 0x7F) << shift;
      shift += 7;
      if (!(byte & 0x80)) {
        ended = true;
        break;
      }
    }
    if (!ended || length > kMaxKeyBytes || length > value.size() - at) {
      damaged = true;
      break;
    }
    entries.emplace_back(static_cast<unsigned>(place), value.substr(at, length));
    at += length;
    previous = place;
  }
  if (!damaged) return true;
  // Entries read before the damage go too.
  entries.clear();
  return false;
}

}  // namespace OZ::Query
