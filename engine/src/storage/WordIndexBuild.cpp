#include "engine/src/storage/WordIndexBuild.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/src/storage/Library.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/WordIndexStructure.h"

namespace OZ::Store {

namespace {

// Rows of the index's data table: segment pages carry their segment's number
// in the bits above these.
constexpr int kSegmentShift = 37;
constexpr std::size_t kBatch = 256;
constexpr std::size_t kQueued = 4;   // batches waiting per worker
constexpr int kShardHash = 4 << 20;  // bytes of terms a shard holds before writing them out

// The row count and each column's token count; an empty record means none.
bool decodeAverages(const std::string& in, std::size_t columns, std::vector<std::uint64_t>& out) {
  out.assign(columns + 1, 0);
  if (in.empty()) return true;
  std::size_t at = 0;
  for (std::size_t i = 0; i <= columns; ++i)
    if (!IndexLayout::readVarint(in, at, out[i])) return false;
  return at == in.size();
}

std::string encodeAverages(const std::vector<std::uint64_t>& values) {
  std::string out;
  for (std::uint64_t v : values)
    IndexLayout::writeVarint(out, v);
  return out;
}

using Batch = WordIndexBuild::Rows;

}  // namespace

// One thread's share: a private database whose index has the library's
// columns and tokenizer, without content of its own.
class WordIndexBuild::Shard {
 public:
  ~Shard() { finish(); }

  bool open(const std::string& createSql,
            const std::vector<std::pair<std::string, std::string>>& config, std::size_t columns,
            bool inMemory) {
    columns_ = columns;
    // In memory for a run of a bounded size; otherwise a private temporary
    // file, which SQLite removes on closing: a shard of a large run need not
    // fit in memory.
    if (!db_.openTemporary(inMemory)) return false;
    // A shard writes its segments once and reads them back once: a small cache does,
    // and eight of them stay small beside the import's own memory.
    if (!db_.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-1024") ||
        !db_.exec(createSql))
      return false;
    for (const auto& [key, value] : config) {
      SqliteStatement st;
      if (!db_.prepare("INSERT INTO shard(shard, rank) VALUES(?1, ?2)", st)) return false;
      st.bindText(1, key);
      st.bindText(2, value);
      if (!st.run("configure the word index")) return false;
    }
    if (!db_.exec("BEGIN")) return false;
    std::string sql = "INSERT INTO shard(rowid";
    std::string values = "?1";
    for (std::size_t i = 0; i < columns; ++i) {
      sql += ",c" + std::to_string(i);
      values += ",?" + std::to_string(i + 2);
    }
    sql += ") VALUES(" + values + ")";
    if (!db_.prepare(sql, insert_)) return false;
    thread_ = std::thread([this] { work(); });
    return true;
  }

  // Blocks while the worker is behind.
  void push(Batch batch) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return queue_.size() < kQueued || failed_; });
    if (failed_) return;
    queue_.push_back(std::move(batch));
    ready_.notify_one();
  }

  // The batches waiting for the worker, with the one it is on.
  std::size_t load() {
    std::lock_guard lock(mutex_);
    return queue_.size() + (busy_ ? 1 : 0);
  }

  // Tells the worker no more rows come: it then writes out what it holds, which
  // takes a while, so every shard is told before any is waited for.
  void end() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    ready_.notify_one();
  }

  // Waits for the worker; true when every row went in.
  bool finish() {
    if (thread_.joinable()) {
      end();
      thread_.join();
    }
    insert_ = SqliteStatement();
    return !failed_;
  }

  SqliteConnection& db() { return db_; }

 private:
  void work() {
    for (;;) {
      Batch batch;
      {
        std::unique_lock lock(mutex_);
        busy_ = false;
        ready_.wait(lock, [&] { return !queue_.empty() || ended_; });
        if (queue_.empty()) break;
        batch = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
      }
      room_.notify_one();
      for (std::size_t r = 0; r < batch.recnos.size(); ++r) {
        // The parameters are all NULL between rows (reset clears them): only
        // the columns a record fills are bound.
        insert_.bindInt(1, batch.recnos[r]);
        for (std::size_t i = 0; i < columns_; ++i) {
          const std::string_view text = batch.texts[r * columns_ + i];
          if (!text.empty()) insert_.bindTextInPlace(static_cast<int>(i + 2), text);
        }
        const bool stored = insert_.run("index records").isOk();
        insert_.reset();
        if (!stored) {
          fail();
          return;
        }
      }
    }
    if (!db_.exec("COMMIT")) fail();
  }

  void fail() {
    std::lock_guard lock(mutex_);
    failed_ = true;
    queue_.clear();
    room_.notify_all();
  }

  SqliteConnection db_;
  SqliteStatement insert_;
  std::size_t columns_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<Batch> queue_;
  bool ended_ = false;
  bool failed_ = false;
  bool busy_ = false;  // the worker is on a batch
};

namespace {

bool readBlob(SqliteConnection& db, const std::string& sql, std::int64_t id, std::string& out,
              bool& found) {
  out.clear();
  found = false;
  SqliteStatement st;
  if (!db.prepare(sql, st)) return false;
  st.bindInt(1, id);
  Status status;
  if (st.next(status, "read the word index")) {
    found = true;
    out.assign(st.columnBlob(0));
  }
  return status.isOk();
}

// The index's declaration as the library stores it, made into a shard's: the
// same columns, tokenizer and options, without the content table.
bool shardDeclaration(SqliteConnection& db, std::string& out) {
  SqliteStatement st;
  if (!db.prepare("SELECT sql FROM main.sqlite_schema WHERE name='record_fts'", st)) return false;
  Status status;
  if (!st.next(status, "read the word index")) return false;
  std::string sql(st.columnText(0));
  const std::string head = "CREATE VIRTUAL TABLE record_fts USING fts5(";
  const std::string content = "content='record', content_rowid='recno'";
  const std::size_t at = sql.find(content);
  if (sql.rfind(head, 0) != 0 || at == std::string::npos) return false;
  sql.replace(at, content.size(), "content=''");
  sql.replace(0, head.size(), "CREATE VIRTUAL TABLE shard USING fts5(");
  // The shard's columns are named c0…cN so that its insert needs no names.
  out = std::move(sql);
  return true;
}

// How the first column of a copied row names its segment.
enum class SegmentIn { Nothing, DataId, Number };

// The rows of the shards' tables, read in the order they are copied on a thread of its
// own, a bounded run at a time, while the library's connection writes the run before:
// reading them took a third of the copy's time. Without a thread they are read as asked.
class RowsAhead {
 public:
  struct Source {
    SqliteConnection* from;
    std::string select;
  };
  struct Run {
    std::vector<SqliteStatement::Value> values;  // `columns` a row
    int columns = 0;
    bool last = false;  // the source's last run
    Status status;      // a failure ends the reading
  };

  explicit RowsAhead(std::vector<Source> sources) : sources_(std::move(sources)) {
    try {
      thread_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
      // Read on the copying thread instead.
    }
  }
  ~RowsAhead() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  RowsAhead(const RowsAhead&) = delete;
  RowsAhead& operator=(const RowsAhead&) = delete;

  // A run copied: its values are freed on the reading thread.
  void spent(Run run) {
    if (!thread_.joinable()) return;
    std::lock_guard lock(mutex_);
    spent_.push_back(std::move(run.values));
  }

  // The next run, of the source being copied.
  Run next() {
    Run run;
    if (!thread_.joinable()) {
      read(run);
      return run;
    }
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !runs_.empty(); });
    run = std::move(runs_.front());
    runs_.pop_front();
    room_.notify_one();
    return run;
  }

 private:
  static constexpr std::size_t kRunBytes = std::size_t{1} << 20;
  static constexpr std::size_t kRunRows = 4096;
  static constexpr std::size_t kRunsAhead = 4;

  void work() {
    for (;;) {
      std::vector<std::vector<SqliteStatement::Value>> spent;
      {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return runs_.size() < kRunsAhead || stop_; });
        if (stop_ || at_ == sources_.size()) return;
        spent.swap(spent_);
      }
      spent.clear();
      Run run;
      read(run);
      {
        std::lock_guard lock(mutex_);
        runs_.push_back(std::move(run));
      }
      ready_.notify_one();
    }
  }

  // Reads the next run of the current source; its statement is finished with its
  // last run, before that run is handed on (the shard may then be closed).
  void read(Run& run) {
    const auto failed = [&] {
      run.status = Status::error(HVServices::kErrGeneric, "The word index could not be read back.");
      run.last = true;
      in_ = SqliteStatement();
      at_ = sources_.size();
    };
    if (at_ == sources_.size()) return failed();
    if (!in_.valid() && !sources_[at_].from->prepare(sources_[at_].select, in_)) return failed();
    run.columns = in_.columnCount();
    std::size_t bytes = 0;
    for (std::size_t rows = 0; rows < kRunRows && bytes < kRunBytes; ++rows) {
      Status status;
      if (!in_.next(status, "read the word index")) {
        if (!status) return failed();
        run.last = true;
        in_ = SqliteStatement();
        ++at_;
        return;
      }
      for (int c = 0; c < run.columns; ++c) {
        SqliteStatement::Value value;
        if (!in_.columnValue(c, value)) return failed();
        bytes += value.size();
        run.values.push_back(std::move(value));
      }
    }
  }

  const std::vector<Source> sources_;
  std::size_t at_ = 0;  // the source being read
  SqliteStatement in_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<Run> runs_;
  std::vector<std::vector<SqliteStatement::Value>> spent_;
  bool stop_ = false;
};

// Copies the rows of the next source of `rows` into the library.
Status copyRows(Library& lib, RowsAhead& rows, const std::string& insert,
                const std::map<std::uint64_t, std::uint64_t>& renumber, SegmentIn segment) {
  SqliteStatement out;
  Status status = lib.db().prepare(insert, out);
  if (!status) return status;
  for (;;) {
    RowsAhead::Run run = rows.next();
    if (!run.status) return run.status;
    const std::size_t columns = static_cast<std::size_t>(run.columns);
    for (std::size_t at = 0; columns > 0 && at < run.values.size(); at += columns) {
      for (std::size_t c = 0; c < columns; ++c) {
        const int index = static_cast<int>(c) + 1;
        if (c == 0 && segment != SegmentIn::Nothing) {
          std::int64_t v = run.values[at].integer();
          const auto seg =
              static_cast<std::uint64_t>(v) >> (segment == SegmentIn::DataId ? kSegmentShift : 0);
          const auto to = renumber.find(seg);
          if (to == renumber.end())
            return Status::error(HVServices::kErrDatabaseDamaged,
                                 "The word index built for the import is damaged.");
          if (segment == SegmentIn::DataId)
            v += (static_cast<std::int64_t>(to->second) - static_cast<std::int64_t>(seg)) *
                 (std::int64_t{1} << kSegmentShift);
          else
            v = static_cast<std::int64_t>(to->second);
          out.bindInt(index, v);
        } else {
          out.bindValue(index, run.values[at + c]);
        }
      }
      status = out.run("copy the word index");
      out.reset();
      if (!status) return status;
    }
    const bool last = run.last;
    rows.spent(std::move(run));
    if (last) return Status::ok();
  }
}

}  // namespace

struct WordIndexBuild::Shards {
  std::vector<std::unique_ptr<Shard>> each;
  std::size_t turn = 0;
};

// Shards closed on threads of their own; all of them are closed when it ends.
class WordIndexBuild::ShardsClosed {
 public:
  ShardsClosed() = default;
  ShardsClosed(const ShardsClosed&) = delete;
  ShardsClosed& operator=(const ShardsClosed&) = delete;
  ~ShardsClosed() {
    for (std::thread& t : closing_)
      t.join();
  }
  void close(std::unique_ptr<Shard> shard) {
    try {
      closing_.emplace_back([done = std::move(shard)]() mutable { done.reset(); });
    } catch (const std::system_error&) {
      // No thread to be had: the thread's work, let go of, has closed the shard here.
    }
  }

 private:
  std::vector<std::thread> closing_;
};

WordIndexBuild::WordIndexBuild(Library& library) : lib_(library) {}

WordIndexBuild::~WordIndexBuild() = default;

std::size_t WordIndexBuild::columns() {
  const std::string& list = Schema::indexedColumns();
  return static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1;
}

bool WordIndexBuild::start(std::size_t records, std::size_t inMemoryUpTo) {
  shards_.reset();
  const unsigned cores = std::thread::hardware_concurrency();
  const std::size_t workers = std::min<std::size_t>(cores, 8);
  if (workers < 2) return false;

  SqliteConnection& db = lib_.db();
  std::string create;
  if (!shardDeclaration(db, create)) return false;
  const std::string& columnList = Schema::indexedColumns();
  const std::size_t count = columns();
  {
    // Rename the columns to c0…: the declaration lists them first, in order.
    std::string renamed;
    for (std::size_t i = 0; i < count; ++i)
      renamed += (i ? "," : "") + std::string("c") + std::to_string(i);
    const std::string head = "CREATE VIRTUAL TABLE shard USING fts5(";
    if (create.compare(head.size(), columnList.size(), columnList) != 0) return false;
    create.replace(head.size(), columnList.size(), renamed);
  }
  std::vector<std::pair<std::string, std::string>> config;
  {
    SqliteStatement st;
    if (!db.prepare("SELECT k, v FROM main.record_fts_config WHERE k <> 'version'", st))
      return false;
    // A shard must be made as the library's index is: unread settings count
    // as a declaration this does not know.
    if (!st.each("read the word index", [&] {
          config.emplace_back(std::string(st.columnText(0)), std::string(st.columnText(1)));
        }))
      return false;
  }
  {
    // A shard writes out what it holds every few megabytes rather than all of it
    // at the end: the writing goes on while the records are stored, and little is
    // left when the last of them comes. It merges nothing itself (a merge under
    // way cannot be copied); the library's idle turns merge the segments copied.
    std::erase_if(config, [](const auto& entry) {
      return entry.first == "hashsize" || entry.first == "automerge";
    });
    config.emplace_back("hashsize", std::to_string(kShardHash));
    config.emplace_back("automerge", "0");
  }
  const bool inMemory = records <= inMemoryUpTo;
  auto made = std::make_unique<Shards>();
  for (std::size_t i = 0; i < workers; ++i) {
    made->each.push_back(std::make_unique<Shard>());
    if (!made->each.back()->open(create, config, count, inMemory)) return false;
  }
  shards_ = std::move(made);
  return true;
}

void WordIndexBuild::add(Rows rows) {
  // Each batch goes to the shard with the least to do (the next in turn of
  // those alike): every shard still gets increasing record numbers, and one
  // that a busy machine holds back does not hold back the storing while others
  // wait for work.
  if (!shards_ || rows.recnos.empty()) return;
  auto& each = shards_->each;
  std::size_t chosen = shards_->turn % each.size(), least = each[chosen]->load();
  for (std::size_t k = 1; k < each.size() && least > 0; ++k) {
    const std::size_t i = (shards_->turn + k) % each.size();
    const std::size_t load = each[i]->load();
    if (load < least) {
      least = load;
      chosen = i;
    }
  }
  shards_->turn = chosen + 1;
  each[chosen]->push(std::move(rows));
}

Status WordIndexBuild::finish(bool& built, const std::function<Status()>& meanwhile) {
  built = false;
  if (!shards_) return meanwhile ? meanwhile() : Status::ok();
  const std::unique_ptr<Shards> done = std::move(shards_);
  auto& shards = done->each;
  const std::size_t workers = shards.size();
  const std::size_t columns = WordIndexBuild::columns();
  SqliteConnection& db = lib_.db();
  Library& lib = lib_;
  for (auto& shard : shards)
    shard->end();
  if (meanwhile)
    if (Status besides = meanwhile(); !besides) return besides;
  for (auto& shard : shards)
    if (!shard->finish()) return Status::ok();

  // The library's index first forgets the list of segments it may hold in
  // memory (a merge of no pages reads it afresh, lets it go and does nothing
  // else), so that it reads the list written below when next used; then what it
  // holds now, and each shard's segments.
  Status status = db.exec("INSERT INTO main.record_fts(record_fts, rank) VALUES('merge', 0)");
  if (!status) return status;
  const std::string dataSql = "SELECT block FROM main.record_fts_data WHERE id=?1";
  const std::string shardDataSql = "SELECT block FROM shard_data WHERE id=?1";
  std::string blob;
  bool found = false;
  IndexLayout::Structure merged;
  std::vector<std::uint64_t> averages;
  if (!readBlob(db, dataSql, IndexLayout::kStructureId, blob, found) || !found ||
      !IndexLayout::decodeStructure(blob, merged))
    return Status::ok();
  if (!readBlob(db, dataSql, IndexLayout::kAveragesId, blob, found) ||
      !decodeAverages(found ? blob : std::string(), columns, averages))
    return Status::ok();
  std::uint64_t nextSegment = 1;
  for (const IndexLayout::Level& l : merged.levels)
    for (const IndexLayout::Segment& s : l.segments)
      nextSegment = std::max(nextSegment, s.id + 1);
  std::vector<std::map<std::uint64_t, std::uint64_t>> renumber(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    IndexLayout::Structure part;
    std::vector<std::uint64_t> counts;
    if (!readBlob(shards[i]->db(), shardDataSql, IndexLayout::kStructureId, blob, found) ||
        !found || !IndexLayout::decodeStructure(blob, part))
      return Status::ok();
    if (!readBlob(shards[i]->db(), shardDataSql, IndexLayout::kAveragesId, blob, found) ||
        !decodeAverages(found ? blob : std::string(), columns, counts))
      return Status::ok();
    for (std::size_t c = 0; c < counts.size(); ++c)
      averages[c] += counts[c];
    merged.writes += part.writes;
    // Each segment keeps its level; new segments are the newest of it.
    for (std::size_t l = 0; l < part.levels.size(); ++l) {
      if (part.levels[l].merging != 0 || l >= IndexLayout::kMaxLevels) return Status::ok();
      if (merged.levels.size() <= l) merged.levels.resize(l + 1);
      for (IndexLayout::Segment seg : part.levels[l].segments) {
        if (nextSegment > IndexLayout::kMaxSegment) return Status::ok();
        renumber[i][seg.id] = nextSegment;
        seg.id = nextSegment++;
        merged.levels[l].segments.push_back(seg);
      }
    }
  }

  SqliteConnection::StShadowWrites lifted(db);
  // A shard copied is closed beside the copying of the next: closing one gives back its
  // cache and removes its file, some 5 ms each that the library's connection need not wait.
  ShardsClosed closed;
  std::vector<RowsAhead::Source> sources;
  for (std::size_t i = 0; i < workers; ++i) {
    SqliteConnection* from = &shards[i]->db();
    sources.push_back({from, "SELECT id, block FROM shard_data WHERE id >= " +
                                 std::to_string(std::int64_t{1} << kSegmentShift) +
                                 " ORDER BY id"});
    sources.push_back({from, "SELECT segid, term, pgno FROM shard_idx ORDER BY segid, term"});
    sources.push_back({from, "SELECT id, sz FROM shard_docsize ORDER BY id"});
  }
  // Ends its reading before the shards are closed.
  RowsAhead rows(std::move(sources));
  for (std::size_t i = 0; i < workers && status; ++i) {
    status = copyRows(lib, rows, "INSERT INTO main.record_fts_data(id, block) VALUES(?1, ?2)",
                      renumber[i], SegmentIn::DataId);
    if (status)
      status = copyRows(lib, rows,
                        "INSERT INTO main.record_fts_idx(segid, term, pgno) VALUES(?1, ?2, ?3)",
                        renumber[i], SegmentIn::Number);
    if (status)
      status = copyRows(lib, rows, "INSERT INTO main.record_fts_docsize(id, sz) VALUES(?1, ?2)",
                        renumber[i], SegmentIn::Nothing);
    // A copy that failed may have left the shard's rows being read ahead: it is closed
    // with the others, once the reading has ended.
    if (!status) break;
    closed.close(std::move(shards[i]));
  }
  if (!status) return status;
  SqliteStatement put;
  status = db.prepare("UPDATE main.record_fts_data SET block=?2 WHERE id=?1", put);
  if (!status) return status;
  for (const auto& [id, value] :
       {std::pair{IndexLayout::kStructureId, IndexLayout::encodeStructure(merged)},
        std::pair{IndexLayout::kAveragesId, encodeAverages(averages)}}) {
    put.bindInt(1, id);
    put.bindBlob(2, value);
    status = put.run("index records");
    put.reset();
    if (!status) return status;
    if (db.changes() != 1)
      return Status::error(HVServices::kErrDatabaseDamaged,
                           "Database error (index records): the word index is damaged.");
  }
  built = true;
  return Status::ok();
}

Status WordIndexBuild::run(Library& lib, RecNo first, RecNo last, bool& built,
                           std::size_t inMemoryUpTo) {
  built = false;
  if (last - first + 1 < kParallelFrom) return Status::ok();
  WordIndexBuild build(lib);
  if (!build.start(static_cast<std::size_t>(last - first + 1), inMemoryUpTo)) return Status::ok();
  // The rows are read once, on the calling thread, a batch at a time.
  const std::size_t columns = WordIndexBuild::columns();
  Status status;
  SqliteStatement* rows = lib.statement("SELECT recno," + Schema::indexedColumns() +
                                            " FROM main.record WHERE recno BETWEEN ?1 AND ?2",
                                        status);
  if (!rows) return status;
  {
    SqliteStatement::Scope scope(*rows);
    rows->bindInt(1, first);
    rows->bindInt(2, last);
    auto text = std::make_shared<std::string>();
    std::vector<std::size_t> ends;
    Rows batch;
    const auto send = [&] {
      std::size_t at = 0;
      for (std::size_t end : ends) {
        batch.texts.emplace_back(std::string_view(*text).substr(at, end - at));
        at = end;
      }
      batch.owner = std::move(text);
      build.add(std::move(batch));
      batch = {};
      text = std::make_shared<std::string>();
      ends.clear();
    };
    status = rows->each("index records", [&] {
      batch.recnos.push_back(rows->columnInt(0));
      for (std::size_t i = 0; i < columns; ++i) {
        if (!rows->columnIsNull(static_cast<int>(i + 1)))
          text->append(rows->columnText(static_cast<int>(i + 1)));
        ends.push_back(text->size());
      }
      if (batch.recnos.size() == kBatch) send();
    });
    if (!batch.recnos.empty()) send();
    if (!status) return status;
  }
  return build.finish(built);
}

}  // namespace OZ::Store
