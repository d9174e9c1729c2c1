#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/src/storage/Status.h"

namespace OZ::Store {

class SqliteConnection;

// Reads the distinct words of a library's word index in order, straight from the
// pages of its segments that hold words: the index's own listing of its words reads
// each word's whole list of records to count them, so a word found in most records of
// a large library takes a long while, where here it costs what a rare word costs.
// The segments are read side by side, a page at a time, so that reading can stop
// after any word and go on later. An index whose layout this does not know, or a page
// that is not as expected, leaves `known` false: the caller reads the listing instead.
class WordIndexTerms {
 public:
  WordIndexTerms();
  ~WordIndexTerms();
  WordIndexTerms(const WordIndexTerms&) = delete;
  WordIndexTerms& operator=(const WordIndexTerms&) = delete;

  // Starts after `after` (at the first word when empty) in the index as its list of
  // segments `layout` (the block that names its state) shows it.
  Status open(SqliteConnection& db, const std::string& layout, std::string_view after, bool& known);
  // The next word in `word`; `got` false at the end, `known` false on a page this does
  // not know.
  Status next(SqliteConnection& db, std::string& word, bool& got, bool& known);
  // The layout it reads: once the index is another, it must be opened again.
  const std::string& layout() const { return layout_; }
  // Lets go of its prepared statements (between idle steps); they are made again.
  void pause();

 private:
  struct Cursor;
  struct Statements;
  Status readPage(SqliteConnection& db, Cursor& c, std::uint64_t page, std::string_view after,
                  bool& known);
  Status advance(SqliteConnection& db, Cursor& c, bool& known);
  Status statements(SqliteConnection& db);

  std::string layout_;
  std::vector<Cursor> cursors_;
  std::vector<std::size_t> heap_;  // cursors with a word, the least first
  std::string last_;               // the last word given, as the index keeps it
  std::unique_ptr<Statements> st_;
};

}  // namespace OZ::Store
