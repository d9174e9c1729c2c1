#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/src/storage/ChangeNotice.h"
#include "engine/src/storage/ChangeQueue.h"
#include "engine/src/storage/IdlePace.h"
#include "engine/src/storage/IdleWorker.h"
#include "engine/src/storage/SqliteConnection.h"
#include "engine/src/storage/Status.h"
#include "engine/src/storage/UuidGenerator.h"

namespace OZ::Store {

class CommentTable;
class LibraryLock;
class RecordTable;
class WordIndex;

struct LibraryOptions {
  // Open for reading only. Asked for, it also skips the whole-file check: a reader
  // cannot damage the file, and a page lost to the disk fails the read that meets it.
  bool readOnly = false;
  bool rebuildDataFolder = false;  // open: recreate a missing data folder
  bool temporary = false;          // create: removed with its data folder at close
  // Seconds since 1970 for dates the store sets; the system clock when empty.
  std::function<std::int64_t()> clock;
};

// One open library: the SQLite file "Name.ozk" and its data folder "Name.Data"
// beside it. All calls come from one thread. Every change runs in one
// transaction; its notices reach the listeners after it commits.
class Library {
 public:
  static Status create(const std::filesystem::path& path, const LibraryOptions& options,
                       std::unique_ptr<Library>& out);
  static Status open(const std::filesystem::path& path, const LibraryOptions& options,
                     std::unique_ptr<Library>& out);
  // For tests of upgrades: a new library file at an older schema version.
  static Status createAtVersion(const std::filesystem::path& path, int version);
  static std::filesystem::path dataFolderFor(const std::filesystem::path& libraryPath);

  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Delivers what is pending, tells the listeners, closes the file; a
  // temporary library is deleted with its data folder.
  void close();
  bool isOpen() const { return db_.isOpen(); }

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& dataFolder() const { return dataFolder_; }
  std::string name() const { return path_.stem().string(); }
  const std::string& uuid() const { return uuid_; }
  bool isReadOnly() const { return readOnly_; }
  bool isTemporary() const { return temporary_; }
  std::int64_t generation() const { return generation_; }
  std::int64_t now() const;

  RecordTable& records() { return *records_; }
  CommentTable& comments() { return *comments_; }
  WordIndex& wordIndex() { return *wordIndex_; }

  // Library properties by id (Refloom::LibraryProperties), as UTF-8 text. The
  // library's id cannot be set. An absent property answers kErrNoProperty.
  Status getProperty(std::int32_t id, std::string& value);
  Status setProperty(std::int32_t id, std::string_view value);
  Status removeProperty(std::int32_t id);

  // Runs `work` in a write transaction: all of it or none of it.
  Status write(const std::function<Status()>& work);
  // As write(), for a change that stores far more than the library holds (a large
  // import): while this is the library's only connection, the pages go into the file
  // once, beside a journal of the pages the change alters, instead of into the log
  // and again into the file when the log is copied. A failure, a cancel or a crash
  // still leaves the library as it was; the log is taken up again after. With
  // another connection open, it is write(). `unchecked` makes it writeUnchecked() too.
  Status writeStraight(const std::function<Status()>& work, bool unchecked = false);
  // As write(), for a change whose statements themselves keep every row they add pointing
  // at rows that exist (a group's many members selected from the records): SQLite's check
  // of each row's references is left out. Checks are on again before anything else runs on
  // the connection, notices included; nested in another change, it is write().
  Status writeUnchecked(const std::function<Status()>& work);
  // The same for work that only reads but needs one consistent view.
  Status read(const std::function<Status()>& work);
  bool inTransaction() const { return depth_ > 0; }
  Status requireWritable() const;

  // Notices: queued inside a transaction, delivered after commit.
  void addListener(ChangeListener* listener);
  void removeListener(ChangeListener* listener);
  void notify(const ChangeNotice& notice) {
    if (notice.touchesRecords()) recordsTouched_ = true;
    queue_.add(notice);
  }
  // Raised by every commit that created, changed, deleted, trashed or restored
  // a record; derived groups stamp themselves with it.
  Status recordGeneration(std::int64_t& out);
  // While deferred, committed notices wait for deliverNotices().
  void setDeliveryDeferred(bool deferred) { deferred_ = deferred; }
  void deliverNotices();
  bool hasPendingNotices() const { return queue_.hasReady(); }
  // While a listener is handed notices: more ready ones follow in a later call (a large
  // import's notices go out a slice at a time).
  bool noticesFollow() const { return delivering_ && queue_.hasReady(); }

  // One idle turn: delivers waiting notices, removes the rows of records deleted for good,
  // word-indexes records a bulk import left or a large batch edit changed, merges the word
  // index, gives an idle worker with work a step once that is done (the workers taking
  // turns), and copies the log into the file where nothing blocks it. Answers whether work is
  // left for later turns. The turn's work ends at its deadline (kIdleTurnTime after it
  // began), each kind of it in slices sized to the time left, of at most `indexSlice`
  // records.
  bool idleTurn(std::size_t indexSlice = 500);
  void addIdleWorker(IdleWorker* worker);
  void removeIdleWorker(IdleWorker* worker);

  // The time an idle turn works for, on the clock: a unit of work in hand when it passes
  // (a few hundred microseconds at most) is finished, and the turn ends. Well under a
  // frame (16 ms), so that a turn the machine preempts partway still ends inside one.
  static constexpr std::chrono::microseconds kIdleTurnTime{5000};
  using IdleClock = std::chrono::steady_clock;
  // When the idle turn under way ends; outside a turn, a whole turn's time from now.
  IdleClock::time_point idleDeadline() const {
    return inIdleTurn_ ? idleDeadline_ : IdleClock::now() + idleTurnTime_;
  }
  IdleClock::duration idleTimeLeft() const { return idleDeadline() - IdleClock::now(); }
  bool idleTimeUp() const { return IdleClock::now() >= idleDeadline(); }
  // Records a slice of the index's work takes at the least (one unit of it).
  static constexpr std::size_t kFewestIdleRecords = 16;
  // Tests shorten the turn; at zero each turn does one unit of one kind of work.
  void setIdleTurnTime(IdleClock::duration time) { idleTurnTime_ = time; }

  // While held, a commit that makes the log long leaves copying it into the
  // file to the next idle turn: for caches written in the middle of a user's
  // action, which should not wait for the disk.
  void holdCheckpoints(bool hold) { holdCheckpoints_ = hold; }

  // While held, the library file is read through the page cache instead of being
  // mapped: a pass over every record (a large group's members) would otherwise leave
  // the whole of a large file mapped into the process's memory until it closes.
  class UnmappedReads {
   public:
    explicit UnmappedReads(Library& library);
    ~UnmappedReads();
    UnmappedReads(const UnmappedReads&) = delete;
    UnmappedReads& operator=(const UnmappedReads&) = delete;

   private:
    Library& library_;
  };

  // Copies the write-ahead log into the library file: passive at idle, or
  // complete (and the log emptied) before the file is copied or zipped.
  Status checkpoint(bool complete);
  Status integrityCheck(std::string& result);
  // Writes the whole library into its data folder ("Snapshot/Library.ozk"), so
  // that the data folder alone carries it: a compressed library holds only the
  // data folder, and expanding it rebuilds the library file from the snapshot.
  Status writeSnapshot();
  static std::filesystem::path snapshotPath(const std::filesystem::path& dataFolder);
  // Removes a snapshot the data folder carries, and nothing but its files.
  static void removeSnapshot(const std::filesystem::path& dataFolder);

  SqliteConnection& db() { return db_; }
  UuidGenerator& uuids() { return uuids_; }
  // A statement prepared once for this library; failures come back in `status`.
  SqliteStatement* statement(const std::string& sql, Status& status) {
    return db_.cached(sql, status);
  }

 private:
  Library();

  Status openFile(const std::filesystem::path& path, const LibraryOptions& options);
  Status checkContents(const std::string& damaged, bool checkPages, int& version);
  Status configure();
  static void onWalCommit(void* self, int frames);
  // The part of the library file that queries read mapped.
  static constexpr std::int64_t kMappedBytes = std::int64_t{256} << 20;
  static constexpr int kCheckpointFrames = 4000;
  // At the last idle turn a log this long is copied on the side, a shorter one on the turn.
  static constexpr int kLongLogFrames = 256;
  // A log this long is copied before the next change, on this thread, so that
  // it cannot keep growing while copies on the side never catch up.
  static constexpr int kLogLimitFrames = 1 << 18;
  // The log of several commits is copied on a thread of its own, through a
  // connection of its own, so that the change that made it long does not wait
  // for the disk while the copy runs; one copy at a time.
  void copyLogAside();
  // Waits for a copy on the side to end.
  void settleLogCopy();
  // At an idle turn after this connection's changes: copies the log into the
  // file and begins it again, so that the next change neither waits for the
  // disk to begin the log nor finds it long.
  void copyAndRestartLog();
  Status begin();
  Status restoreForeignKeys();
  Status commit();
  void rollback();
  // Holds one transaction across the calls that apply a server item.
  friend class SyncTracking;

  SqliteConnection db_;
  std::shared_ptr<LibraryLock> lock_;  // while open for writing
  std::filesystem::path path_;
  std::filesystem::path dataFolder_;
  std::string uuid_;
  bool readOnly_ = false;
  bool temporary_ = false;
  std::function<std::int64_t()> clock_;
  std::function<std::int64_t()> sqlClock_;  // sync_now() of the triggers
  std::int64_t generation_ = 0;
  int walFrames_ = 0;  // frames in the write-ahead log not yet copied into the file
  bool holdCheckpoints_ = false;
  // This connection committed to the log since it was last begun again (not
  // known at opening); while false, idle turns leave the log alone.
  bool logWritten_ = true;
  bool restartingLog_ = false;
  bool restartAfterCopy_ = false;  // an idle turn's copy on the side; the log begins again after
  std::thread logCopy_;
  std::atomic<bool> logCopying_{false};
  int depth_ = 0;
  bool unchecked_ = false;       // inside writeUnchecked()
  bool foreignKeysOff_ = false;  // their checks are off on the connection
  std::vector<std::size_t> marks_;
  ChangeQueue queue_;
  std::vector<ChangeListener*> listeners_;
  std::vector<IdleWorker*> idleWorkers_;
  std::size_t nextWorker_ = 0;  // the worker the next idle turn asks first
  int unmappedDepth_ = 0;       // UnmappedReads held
  // Held from the turn after an idle worker's step until a turn finds them all idle.
  std::optional<UnmappedReads> idleUnmapped_;
  bool idleWorked_ = false;  // a worker took the last turn
  IdleClock::duration idleTurnTime_ = kIdleTurnTime;
  IdleClock::time_point idleDeadline_{};
  bool inIdleTurn_ = false;
  // What a record purged, indexed or indexed again has cost lately.
  IdlePace purgePace_, indexPace_, refreshPace_;
  bool deferred_ = false;
  bool recordsTouched_ = false;
  bool delivering_ = false;
  UuidGenerator uuids_;
  std::unique_ptr<RecordTable> records_;
  std::unique_ptr<CommentTable> comments_;
  std::unique_ptr<WordIndex> wordIndex_;
};

}  // namespace OZ::Store
