#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/word/src/Atom.h"

namespace pf::word::detail {

// Storage for blocks' atoms, apart from the general heap: freed blocks are kept by size for
// the next ones, and the memory comes in 2 MB pages where the system gives them, so that
// filling a long document costs a page fault per 2 MB rather than per 4 KB.
void* allocateBlockStorage(std::size_t bytes);
void freeBlockStorage(void* p, std::size_t bytes) noexcept;

template <class T>
struct BlockAllocator {
  using value_type = T;
  BlockAllocator() = default;
  template <class U>
  BlockAllocator(const BlockAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocateBlockStorage(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { freeBlockStorage(p, n * sizeof(T)); }
  friend bool operator==(const BlockAllocator&, const BlockAllocator&) { return true; }
};

// One atom as a block holds it, read in place: its run and extra are the block's own shared
// handles, valid while the sequence is not changed. It reads as an Atom does, and an Atom
// of a plain list reads as one too.
struct AtomRef {
  char16_t ch;
  AtomKind kind;
  const RunPtr& run;
  const std::shared_ptr<Extra>& extra;

  [[gnu::always_inline]] AtomRef(char16_t c, AtomKind k, const RunPtr& r,
                                 const std::shared_ptr<Extra>& e)
      : ch(c), kind(k), run(r), extra(e) {}
  AtomRef(const Atom& a) : ch(a.ch), kind(a.kind), run(a.run), extra(a.extra) {}  // NOLINT
  operator Atom() const { return Atom{ch, kind, run, extra}; }                    // NOLINT
};

// A story's atoms, held in blocks of a few hundred so that an edit moves only the block it
// touches. A block keeps an atom in eight bytes (its character, kind, and the indexes of its
// run and extra in the block's own tables), since the atoms of a run share its formatting and
// most atoms have no extra: a long document of long field codes then costs a few bytes a
// character rather than tens. Positions are found through the blocks' first indexes,
// recomputed lazily from the first block an edit changed; a remembered block makes a walk
// through the text as cheap as a walk through a vector. Copies share blocks until one of
// them changes. Each block also lists where its field marks are, so that the story's fields
// are found without reading its text.
//
// An atom's kind may be changed in place, except to or from a field mark: field marks come
// and go only through insert and erase.
class AtomSeq {
 public:
  template <class Seq>
  class Iter {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Atom;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = AtomRef;

    Iter() = default;
    Iter(Seq* seq, std::int32_t i) : seq_(seq), i_(i) {}
    AtomRef operator*() const { return (*seq_)[i_]; }
    AtomRef operator[](difference_type n) const {
      return (*seq_)[i_ + static_cast<std::int32_t>(n)];
    }
    Iter& operator++() { return ++i_, *this; }
    Iter operator++(int) { return Iter(seq_, i_++); }
    Iter& operator--() { return --i_, *this; }
    Iter operator--(int) { return Iter(seq_, i_--); }
    Iter& operator+=(difference_type n) { return i_ += static_cast<std::int32_t>(n), *this; }
    Iter& operator-=(difference_type n) { return i_ -= static_cast<std::int32_t>(n), *this; }
    friend Iter operator+(Iter it, difference_type n) { return it += n; }
    friend Iter operator+(difference_type n, Iter it) { return it += n; }
    friend Iter operator-(Iter it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iter& a, const Iter& b) { return a.i_ - b.i_; }
    friend bool operator==(const Iter& a, const Iter& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const Iter& a, const Iter& b) { return a.i_ <=> b.i_; }

   private:
    Seq* seq_ = nullptr;
    std::int32_t i_ = 0;
  };
  using const_iterator = Iter<const AtomSeq>;
  using iterator = const_iterator;

  std::int32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Reading never copies a block an undo copy shares, even through a story held for
  // editing; the setters below change an atom.
  // Inlined even where the build does not optimise: every walk through the text reads here.
  [[gnu::always_inline]] AtomRef operator[](std::int32_t i) const {
    const Block& b = blockAt(i);
    return b.view(static_cast<std::size_t>(i - starts_[hint_]));
  }
  AtomRef back() const { return blocks_.back()->view(blocks_.back()->slots.size() - 1); }

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

  void setRun(std::int32_t i, RunPtr run);
  // Not to or from a field mark.
  void setChar(std::int32_t i, char16_t ch, AtomKind kind);
  void setChar(std::int32_t i, char16_t ch) { setChar(i, ch, (*this)[i].kind); }
  // The atom's extra to change, made when it has none and copied when an undo copy shares it.
  Extra& extraToChange(std::int32_t i);

  // Reading appends atom by atom.
  void push_back(Atom a);
  void reserve(std::size_t) {}
  // Inserts atoms before pos (0 <= pos <= size()).
  void insert(std::int32_t pos, std::vector<Atom> atoms);
  // Erases the atoms of [a, b) whose flag in gone (indexed from a) is set.
  void eraseWhere(std::int32_t a, std::int32_t b, const std::vector<char>& gone);

  // Calls fn(index, kind) for each field mark, in order.
  template <class Fn>
  void forEachFieldMark(Fn&& fn) const {
    std::int32_t start = 0;
    for (const auto& b : blocks_) {
      for (std::uint16_t k : b->marks)
        fn(start + k, b->slots[k].kind);
      start += static_cast<std::int32_t>(b->slots.size());
    }
  }

  static bool isFieldMark(AtomKind k) {
    return k == AtomKind::FieldBegin || k == AtomKind::FieldSep || k == AtomKind::FieldEnd;
  }

  // Atoms moved or copied by edits since the sequence was made: what an edit costs.
  std::uint64_t atomsMoved() const { return moved_; }

 private:
  struct Slot {
    char16_t ch = 0;
    AtomKind kind = AtomKind::Text;
    std::uint16_t run = 0;    // index in the block's runs
    std::uint16_t extra = 0;  // index in the block's extras; 0 is none
  };
  using Slots = std::vector<Slot, BlockAllocator<Slot>>;
  struct Block {
    Slots slots;
    std::vector<RunPtr> runs;                    // the runs its atoms use
    std::vector<std::shared_ptr<Extra>> extras;  // [0] is none
    std::vector<std::uint16_t> marks;            // indexes of field marks in slots
    std::uint16_t lastRun = 0;                   // where the last run was found

    [[gnu::always_inline]] AtomRef view(std::size_t k) const {
      const Slot& s = slots[k];
      return {s.ch, s.kind, runs[s.run], extras[s.extra]};
    }
    std::uint16_t runIndex(const RunPtr& r);
    std::uint16_t extraIndex(std::shared_ptr<Extra> e);
    void append(Atom&& a);
    void append(const Block& from, std::size_t k);
    // Drops table entries no atom uses, when the tables have grown past the atoms.
    void compactTables();
  };
  // A block splits when it reaches twice this. Small blocks keep what an edit after an undo
  // copy must copy small (4 KB here); few blocks keep the block list short, which every
  // insertion and erasure shifts.
  static constexpr std::size_t kBlock = 512;
  // Block storage comes in a few sizes, so that freed blocks are reused as they are rather
  // than leave the heap in pieces of every size.
  static std::size_t capacityFor(std::size_t n) {
    return (n + kBlock / 2 - 1) / (kBlock / 2) * (kBlock / 2);
  }
  static std::shared_ptr<Block> newBlock(std::size_t capacity);

  // A walk through the text stays in the remembered block: that case is inline. Leaves
  // hint_ at the block.
  [[gnu::always_inline]] const Block& blockAt(std::int32_t i) const {
    if (hint_ < validUpTo_ && starts_.size() == blocks_.size() + 1 && starts_[hint_] <= i &&
        i < starts_[hint_ + 1])
      return *blocks_[hint_];
    return *blocks_[blockOf(i)];
  }
  // The block to change: a block an undo copy shares is copied first.
  Block& own(std::size_t block);
  std::size_t blockOf(std::int32_t i) const;  // the block that holds i (or ends at i)
  void changedFrom(std::size_t block) {
    if (block < validUpTo_) validUpTo_ = block;
  }
  // Makes starts_ right up to the block that holds index upTo (or the last block).
  void indexBlocks(std::int32_t upTo) const;
  static void findMarks(Block& b);
  void split(std::size_t block);
  // New blocks holding atoms, cut as split would cut them.
  static std::vector<std::shared_ptr<Block>> blocksOf(std::vector<Atom>& atoms);
  // A new block of the atoms [from, to) of b.
  static std::shared_ptr<Block> piece(const Block& b, std::size_t from, std::size_t to);
  void mergeNext(std::size_t block);

  // Shared with undo copies until changed, so that a copy costs a pointer a block.
  std::vector<std::shared_ptr<Block>> blocks_;
  std::int32_t size_ = 0;
  // starts_[k]: the index of block k's first atom; right for k <= validUpTo_, which is brought
  // forward only as far as a lookup needs.
  mutable std::vector<std::int32_t> starts_;
  mutable std::size_t validUpTo_ = 0;
  mutable std::size_t hint_ = 0;
  std::uint64_t moved_ = 0;
};

}  // namespace pf::word::detail
