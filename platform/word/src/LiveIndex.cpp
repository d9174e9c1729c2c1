/*
 * Keeps the live positions of a story correct through edits. A position's value is its own raw_
 * plus the offset of the block holding it, so inserted() and erased() rewrite raw_ near the edit
 * and change only the offset of later blocks. Both start at the block blockFor() finds by binary
 * search, while add() and remove() keep the blocks sorted, splitting or joining them as they fill
 * and drain. Two rules carry all of this: stored values never decrease from one point to the next,
 * also across blocks, and no block stays empty.
 */
#include "platform/word/src/LiveIndex.h"

#include <algorithm>
#include <utility>

#include "platform/word/src/DocState.h"

namespace pf::word::detail {

std::int32_t LivePos::value() const {
  // The end of an anchored span ignores its own raw_: with the start at 7 it reads 8, so moving
  // the start is enough.
  if (isEnd_ && owner_->anchored) return owner_->start.value() + 1;
  return stored();
}

LivePos& LivePos::operator=(std::int32_t v) {
  // A registered position goes through the index, which finds its new sorted place; writing raw_
  // here would break the order and add the block's offset to v.
  if (block_)
    block_->index->move(*this, v);
  else
    raw_ = v;
  return *this;
}

LiveStory& LiveStory::operator=(int id) {
  if (owner_->doc && !owner_->dead && id != id_)
    owner_->doc->moveLiveToStory(*owner_, id);
  else
    id_ = id;
  return *this;
}

LiveIndex::~LiveIndex() {
  clear();
}

std::size_t LiveIndex::blockFor(std::int32_t v) const {
  // Calling back() on each block relies on no block being empty.
  const auto it = std::partition_point(
      blocks_.begin(), blocks_.end(),
      [v](const std::unique_ptr<LiveBlock>& b) { return b->points.back()->stored() < v; });
  return static_cast<std::size_t>(it - blocks_.begin());
}

void LiveIndex::add(LivePos& p, std::int32_t v) {
  if (blocks_.empty()) {
    blocks_.push_back(std::make_unique<LiveBlock>());
    blocks_.back()->index = this;
    blocks_.back()->points.push_back(&p);
    p.block_ = blocks_.back().get();
    p.raw_ = v;
    return;
  }
  // A value beyond every block's last point joins the last block.
  const std::size_t k = std::min(blockFor(v), blocks_.size() - 1);
  LiveBlock& b = *blocks_[k];
  const std::int32_t raw = v - b.offset;
  // The new point goes after those of equal value. With a block offset of 10, v = 25 is held as
  // raw 15.
  const auto at = std::upper_bound(b.points.begin(), b.points.end(), raw,
                                   [](std::int32_t r, const LivePos* q) { return r < q->raw_; });
  b.points.insert(at, &p);
  p.block_ = &b;
  p.raw_ = raw;
  if (b.points.size() > 2 * kBlock) split(k);
}

void LiveIndex::remove(LivePos& p) {
  LiveBlock* b = p.block_;
  if (!b) return;
  // Read while the block's offset still counts; raw_ then takes the full value, so the position
  // reads the same once unregistered.
  const std::int32_t v = p.stored();
  // Positions of one value sit together: look among them only.
  auto it = std::lower_bound(b->points.begin(), b->points.end(), p.raw_,
                             [](const LivePos* q, std::int32_t r) { return q->raw_ < r; });
  while (it != b->points.end() && *it != &p)
    ++it;
  if (it != b->points.end()) b->points.erase(it);
  p.block_ = nullptr;
  p.raw_ = v;
  for (std::size_t k = 0; k < blocks_.size(); ++k)
    if (blocks_[k].get() == b) {
      dropIfEmpty(k);
      break;
    }
}

void LiveIndex::split(std::size_t k) {
  LiveBlock& b = *blocks_[k];
  auto next = std::make_unique<LiveBlock>();
  next->index = this;
  next->offset = b.offset;
  // 513 points become 256 and 257. The new block copies the offset, so the raw_ values moved into
  // it stay right.
  const auto half = b.points.begin() + static_cast<std::ptrdiff_t>(b.points.size() / 2);
  next->points.assign(half, b.points.end());
  b.points.erase(half, b.points.end());
  for (LivePos* q : next->points)
    q->block_ = next.get();
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(k) + 1, std::move(next));
}

void LiveIndex::dropIfEmpty(std::size_t k) {
  LiveBlock& b = *blocks_[k];
  // A small block joins the next one while both fit in one: edits then visit fewer blocks.
  if (!b.points.empty() && k + 1 < blocks_.size() && b.points.size() < kBlock / 4 &&
      b.points.size() + blocks_[k + 1]->points.size() <= 2 * kBlock) {
    LiveBlock& n = *blocks_[k + 1];
    for (LivePos* q : b.points) {
      // The value must survive the change of offset: raw 10 under offset 5 becomes raw 13 under
      // offset 2, still 15.
      q->raw_ += b.offset - n.offset;
      q->block_ = &n;
    }
    n.points.insert(n.points.begin(), b.points.begin(), b.points.end());
    b.points.clear();
  }
  if (b.points.empty()) blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(k));
}

void LiveIndex::inserted(std::int32_t pos, std::int32_t n) {
  std::size_t k = blockFor(pos);
  if (k == blocks_.size()) return;
  // The positions at pos: decided first (an end's start may sit among them), then put back
  // into the same places, those that stay before those that move.
  struct Slot {
    LiveBlock* block;
    std::size_t index;
  };
  std::vector<Slot> slots;
  std::vector<LivePos*> stay, go;
  std::size_t i = static_cast<std::size_t>(
      std::lower_bound(blocks_[k]->points.begin(), blocks_[k]->points.end(),
                       pos - blocks_[k]->offset,
                       [](const LivePos* q, std::int32_t r) { return q->raw_ < r; }) -
      blocks_[k]->points.begin());
  while (k < blocks_.size()) {
    LiveBlock& b = *blocks_[k];
    while (i < b.points.size() && b.points[i]->stored() == pos) {
      LivePos* q = b.points[i];
      // Inserting 3 atoms at 5 leaves the end of [2, 5] at 5 but takes both ends of [5, 5] to 8.
      // The start is read before any raw_ changes, or the answer would depend on the visiting
      // order.
      const bool moves = !q->isEnd_ || q->owner_->start.value() >= pos;
      (moves ? go : stay).push_back(q);
      slots.push_back({&b, i});
      ++i;
    }
    // A run of equal positions may continue in the next block, so the search goes on there when
    // this one is used up.
    if (i < b.points.size() || k + 1 == blocks_.size()) break;
    ++k;
    i = 0;
  }
  std::size_t s = 0;
  // A point may land in another block than before, so block_ and raw_ are both set anew from its
  // slot.
  for (LivePos* q : stay) {
    q->block_ = slots[s].block;
    q->block_->points[slots[s++].index] = q;
    q->raw_ = pos - q->block_->offset;
  }
  for (LivePos* q : go) {
    q->block_ = slots[s].block;
    q->block_->points[slots[s++].index] = q;
    q->raw_ = pos + n - q->block_->offset;
  }
  if (k == blocks_.size()) return;
  // The rest of this block one by one, the later blocks whole.
  LiveBlock& b = *blocks_[k];
  for (; i < b.points.size(); ++i)
    b.points[i]->raw_ += n;
  for (++k; k < blocks_.size(); ++k)
    blocks_[k]->offset += n;
}

void LiveIndex::erased(std::int32_t a, std::int32_t b, std::int32_t removed,
                       const std::function<std::int32_t(std::int32_t)>& map,
                       const std::function<bool(std::int32_t)>& gone) {
  std::size_t k = blockFor(a);
  if (k == blocks_.size()) return;
  std::vector<Live*> died;
  std::size_t i = static_cast<std::size_t>(
      std::lower_bound(blocks_[k]->points.begin(), blocks_[k]->points.end(), a - blocks_[k]->offset,
                       [](const LivePos* q, std::int32_t r) { return q->raw_ < r; }) -
      blocks_[k]->points.begin());
  // Positions inside the deletion, each where the map puts it (the order stays).
  for (; k < blocks_.size(); ++k, i = 0) {
    LiveBlock& blk = *blocks_[k];
    for (; i < blk.points.size(); ++i) {
      LivePos* q = blk.points[i];
      const std::int32_t v = q->stored();
      if (v >= b) break;
      // Only noted here: remove() may erase or join blocks, which would upset this walk.
      if (q->owner_->anchored && gone(v)) died.push_back(q->owner_);
      q->raw_ = map(v) - blk.offset;
    }
    if (i < blk.points.size()) break;
  }
  if (k < blocks_.size()) {
    LiveBlock& blk = *blocks_[k];
    for (; i < blk.points.size(); ++i)
      blk.points[i]->raw_ -= removed;
    for (++k; k < blocks_.size(); ++k)
      blocks_[k]->offset -= removed;
  }
  // By now every raw_ and offset is final and sorted, which remove() needs for its binary search.
  for (Live* l : died) {
    l->dead = true;
    remove(l->start);
  }
}

void LiveIndex::clear() {
  for (auto& b : blocks_)
    for (LivePos* q : b->points) {
      // Folds the offset into raw_ before the blocks are freed, so positions that outlive the
      // index keep their values and hold no dangling pointer.
      q->raw_ += b->offset;
      q->block_ = nullptr;
    }
  blocks_.clear();
}

}  // namespace pf::word::detail
