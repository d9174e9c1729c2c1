/*
 * Makes sort keys in chunks that pass through a locked queue to whichever thread takes them first.
 * Texts gather in a chunk until it is full, then it is queued; helper threads, and the caller
 * itself while finishing, take chunks and fill in their keys. The chunk list keeps the order of
 * adding, so a key is found by its number whichever thread made it. Add every text, then finish,
 * then read keys.
 */
#include "engine/src/query/SortKeyBatch.h"

#include <algorithm>
#include <system_error>

#include "engine/src/query/SortKeyMaker.h"

namespace OZ::Query {

namespace {

// Helpers besides the caller's thread: a short burst at a user's request.
constexpr unsigned kMaxHelpers = 7;

}  // namespace

SortKeyBatch::SortKeyBatch(const SortKeyMaker& maker) : maker_(maker) {}

SortKeyBatch::~SortKeyBatch() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    // Chunks not yet started are dropped; a helper busy with one completes it before its join
    // returns.
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_)
    helper.join();
}

void SortKeyBatch::add(std::string_view utf8) {
  if (!filling_) {
    filling_ = std::make_unique<Chunk>();
    filling_->ends.reserve(kChunk);
  }
  filling_->texts.append(utf8);
  filling_->ends.push_back(filling_->texts.size());
  if (filling_->ends.size() == kChunk) hand(std::move(filling_));
}

void SortKeyBatch::hand(std::unique_ptr<Chunk> chunk) {
  // Helpers get the plain pointer: the chunk stays put when chunks_ grows, and only the caller's
  // thread touches that vector.
  Chunk* handed = chunk.get();
  chunks_.push_back(std::move(chunk));
  // A second chunk tells a long batch: only then are helpers worth starting.
  if (!started_ && chunks_.size() == 2) startHelpers();
  {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.push_back(handed);
  }
  wake_.notify_one();
}

void SortKeyBatch::startHelpers() {
  started_ = true;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // One core, or an unknown count, gives no helpers and finish() makes every key; 4 cores give 3,
  // 16 give 7.
  const unsigned wanted = std::min(kMaxHelpers, cores - 1);
  copies_.reserve(wanted);
  helpers_.reserve(wanted);
  for (unsigned i = 0; i < wanted; ++i) {
    // Copied here, on the caller's thread, which owns the collator.
    std::unique_ptr<SortKeyMaker> copy = maker_.copy();
    if (!copy) break;
    const SortKeyMaker& own = *copy;
    copies_.push_back(std::move(copy));
    try {
      helpers_.emplace_back([this, &own] { helper(own); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the caller's thread makes the rest
    }
  }
}

void SortKeyBatch::helper(const SortKeyMaker& maker) {
  while (Chunk* chunk = take(true))
    make(maker, *chunk);
}

SortKeyBatch::Chunk* SortKeyBatch::take(bool wait) {
  std::unique_lock<std::mutex> guard(lock_);
  if (wait) wake_.wait(guard, [this] { return stopping_ || finishing_ || !queue_.empty(); });
  // Once finishing_ is set, helpers still empty the queue before they get null and end.
  if (stopping_ || queue_.empty()) return nullptr;
  Chunk* chunk = queue_.front();
  queue_.pop_front();
  return chunk;
}

void SortKeyBatch::make(const SortKeyMaker& maker, Chunk& chunk) {
  bool ok = true;
  try {
    chunk.keys.reserve(chunk.texts.size() * 2);
    chunk.keyEnds.reserve(chunk.ends.size());
    const std::string_view texts(chunk.texts);
    std::size_t begin = 0;
    for (std::size_t end : chunk.ends) {
      maker.appendUtf8Key(texts.substr(begin, end - begin), chunk.keys);
      chunk.keyEnds.push_back(chunk.keys.size());
      begin = end;
    }
  } catch (...) {
    // An exception leaving a helper thread would end the process. The chunk is marked done even
    // so, or finish() would wait forever.
    ok = false;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!ok) failed_ = true;
    chunk.done = true;
  }
  ready_.notify_all();
}

Store::Status SortKeyBatch::finish() {
  if (filling_) hand(std::move(filling_));
  {
    std::lock_guard<std::mutex> guard(lock_);
    finishing_ = true;
  }
  wake_.notify_all();
  while (Chunk* chunk = take(false))
    make(maker_, *chunk);
  std::unique_lock<std::mutex> guard(lock_);
  // An empty queue is not enough: helpers may still be making keys for chunks they took.
  ready_.wait(guard, [this] {
    return std::all_of(chunks_.begin(), chunks_.end(),
                       [](const std::unique_ptr<Chunk>& c) { return c->done; });
  });
  if (failed_)
    return Store::Status::error(HVServices::kErrMemory, "Out of memory while making sort keys.");
  return Store::Status::ok();
}

std::string_view SortKeyBatch::key(std::size_t n) const {
  // Every chunk but the last is full.
  const Chunk& chunk = *chunks_[n / kChunk];
  // Text 5000 is number 904 of chunk 2, so its key begins at keyEnds[903].
  const std::size_t i = n % kChunk;
  const std::size_t begin = i == 0 ? 0 : chunk.keyEnds[i - 1];
  return std::string_view(chunk.keys).substr(begin, chunk.keyEnds[i] - begin);
}

}  // namespace OZ::Query
