#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/src/storage/Status.h"

namespace OZ::Query {

class SortKeyMaker;

// Makes the collation keys of many texts: while the caller goes on reading
// texts, those it has handed over are made on a few helper threads, each with
// a copy of the collator. Few texts are made on the caller's thread alone.
// The keys are those SortKeyMaker::textKey gives one by one.
class SortKeyBatch {
 public:
  explicit SortKeyBatch(const SortKeyMaker& maker);
  ~SortKeyBatch();
  SortKeyBatch(const SortKeyBatch&) = delete;
  SortKeyBatch& operator=(const SortKeyBatch&) = delete;

  // Texts are handed over this many at a time.
  static constexpr std::size_t kChunk = 2048;

  // Copies the UTF-8 text; its key is key(n) for the n-th call, counting from 0.
  void add(std::string_view utf8);
  // Waits for every key, helping with those not yet started. Texts are not
  // added after this.
  Store::Status finish();
  // After finish(): the key of a text, valid while the batch lives.
  std::string_view key(std::size_t n) const;

 private:
  struct Chunk {
    std::string texts;
    std::vector<std::size_t> ends;  // where each text ends in `texts`
    std::string keys;
    std::vector<std::size_t> keyEnds;
    bool done = false;
  };

  void hand(std::unique_ptr<Chunk> chunk);
  void startHelpers();
  void helper(const SortKeyMaker& maker);
  // Takes a queued chunk; null when none is left and no more will come, or,
  // without `wait`, when none is queued now.
  Chunk* take(bool wait);
  void make(const SortKeyMaker& maker, Chunk& chunk);

  const SortKeyMaker& maker_;
  std::unique_ptr<Chunk> filling_;
  std::vector<std::unique_ptr<Chunk>> chunks_;  // in order
  std::deque<Chunk*> queue_;
  std::vector<std::unique_ptr<SortKeyMaker>> copies_;
  std::vector<std::thread> helpers_;
  bool started_ = false;
  bool failed_ = false;
  bool finishing_ = false;  // every chunk is handed over
  bool stopping_ = false;
  std::mutex lock_;
  std::condition_variable wake_;   // helpers: work queued or stopping
  std::condition_variable ready_;  // the caller: a chunk done
};

}  // namespace OZ::Query
