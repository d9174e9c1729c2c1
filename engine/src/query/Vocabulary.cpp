#include "query/Vocabulary.h"

#include <sqlite3.h>

#include <cstring>

#include "query/FtsTokenizer.h"
#include "storage/Library.h"
#include "storage/Schema.h"

namespace OZ::Query {

namespace {

using Store::Status;

// Above this many changed records a fresh read of the index is quicker than
// tokenizing each of them again.
constexpr std::int64_t kCatchUpLimit = 2000;

Status exec(Store::Library& lib, const std::string& sql) {
  return lib.db().exec(sql);
}

}  // namespace

void Vocabulary::add(std::string word) {
  if (word.empty() || word.find('\n') != std::string::npos) return;
  auto [it, added] = words_.insert(std::move(word));
  if (!added) return;
  text_ += *it;
  text_ += '\n';
}

Status Vocabulary::track(Store::Library& library) {
  if (tracking_ || library.isReadOnly()) return Status::ok();
  if (library.inTransaction())
    return Status::error(Store::Code::kBusy, "The word list cannot start inside a transaction.");
  // Connection-local: nothing of this reaches the library file.
  const std::string columns = Store::Schema::indexedColumns();
  Status status = exec(library,
                       "CREATE TEMP TABLE IF NOT EXISTS oz_query_dirty(recno INTEGER PRIMARY KEY);"
                       "CREATE TEMP TRIGGER IF NOT EXISTS oz_query_dirty_ai AFTER INSERT ON "
                       "main.record BEGIN INSERT OR IGNORE INTO oz_query_dirty VALUES(new.recno);"
                       " END;"
                       "CREATE TEMP TRIGGER IF NOT EXISTS oz_query_dirty_au AFTER UPDATE OF " +
                           columns +
                           " ON main.record BEGIN INSERT OR IGNORE INTO oz_query_dirty "
                           "VALUES(new.recno); END;");
  if (!status) return status;
  // Records a bulk import left for later indexing reach the index when they
  // leave fts_pending; their words count from then on.
  Store::SqliteStatement pending;
  status = library.db().prepare(
      "SELECT 1 FROM sqlite_master WHERE type='table' AND name='fts_pending'", pending);
  if (!status) return status;
  if (pending.step() == SQLITE_ROW) {
    status = exec(library,
                  "CREATE TEMP TRIGGER IF NOT EXISTS oz_query_dirty_indexed AFTER DELETE ON "
                  "main.fts_pending BEGIN INSERT OR IGNORE INTO oz_query_dirty "
                  "VALUES(old.recno); END;");
    if (!status) return status;
  }
  tracking_ = true;
  built_ = false;
  return Status::ok();
}

Status Vocabulary::refresh(Store::Library& library, const FtsTokenizer& tokenizer) {
  if (!tracking_ && !library.isReadOnly())
    return Status::error(Store::Code::kBusy, "The word list is not tracking the library.");
  if (!built_) return build(library);
  if (!tracking_) return Status::ok();
  return catchUp(library, tokenizer);
}

Status Vocabulary::build(Store::Library& library) {
  Status status = exec(library,
                       "CREATE VIRTUAL TABLE IF NOT EXISTS temp.oz_query_vocab USING "
                       "fts5vocab(main, record_fts, row)");
  if (!status) return status;
  if (tracking_) {
    status = exec(library, "DELETE FROM temp.oz_query_dirty");
    if (!status) return status;
  }
  words_.clear();
  text_ = "\n";
  Store::SqliteStatement st;
  status = library.db().prepare("SELECT term FROM temp.oz_query_vocab", st);
  if (!status) return status;
  int rc;
  while ((rc = st.step()) == SQLITE_ROW)
    add(std::string(st.columnText(0)));
  if (rc != SQLITE_DONE) return library.db().failure(rc, "read the word index");
  built_ = true;
  return Status::ok();
}

Status Vocabulary::catchUp(Store::Library& library, const FtsTokenizer& tokenizer) {
  std::vector<Store::RecNo> changed;
  {
    Store::SqliteStatement st;
    Status status = library.db().prepare("SELECT recno FROM temp.oz_query_dirty", st);
    if (!status) return status;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
      changed.push_back(st.columnInt(0));
    if (rc != SQLITE_DONE) return library.db().failure(rc, "read changed records");
  }
  if (changed.empty()) return Status::ok();
  if (static_cast<std::int64_t>(changed.size()) > kCatchUpLimit) return build(library);

  Store::SqliteStatement st;
  Status status = library.db().prepare(
      "SELECT " + Store::Schema::indexedColumns() + " FROM main.record WHERE recno=?1", st);
  if (!status) return status;
  int columns = 0;
  for (int slot = 0; slot < static_cast<int>(Store::Fields::kStoredCount); ++slot)
    if (Store::Fields::isIndexed(Store::Fields::idAtSlot(slot))) ++columns;
  for (Store::RecNo recno : changed) {
    Store::SqliteStatement::Scope scope(st);
    st.bindInt(1, recno);
    if (st.step() != SQLITE_ROW) continue;  // deleted again since
    for (int col = 0; col < columns; ++col) {
      const std::string_view text = st.columnText(col);
      if (!text.empty())
        tokenizer.forEachToken(text, [&](std::string word) { add(std::move(word)); });
    }
  }
  st.reset();
  return exec(library, "DELETE FROM temp.oz_query_dirty");
}

bool Vocabulary::find(std::string_view piece, Match match, std::size_t limit,
                      std::vector<std::string>& words) const {
  words.clear();
  if (piece.empty()) return false;
  std::string needle(piece);
  if (match == Match::Suffix) needle += '\n';
  const std::string_view text(text_);
  std::size_t from = 1;
  while (true) {
    const std::size_t at = text.find(needle, from);
    if (at == std::string_view::npos) break;
    const std::size_t begin = text.rfind('\n', at) + 1;
    const std::size_t end = text.find('\n', at);
    if (words.size() >= limit) return false;
    words.emplace_back(text.substr(begin, end - begin));
    from = end + 1;
  }
  return true;
}

}  // namespace OZ::Query
