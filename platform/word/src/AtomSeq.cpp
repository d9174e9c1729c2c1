#include "platform/word/src/AtomSeq.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <new>

namespace pf::word::detail {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnBlockStorage = false;  // the sanitizers watch the general heap
#else
constexpr bool kOwnBlockStorage = true;
#endif
// Sizes go by 256 atoms of 8 bytes, as blocks' capacities do; longer runs come from the
// general heap.
constexpr std::size_t kStorageGrain = 256 * 8;
constexpr std::size_t kStorageSizes = 16;
constexpr std::size_t kLargePage = std::size_t{2} << 20;
// Address space taken at a time; only what is written to costs memory.
constexpr std::size_t kStorageRegion = std::size_t{64} << 20;

struct BlockStorage {
  std::mutex lock;
  void* freed[kStorageSizes] = {};  // each freed piece holds the next one's address
  char* next = nullptr;
  char* end = nullptr;
};

// Never destroyed: blocks may be freed by other objects' destructors at exit.
BlockStorage& blockStorage() {
  static auto* storage = new BlockStorage;
  return *storage;
}

bool fromBlockStorage(std::size_t bytes) {
  return kOwnBlockStorage && bytes > 0 && bytes <= kStorageGrain * kStorageSizes;
}

}  // namespace

void* allocateBlockStorage(std::size_t bytes) {
  if (!fromBlockStorage(bytes)) return ::operator new(bytes);
  const std::size_t size = (bytes + kStorageGrain - 1) / kStorageGrain;
  BlockStorage& st = blockStorage();
  std::lock_guard<std::mutex> hold(st.lock);
  if (void* p = st.freed[size - 1]) {
    st.freed[size - 1] = *static_cast<void**>(p);
    return p;
  }
  const std::size_t want = size * kStorageGrain;
  if (static_cast<std::size_t>(st.end - st.next) < want) {
    void* m = ::mmap(nullptr, kStorageRegion + kLargePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    const auto start = (reinterpret_cast<std::uintptr_t>(m) + kLargePage - 1) & ~(kLargePage - 1);
    st.next = reinterpret_cast<char*>(start);
    st.end = st.next + kStorageRegion;
    // Where the system gives large pages on request; small ones otherwise.
    (void)::madvise(st.next, kStorageRegion, MADV_HUGEPAGE);
  }
  void* p = st.next;
  st.next += want;
  return p;
}

void freeBlockStorage(void* p, std::size_t bytes) noexcept {
  if (!fromBlockStorage(bytes)) {
    ::operator delete(p);
    return;
  }
  const std::size_t size = (bytes + kStorageGrain - 1) / kStorageGrain;
  BlockStorage& st = blockStorage();
  std::lock_guard<std::mutex> hold(st.lock);
  *static_cast<void**>(p) = st.freed[size - 1];
  st.freed[size - 1] = p;
}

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
        starts_[validUpTo_] + static_cast<std::int32_t>(blocks_[validUpTo_]->slots.size());
}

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

std::uint16_t AtomSeq::Block::runIndex(const RunPtr& r) {
  // Neighbouring atoms mostly share a run.
  if (lastRun < runs.size() && runs[lastRun] == r) return lastRun;
  for (std::size_t k = 0; k < runs.size(); ++k)
    if (runs[k] == r) return lastRun = static_cast<std::uint16_t>(k);
  runs.push_back(r);
  return lastRun = static_cast<std::uint16_t>(runs.size() - 1);
}

std::uint16_t AtomSeq::Block::extraIndex(std::shared_ptr<Extra> e) {
  if (extras.empty()) extras.emplace_back();
  if (!e) return 0;
  extras.push_back(std::move(e));
  return static_cast<std::uint16_t>(extras.size() - 1);
}

void AtomSeq::Block::append(Atom&& a) {
  Slot s;
  s.ch = a.ch;
  s.kind = a.kind;
  s.run = runIndex(a.run);
  s.extra = extraIndex(std::move(a.extra));
  slots.push_back(s);
}

void AtomSeq::Block::append(const Block& from, std::size_t k) {
  Slot s = from.slots[k];
  s.run = runIndex(from.runs[s.run]);
  s.extra = extraIndex(from.extras[s.extra]);
  slots.push_back(s);
}

void AtomSeq::Block::compactTables() {
  // Entries left behind by changes are dropped once they pass the atoms: rarely enough that
  // the work stays a constant an edit.
  if (runs.size() + extras.size() <= 2 * slots.size() + 16) return;
  std::vector<std::uint16_t> runTo(runs.size(), 0xffff);
  std::vector<RunPtr> keptRuns;
  std::vector<std::shared_ptr<Extra>> keptExtras(1);
  for (Slot& s : slots) {
    if (runTo[s.run] == 0xffff) {
      runTo[s.run] = static_cast<std::uint16_t>(keptRuns.size());
      keptRuns.push_back(runs[s.run]);
    }
    s.run = runTo[s.run];
    // Each atom has an extra of its own.
    if (s.extra != 0) {
      keptExtras.push_back(std::move(extras[s.extra]));
      s.extra = static_cast<std::uint16_t>(keptExtras.size() - 1);
    }
  }
  runs = std::move(keptRuns);
  extras = std::move(keptExtras);
  lastRun = 0;
}

std::shared_ptr<AtomSeq::Block> AtomSeq::newBlock(std::size_t capacity) {
  auto b = std::make_shared<Block>();
  b->slots.reserve(capacityFor(capacity));
  b->extras.emplace_back();
  return b;
}

std::shared_ptr<AtomSeq::Block> AtomSeq::piece(const Block& b, std::size_t from, std::size_t to) {
  auto made = newBlock(to - from);
  for (std::size_t k = from; k < to; ++k)
    made->append(b, k);
  findMarks(*made);
  return made;
}

void AtomSeq::setRun(std::int32_t i, RunPtr run) {
  const std::size_t k = blockOf(i);
  Block& b = own(k);
  b.slots[static_cast<std::size_t>(i - starts_[k])].run = b.runIndex(run);
  b.compactTables();
}

void AtomSeq::setChar(std::int32_t i, char16_t ch, AtomKind kind) {
  const std::size_t k = blockOf(i);
  Slot& s = own(k).slots[static_cast<std::size_t>(i - starts_[k])];
  s.ch = ch;
  s.kind = kind;
}

Extra& AtomSeq::extraToChange(std::int32_t i) {
  const std::size_t k = blockOf(i);
  Block& b = own(k);
  Slot& s = b.slots[static_cast<std::size_t>(i - starts_[k])];
  if (s.extra == 0) {
    s.extra = b.extraIndex(std::make_shared<Extra>());
  } else if (b.extras[s.extra].use_count() > 1) {
    // Shared with an undo copy's block.
    b.extras[s.extra] = std::make_shared<Extra>(*b.extras[s.extra]);
  }
  return *b.extras[s.extra];
}

AtomSeq::Block& AtomSeq::own(std::size_t block) {
  auto& b = blocks_[block];
  if (b.use_count() > 1) {
    // Room to grow, as the copy is usually made for an edit.
    auto copy = std::make_shared<Block>();
    copy->slots.reserve(capacityFor(b->slots.size() + kBlock / 4));
    copy->slots.assign(b->slots.begin(), b->slots.end());
    copy->runs = b->runs;
    copy->extras = b->extras;
    copy->marks = b->marks;
    moved_ += b->slots.size();
    b = std::move(copy);
  }
  return *b;
}

void AtomSeq::findMarks(Block& b) {
  b.marks.clear();
  for (std::size_t k = 0; k < b.slots.size(); ++k)
    if (isFieldMark(b.slots[k].kind)) b.marks.push_back(static_cast<std::uint16_t>(k));
}

std::vector<std::shared_ptr<AtomSeq::Block>> AtomSeq::blocksOf(std::vector<Atom>& atoms) {
  const std::size_t pieces = atoms.size() < 2 * kBlock ? 1 : (atoms.size() + kBlock - 1) / kBlock;
  const std::size_t each = pieces == 1 ? atoms.size() : kBlock;
  std::vector<std::shared_ptr<Block>> made(pieces);
  for (std::size_t p = 0; p < pieces; ++p) {
    const std::size_t from = p * each, to = std::min(atoms.size(), from + each);
    made[p] = newBlock(to - from);
    for (std::size_t k = from; k < to; ++k)
      made[p]->append(std::move(atoms[k]));
    findMarks(*made[p]);
  }
  return made;
}

void AtomSeq::split(std::size_t block) {
  if (blocks_[block]->slots.size() < 2 * kBlock) return;
  const std::shared_ptr<Block> all = blocks_[block];
  const std::size_t n = all->slots.size();
  const std::size_t pieces = (n + kBlock - 1) / kBlock;
  std::vector<std::shared_ptr<Block>> made(pieces);
  for (std::size_t p = 0; p < pieces; ++p)
    made[p] = piece(*all, p * kBlock, std::min(n, p * kBlock + kBlock));
  moved_ += n;
  blocks_[block] = std::move(made.front());
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1,
                 std::make_move_iterator(made.begin() + 1), std::make_move_iterator(made.end()));
  changedFrom(block);
}

void AtomSeq::push_back(Atom a) {
  if (blocks_.empty() || blocks_.back()->slots.size() >= kBlock)
    blocks_.push_back(newBlock(kBlock));
  Block& b = own(blocks_.size() - 1);
  if (isFieldMark(a.kind)) b.marks.push_back(static_cast<std::uint16_t>(b.slots.size()));
  b.append(std::move(a));
  ++size_;
  changedFrom(blocks_.size() - 1);
}

void AtomSeq::insert(std::int32_t pos, std::vector<Atom> atoms) {
  if (atoms.empty()) return;
  if (blocks_.empty()) blocks_.push_back(newBlock(kBlock));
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
    if (blocks_[k]->slots.empty()) {
      blocks_[k] = std::move(made.front());
      blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                     std::make_move_iterator(made.begin() + 1),
                     std::make_move_iterator(made.end()));
      size_ += n;
      changedFrom(k);
      return;
    }
    if (at == 0) {
      into = k;
    } else if (at < blocks_[k]->slots.size()) {
      const std::shared_ptr<Block> whole = blocks_[k];
      blocks_[k] = piece(*whole, 0, at);
      blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                     piece(*whole, at, whole->slots.size()));
      moved_ += whole->slots.size();
    }
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(into),
                   std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    size_ += n;
    changedFrom(k);
    return;
  }
  Block& b = own(k);
  Slots tail(b.slots.begin() + static_cast<std::ptrdiff_t>(at), b.slots.end());
  moved_ += tail.size();
  b.slots.resize(at);
  for (Atom& a : atoms)
    b.append(std::move(a));
  b.slots.insert(b.slots.end(), tail.begin(), tail.end());
  findMarks(b);
  b.compactTables();
  size_ += n;
  changedFrom(k);
  split(k);
}

void AtomSeq::eraseWhere(std::int32_t a, std::int32_t b, const std::vector<char>& gone) {
  if (a >= b) return;
  std::size_t k = blockOf(a);
  const std::size_t first = k;
  std::int32_t start = starts_[k];
  std::int32_t erased = 0;
  for (; k < blocks_.size() && start < b; ++k) {
    Block& blk = own(k);
    const auto n = static_cast<std::int32_t>(blk.slots.size());
    const std::int32_t from = std::max(a, start), to = std::min(b, start + n);
    std::size_t w = static_cast<std::size_t>(from - start);
    for (std::int32_t i = from; i < start + n; ++i) {
      if (i < to && gone[static_cast<std::size_t>(i - a)]) {
        // The extra goes with its atom.
        if (const std::uint16_t x = blk.slots[static_cast<std::size_t>(i - start)].extra)
          blk.extras[x].reset();
        continue;
      }
      if (w != static_cast<std::size_t>(i - start)) blk.slots[w] = blk.slots[i - start];
      ++w;
    }
    moved_ += static_cast<std::uint64_t>(n) - static_cast<std::uint64_t>(from - start);
    erased += n - static_cast<std::int32_t>(w);
    blk.slots.resize(w);
    findMarks(blk);
    blk.compactTables();
    start += n;
  }
  size_ -= erased;
  // Emptied blocks go; the index is recomputed from the first block touched.
  blocks_.erase(std::remove_if(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                               blocks_.begin() + static_cast<std::ptrdiff_t>(k),
                               [](const auto& blk) { return blk->slots.empty(); }),
                blocks_.begin() + static_cast<std::ptrdiff_t>(k));
  changedFrom(first);
  hint_ = 0;
  // Blocks an erase left small join their neighbours, so that edits never leave a trail of
  // tiny blocks behind.
  if (first < blocks_.size()) mergeNext(first);
  if (first > 0) mergeNext(first - 1);
}

void AtomSeq::mergeNext(std::size_t block) {
  if (block + 1 >= blocks_.size() ||
      blocks_[block]->slots.size() + blocks_[block + 1]->slots.size() > kBlock)
    return;
  Block& into = own(block);
  const Block& next = *blocks_[block + 1];
  for (std::size_t k = 0; k < next.slots.size(); ++k)
    into.append(next, k);
  moved_ += next.slots.size();
  findMarks(into);
  into.compactTables();
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1);
  changedFrom(block);
}

}  // namespace pf::word::detail
