#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/Status.h"

struct sqlite3;

namespace OZ::Store {

// The one connection of an open library, with its prepared statements.
class SqliteConnection {
 public:
  SqliteConnection() = default;
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // A read-only open of a file that nobody may write is read as immutable, like
  // openToInspect, so that it too leaves no side files.
  Status open(const std::filesystem::path& path, bool readOnly, bool create);
  // Opens a library only to read it and leaves its folder as it was. A closed
  // library in write-ahead-log mode would get "-wal" and "-shm" files from a
  // plain read-only open, which a read-only connection never removes; without
  // a log or journal beside it the file alone holds the library, so it is read
  // as immutable, which makes no side files. With a log or journal there (the
  // library is open somewhere, or was not closed cleanly), those pages count
  // and the file is opened read-only as usual.
  Status openToInspect(const std::filesystem::path& path);
  // A private database of our own in a temporary file, which SQLite removes
  // when it closes: no library's file, so neither hardening nor the log layer.
  // `inMemory` keeps it in memory instead, for one known to stay small: it is
  // never written out.
  Status openTemporary(bool inMemory = false);
  void close();
  // A connection starts out trusting nothing in the file's schema; once the
  // schema was found to be exactly ours, its triggers may write the word index.
  void trustSchema();
  // From now on a table, index, trigger or view of the file itself can be made
  // only under one of these names: whatever the engine keeps in a library
  // belongs to its schema, which a later opening checks (temporary ones are free).
  void limitSchemaTo(const std::set<std::string>* names);
  bool isOpen() const { return db_ != nullptr; }
  // SQLite's own connection, for the storage's other Sqlite* files.
  sqlite3* handle() const { return db_; }

  Status exec(std::string_view sql);
  // One statement run through the cache: what every change begins and ends with is parsed
  // once, not at each change.
  Status execCached(const std::string& sql);
  // A statement prepared on first use and kept; the caller resets it after use.
  SqliteStatement* cached(const std::string& sql, Status& status);
  // A statement for one use.
  Status prepare(std::string_view sql, SqliteStatement& out);
  void dropCachedStatements();

  // Status for an SQLite result code, with the connection's message; a disk
  // that is full says so, whatever step of SQLite's found it (for the Sqlite*
  // files; the others get their status from the statement).
  Status failure(int rc, std::string_view what) const;
  static Status diskFull();
  static std::int16_t codeFor(int rc);
  // The SQLite library's own version and source id.
  static const char* libraryVersion();
  // SQLite's message for the connection's last failure.
  std::string errorMessage() const;

  // Lifts SQLite's guard against writing a virtual table's own tables for as
  // long as it lives; statements prepared meanwhile must be finalized first.
  class StShadowWrites {
   public:
    explicit StShadowWrites(SqliteConnection& db);
    ~StShadowWrites();
    StShadowWrites(const StShadowWrites&) = delete;
    StShadowWrites& operator=(const StShadowWrites&) = delete;

   private:
    sqlite3* db_;
    int was_ = 1;
  };

  // Rows the last finished INSERT, UPDATE or DELETE changed (not its triggers).
  std::int64_t changes() const;
  // Rows changed since the connection opened, triggers included.
  std::int64_t totalChanges() const;
  // The row id of the last successful INSERT.
  std::int64_t lastInsertId() const;
  // A transaction is open (not in autocommit mode).
  bool inTransaction() const;
  // The open transaction has written, or holds the write lock.
  bool inWriteTransaction() const;

  // Copies the write-ahead log into the file: passive (what no reader needs,
  // never waiting) or complete (all of it, then the log is emptied).
  // `wholeLog` tells whether every frame of the log was copied.
  Status checkpoint(bool complete, bool& wholeLog);
  // Asks for the journal mode `wanted` ("wal", "delete"); `now` is the mode the library
  // is in after, which stays as it was when other connections hold it.
  Status journalMode(std::string_view wanted, std::string& now);
  // After a checkpoint that copied the whole log: begins the log again with
  // a change that changes nothing, unless another connection is writing.
  // SQLite begins a copied log again at the first change after the copy, and
  // waits for the disk there to make the log's new header durable; here that
  // wait falls on the caller (an idle turn) instead of on the next edit.
  Status restartLog();
  // A passive checkpoint of the library at `path` through a connection of its
  // own, which may run on another thread; failures are left for the next one.
  static void checkpointAside(const std::filesystem::path& path);
  // Called after each commit to the write-ahead log with the frames it holds.
  using LogCommitFn = void (*)(void* context, int frames);
  void onLogCommit(LogCommitFn fn, void* context);

  // A reading statement kept open from one call to the next (a search that walks the word
  // index a slice at a time). While one is open the connection keeps the snapshot it began
  // reading: SQLite then refuses this connection's writes once another connection has
  // committed (a snapshot it cannot write on), refuses its checkpoints, and cannot truly
  // close. So the connection lets every held read go before it writes (a statement that is
  // not read-only, a write transaction begun), copies its log or closes; the holder
  // re-opens its read later, where it stopped. Reads, and transactions only read in, keep
  // it open: their snapshot is the held one, which is what a walk over several calls needs.
  class HeldRead {
   public:
    // Resets or finalizes the statement; the read is no longer held after it.
    virtual void letGo() = 0;

   protected:
    ~HeldRead() = default;
  };
  void hold(HeldRead& read);
  // The holder let its read go by itself (its statement ended, or the holder goes).
  void release(HeldRead& read);
  bool holdsReads() const { return !held_.empty(); }
  void letHeldReadsGo();

 private:
  Status openPlain(const std::filesystem::path& path, bool readOnly, bool create);
  Status openImmutable(const std::filesystem::path& path);
  // The seam that tells a file on a volume mounted read-only.
  static bool onReadOnlyVolume(const std::filesystem::path& path);
  // Whether the volume has too little room left for reading a library the ordinary way.
  static bool onFullVolume(const std::filesystem::path& path);
  // Whether a statement of `sql` writes (or begins a write transaction); one that cannot be
  // prepared counts as writing.
  bool writes(const std::string& sql) const;

  // How long a statement waits for another connection's write lock.
  static constexpr int kBusyMillis = 2000;

  sqlite3* db_ = nullptr;
  LogCommitFn logCommit_ = nullptr;
  void* logCommitContext_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> cache_;
  std::vector<HeldRead*> held_;
};

}  // namespace OZ::Store
