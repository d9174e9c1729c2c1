#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "storage/Status.h"

namespace OZ::Store {
class Library;
}

namespace OZ::Query {

class FtsTokenizer;

// The distinct words of a library's word index, so that a search for a piece
// of a word can ask the index for the whole words that hold it. Built once from
// the index; afterwards the records written since (noted by connection-local
// triggers) add their words. Words that vanish stay listed: asking the index
// for them finds nothing, which is harmless.
class Vocabulary {
 public:
  enum class Match { Infix, Suffix };

  // Starts noting the records written from now on (connection-local
  // triggers). Outside any transaction only: one that rolls back would take
  // the triggers with it.
  Store::Status track(Store::Library& library);
  // Builds the word list or brings it up to date; a writable library must be
  // tracked first.
  Store::Status refresh(Store::Library& library, const FtsTokenizer& tokenizer);

  // The words that hold `piece` (anywhere, or at their end); false when more
  // than `limit` do, so that the caller can fall back to reading the records.
  bool find(std::string_view piece, Match match, std::size_t limit,
            std::vector<std::string>& words) const;

  std::size_t size() const { return words_.size(); }

 private:
  Store::Status build(Store::Library& library);
  Store::Status catchUp(Store::Library& library, const FtsTokenizer& tokenizer);
  void add(std::string word);

  bool built_ = false;
  bool tracking_ = false;
  std::unordered_set<std::string> words_;
  // Every word once, each followed by a line feed, after a leading one: the
  // search for a piece is one pass over this text.
  std::string text_;
};

}  // namespace OZ::Query
