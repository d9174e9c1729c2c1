#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/src/query/IdleSortKeys.h"
#include "engine/src/query/Vocabulary.h"
#include "engine/src/storage/ChangeNotice.h"
#include "engine/src/storage/IdleWorker.h"
#include "engine/src/storage/SqliteTokenizer.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {
class Library;
}

namespace OZ::Query {

// What searches and sorts keep between runs for one open library: the word
// index's tokenizer, the word list and the idle keeping of sort keys. Made on
// first use, or when the engine opens the library, so that the word list is
// ready by its first search; goes when the library closes.
class QueryContext : public Store::ChangeListener, public Store::IdleWorker {
 public:
  static QueryContext& of(Store::Library& library);
  // For tests: whether a library has a context now.
  static bool exists(const Store::Library& library);

  ~QueryContext() override;

  // Gets ready to keep the word list current; called outside transactions.
  void prepare();
  // Null when the library's word index cannot be reached.
  const Store::SqliteTokenizer* tokenizer();
  // The word list, brought up to date; null when it cannot be read.
  const Vocabulary* vocabulary();

  // Whether the word list is read, so that a search need not read it first.
  bool vocabularyReady() const { return vocabulary_.isReady(); }
  // Rises with every committed change of records (not of groups), so that a search run in
  // slices can tell that the records changed under it.
  std::uint64_t recordChanges() const { return recordChanges_; }

  void onChanges(Store::Library& library, const std::vector<Store::ChangeNotice>& notices) override;
  // Reads, updates and keeps the word list a little at a time, then the sort
  // keys of a large library.
  bool idleStep(Store::Library& library) override;
  // Reads the word list for about `slice`, for a search that waits for it; false when
  // nothing is left to read here.
  bool readVocabularyStep(Store::Library& library, std::chrono::microseconds slice);

 private:
  explicit QueryContext(Store::Library& library);

  Store::Library& library_;
  std::unique_ptr<Store::SqliteTokenizer> tokenizer_;
  bool tokenizerFailed_ = false;
  Vocabulary vocabulary_;
  IdleSortKeys sortKeys_;
  std::uint64_t recordChanges_ = 0;
};

}  // namespace OZ::Query
