#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/src/query/SortMemory.h"

namespace OZ::Query {

// The collation keys of one sort field for a list of records, kept in a few
// large blocks: sorting a million records then allocates nothing per key, and
// a key once set never moves.
class SortKeyColumn {
 public:
  static constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;
  static constexpr std::size_t kBlockBytes = std::size_t{32} << 20;

  // Key bytes in blocks that are filled, never grown past their first size.
  // A thread that makes keys for a column keeps them in Bytes of its own and
  // places them; the column then adopts the bytes.
  class Bytes {
   public:
    // `firstBlock`: the bytes of the first block, which later ones double.
    explicit Bytes(std::size_t firstBlock = kFirstBlockBytes) : firstBlock_(firstBlock) {}

    // A copy of the key that stays where it is while these bytes (or the
    // column that adopted them) live.
    std::string_view keep(std::string_view key) {
      // Empty, yet somewhere: SQLite stores a null pointer as no value at all.
      if (key.empty()) return std::string_view("", 0);
      reserve(key.size());
      Block& block = *blocks_.back();
      const std::size_t from = block.size();
      block.insert(block.end(), key.begin(), key.end());
      return std::string_view(block.data() + from, key.size());
    }
    // Room for this many more key bytes in one block.
    void reserve(std::size_t more) {
      if (blocks_.empty() || blocks_.back()->capacity() - blocks_.back()->size() < more)
        newBlock(more);
    }
    void clear(std::size_t firstBlock) {
      blocks_.clear();
      firstBlock_ = std::clamp(firstBlock, kFirstBlockBytes, kBlockBytes);
    }
    void adopt(Bytes&& other) {
      // The adopted blocks go first: the last block is the one still filled.
      for (auto& block : other.blocks_)
        blocks_.insert(blocks_.end() - (blocks_.empty() ? 0 : 1), std::move(block));
      other.blocks_.clear();
    }
    // Adds what keeps the kept keys alive, for keys that outlive the column.
    void share(std::vector<std::shared_ptr<const void>>& owners) const {
      owners.insert(owners.end(), blocks_.begin(), blocks_.end());
    }

   private:
    // Each block is twice the one before, up to a limit.
    using Block = std::vector<char, SortMemory<char>>;

    void newBlock(std::size_t atLeast) {
      const std::size_t next =
          blocks_.empty() ? firstBlock_ : std::min(kBlockBytes, blocks_.back()->capacity() * 2);
      auto block = std::make_shared<Block>();
      block->reserve(std::max(atLeast, next));
      blocks_.push_back(std::move(block));
    }

    std::size_t firstBlock_;
    std::vector<std::shared_ptr<Block>> blocks_;
  };

  SortKeyColumn() = default;
  SortKeyColumn(const SortKeyColumn&) = delete;
  SortKeyColumn& operator=(const SortKeyColumn&) = delete;
  SortKeyColumn(SortKeyColumn&&) = default;
  SortKeyColumn& operator=(SortKeyColumn&&) = default;

  void reset(std::size_t count) {
    // Room at once for the keys of so many records, most of them short.
    bytes_.clear(count * 32);
    // All zero: no key anywhere yet. The pages of a large column are first
    // touched by the threads that place its keys.
    spans_.reset(count);
  }
  std::size_t size() const { return spans_.size(); }
  // Room for this many more key bytes.
  void reserve(std::size_t more) { bytes_.reserve(more); }

  void set(std::size_t at, std::string_view key) { place(at, bytes_.keep(key)); }
  // A key kept in Bytes this column adopts; `cut` when it holds only the
  // first bytes of the key. Threads may place keys at different places at once.
  void place(std::size_t at, std::string_view kept, bool cut = false) {
    spans_[at] = Span{kept.data(), static_cast<std::uint32_t>(kept.size()), cut};
  }
  void adopt(Bytes&& bytes) { bytes_.adopt(std::move(bytes)); }
  void share(std::vector<std::shared_ptr<const void>>& owners) const { bytes_.share(owners); }
  // The key of another place (a record listed twice).
  void copy(std::size_t at, std::size_t from) { spans_[at] = spans_[from]; }

  std::string_view at(std::size_t i) const {
    // Empty, yet somewhere: SQLite stores a null pointer as no value at all.
    return spans_[i].data ? std::string_view(spans_[i].data, spans_[i].length)
                          : std::string_view("", 0);
  }
  // Whether at(i) is only the start of the key: the rest is to be made
  // before any byte past it is compared.
  bool cut(std::size_t i) const { return spans_[i].cut; }
  // Eight bytes of the key from `from` on as a number, zeros past its end,
  // for quick comparisons.
  std::uint64_t prefix(std::size_t i, std::size_t from = 0) const {
    const Span& span = spans_[i];
    std::uint64_t value = 0;
    if (from + 8 <= span.length) {
      for (std::size_t k = 0; k < 8; ++k)
        value = (value << 8) | static_cast<unsigned char>(span.data[from + k]);
      return value;
    }
    for (std::size_t k = from; k < from + 8; ++k)
      value = (value << 8) | (k < span.length ? static_cast<unsigned char>(span.data[k]) : 0u);
    return value;
  }

 private:
  struct Span {
    const char* data;  // null: no key
    std::uint32_t length;
    bool cut;
  };
  // Spans that start all zero.
  class Spans {
   public:
    Spans() = default;
    Spans(Spans&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    Spans& operator=(Spans&& other) noexcept {
      if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
      }
      return *this;
    }
    ~Spans() { release(); }
    void reset(std::size_t count) {
      release();
      data_ = count ? SortMemory<Span>().allocateZeroed(count) : nullptr;
      size_ = count;
    }
    std::size_t size() const { return size_; }
    Span& operator[](std::size_t i) { return data_[i]; }
    const Span& operator[](std::size_t i) const { return data_[i]; }

   private:
    void release() {
      if (data_) SortMemory<Span>().deallocate(data_, size_);
      data_ = nullptr;
      size_ = 0;
    }
    Span* data_ = nullptr;
    std::size_t size_ = 0;
  };
  Bytes bytes_;
  Spans spans_;
};

}  // namespace OZ::Query
