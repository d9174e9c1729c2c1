#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/word/src/Atom.h"

namespace pf::word::detail {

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

// A story's atoms, held in blocks of a thousand or two so that an edit moves only the block it
// touches. A block keeps its characters a byte each while they all fit one (two once one
// needs them), the runs as spans of atoms and the atoms that are not plain text or carry an
// extra in a short list: the atoms of a run share its formatting and most atoms are text
// without an extra, so a long document of long field codes costs about a byte a character.
// Positions are found through the blocks' first indexes, recomputed lazily from the first
// block an edit changed; a remembered block, and in it the remembered span and entry, make a
// walk through the text as cheap as a walk through a vector. Copies share blocks until one of
// them changes.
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
  AtomRef back() const { return blocks_.back()->view(blocks_.back()->size() - 1); }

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
  // Inserts atoms before pos (0 <= pos <= size()).
  void insert(std::int32_t pos, std::vector<Atom> atoms);
  // Erases the atoms of [a, b) whose flag in gone (indexed from a) is set.
  void eraseWhere(std::int32_t a, std::int32_t b, const std::vector<char>& gone);

  // Calls fn(index, kind) for each field mark, in order.
  template <class Fn>
  void forEachFieldMark(Fn&& fn) const {
    std::int32_t start = 0;
    for (const auto& b : blocks_) {
      for (const Special& sp : b->specials)
        if (isFieldMark(sp.kind)) fn(start + sp.at, sp.kind);
      start += static_cast<std::int32_t>(b->size());
    }
  }

  static bool isFieldMark(AtomKind k) {
    return k == AtomKind::FieldBegin || k == AtomKind::FieldSep || k == AtomKind::FieldEnd;
  }

  // Atoms moved or copied by edits since the sequence was made: what an edit costs.
  std::uint64_t atomsMoved() const { return moved_; }
  // The memory the blocks hold that no other sequence shares, as the heap gives it.
  std::size_t bytesHeld() const;

 private:
  // The atoms from `from` on (to the next span's) share run.
  struct RunSpan {
    std::uint16_t from;
    RunPtr run;
  };
  // An atom other than a character of one byte in plain text without an extra; a block lists
  // only these.
  struct Special {
    std::uint16_t at;
    AtomKind kind;
    bool wideChar = false;  // the character is ch, not the byte at its place
    char16_t ch = 0;
    std::shared_ptr<Extra> extra;
  };
  struct Block {
    // A byte a character; a character past 0xFF is listed with the others (its byte says
    // nothing), until they are many: then two bytes each (low byte first).
    std::vector<std::uint8_t> text;
    bool wide = false;
    std::uint16_t wideChars = 0;    // listed characters past 0xFF
    std::vector<Special> specials;  // by offset
    std::vector<RunSpan> runs;      // by offset, the first from 0; neighbours differ
    // Where the last lookups landed: a walk reads the same span and entry again.
    mutable std::uint16_t runHint = 0;
    mutable std::uint16_t specialHint = 0;

    std::size_t size() const { return wide ? text.size() / 2 : text.size(); }
    // The character kept in the text (for an atom listed with its character, nothing).
    [[gnu::always_inline]] char16_t textAt(std::size_t k) const {
      if (!wide) return text[k];
      return static_cast<char16_t>(text[2 * k] | text[2 * k + 1] << 8);
    }
    [[gnu::always_inline]] const RunPtr& runAt(std::size_t k) const {
      const std::size_t j = runHint;
      if (j < runs.size() && runs[j].from <= k && (j + 1 == runs.size() || k < runs[j + 1].from))
        return runs[j].run;
      return findRun(k);
    }
    // The entry of atom k, or null; the hint is the first entry at or after the last atom
    // asked for.
    [[gnu::always_inline]] const Special* specialAt(std::size_t k) const {
      const std::size_t j = specialHint, n = specials.size();
      if (j <= n && (j == 0 || specials[j - 1].at < k) && (j == n || specials[j].at >= k))
        return j < n && specials[j].at == k ? &specials[j] : nullptr;
      return findSpecial(k);
    }
    [[gnu::always_inline]] AtomRef view(std::size_t k) const {
      const Special* sp = specialAt(k);
      if (!sp) return {textAt(k), AtomKind::Text, runAt(k), kNoExtra};
      return {sp->wideChar ? sp->ch : textAt(k), sp->kind, runAt(k), sp->extra};
    }
    const RunPtr& findRun(std::size_t k) const;
    const Special* findSpecial(std::size_t k) const;
    std::size_t spanOf(std::size_t k) const;       // the run span that holds k
    std::size_t specialFrom(std::size_t k) const;  // the first entry at or after k

    void reserve(std::size_t n, bool wideText);
    // Two bytes a character, when listing the characters past 0xFF costs more.
    void widenIfDense();
    void widen();
    void append(char16_t ch, AtomKind kind, const RunPtr& run, std::shared_ptr<Extra> extra);
    void append(Atom&& a) { append(a.ch, a.kind, a.run, std::move(a.extra)); }
    void appendRange(const Block& from, std::size_t a, std::size_t b);
    // Erases the atoms of [lo, hi) whose flag in gone (indexed from lo) is set.
    void eraseWhere(std::size_t lo, std::size_t hi, const char* gone);
    void setChar(std::size_t k, char16_t c);
    void setKind(std::size_t k, AtomKind kind);
    void setRun(std::size_t k, const RunPtr& run);
    Extra& extraToChange(std::size_t k);
    // Drops spans left empty and joins neighbours of one run.
    void tidyRuns();
    // Gives back the room a block made afresh grew into: most blocks are never changed again.
    void tighten();
    std::size_t bytesHeld() const;
  };
  static inline const std::shared_ptr<Extra> kNoExtra{};
  // Whether n characters of which many are past 0xFF are best kept in two bytes each: an
  // entry in the list costs two dozen bytes.
  static bool denseWide(std::size_t n, std::size_t many) { return 24 * many > n + 64; }
  // A block splits when it reaches twice this. Small blocks keep what an edit after an undo
  // copy must copy small (one or two KB of text here); few blocks keep the block list short,
  // which every insertion and erasure shifts.
  static constexpr std::size_t kBlock = 1024;
  static std::shared_ptr<Block> newBlock();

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
