#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace OZ::Import {

// The line of the first entry of each key over a whole file. A file of a million
// entries holds a million keys: as a hash map of strings they took about 67 MB (a
// block of 64 bytes a key and its buckets); here each key is its bytes and its line
// in large blocks, found through a table of 8 bytes a slot, about 30 MB in all.
class KeyLines {
 public:
  KeyLines() = default;
  KeyLines(const KeyLines&) = delete;
  KeyLines& operator=(const KeyLines&) = delete;

  // Keeps `line` as the first of `key` when the key is new; else the line kept for it.
  std::optional<int> add(std::string_view key, int line);
  std::size_t size() const { return count_; }
  // Forgets every key and gives back their room.
  void clear();

 private:
  struct Key {
    std::string_view bytes;
    int line;
  };
  Key keyAt(std::uint64_t slot) const;
  std::uint64_t keep(std::string_view key, int line, std::uint64_t tag);
  void grow();

  // Each key as its line (4 bytes), its length and its bytes, one after another in
  // blocks that never move; a key longer than a block has a block of its own.
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0, room_ = 0;  // of the last block
  // Open addressing, probed in turn: 0 is a free slot; else the key's block (plus
  // one), where it starts there, and bits of its hash that rule out most others
  // without reading them.
  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace OZ::Import
