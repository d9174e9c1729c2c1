#include "engine/src/import/KeyLines.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace OZ::Import {

namespace {

constexpr int kTagBits = 20;
constexpr int kAtBits = 20;  // where a key starts in its block
constexpr std::size_t kBlock = std::size_t{1} << kAtBits;
constexpr std::uint64_t kTagMask = (std::uint64_t{1} << kTagBits) - 1;
constexpr std::uint64_t kAtMask = (std::uint64_t{1} << kAtBits) - 1;
constexpr std::size_t kFirstSlots = 1024;

std::uint64_t hashOf(std::string_view key) {
  return std::hash<std::string_view>{}(key);
}

// The high bits: the slot is taken from the low ones.
std::uint64_t tagOf(std::uint64_t hash) {
  return hash >> (64 - kTagBits);
}

std::size_t lengthBytes(std::size_t length) {
  std::size_t n = 1;
  for (; length >= 0x80; length >>= 7)
    ++n;
  return n;
}

}  // namespace

KeyLines::Key KeyLines::keyAt(std::uint64_t slot) const {
  const std::size_t block = (slot >> (kAtBits + kTagBits)) - 1;
  const char* at = blocks_[block].get() + ((slot >> kTagBits) & kAtMask);
  int line = 0;
  std::memcpy(&line, at, sizeof line);
  at += sizeof line;
  std::size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    length |= static_cast<std::size_t>(byte & 0x7f) << shift;
    if (byte < 0x80) break;
  }
  return {std::string_view(at, length), line};
}

std::uint64_t KeyLines::keep(std::string_view key, int line, std::uint64_t tag) {
  const std::size_t need = sizeof line + lengthBytes(key.size()) + key.size();
  if (blocks_.empty() || room_ - used_ < need) {
    room_ = std::max(kBlock, need);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(room_));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  const std::uint64_t slot = (static_cast<std::uint64_t>(blocks_.size()) << (kAtBits + kTagBits)) |
                             (static_cast<std::uint64_t>(used_) << kTagBits) | tag;
  std::memcpy(at, &line, sizeof line);
  at += sizeof line;
  for (std::size_t length = key.size();; length >>= 7) {
    *at++ = static_cast<char>(length < 0x80 ? length : (length & 0x7f) | 0x80);
    if (length < 0x80) break;
  }
  std::memcpy(at, key.data(), key.size());
  used_ += need;
  return slot;
}

void KeyLines::grow() {
  std::vector<std::uint64_t> slots(slots_.empty() ? kFirstSlots : slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (const std::uint64_t slot : slots_) {
    if (slot == 0) continue;
    std::size_t i = hashOf(keyAt(slot).bytes) & mask;
    while (slots[i] != 0)
      i = (i + 1) & mask;
    slots[i] = slot;
  }
  slots_ = std::move(slots);
}

std::optional<int> KeyLines::add(std::string_view key, int line) {
  // At most three slots in four taken: beyond that a new key's search runs long.
  if ((count_ + 1) * 4 > slots_.size() * 3) grow();
  const std::uint64_t hash = hashOf(key);
  const std::uint64_t tag = tagOf(hash);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) {
      slots_[i] = keep(key, line, tag);
      ++count_;
      return std::nullopt;
    }
    if ((slot & kTagMask) != tag) continue;
    const Key kept = keyAt(slot);
    if (kept.bytes == key) return kept.line;
  }
}

void KeyLines::clear() {
  std::vector<std::unique_ptr<char[]>>().swap(blocks_);
  std::vector<std::uint64_t>().swap(slots_);
  used_ = room_ = 0;
  count_ = 0;
}

}  // namespace OZ::Import
