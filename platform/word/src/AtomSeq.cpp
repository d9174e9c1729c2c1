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
// Sizes go by 64 atoms, as blocks' capacities do; longer runs come from the general heap.
constexpr std::size_t kStorageGrain = 64 * sizeof(Atom);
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
        starts_[validUpTo_] + static_cast<std::int32_t>(blocks_[validUpTo_]->atoms.size());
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

const Atom& AtomSeq::atElsewhere(std::int32_t i) const {
  const std::size_t k = blockOf(i);
  return blocks_[k]->atoms[static_cast<std::size_t>(i - starts_[k])];
}

Atom& AtomSeq::mut(std::int32_t i) {
  const std::size_t k = blockOf(i);
  return own(k).atoms[static_cast<std::size_t>(i - starts_[k])];
}

AtomSeq::Block& AtomSeq::own(std::size_t block) {
  auto& b = blocks_[block];
  if (b.use_count() > 1) {
    // Room to grow, as the copy is usually made for an edit.
    auto copy = std::make_shared<Block>();
    copy->atoms.reserve(capacityFor(b->atoms.size() + kBlock / 4));
    copy->atoms.assign(b->atoms.begin(), b->atoms.end());
    copy->marks = b->marks;
    b = std::move(copy);
  }
  return *b;
}

void AtomSeq::findMarks(Block& b) {
  b.marks.clear();
  for (std::size_t k = 0; k < b.atoms.size(); ++k)
    if (isFieldMark(b.atoms[k].kind)) b.marks.push_back(static_cast<std::uint16_t>(k));
}

std::vector<std::shared_ptr<AtomSeq::Block>> AtomSeq::blocksOf(std::vector<Atom>& atoms) {
  const std::size_t pieces = atoms.size() < 2 * kBlock ? 1 : (atoms.size() + kBlock - 1) / kBlock;
  const std::size_t each = pieces == 1 ? atoms.size() : kBlock;
  std::vector<std::shared_ptr<Block>> made(pieces);
  for (std::size_t p = 0; p < pieces; ++p) {
    const std::size_t from = p * each, to = std::min(atoms.size(), from + each);
    made[p] = std::make_shared<Block>();
    made[p]->atoms.reserve(capacityFor(to - from));
    made[p]->atoms.assign(
        std::make_move_iterator(atoms.begin() + static_cast<std::ptrdiff_t>(from)),
        std::make_move_iterator(atoms.begin() + static_cast<std::ptrdiff_t>(to)));
    findMarks(*made[p]);
  }
  return made;
}

void AtomSeq::split(std::size_t block) {
  if (blocks_[block]->atoms.size() < 2 * kBlock) return;
  Atoms all = std::move(own(block).atoms);
  const std::size_t pieces = (all.size() + kBlock - 1) / kBlock;
  std::vector<std::shared_ptr<Block>> made(pieces);
  for (std::size_t p = 0; p < pieces; ++p) {
    const std::size_t from = p * kBlock, to = std::min(all.size(), from + kBlock);
    made[p] = std::make_shared<Block>();
    made[p]->atoms.reserve(capacityFor(to - from));
    made[p]->atoms.assign(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(from)),
                          std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(to)));
    findMarks(*made[p]);
  }
  blocks_[block] = std::move(made.front());
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1,
                 std::make_move_iterator(made.begin() + 1), std::make_move_iterator(made.end()));
  changedFrom(block);
}

void AtomSeq::push_back(Atom a) {
  if (blocks_.empty() || blocks_.back()->atoms.size() >= kBlock) {
    blocks_.push_back(std::make_shared<Block>());
    blocks_.back()->atoms.reserve(capacityFor(kBlock));
  }
  Block& b = own(blocks_.size() - 1);
  if (isFieldMark(a.kind)) b.marks.push_back(static_cast<std::uint16_t>(b.atoms.size()));
  b.atoms.push_back(std::move(a));
  ++size_;
  changedFrom(blocks_.size() - 1);
}

void AtomSeq::insert(std::int32_t pos, std::vector<Atom> atoms) {
  if (atoms.empty()) return;
  if (blocks_.empty()) blocks_.push_back(std::make_shared<Block>());
  indexBlocks(pos);
  // At a block boundary the atoms join the block before, which keeps appending cheap.
  std::size_t k = pos == 0 ? 0 : blockOf(pos - 1);
  const auto n = static_cast<std::int32_t>(atoms.size());
  const auto at = static_cast<std::ptrdiff_t>(pos - starts_[k]);
  if (atoms.size() >= kBlock / 2) {
    // A long text becomes blocks of its own: the block it lands in is cut at the position
    // rather than grown and copied, so a document of many long edits (field codes) does
    // not move and reallocate its blocks again and again.
    std::vector<std::shared_ptr<Block>> made = blocksOf(atoms);
    std::size_t into = k + 1;
    if (blocks_[k]->atoms.empty()) {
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
    } else if (at < static_cast<std::ptrdiff_t>(blocks_[k]->atoms.size())) {
      Block& b = own(k);
      auto tail = std::make_shared<Block>();
      tail->atoms.assign(std::make_move_iterator(b.atoms.begin() + at),
                         std::make_move_iterator(b.atoms.end()));
      b.atoms.erase(b.atoms.begin() + at, b.atoms.end());
      findMarks(b);
      findMarks(*tail);
      blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(k) + 1, std::move(tail));
    }
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(into),
                   std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    size_ += n;
    changedFrom(k);
    return;
  }
  Block& b = own(k);
  b.atoms.insert(b.atoms.begin() + at, std::make_move_iterator(atoms.begin()),
                 std::make_move_iterator(atoms.end()));
  findMarks(b);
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
    const auto n = static_cast<std::int32_t>(blk.atoms.size());
    const std::int32_t from = std::max(a, start), to = std::min(b, start + n);
    std::size_t w = static_cast<std::size_t>(from - start);
    for (std::int32_t i = from; i < start + n; ++i) {
      if (i < to && gone[static_cast<std::size_t>(i - a)]) continue;
      if (w != static_cast<std::size_t>(i - start)) blk.atoms[w] = std::move(blk.atoms[i - start]);
      ++w;
    }
    erased += n - static_cast<std::int32_t>(w);
    blk.atoms.resize(w);
    findMarks(blk);
    start += n;
  }
  size_ -= erased;
  // Emptied blocks go; the index is recomputed from the first block touched.
  blocks_.erase(std::remove_if(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                               blocks_.begin() + static_cast<std::ptrdiff_t>(k),
                               [](const auto& blk) { return blk->atoms.empty(); }),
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
      blocks_[block]->atoms.size() + blocks_[block + 1]->atoms.size() > kBlock)
    return;
  Block& into = own(block);
  auto& next = blocks_[block + 1];
  if (next.use_count() > 1)
    into.atoms.insert(into.atoms.end(), next->atoms.begin(), next->atoms.end());
  else
    into.atoms.insert(into.atoms.end(), std::make_move_iterator(next->atoms.begin()),
                      std::make_move_iterator(next->atoms.end()));
  findMarks(into);
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1);
  changedFrom(block);
}

}  // namespace pf::word::detail
