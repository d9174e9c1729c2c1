#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/src/storage/Status.h"

struct sqlite3;
struct fts5_tokenizer;
struct Fts5Tokenizer;

namespace OZ::Store {

class SqliteConnection;

// The word index's own tokenizer (unicode61, diacritics removed), so that a
// search splits its text exactly as the index split the records.
class SqliteTokenizer {
 public:
  struct Token {
    std::string text;  // folded, UTF-8
    int start = 0;     // byte offsets into the tokenized text
    int end = 0;
  };

  // Borrowed from a library's connection, which must outlive it.
  static Status create(SqliteConnection& db, std::unique_ptr<SqliteTokenizer>& out);
  // On an in-memory connection of its own.
  static Status createAlone(std::unique_ptr<SqliteTokenizer>& out);
  ~SqliteTokenizer();
  SqliteTokenizer(const SqliteTokenizer&) = delete;
  SqliteTokenizer& operator=(const SqliteTokenizer&) = delete;

  std::vector<Token> tokenize(std::string_view utf8) const;
  // Calls `add` for every token, without offsets.
  template <class F>
  void forEachToken(std::string_view utf8, F&& add) const {
    for (Token& t : tokenize(utf8))
      add(std::move(t.text));
  }

 private:
  SqliteTokenizer() = default;
  static Status start(sqlite3* db, std::unique_ptr<SqliteTokenizer>& out);

  fts5_tokenizer* module_ = nullptr;
  Fts5Tokenizer* tokenizer_ = nullptr;
  sqlite3* own_ = nullptr;  // the connection it was made on, when its own
};

}  // namespace OZ::Store
