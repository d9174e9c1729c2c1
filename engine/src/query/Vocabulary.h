#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {
class Library;
class SqliteTokenizer;
class WordIndexTerms;
}  // namespace OZ::Store

namespace OZ::Query {

// The distinct words of a library's word index, so that a search for a piece
// of a word can ask the index for the whole words that hold it. Reading them
// from the index takes long in a large library, so the list is kept in the
// library (table fts_words) with the state of the index it describes, and read
// from there while the index is still in that state. Otherwise it is read from
// the index: by a search at once, at idle a slice at a time. Afterwards the
// records written since (noted by connection-local triggers) add their words.
// Words that vanish stay listed: asking the index for them finds nothing,
// which is harmless.
class Vocabulary {
 public:
  enum class Match { Infix, Suffix };

  Vocabulary();
  ~Vocabulary();
  Vocabulary(const Vocabulary&) = delete;
  Vocabulary& operator=(const Vocabulary&) = delete;

  // Starts noting the records written from now on (connection-local
  // triggers). Outside any transaction only: one that rolls back would take
  // the triggers with it.
  Store::Status track(Store::Library& library);
  // Builds the word list or brings it up to date; a writable library must be
  // tracked first.
  Store::Status refresh(Store::Library& library, const Store::SqliteTokenizer& tokenizer);
  // One short step of work at idle, outside any transaction: reading the word
  // list a slice at a time, bringing it up to date and keeping it in the
  // library. Answers whether work is left.
  // A search that waits for the list reads it in steps of its own, shorter than idle's.
  bool idleStep(Store::Library& library, const Store::SqliteTokenizer& tokenizer,
                std::chrono::microseconds slice = kSliceTime);

  // The words that hold `piece` (anywhere, or at their end); false when more
  // than `limit` do, so that the caller can fall back to reading the records.
  bool find(std::string_view piece, Match match, std::size_t limit,
            std::vector<std::string>& words) const;

  std::size_t size() const { return count_; }
  // Whether the list was read (or built) and can answer without reading the index first.
  bool isReady() const { return built_; }
  // How many terms were read from the index so far, for tests.
  std::size_t termsRead() const { return termsRead_; }

  // Terms read from the index per idle step, at most, and the time after which a step
  // reads no further term.
  static constexpr std::size_t kSliceTerms = 2000;
  static constexpr std::chrono::milliseconds kSliceTime{6};

 private:
  Store::Status build(Store::Library& library);
  // Reads up to `limit` more terms of the index (all when 0), for about `slice`.
  Store::Status buildSlice(Store::Library& library, std::size_t limit,
                           std::chrono::microseconds slice = kSliceTime);
  // Takes the kept list when it describes the index as it is; `loaded` tells. Sliced,
  // it reads about `slice` of it a call, and `loaded` is false until the last.
  Store::Status load(Store::Library& library, bool& loaded, bool sliced,
                     std::chrono::microseconds slice = kSliceTime);
  // Keeps the list, or (in a large library) the next part of it; `more` tells whether
  // some is left.
  Store::Status save(Store::Library& library, bool& more);
  Store::Status catchUp(Store::Library& library, const Store::SqliteTokenizer& tokenizer,
                        bool& rebuild);
  Store::Status readSavedStamp(Store::Library& library);
  void start();
  void add(std::string word);

  bool built_ = false;
  bool building_ = false;
  bool tracking_ = false;
  std::string buildAfter_;  // the last term a sliced reading took
  // The words read from the index's pages while its state stays the same; its own
  // listing of words once a page was not as expected.
  std::unique_ptr<Store::WordIndexTerms> pages_;
  bool listingOnly_ = false;
  // The kept list as read so far, over several idle steps, and the state it was read in.
  bool loading_ = false;
  std::string loadText_;
  std::size_t loadCount_ = 0;  // the words of loadText_
  std::int64_t loadChunk_ = 0;
  std::int64_t loadVersion_ = -1;
  Store::RecNo loadHighest_ = 0;
  // Another connection's writes escape the triggers: the list is read again.
  std::int64_t dataVersion_ = -1;
  // The highest record number the list has seen: records above it are new.
  Store::RecNo highest_ = 0;
  bool hasPending_ = false;
  // The list kept in the library: the index state it describes, and how much
  // of text_ it holds (0 when it is not a beginning of text_).
  bool savedStampRead_ = false;
  std::string savedStamp_;
  std::size_t savedLength_ = 0;
  // Every word once, each followed by a line feed, after a leading one: the
  // search for a piece is one pass over this text. The set of the same words
  // is made only when words are added.
  std::string text_;
  std::unordered_set<std::string> words_;
  bool wordsMade_ = false;
  std::size_t count_ = 0;
  std::size_t termsRead_ = 0;
};

}  // namespace OZ::Query
