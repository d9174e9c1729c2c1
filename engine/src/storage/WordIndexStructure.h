#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OZ::Store::IndexLayout {

// The word index's list of segments as its storage keeps it: levels of
// segments, each level's first `merging` segments the inputs of a merge under
// way whose output is the last segment of the next level. Within a level the
// first segment is the oldest; lower levels are newer than higher ones.
constexpr std::int64_t kStructureId = 10;
constexpr std::int64_t kAveragesId = 1;
constexpr int kMaxSegment = 2000;
constexpr int kMaxLevels = 64;

struct Segment {
  std::uint64_t id = 0, firstPage = 0, lastPage = 0;
  std::uint64_t pages() const { return firstPage == 0 ? 0 : lastPage - firstPage + 1; }
  bool operator==(const Segment&) const = default;
};
struct Level {
  std::uint64_t merging = 0;
  std::vector<Segment> segments;
};
struct Structure {
  std::string cookie;  // four bytes, kept as they are
  std::uint64_t writes = 0;
  std::vector<Level> levels;
};

// SQLite's variable-length integers.
bool readVarint(const std::string& in, std::size_t& at, std::uint64_t& out);
void writeVarint(std::string& out, std::uint64_t v);

// False for any layout this does not know.
bool decodeStructure(const std::string& in, Structure& out);
std::string encodeStructure(const Structure& s);

}  // namespace OZ::Store::IndexLayout
