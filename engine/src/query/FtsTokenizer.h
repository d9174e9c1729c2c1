#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/src/storage/Status.h"

struct sqlite3;
struct fts5_tokenizer;
struct Fts5Tokenizer;

namespace OZ::Query {

// The word index's own tokenizer (unicode61, diacritics removed), borrowed from
// the library's connection, so that a search splits its text exactly as the
// index split the records.
class FtsTokenizer {
 public:
  struct Token {
    std::string text;  // folded, UTF-8
    int start = 0;     // byte offsets into the tokenized text
    int end = 0;
  };

  static Store::Status create(sqlite3* db, std::unique_ptr<FtsTokenizer>& out);
  ~FtsTokenizer();
  FtsTokenizer(const FtsTokenizer&) = delete;
  FtsTokenizer& operator=(const FtsTokenizer&) = delete;

  std::vector<Token> tokenize(std::string_view utf8) const;
  // Calls `add` for every token, without offsets.
  template <class F>
  void forEachToken(std::string_view utf8, F&& add) const {
    for (Token& t : tokenize(utf8))
      add(std::move(t.text));
  }

 private:
  FtsTokenizer() = default;

  fts5_tokenizer* module_ = nullptr;
  Fts5Tokenizer* tokenizer_ = nullptr;
};

}  // namespace OZ::Query
