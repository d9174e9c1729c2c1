/*
 * Borrows FTS5's unicode61 tokenizer from an SQLite connection and runs it over text outside any
 * table. create fetches the FTS5 API through a query, looks the tokenizer up and starts an
 * instance; tokenize then passes text to it and gathers the tokens through the collect callback.
 */
#include "engine/src/query/FtsTokenizer.h"

#include <sqlite3.h>

namespace OZ::Query {

namespace {

int collect(void* context, int flags, const char* token, int length, int start, int end) {
  // Colocated tokens (synonyms) never come from unicode61; keep the first form.
  if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
  auto* out = static_cast<std::vector<FtsTokenizer::Token>*>(context);
  // The token is given by pointer and length, without a terminating NUL, and is copied because the
  // pointer need not outlive the callback.
  out->push_back(
      FtsTokenizer::Token{std::string(token, static_cast<std::size_t>(length)), start, end});
  return SQLITE_OK;
}

}  // namespace

Store::Status FtsTokenizer::create(sqlite3* db, std::unique_ptr<FtsTokenizer>& out) {
  using HVServices::kErrDatabase;
  fts5_api* api = nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK)
    return Store::Status::error(kErrDatabase, "The word index is not available.");
  // FTS5 writes its API pointer into `api` while the statement steps. The type string has to match
  // exactly, or `api` stays null, which is the test made below.
  sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  (void)sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (!api) return Store::Status::error(kErrDatabase, "The word index is not available.");

  auto tokenizer = std::unique_ptr<FtsTokenizer>(new FtsTokenizer());
  void* userData = nullptr;
  fts5_tokenizer module{};
  if (api->xFindTokenizer(api, "unicode61", &userData, &module) != SQLITE_OK)
    return Store::Status::error(kErrDatabase, "The word index's tokenizer is missing.");
  tokenizer->module_ = new fts5_tokenizer(module);
  const char* args[] = {"remove_diacritics", "2"};
  if (module.xCreate(userData, args, 2, &tokenizer->tokenizer_) != SQLITE_OK) {
    // With a null instance the destructor skips xDelete and still frees the module copy.
    tokenizer->tokenizer_ = nullptr;
    return Store::Status::error(kErrDatabase, "The word index's tokenizer cannot start.");
  }
  out = std::move(tokenizer);
  return Store::Status::ok();
}

FtsTokenizer::~FtsTokenizer() {
  if (tokenizer_ && module_) module_->xDelete(tokenizer_);
  delete module_;
}

std::vector<FtsTokenizer::Token> FtsTokenizer::tokenize(std::string_view utf8) const {
  std::vector<Token> tokens;
  if (utf8.empty() || !tokenizer_) return tokens;
  module_->xTokenize(tokenizer_, &tokens, FTS5_TOKENIZE_DOCUMENT, utf8.data(),
                     static_cast<int>(utf8.size()), collect);
  return tokens;
}

}  // namespace OZ::Query
