#include "engine/src/query/Vocabulary.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/src/storage/Library.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteTokenizer.h"
#include "engine/src/storage/WordIndexTerms.h"

namespace OZ::Query {

namespace {

using Store::Status;

// Above this many changed records a fresh read of the index is quicker than
// tokenizing each of them again.
constexpr std::int64_t kCatchUpLimit = 2000;
// The kept list is written in values of about this size, and at most this much of it
// in one step.
constexpr std::size_t kChunkBytes = 256 * 1024;
constexpr std::size_t kSaveSliceBytes = 2 * 1024 * 1024;
// The word index keeps its structure (segments and a count of writes) in this
// row of its data table: every change of the index rewrites it, so it names
// the state of the index.
constexpr const char* kStampSql = "SELECT block FROM record_fts_data WHERE id=10";

Status exec(Store::Library& lib, const std::string& sql) {
  return lib.db().exec(sql);
}

Status indexStamp(Store::Library& lib, std::string& out) {
  out.clear();
  Store::SqliteStatement st;
  Status status = lib.db().prepare(kStampSql, st);
  if (!status) return status;
  if (st.next(status, "read the word index")) out = std::string(st.columnBlob(0));
  return status;
}

// Changes whenever another connection commits to the library.
Status dataVersion(Store::Library& lib, std::int64_t& out) {
  Store::SqliteStatement st;
  Status status = lib.db().prepare("PRAGMA data_version", st);
  if (!status) return status;
  return st.one("read the library's version", out);
}

// Inside a change, which may yet be undone: record numbers seen there may be
// given again to other records.
bool changing(Store::Library& lib) {
  return lib.db().inWriteTransaction();
}

Status highestRecord(Store::Library& lib, Store::RecNo& out) {
  Store::SqliteStatement st;
  Status status = lib.db().prepare("SELECT coalesce(max(recno), 0) FROM main.record", st);
  if (!status) return status;
  return st.one("read the records", out);
}

bool hasWordTable(Store::Library& lib) {
  Store::SqliteStatement st;
  if (!lib.db().prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name='fts_words'", st))
    return false;
  Status status;
  return st.next(status, "read the word list");
}

}  // namespace

Vocabulary::Vocabulary() = default;
Vocabulary::~Vocabulary() = default;

void Vocabulary::start() {
  pages_.reset();
  loading_ = false;
  built_ = false;
  building_ = false;
  buildAfter_.clear();
  text_.assign(1, '\n');
  words_.clear();
  wordsMade_ = false;
  count_ = 0;
  savedLength_ = 0;
}

void Vocabulary::add(std::string word) {
  if (word.empty() || word.find('\n') != std::string::npos) return;
  if (!wordsMade_) {
    // The set of the words listed so far, made once words are added.
    words_.clear();
    words_.reserve(count_ + 1024);
    std::size_t begin = 1;
    while (begin < text_.size()) {
      const std::size_t end = text_.find('\n', begin);
      words_.emplace(text_, begin, end - begin);
      begin = end + 1;
    }
    wordsMade_ = true;
  }
  auto [it, added] = words_.insert(std::move(word));
  if (!added) return;
  text_ += *it;
  text_ += '\n';
  ++count_;
}

Status Vocabulary::track(Store::Library& library) {
  if (tracking_ || library.isReadOnly()) return Status::ok();
  if (library.inTransaction())
    return Status::error(HVServices::kErrDatabaseBusy,
                         "The word list cannot start inside a transaction.");
  // Connection-local: nothing of this reaches the library file.
  const std::string columns = Store::Schema::indexedColumns();
  Status status = exec(library,
                       "CREATE TEMP TABLE IF NOT EXISTS oz_query_dirty(recno INTEGER PRIMARY KEY);"
                       "CREATE TEMP TRIGGER IF NOT EXISTS oz_query_dirty_au AFTER UPDATE OF " +
                           columns +
                           " ON main.record BEGIN INSERT OR IGNORE INTO oz_query_dirty "
                           "VALUES(new.recno); END;");
  if (!status) return status;
  // New records are found by their numbers, which only grow: a trigger on
  // every new record would slow imports by a third. Records a bulk import left
  // for later indexing reach the index when they leave fts_pending; their
  // words count from then on.
  Store::SqliteStatement pending;
  status = library.db().prepare(
      "SELECT 1 FROM sqlite_master WHERE type='table' AND name='fts_pending'", pending);
  if (!status) return status;
  if (pending.next(status, "read the word index")) {
    status = exec(library,
                  "CREATE TEMP TRIGGER IF NOT EXISTS oz_query_dirty_indexed AFTER DELETE ON "
                  "main.fts_pending BEGIN INSERT OR IGNORE INTO oz_query_dirty "
                  "VALUES(old.recno); END;");
    if (!status) return status;
    hasPending_ = true;
  }
  // Records a large batch edit changed reach the index with their new words
  // when they leave fts_stale.
  Store::SqliteStatement stale;
  status = library.db().prepare(
      "SELECT 1 FROM sqlite_master WHERE type='table' AND name='fts_stale'", stale);
  if (!status) return status;
  if (stale.next(status, "read the word index")) {
    status = exec(library,
                  "CREATE TEMP TRIGGER IF NOT EXISTS oz_query_dirty_reindexed AFTER DELETE ON "
                  "main.fts_stale BEGIN INSERT OR IGNORE INTO oz_query_dirty "
                  "VALUES(old.recno); END;");
    if (!status) return status;
  }
  tracking_ = true;
  start();
  return Status::ok();
}

Status Vocabulary::refresh(Store::Library& library, const Store::SqliteTokenizer& tokenizer) {
  if (!tracking_ && !library.isReadOnly())
    return Status::error(HVServices::kErrDatabaseBusy,
                         "The word list is not tracking the library.");
  if (built_ || building_) {
    std::int64_t version = 0;
    Status status = dataVersion(library, version);
    if (!status) return status;
    if (version != dataVersion_) start();
  }
  if (!built_) {
    // Read only from what is committed: the search reads the records instead.
    if (changing(library))
      return Status::error(HVServices::kErrDatabaseBusy,
                           "The word list is not read inside a change.");
    bool loaded = false;
    if (!building_) {
      Status status = load(library, loaded, false);
      if (!status) return status;
    }
    if (!loaded) {
      Status status = buildSlice(library, 0);
      if (!status) return status;
    }
  }
  if (!tracking_) return Status::ok();
  bool rebuild = false;
  Status status = catchUp(library, tokenizer, rebuild);
  if (!status || !rebuild) return status;
  return build(library);
}

bool Vocabulary::idleStep(Store::Library& library, const Store::SqliteTokenizer& tokenizer,
                          std::chrono::microseconds slice) {
  if (!tracking_ || library.isReadOnly() || library.inTransaction()) return false;
  if (!hasWordTable(library)) return false;
  if (built_ || building_) {
    std::int64_t version = 0;
    if (!dataVersion(library, version)) return false;
    if (version != dataVersion_) start();
  }
  if (!built_) {
    bool loaded = false;
    if (!building_ && !library.read([&] { return load(library, loaded, true, slice); }))
      return false;
    if (loading_) return true;  // more of the kept list to read
    if (!loaded && !library.read([&] { return buildSlice(library, kSliceTerms, slice); }))
      return false;
    return true;  // then brought up to date and kept
  }
  bool rebuild = false;
  if (!catchUp(library, tokenizer, rebuild)) return false;
  if (rebuild) {
    start();
    return true;
  }
  std::string stamp;
  if (!readSavedStamp(library) || !indexStamp(library, stamp) || stamp.empty()) return false;
  if (stamp == savedStamp_) return false;
  bool more = false;
  (void)save(library, more);
  return more;
}

Status Vocabulary::build(Store::Library& library) {
  start();
  return buildSlice(library, 0);
}

Status Vocabulary::buildSlice(Store::Library& library, std::size_t limit,
                              std::chrono::microseconds slice) {
  if (!building_) {
    Status status = exec(library,
                         "CREATE VIRTUAL TABLE IF NOT EXISTS temp.oz_query_vocab USING "
                         "fts5vocab(main, record_fts, row)");
    if (!status) return status;
    // Records written from here on are read again when the list is complete.
    if (tracking_) {
      status = exec(library, "DELETE FROM temp.oz_query_dirty");
      if (!status) return status;
    }
    status = dataVersion(library, dataVersion_);
    if (!status) return status;
    start();
    status = highestRecord(library, highest_);
    if (!status) return status;
    building_ = true;
  }
  std::size_t taken = 0;
  const auto start = std::chrono::steady_clock::now();
  // A slice ends after so many words or once its time is up, one word at least.
  auto sliceEnds = [&] {
    return limit != 0 && taken > 0 &&
           (taken >= limit || std::chrono::steady_clock::now() - start >= slice);
  };
  auto take = [&](std::string_view term) {
    buildAfter_ = std::string(term);
    ++taken;
    ++termsRead_;
    if (term.empty() || term.find('\n') != std::string_view::npos) return;
    text_ += term;
    text_ += '\n';
    ++count_;
  };
  bool cut = false;
  if (!listingOnly_) {
    // The words straight from the index's pages, which never reads a word's list of
    // records: in a large library the index's own listing reads the whole list of each
    // word to count it, far longer than a slice for a word found in most records.
    std::string stamp;
    Status status = indexStamp(library, stamp);
    if (!status) return status;
    bool known = true;
    if (!pages_ || pages_->layout() != stamp) {
      // Opened again where the last slice stopped once the index has changed.
      pages_ = std::make_unique<Store::WordIndexTerms>();
      status = pages_->open(library.db(), stamp, buildAfter_, known);
    }
    std::string word;
    bool got = false;
    while (status && known && !(cut = sliceEnds())) {
      status = pages_->next(library.db(), word, got, known);
      if (!status || !known || !got) break;
      take(word);
    }
    if (!status) {
      pages_.reset();
      return status;
    }
    pages_->pause();
    if (known) {
      if (cut) return Status::ok();
      pages_.reset();
      building_ = false;
      built_ = true;
      return Status::ok();
    }
    // A page not as expected: the listing goes on from the last word taken.
    pages_.reset();
    listingOnly_ = true;
  }
  Store::SqliteStatement st;
  Status status = library.db().prepare("SELECT term FROM temp.oz_query_vocab WHERE term > ?1", st);
  if (!status) return status;
  st.bindText(1, buildAfter_);
  // The index lists each term once, in order: no set is needed to read it.
  while (!(cut = sliceEnds()) && st.next(status, "read the word index"))
    take(st.columnText(0));
  if (cut) return Status::ok();
  if (!status) return status;
  building_ = false;
  built_ = true;
  return Status::ok();
}

Status Vocabulary::readSavedStamp(Store::Library& library) {
  if (savedStampRead_) return Status::ok();
  Store::SqliteStatement st;
  Status status = library.db().prepare("SELECT value FROM meta WHERE key='fts_words_stamp'", st);
  if (!status) return status;
  const bool row = st.next(status, "read the word list");
  if (!status) return status;
  savedStamp_ = row ? std::string(st.columnBlob(0)) : std::string();
  savedStampRead_ = true;
  return Status::ok();
}

Status Vocabulary::load(Store::Library& library, bool& loaded, bool sliced,
                        std::chrono::microseconds slice) {
  loaded = false;
  if (!loading_) {
    // A library of an older form, open for reading only, has no kept list.
    if (!hasWordTable(library)) return Status::ok();
    Status status = readSavedStamp(library);
    if (!status) return status;
    std::string stamp;
    status = indexStamp(library, stamp);
    if (!status) return status;
    if (stamp.empty() || stamp != savedStamp_) return Status::ok();
    status = dataVersion(library, loadVersion_);
    if (!status) return status;
    status = highestRecord(library, loadHighest_);
    if (!status) return status;
    loadText_.assign(1, '\n');
    loadCount_ = 0;
    loadChunk_ = 0;
    loading_ = true;
  } else {
    // Read over several turns: what this connection writes meanwhile is noted by the
    // triggers, but another connection's writes are not, and the list is read again.
    std::int64_t version = 0;
    Status status = dataVersion(library, version);
    if (!status) return status;
    if (version != loadVersion_) {
      loading_ = false;
      loadText_.clear();
      return load(library, loaded, sliced, slice);
    }
  }
  Store::SqliteStatement st;
  Status status =
      library.db().prepare("SELECT chunk, words FROM fts_words WHERE chunk>?1 ORDER BY chunk", st);
  if (!status) return status;
  st.bindInt(1, loadChunk_);
  // A large library's list is megabytes: a slice reads a few of its values.
  // A slice reads one value at least.
  const auto began = std::chrono::steady_clock::now();
  bool read = false;
  const auto sliceEnds = [&] {
    return sliced && read && std::chrono::steady_clock::now() - began >= slice;
  };
  while (!sliceEnds() && st.next(status, "read the word list")) {
    read = true;
    const std::string_view words = st.columnBlob(1);
    // Each value is whole words, each ended by a line feed; anything else
    // is damage, and the list is read from the index instead.
    if (words.empty() || words.back() != '\n' || words.front() == '\n') {
      savedStamp_.clear();  // kept again once read
      loading_ = false;
      loadText_.clear();
      return Status::ok();
    }
    loadText_ += words;
    // Counted as read: a pass over the whole list at the end would take a slice of its own.
    loadCount_ += static_cast<std::size_t>(std::count(words.begin(), words.end(), '\n'));
    loadChunk_ = st.columnInt(0);
  }
  if (!status) {
    loading_ = false;
    return status;
  }
  if (sliceEnds()) return Status::ok();
  const std::size_t count = loadCount_;
  start();
  text_ = std::move(loadText_);
  loadText_.clear();
  count_ = count;
  dataVersion_ = loadVersion_;
  highest_ = loadHighest_;
  savedLength_ = text_.size();
  built_ = true;
  loaded = true;
  return Status::ok();
}

Status Vocabulary::save(Store::Library& library, bool& more) {
  more = false;
  std::size_t written = 0;
  // Not the library's data: written beside any change, the change count untouched.
  Status status = exec(library, "BEGIN IMMEDIATE");
  if (!status) return status;
  auto write = [&]() -> Status {
    // Another connection's words would be missing from the list: read it again.
    std::int64_t version = 0;
    Status s = dataVersion(library, version);
    if (!s) return s;
    if (version != dataVersion_) {
      start();
      return Status::error(HVServices::kErrDatabaseBusy, "The library changed meanwhile.");
    }
    std::string stamp;
    s = indexStamp(library, stamp);
    if (!s) return s;
    Store::SqliteStatement insert;
    s = library.db().prepare("INSERT INTO fts_words(words) VALUES(?1)", insert);
    if (!s) return s;
    auto put = [&](std::string_view words) -> Status {
      insert.reset();
      insert.bindBlob(1, words);
      return insert.run("keep the word list");
    };
    const std::string_view text(text_);
    // Only the words added since the list (or the part of it written so far) was kept.
    std::size_t begin = savedLength_;
    if (savedLength_ <= 1 || savedLength_ > text.size()) {
      // Written anew, over several steps in a large library: until the last, no state
      // of the index is named, so that a list cut short is never taken.
      s = exec(library, "DELETE FROM fts_words; DELETE FROM meta WHERE key='fts_words_stamp'");
      begin = 1;
    }
    // A value at least, then more until the idle turn's time is up.
    const std::size_t first = begin;
    const std::size_t until = begin + kSaveSliceBytes;
    while (s && begin < text.size() && begin < until && (begin == first || !library.idleTimeUp())) {
      std::size_t end = std::min(text.size(), begin + kChunkBytes);
      end = text.rfind('\n', end - 1) + 1;
      if (end <= begin) end = text.find('\n', begin) + 1;
      s = put(text.substr(begin, end - begin));
      begin = end;
    }
    if (!s) return s;
    written = begin;
    if (begin < text.size()) {
      more = true;
      savedStamp_.clear();
      return Status::ok();
    }
    Store::SqliteStatement meta;
    s = library.db().prepare(
        "INSERT INTO meta(key, value) VALUES('fts_words_stamp', ?1)"
        " ON CONFLICT(key) DO UPDATE SET value=excluded.value",
        meta);
    if (!s) return s;
    meta.bindBlob(1, stamp);
    s = meta.run("keep the word list");
    if (!s) return s;
    savedStamp_ = stamp;
    return Status::ok();
  };
  status = write();
  if (status) status = exec(library, "COMMIT");
  if (!status) {
    (void)exec(library, "ROLLBACK");
    savedStampRead_ = false;  // read again: what is kept is what it was
    savedLength_ = 0;
    more = false;
    return status;
  }
  savedLength_ = written;
  return Status::ok();
}

Status Vocabulary::catchUp(Store::Library& library, const Store::SqliteTokenizer& tokenizer,
                           bool& rebuild) {
  rebuild = false;
  // Records changed since, and records new since, but those still waiting
  // to be indexed: they are noted when they are.
  std::vector<Store::RecNo> changed;
  Store::RecNo highest = highest_;
  {
    Store::SqliteStatement st;
    Status status = library.db().prepare(
        "SELECT recno FROM temp.oz_query_dirty UNION SELECT recno FROM main.record WHERE recno>?1" +
            std::string(hasPending_ ? " AND recno NOT IN (SELECT recno FROM main.fts_pending)"
                                    : ""),
        st);
    if (!status) return status;
    st.bindInt(1, highest_);
    while (st.next(status, "read changed records")) {
      changed.push_back(st.columnInt(0));
      if (changed.size() > static_cast<std::size_t>(kCatchUpLimit)) {
        rebuild = true;
        return Status::ok();
      }
    }
    if (!status) return status;
    status = highestRecord(library, highest);
    if (!status) return status;
  }
  if (!changed.empty()) {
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
      if (!st.next(status, "read changed records")) continue;  // deleted again since
      for (int col = 0; col < columns; ++col) {
        const std::string_view text = st.columnText(col);
        if (!text.empty())
          tokenizer.forEachToken(text, [&](std::string word) { add(std::move(word)); });
      }
    }
    st.reset();
    Status cleared = exec(library, "DELETE FROM temp.oz_query_dirty");
    if (!cleared) return cleared;
  }
  // Numbers seen inside a change stay new until it is committed: undone, it
  // may give them to other records.
  if (!changing(library)) highest_ = std::max(highest_, highest);
  return Status::ok();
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
