/*
 * Runs the FTS5 unicode61 tokenizer directly, outside any table. The start method gets the FTS5
 * interface from a connection, looks the tokenizer up and creates an instance; tokenize then feeds
 * text through it while collect gathers the tokens. The connection is either borrowed or opened
 * for this object alone, which then closes it.
 */
#include "engine/src/storage/SqliteTokenizer.h"

#include <sqlite3.h>

#include "engine/src/storage/SqliteConnection.h"

namespace OZ::Store {

namespace {

int collect(void* context, int flags, const char* token, int length, int start, int end) {
  // Colocated tokens (synonyms) never come from unicode61; keep the first form.
  if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
  auto* out = static_cast<std::vector<SqliteTokenizer::Token>*>(context);
  out->push_back(
      SqliteTokenizer::Token{std::string(token, static_cast<std::size_t>(length)), start, end});
  return SQLITE_OK;
}

}  // namespace

Status SqliteTokenizer::create(SqliteConnection& db, std::unique_ptr<SqliteTokenizer>& out) {
  return start(db.handle(), out);
}

Status SqliteTokenizer::createAlone(std::unique_ptr<SqliteTokenizer>& out) {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
    // A failed open can still leave a handle that has to be closed.
    sqlite3_close(db);
    return Status::error(HVServices::kErrDatabase, "The word index is not available.");
  }
  Status status = start(db, out);
  if (!status) {
    sqlite3_close(db);
    return status;
  }
  // Handed over only on success; before that the close above releases db, and the destructor must
  // not close it again.
  out->own_ = db;
  return status;
}

Status SqliteTokenizer::start(sqlite3* db, std::unique_ptr<SqliteTokenizer>& out) {
  fts5_api* api = nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK)
    return Status::error(HVServices::kErrDatabase, "The word index is not available.");
  // FTS5 writes the address of its interface into `api` during the step, so a null `api`
  // afterwards is what tells failure.
  sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  (void)sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (!api) return Status::error(HVServices::kErrDatabase, "The word index is not available.");

  auto tokenizer = std::unique_ptr<SqliteTokenizer>(new SqliteTokenizer());
  void* userData = nullptr;
  fts5_tokenizer module{};
  if (api->xFindTokenizer(api, "unicode61", &userData, &module) != SQLITE_OK)
    return Status::error(HVServices::kErrDatabase, "The word index's tokenizer is missing.");
  tokenizer->module_ = new fts5_tokenizer(module);
  const char* args[] = {"remove_diacritics", "2"};
  if (module.xCreate(userData, args, 2, &tokenizer->tokenizer_) != SQLITE_OK) {
    // Keeps the destructor from calling xDelete on an instance that was never made.
    tokenizer->tokenizer_ = nullptr;
    return Status::error(HVServices::kErrDatabase, "The word index's tokenizer cannot start.");
  }
  out = std::move(tokenizer);
  return Status::ok();
}

SqliteTokenizer::~SqliteTokenizer() {
  // The instance goes first, as xDelete is reached through module_, and the connection it came
  // from goes last.
  if (tokenizer_ && module_) module_->xDelete(tokenizer_);
  delete module_;
  if (own_) sqlite3_close(own_);
}

// "Über uns" gives "uber" at 0 to 5 and "uns" at 6 to 9, as Ü takes two bytes.
std::vector<SqliteTokenizer::Token> SqliteTokenizer::tokenize(std::string_view utf8) const {
  std::vector<Token> tokens;
  if (utf8.empty() || !tokenizer_) return tokens;
  module_->xTokenize(tokenizer_, &tokens, FTS5_TOKENIZE_DOCUMENT, utf8.data(),
                     static_cast<int>(utf8.size()), collect);
  return tokens;
}

}  // namespace OZ::Store
