/*
 * Keeps a story's atoms in a list of blocks, so that an edit rewrites a few blocks rather than the
 * whole text. A story position becomes a block and an offset through an index of block starts,
 * which is extended only as far as needed and recomputed after edits. Inside a block the
 * characters take one or two bytes each, with runs and unusual atoms in sorted side lists. Copies
 * of the sequence may share blocks, so a change either goes through own, which copies a shared
 * block first, or puts a new block in place. Inserts split blocks and erases merge them.
 */
#include "platform/word/src/AtomSeq.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace pf::word::detail {

// Entries starts_[0..validUpTo_] are right; later ones may be stale. With blocks of 100, 80 and 90
// atoms and upTo 120, the entries 0, 100, 180 are filled and the walk stops there, since 180 lies
// past 120.
void AtomSeq::indexBlocks(std::int32_t upTo) const {
  if (starts_.size() != blocks_.size() + 1) {
    starts_.resize(blocks_.size() + 1);
    validUpTo_ = std::min(validUpTo_, blocks_.size());
  }
  if (validUpTo_ == 0) starts_[0] = 0;
  // Only as far as the block that holds upTo: edits made from the end of a story towards its
  // start then never walk the blocks after them again.
  for (; validUpTo_ < blocks_.size() && starts_[validUpTo_] <= upTo; ++validUpTo_)
    starts_[validUpTo_ + 1] =
        starts_[validUpTo_] + static_cast<std::int32_t>(blocks_[validUpTo_]->size());
}

// Tries the remembered block and the one after it before searching, as most walks go forwards. A
// position equal to the story's size gives the last block, because the search leaves out the final
// entry, which is an end and not a start.
std::size_t AtomSeq::blockOf(std::int32_t i) const {
  indexBlocks(i);
  const std::size_t known = validUpTo_;  // starts_[0..known] are right
  if (hint_ + 1 <= known && starts_[hint_] <= i && i < starts_[hint_ + 1]) return hint_;
  if (hint_ + 2 <= known && starts_[hint_ + 1] <= i && i < starts_[hint_ + 2]) return ++hint_;
  // The last block whose start is at or before i.
  auto it =
      std::upper_bound(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(known), i);
  std::size_t k = static_cast<std::size_t>(it - starts_.begin());
  k = k == 0 ? 0 : k - 1;
  hint_ = k;
  return k;
}

// The hint may be out of date after edits, so it is checked against the list's size before use,
// and whatever the two neighbours do not cover goes to the binary search.
const RunPtr& AtomSeq::Block::findRun(std::size_t k) const {
  const std::size_t j = runHint;
  // The span after or before the remembered one, as a walk forwards or backwards meets it.
  if (j + 1 < runs.size() && runs[j + 1].from <= k &&
      (j + 2 == runs.size() || k < runs[j + 2].from))
    return runs[runHint = static_cast<std::uint16_t>(j + 1)].run;
  if (j > 0 && j <= runs.size() && runs[j - 1].from <= k && (j == runs.size() || k < runs[j].from))
    return runs[runHint = static_cast<std::uint16_t>(j - 1)].run;
  runHint = static_cast<std::uint16_t>(spanOf(k));
  return runs[runHint].run;
}

// The hint stands for the first entry at or after the offset asked for, which need not be an exact
// match. Null therefore means a plain text atom without an extra, whose character is in the text
// itself.
const AtomSeq::Special* AtomSeq::Block::findSpecial(std::size_t k) const {
  const std::size_t n = specials.size();
  std::size_t j = specialHint;
  // The next entry (a walk forwards past one) or the one before (a walk backwards).
  if (j < n && specials[j].at < k && (j + 1 == n || specials[j + 1].at >= k))
    ++j;
  else if (j > 0 && j <= n && specials[j - 1].at >= k && (j == 1 || specials[j - 2].at < k))
    --j;
  else
    j = specialFrom(k);
  specialHint = static_cast<std::uint16_t>(j);
  return j < n && specials[j].at == k ? &specials[j] : nullptr;
}

// Finds the last span starting at or before k: with spans from 0, 4 and 9, offset 6 gives index 1.
// It relies on the spans being sorted and the first starting at 0.
std::size_t AtomSeq::Block::spanOf(std::size_t k) const {
  const auto it = std::upper_bound(runs.begin(), runs.end(), k,
                                   [](std::size_t v, const RunSpan& r) { return v < r.from; });
  return it == runs.begin() ? 0 : static_cast<std::size_t>(it - runs.begin()) - 1;
}

// The index of the first entry at or after k, or the list's size when there is none. It is also
// where a new entry for k must be inserted to keep the list sorted.
std::size_t AtomSeq::Block::specialFrom(std::size_t k) const {
  return static_cast<std::size_t>(
      std::lower_bound(specials.begin(), specials.end(), k,
                       [](const Special& sp, std::size_t v) { return sp.at < v; }) -
      specials.begin());
}

// The width can be chosen only while the block is empty, since bytes already stored would be read
// wrongly under another width.
void AtomSeq::Block::reserve(std::size_t n, bool wideText) {
  if (text.empty() && specials.empty()) wide = wideText;
  text.reserve(text.size() + (wide ? 2 * n : n));
}

void AtomSeq::Block::widenIfDense() {
  if (!wide && denseWide(size(), wideChars)) widen();
}

// Goes from one byte for each character to two, low byte first: 0x4E2D is stored as 2D, 4E. In a
// narrow block such a character has a 0 in the text and its value in the specials.
void AtomSeq::Block::widen() {
  std::vector<std::uint8_t> two(2 * text.size());
  for (std::size_t k = 0; k < text.size(); ++k)
    two[2 * k] = text[k];
  // Listed characters go into the text; an entry that said nothing else goes.
  std::size_t kept = 0;
  for (std::size_t j = 0; j < specials.size(); ++j) {
    Special& sp = specials[j];
    if (sp.wideChar) {
      two[2 * sp.at] = static_cast<std::uint8_t>(sp.ch & 0xFF);
      two[2 * sp.at + 1] = static_cast<std::uint8_t>(sp.ch >> 8);
      sp.wideChar = false;
      sp.ch = 0;
      // Entries with a kind other than Text or with an extra stay; they are still needed after
      // their character has moved.
      if (sp.kind == AtomKind::Text && !sp.extra) continue;
    }
    if (kept != j) specials[kept] = std::move(sp);
    ++kept;
  }
  specials.resize(kept);
  text = std::move(two);
  wide = true;
  // Counts only characters listed in the specials, of which a wide block has none.
  wideChars = 0;
}

// Atoms must arrive in order, which keeps both side lists sorted without a search. Offsets are
// stored in 16 bits, so a block has to stay below 65536 atoms.
void AtomSeq::Block::append(char16_t ch, AtomKind kind, const RunPtr& run,
                            std::shared_ptr<Extra> extra) {
  const auto k = static_cast<std::uint16_t>(size());
  const bool listed = !wide && ch > 0xFF;
  if (wide) {
    text.push_back(static_cast<std::uint8_t>(ch & 0xFF));
    text.push_back(static_cast<std::uint8_t>(ch >> 8));
  } else {
    text.push_back(listed ? 0 : static_cast<std::uint8_t>(ch));
  }
  if (kind != AtomKind::Text || extra || listed)
    specials.push_back({k, kind, listed, listed ? ch : char16_t{0}, std::move(extra)});
  // Runs are compared by pointer, not by content: two equal runs made separately give two spans.
  if (runs.empty() || runs.back().run != run) runs.push_back({k, run});
  if (listed) {
    ++wideChars;
    widenIfDense();
  }
}

// Copies the atoms a to b of another block to the end of this one. Extras and runs are shared with
// the source, not duplicated.
void AtomSeq::Block::appendRange(const Block& from, std::size_t a, std::size_t b) {
  if (a >= b) return;
  if (from.wide != wide) {
    // Kept differently: atom by atom.
    for (std::size_t k = a; k < b; ++k) {
      // Goes through append because it handles either width, even when this block turns wide
      // partway.
      const AtomRef at = from.view(k);
      append(at.ch, at.kind, at.run, at.extra);
    }
    return;
  }
  const std::size_t base = size();
  const std::size_t unit = wide ? 2 : 1;
  text.insert(text.end(), from.text.begin() + static_cast<std::ptrdiff_t>(unit * a),
              from.text.begin() + static_cast<std::ptrdiff_t>(unit * b));
  for (std::size_t j = from.specialFrom(a); j < from.specials.size() && from.specials[j].at < b;
       ++j) {
    const Special& sp = from.specials[j];
    // Offsets are moved from the source to this block: with 10 atoms here and a at 5, the source's
    // entry 7 becomes 12.
    specials.push_back(
        {static_cast<std::uint16_t>(base + sp.at - a), sp.kind, sp.wideChar, sp.ch, sp.extra});
    if (sp.wideChar) ++wideChars;
  }
  // The span holding a may begin before it, so its start is raised to a. A first span with the
  // same run as the last one here is skipped, which joins the two.
  for (std::size_t j = from.spanOf(a); j < from.runs.size() && from.runs[j].from < b; ++j) {
    const RunSpan& r = from.runs[j];
    if (!runs.empty() && runs.back().run == r.run) continue;
    runs.push_back(
        {static_cast<std::uint16_t>(base + std::max<std::size_t>(r.from, a) - a), r.run});
  }
  widenIfDense();
}

// Removes the flagged atoms of lo to hi in one pass; gone[0] belongs to offset lo. For six atoms,
// lo 2 and flags 1, 0, 1, 0, the table becomes 2, 2, 3, 3 with the end at 4, so the atoms from
// offsets 3 and 5 land at 2 and 3.
void AtomSeq::Block::eraseWhere(std::size_t lo, std::size_t hi, const char* gone) {
  const std::size_t n = size();
  // Each offset from lo on (and the end) where it lands.
  std::vector<std::uint16_t> to(n - lo + 1);
  std::size_t w = lo;
  const std::size_t unit = wide ? 2 : 1;
  for (std::size_t k = lo; k < n; ++k) {
    to[k - lo] = static_cast<std::uint16_t>(w);
    if (k < hi && gone[k - lo]) continue;
    if (w != k)
      std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(unit * k), unit,
                  text.begin() + static_cast<std::ptrdiff_t>(unit * w));
    ++w;
  }
  to[n - lo] = static_cast<std::uint16_t>(w);
  text.resize(unit * w);
  std::size_t kept = 0;
  for (std::size_t j = 0; j < specials.size(); ++j) {
    Special& sp = specials[j];
    if (sp.at >= lo) {
      // The extra and a listed character go with their atom.
      if (sp.at < hi && gone[sp.at - lo]) {
        if (sp.wideChar) --wideChars;
        continue;
      }
      sp.at = to[sp.at - lo];
    }
    if (kept != j) specials[kept] = std::move(sp);
    ++kept;
  }
  specials.resize(kept);
  // A span whose first atom went now starts at the next atom that stayed. Spans can thus share a
  // start or lie at the end, which tidyRuns clears up.
  for (RunSpan& r : runs)
    if (r.from >= lo) r.from = to[r.from - lo];
  tidyRuns();
}

// Restores what the searches need: starts strictly rising, the first at 0, none at or past the
// end, and no two neighbours with the same run. Starts 0, 3, 3 lose the middle span, and the outer
// two are joined if their runs are the same.
void AtomSeq::Block::tidyRuns() {
  const std::size_t n = size();
  std::size_t kept = 0;
  for (std::size_t j = 0; j < runs.size(); ++j) {
    // A span whose atoms all went starts where the next one does, or at the end.
    if (runs[j].from >= n || (j + 1 < runs.size() && runs[j + 1].from <= runs[j].from)) continue;
    if (kept > 0 && runs[kept - 1].run == runs[j].run) continue;
    if (kept != j) runs[kept] = std::move(runs[j]);
    ++kept;
  }
  runs.resize(kept);
  if (!runs.empty()) runs.front().from = 0;
}

// Changes the character and leaves the atom's kind and extra alone. In a narrow block this may
// add, reuse or remove an entry in the specials.
void AtomSeq::Block::setChar(std::size_t k, char16_t c) {
  if (wide) {
    text[2 * k] = static_cast<std::uint8_t>(c & 0xFF);
    text[2 * k + 1] = static_cast<std::uint8_t>(c >> 8);
    return;
  }
  const std::size_t j = specialFrom(k);
  const bool has = j < specials.size() && specials[j].at == k;
  if (c > 0xFF) {
    text[k] = 0;
    if (!has)
      specials.insert(specials.begin() + static_cast<std::ptrdiff_t>(j),
                      {static_cast<std::uint16_t>(k), AtomKind::Text, false, 0, nullptr});
    Special& sp = specials[j];
    if (!sp.wideChar) ++wideChars;
    sp.wideChar = true;
    sp.ch = c;
    // Must come last: widening rewrites the specials, after which sp no longer refers to this
    // entry.
    widenIfDense();
    return;
  }
  text[k] = static_cast<std::uint8_t>(c);
  if (!has || !specials[j].wideChar) return;
  --wideChars;
  specials[j].wideChar = false;
  specials[j].ch = 0;
  if (specials[j].kind == AtomKind::Text && !specials[j].extra)
    specials.erase(specials.begin() + static_cast<std::ptrdiff_t>(j));
}

// Entries exist only for atoms that need one, so going back to Text drops the entry unless an
// extra or a listed character still uses it.
void AtomSeq::Block::setKind(std::size_t k, AtomKind kind) {
  const std::size_t j = specialFrom(k);
  const auto it = specials.begin() + static_cast<std::ptrdiff_t>(j);
  if (j < specials.size() && specials[j].at == k) {
    if (kind == AtomKind::Text && !specials[j].extra && !specials[j].wideChar)
      specials.erase(it);
    else
      specials[j].kind = kind;
  } else if (kind != AtomKind::Text) {
    specials.insert(it, {static_cast<std::uint16_t>(k), kind, false, 0, nullptr});
  }
}

// Gives one atom another run and keeps the spans minimal. Setting offset 3 inside a span from 0 to
// 8 leaves spans from 0, 3 and 4, the outer two with the old run.
void AtomSeq::Block::setRun(std::size_t k, const RunPtr& run) {
  const std::size_t j = spanOf(k);
  if (runs[j].run == run) return;
  const std::size_t end = j + 1 < runs.size() ? runs[j + 1].from : size();
  const auto at = runs.begin() + static_cast<std::ptrdiff_t>(j);
  const auto pos = static_cast<std::uint16_t>(k);
  // Atoms are mostly given a new run one after another: the span before or after grows.
  if (runs[j].from == k && j > 0 && runs[j - 1].run == run) {
    if (end == k + 1)
      runs.erase(at);
    else
      ++runs[j].from;
    // If the span just removed stood between two with the same run, those now touch and have to be
    // joined.
    tidyRuns();
  } else if (end == k + 1 && j + 1 < runs.size() && runs[j + 1].run == run) {
    --runs[j + 1].from;
    tidyRuns();
  } else if (runs[j].from == k && end == k + 1) {
    // The span is this one atom, and neither neighbour has the new run, so the run can be replaced
    // in place.
    runs[j].run = run;
  } else if (runs[j].from == k) {
    ++runs[j].from;
    runs.insert(at, {pos, run});
  } else if (end == k + 1) {
    runs.insert(at + 1, {pos, run});
  } else {
    RunPtr rest = runs[j].run;
    runs.insert(at + 1, {{pos, run}, {static_cast<std::uint16_t>(k + 1), std::move(rest)}});
  }
}

// A copied block still points to the same extras, so copying the block is not enough and the extra
// is copied here too. That copy is shallow: a FieldInfo it points to stays shared.
Extra& AtomSeq::Block::extraToChange(std::size_t k) {
  const std::size_t j = specialFrom(k);
  if (j == specials.size() || specials[j].at != k)
    specials.insert(specials.begin() + static_cast<std::ptrdiff_t>(j),
                    {static_cast<std::uint16_t>(k), AtomKind::Text, false, 0, nullptr});
  std::shared_ptr<Extra>& e = specials[j].extra;
  if (!e)
    e = std::make_shared<Extra>();
  else if (e.use_count() > 1)
    e = std::make_shared<Extra>(*e);  // shared with an undo copy's block
  return *e;
}

// The text is shrunk only when more than an eighth is spare: 4000 bytes in a capacity of 4500 stay
// as they are, in 4600 they are moved.
void AtomSeq::Block::tighten() {
  if (text.capacity() > text.size() + text.size() / 8) text.shrink_to_fit();
  specials.shrink_to_fit();
  runs.shrink_to_fit();
}

std::size_t AtomSeq::Block::bytesHeld() const {
  // Estimates an allocation as the bytes plus 8, rounded up to a multiple of 16 and at least 32:
  // 100 bytes count as 112. What extras and runs point to is not counted.
  auto heap = [](std::size_t bytes) {
    return bytes == 0 ? 0 : std::max<std::size_t>(32, (bytes + 23) / 16 * 16);
  };
  return heap(sizeof(Block) + 16) + heap(text.capacity()) +
         heap(specials.capacity() * sizeof(Special)) + heap(runs.capacity() * sizeof(RunSpan));
}

std::shared_ptr<AtomSeq::Block> AtomSeq::newBlock() {
  return std::make_shared<Block>();
}

// A piece of a wide block is measured afresh, so it becomes narrow again when its own share of
// wide characters is low.
std::shared_ptr<AtomSeq::Block> AtomSeq::piece(const Block& b, std::size_t from, std::size_t to) {
  auto made = newBlock();
  std::size_t wideChars = 0;
  if (b.wide)
    for (std::size_t k = from; k < to; ++k)
      wideChars += b.textAt(k) > 0xFF ? 1 : 0;
  made->reserve(to - from, b.wide && denseWide(to - from, wideChars));
  made->appendRange(b, from, to);
  made->tighten();
  return made;
}

std::size_t AtomSeq::bytesHeld() const {
  std::size_t bytes = 0;
  // A block shared with a copy is counted by none of its holders.
  for (const auto& b : blocks_)
    if (b.use_count() == 1) bytes += b->bytesHeld();
  return bytes;
}

void AtomSeq::setRun(std::int32_t i, RunPtr run) {
  const std::size_t k = blockOf(i);
  own(k).setRun(static_cast<std::size_t>(i - starts_[k]), run);
}

void AtomSeq::setChar(std::int32_t i, char16_t ch, AtomKind kind) {
  const std::size_t k = blockOf(i);
  Block& b = own(k);
  const auto at = static_cast<std::size_t>(i - starts_[k]);
  b.setChar(at, ch);
  // Looks the entry up again, because setting the character may have added or removed it or
  // widened the block.
  b.setKind(at, kind);
}

Extra& AtomSeq::extraToChange(std::int32_t i) {
  const std::size_t k = blockOf(i);
  return own(k).extraToChange(static_cast<std::size_t>(i - starts_[k]));
}

// Must be called before a block's atoms are changed; writing to a shared block directly would
// change the copies too. The size stays the same, so the start index remains right.
AtomSeq::Block& AtomSeq::own(std::size_t block) {
  auto& b = blocks_[block];
  if (b.use_count() > 1) {
    moved_ += b->size();
    b = std::make_shared<Block>(*b);
  }
  return *b;
}

std::vector<std::shared_ptr<AtomSeq::Block>> AtomSeq::blocksOf(std::vector<Atom>& atoms) {
  // If kBlock were 100, 150 atoms would stay one block, while 250 would make three of 84, 84 and
  // 82.
  const std::size_t pieces = atoms.size() < 2 * kBlock ? 1 : (atoms.size() + kBlock - 1) / kBlock;
  // Pieces of one size: a text a little over a block long leaves no small block behind.
  const std::size_t each = (atoms.size() + pieces - 1) / pieces;
  std::vector<std::shared_ptr<Block>> made(pieces);
  for (std::size_t p = 0; p < pieces; ++p) {
    const std::size_t from = p * each, to = std::min(atoms.size(), from + each);
    made[p] = newBlock();
    // The wide characters are counted before the loop below moves the atoms out of the vector.
    made[p]->reserve(to - from,
                     denseWide(to - from, static_cast<std::size_t>(std::count_if(
                                              atoms.begin() + static_cast<std::ptrdiff_t>(from),
                                              atoms.begin() + static_cast<std::ptrdiff_t>(to),
                                              [](const Atom& a) { return a.ch > 0xFF; }))));
    for (std::size_t k = from; k < to; ++k)
      made[p]->append(std::move(atoms[k]));
    made[p]->tighten();
  }
  return made;
}

// Blocks may grow to just under twice kBlock before they are cut, so repeated small inserts do not
// split each time.
void AtomSeq::split(std::size_t block) {
  if (blocks_[block]->size() < 2 * kBlock) return;
  const std::shared_ptr<Block> all = blocks_[block];
  const std::size_t n = all->size();
  const std::size_t pieces = (n + kBlock - 1) / kBlock;
  const std::size_t each = (n + pieces - 1) / pieces;
  std::vector<std::shared_ptr<Block>> made(pieces);
  for (std::size_t p = 0; p < pieces; ++p)
    made[p] = piece(*all, p * each, std::min(n, p * each + each));
  moved_ += n;
  blocks_[block] = std::move(made.front());
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1,
                 std::make_move_iterator(made.begin() + 1), std::make_move_iterator(made.end()));
  changedFrom(block);
}

void AtomSeq::push_back(Atom a) {
  if (blocks_.empty() || blocks_.back()->size() >= kBlock) {
    // Gives back the room reserved for a full block, but leaves a shared block untouched.
    if (!blocks_.empty() && blocks_.back().use_count() == 1) blocks_.back()->tighten();
    blocks_.push_back(newBlock());
    blocks_.back()->reserve(kBlock, false);
  }
  own(blocks_.size() - 1).append(std::move(a));
  ++size_;
  changedFrom(blocks_.size() - 1);
}

void AtomSeq::insert(std::int32_t pos, std::vector<Atom> atoms) {
  if (atoms.empty()) return;
  if (blocks_.empty()) blocks_.push_back(newBlock());
  // Needed even at position 0, where blockOf is not called but starts_[0] is read below.
  indexBlocks(pos);
  // At a block boundary the atoms join the block before, which keeps appending cheap.
  std::size_t k = pos == 0 ? 0 : blockOf(pos - 1);
  const auto n = static_cast<std::int32_t>(atoms.size());
  const auto at = static_cast<std::size_t>(pos - starts_[k]);
  moved_ += atoms.size();
  if (atoms.size() >= kBlock) {
    // A long text becomes blocks of its own: the block it lands in is cut at the position
    // rather than grown and copied, so a document of many long edits (field codes) does
    // not move and reallocate its blocks again and again.
    std::vector<std::shared_ptr<Block>> made = blocksOf(atoms);
    std::size_t into = k + 1;
    // An empty block is replaced rather than kept, since only an empty sequence should lead to
    // one.
    if (blocks_[k]->size() == 0) {
      blocks_[k] = std::move(made.front());
      blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                     std::make_move_iterator(made.begin() + 1),
                     std::make_move_iterator(made.end()));
      size_ += n;
      changedFrom(k);
      return;
    }
    // Happens only at position 0, because otherwise pos - 1 lies in this block. At the block's end
    // neither branch applies and the new blocks simply follow it.
    if (at == 0) {
      into = k;
    } else if (at < blocks_[k]->size()) {
      const std::shared_ptr<Block> whole = blocks_[k];
      // For a block of 100 cut at 40, the pieces of 40 and 60 take places k and k + 1, and the new
      // blocks then go between them at k + 1.
      blocks_[k] = piece(*whole, 0, at);
      blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                     piece(*whole, at, whole->size()));
      moved_ += whole->size();
    }
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(into),
                   std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    size_ += n;
    changedFrom(k);
    return;
  }
  // The block made again at its new size: grown in place it would keep twice the room it
  // needs, and a block an undo copy shares would be copied first.
  const Block& old = *blocks_[k];
  auto made = newBlock();
  made->reserve(old.size() + atoms.size(), old.wide);
  made->appendRange(old, 0, at);
  for (Atom& a : atoms)
    made->append(std::move(a));
  made->appendRange(old, at, old.size());
  made->tighten();
  // Read before the next line, which may free the block that old refers to.
  moved_ += old.size();
  blocks_[k] = std::move(made);
  size_ += n;
  changedFrom(k);
  split(k);
}

// The vector gone has one flag for each position from a on. The start is carried along with the
// sizes before erasing, as the index is not extended past the block of a. With blocks of 100 and
// 80, a 90 and b 120, the second block gets offsets 0 to 20 and the flags from 10 on.
void AtomSeq::eraseWhere(std::int32_t a, std::int32_t b, const std::vector<char>& gone) {
  if (a >= b) return;
  std::size_t k = blockOf(a);
  const std::size_t first = k;
  std::int32_t start = starts_[k];
  std::int32_t erased = 0;
  for (; k < blocks_.size() && start < b; ++k) {
    Block& blk = own(k);
    const auto n = static_cast<std::int32_t>(blk.size());
    const std::int32_t from = std::max(a, start), to = std::min(b, start + n);
    blk.eraseWhere(static_cast<std::size_t>(from - start), static_cast<std::size_t>(to - start),
                   gone.data() + (from - a));
    moved_ += static_cast<std::uint64_t>(n) - static_cast<std::uint64_t>(from - start);
    erased += n - static_cast<std::int32_t>(blk.size());
    start += n;
  }
  size_ -= erased;
  // Emptied blocks go; the index is recomputed from the first block touched.
  blocks_.erase(std::remove_if(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                               blocks_.begin() + static_cast<std::ptrdiff_t>(k),
                               [](const auto& blk) { return blk->size() == 0; }),
                blocks_.begin() + static_cast<std::ptrdiff_t>(k));
  changedFrom(first);
  hint_ = 0;
  // Blocks an erase left small join their neighbours, so that edits never leave a trail of
  // tiny blocks behind.
  if (first < blocks_.size()) mergeNext(first);
  // Done second, since merging the earlier pair first would shift the block at first. If kBlock
  // were 100, sizes 90, 20, 30 with first at 1 become 90, 50 and then stay.
  if (first > 0) mergeNext(first - 1);
}

// Joins two neighbours only when the result fits in kBlock. The second block is only read, so it
// need not be owned even when a copy shares it.
void AtomSeq::mergeNext(std::size_t block) {
  if (block + 1 >= blocks_.size() || blocks_[block]->size() + blocks_[block + 1]->size() > kBlock)
    return;
  Block& into = own(block);
  const Block& next = *blocks_[block + 1];
  into.appendRange(next, 0, next.size());
  moved_ += next.size();
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1);
  changedFrom(block);
}

}  // namespace pf::word::detail
