#include "engine/src/storage/LogBufferVfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/types.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace OZ::Store {

// Its own namespace: the engine is built in unity files.
namespace LogBuffer {
namespace {

// Bytes of log a connection holds before writing them out, and the most that
// SQLite's own file layer reads or writes in one call.
constexpr int kWindow = 1 << 20;
constexpr int kPiece = 1 << 16;
// A log frame's header; bytes 4 to 7 hold the database's size in pages on
// the frame that ends a change, and zero on every other frame.
constexpr int kFrameHeader = 24;
// Our own file control: writes a database file behind (an int, nonzero) or no longer.
constexpr int kWriteBehindControl = 0x4f5a0001;

sqlite3_vfs* below = nullptr;
sqlite3_vfs layer;
sqlite3_io_methods methods;

// A database file's writes, made on a thread of their own in the order SQLite made
// them. SQLite's own layer is called on that thread only for writes; every other call
// but a read of what no pending write covers waits until all are made.
struct Behind {
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  static constexpr std::size_t kChunks = 8;  // the most bytes held: 8 MiB
  // A stretch of the file, held in a chunk; the writes of a chunk go out together.
  struct Piece {
    sqlite3_int64 off;
    std::size_t at;
    std::size_t length;
  };
  struct Chunk {
    std::unique_ptr<char[]> bytes{new char[kChunk]};
    std::size_t used = 0;
    std::vector<Piece> pieces;
    sqlite3_int64 low = INT64_MAX, high = 0;  // the stretch of the file its pieces span
    bool covers(sqlite3_int64 off, sqlite3_int64 end) const { return off < high && end > low; }
    void clear() {
      used = 0;
      pieces.clear();
      low = INT64_MAX;
      high = 0;
    }
  };

  std::mutex mutex;
  std::condition_variable work, room;
  std::deque<std::unique_ptr<Chunk>> queued;  // the oldest first; the writer's is the front
  std::vector<std::unique_ptr<Chunk>> spare;
  std::size_t made = 0;
  bool stop = false;
  int failed = SQLITE_OK;  // the first write that failed, until said
  // Only the connection's thread fills it.
  std::unique_ptr<Chunk> filling;
  std::thread writer;
};

// One open file. A database file knows its open log, and a log its database:
// SQLite publishes a change through the database's shared memory, and the log
// is written out before it does.
struct File {
  sqlite3_file base;
  sqlite3_file* real = nullptr;  // SQLite's own file, in the same allocation
  bool isLog = false;
  File* log = nullptr;
  File* database = nullptr;
  // A log's window: a stretch of the file as it now reads, including writes not
  // yet made (dirty). Reading through the log frame by frame fills it ahead.
  char* window = nullptr;
  sqlite3_int64 start = 0;
  int length = 0;
  bool dirty = false;
  bool endsChange = false;  // the next write is the last page of a change
  sqlite3_int64 lastReadEnd = -1;
  // A write-out that failed where it could not be reported: the log no longer
  // holds what SQLite believes, so every later use of it fails.
  int failed = SQLITE_OK;
  // While a database file is written behind.
  std::unique_ptr<Behind> behind;
};

constexpr std::size_t kRealOffset = (sizeof(File) + 15) & ~std::size_t{15};

File* asFile(sqlite3_file* f) {
  return reinterpret_cast<File*>(f);
}

const sqlite3_io_methods& realOf(File* f) {
  return *f->real->pMethods;
}

// Calls `io(done, piece)` over n bytes in pieces SQLite's own layer takes.
template <typename Io>
int inPieces(int n, Io io) {
  for (int done = 0; done < n; done += kPiece)
    if (const int rc = io(done, std::min(kPiece, n - done)); rc != SQLITE_OK) return rc;
  return SQLITE_OK;
}

int writeThrough(File* f, const char* data, int n, sqlite3_int64 off) {
  return inPieces(n, [&](int done, int piece) {
    return realOf(f).xWrite(f->real, data + done, piece, off + done);
  });
}

int readThrough(File* f, char* out, int n, sqlite3_int64 off) {
  return inPieces(n, [&](int done, int piece) {
    return realOf(f).xRead(f->real, out + done, piece, off + done);
  });
}

int writeOut(File* f) {
  if (!f->dirty) return SQLITE_OK;
  f->dirty = false;
  const int rc = writeThrough(f, f->window, f->length, f->start);
  if (rc != SQLITE_OK) f->length = 0;
  return rc;
}

// Writes the window out and forgets it.
int settle(File* f) {
  const int rc = writeOut(f);
  f->length = 0;
  return rc;
}

// Where a failure cannot be reported, it is kept for the log's next use.
void settleOrFail(File* f) {
  const int rc = settle(f);
  if (rc != SQLITE_OK && f->failed == SQLITE_OK) f->failed = rc;
}

bool haveWindow(File* f) {
  if (!f->window) f->window = static_cast<char*>(sqlite3_malloc(kWindow));
  return f->window != nullptr;
}

int place(File* f, const void* data, int n, sqlite3_int64 off) {
  if (!haveWindow(f)) return realOf(f).xWrite(f->real, data, n, off);
  if (f->length > 0) {
    const sqlite3_int64 end = f->start + f->length;
    if (off >= f->start && off + n <= end) {
      std::memcpy(f->window + (off - f->start), data, static_cast<std::size_t>(n));
      f->dirty = true;
      return SQLITE_OK;
    }
    if (off == end && f->length + n <= kWindow) {
      std::memcpy(f->window + f->length, data, static_cast<std::size_t>(n));
      f->length += n;
      f->dirty = true;
      return SQLITE_OK;
    }
    const int rc = settle(f);
    if (rc != SQLITE_OK) return rc;
  }
  if (n >= kWindow) return writeThrough(f, static_cast<const char*>(data), n, off);
  std::memcpy(f->window, data, static_cast<std::size_t>(n));
  f->start = off;
  f->length = n;
  f->dirty = true;
  return SQLITE_OK;
}

// The file's pages are sent on to the disk as the writer makes them, not all at the
// commit's sync: for a change of hundreds of megabytes that sync took 0.15 s, with the
// whole change still to go out. SQLite's own layer names the file by a descriptor only
// in its system calls: its write, taken over below, starts the disk's writing of what
// the writer thread wrote, every few megabytes, and is SQLite's write for every other.
using Pwrite = ssize_t (*)(int, const void*, std::size_t, off_t);
Pwrite realPwrite = nullptr;
const char* pwriteName = nullptr;
constexpr off_t kSendEvery = off_t{8} << 20;
thread_local bool sendingOn = false;
thread_local off_t sentFrom = -1, sentTo = -1, unsent = 0;

ssize_t pwriteSending(int fd, const void* data, std::size_t n, off_t off) {
  const ssize_t wrote = realPwrite(fd, data, n, off);
  if (!sendingOn || wrote <= 0) return wrote;
  const off_t end = off + wrote;
  sentFrom = sentFrom < 0 ? off : std::min(sentFrom, off);
  sentTo = std::max(sentTo, end);
  unsent += wrote;
  if (unsent >= kSendEvery) {
    (void)::sync_file_range(fd, sentFrom, sentTo - sentFrom, SYNC_FILE_RANGE_WRITE);
    sentFrom = sentTo = -1;
    unsent = 0;
  }
  return wrote;
}

void sendWritesOn() {
  for (const char* name : {"pwrite64", "pwrite"}) {
    if (!below->xGetSystemCall || !below->xSetSystemCall) return;
    const sqlite3_syscall_ptr call = below->xGetSystemCall(below, name);
    if (!call) continue;
    realPwrite = reinterpret_cast<Pwrite>(call);
    if (below->xSetSystemCall(below, name, reinterpret_cast<sqlite3_syscall_ptr>(&pwriteSending)) ==
        SQLITE_OK)
      pwriteName = name;
    return;
  }
}

// What follows runs on the connection's thread, except writeBehindLoop.

void writeBehindLoop(File* f) {
  sendingOn = pwriteName != nullptr;
  sentFrom = sentTo = -1;
  unsent = 0;
  Behind& b = *f->behind;
  std::unique_lock lock(b.mutex);
  for (;;) {
    b.work.wait(lock, [&] { return b.stop || !b.queued.empty(); });
    if (b.queued.empty()) return;
    Behind::Chunk& chunk = *b.queued.front();
    lock.unlock();
    int rc = SQLITE_OK;
    for (const Behind::Piece& piece : chunk.pieces) {
      rc = writeThrough(f, chunk.bytes.get() + piece.at, static_cast<int>(piece.length), piece.off);
      if (rc != SQLITE_OK) break;
    }
    lock.lock();
    if (rc != SQLITE_OK && b.failed == SQLITE_OK) b.failed = rc;
    std::unique_ptr<Behind::Chunk> done = std::move(b.queued.front());
    b.queued.pop_front();
    done->clear();
    b.spare.push_back(std::move(done));
    b.room.notify_all();
  }
}

// Hands the chunk being filled to the writer.
void handOn(Behind& b) {
  if (!b.filling || b.filling->pieces.empty()) return;
  std::lock_guard lock(b.mutex);
  b.queued.push_back(std::move(b.filling));
  b.work.notify_one();
}

// Waits until every write is made; a failure not said yet is said here, once, or kept
// for the next call that can say it.
int drain(File* f, bool say = true) {
  Behind* b = f->behind.get();
  if (!b) return SQLITE_OK;
  handOn(*b);
  std::unique_lock lock(b->mutex);
  b->room.wait(lock, [&] { return b->queued.empty(); });
  const int rc = b->failed;
  if (say) b->failed = SQLITE_OK;
  return say ? rc : SQLITE_OK;
}

// A chunk to fill, once the writer has room.
bool takeChunk(Behind& b) {
  std::unique_lock lock(b.mutex);
  b.room.wait(lock, [&] { return !b.spare.empty() || b.made < Behind::kChunks; });
  if (!b.spare.empty()) {
    b.filling = std::move(b.spare.back());
    b.spare.pop_back();
    return true;
  }
  try {
    b.filling = std::make_unique<Behind::Chunk>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  ++b.made;
  return true;
}

int writeBehind(File* f, const void* data, int n, sqlite3_int64 off) {
  Behind& b = *f->behind;
  {
    std::lock_guard lock(b.mutex);
    if (b.failed != SQLITE_OK) {
      const int rc = b.failed;
      b.failed = SQLITE_OK;
      return rc;
    }
  }
  const auto length = static_cast<std::size_t>(n);
  if (b.filling && b.filling->used + length > Behind::kChunk) handOn(b);
  if (length > Behind::kChunk || (!b.filling && !takeChunk(b))) {
    const int rc = drain(f);
    return rc != SQLITE_OK ? rc : writeThrough(f, static_cast<const char*>(data), n, off);
  }
  Behind::Chunk& c = *b.filling;
  std::memcpy(c.bytes.get() + c.used, data, length);
  Behind::Piece* last = c.pieces.empty() ? nullptr : &c.pieces.back();
  if (last && last->off + static_cast<sqlite3_int64>(last->length) == off)
    last->length += length;
  else
    c.pieces.push_back({off, c.used, length});
  c.used += length;
  c.low = std::min(c.low, off);
  c.high = std::max(c.high, off + static_cast<sqlite3_int64>(n));
  if (c.used == Behind::kChunk) handOn(b);
  return SQLITE_OK;
}

// A read waits only for the writes of the stretch it reads.
int readBehind(File* f, void* out, int n, sqlite3_int64 off) {
  Behind& b = *f->behind;
  const sqlite3_int64 end = off + n;
  bool pending = b.filling && b.filling->covers(off, end);
  if (!pending) {
    std::lock_guard lock(b.mutex);
    for (const auto& chunk : b.queued)
      if ((pending = chunk->covers(off, end))) break;
  }
  if (pending)
    if (const int rc = drain(f); rc != SQLITE_OK) return rc;
  return realOf(f).xRead(f->real, out, n, off);
}

int stopWritingBehind(File* f) {
  if (!f->behind) return SQLITE_OK;
  const int rc = drain(f);
  {
    std::lock_guard lock(f->behind->mutex);
    f->behind->stop = true;
  }
  f->behind->work.notify_one();
  f->behind->writer.join();
  f->behind.reset();
  return rc;
}

int startWritingBehind(File* f) {
  if (f->behind || f->isLog) return SQLITE_OK;
  try {
    f->behind = std::make_unique<Behind>();
    f->behind->writer = std::thread(writeBehindLoop, f);
  } catch (const std::exception&) {
    // No thread: the writes are made as SQLite makes them.
    f->behind.reset();
  }
  return SQLITE_OK;
}

int xClose(sqlite3_file* pf) {
  File* f = asFile(pf);
  int rc = f->isLog ? settle(f) : stopWritingBehind(f);
  if (f->database) f->database->log = nullptr;
  if (f->log) {
    f->log->database = nullptr;
    f->log->isLog = false;
    settleOrFail(f->log);
  }
  const int closed = realOf(f).xClose(f->real);
  sqlite3_free(f->window);
  f->~File();
  pf->pMethods = nullptr;
  return rc != SQLITE_OK ? rc : closed;
}

int xRead(sqlite3_file* pf, void* out, int n, sqlite3_int64 off) {
  File* f = asFile(pf);
  if (f->behind) return readBehind(f, out, n, off);
  if (!f->isLog) return realOf(f).xRead(f->real, out, n, off);
  if (f->failed != SQLITE_OK) return f->failed;
  const sqlite3_int64 end = off + n;
  const bool sequential = off == f->lastReadEnd;
  f->lastReadEnd = end;
  if (f->length > 0) {
    const sqlite3_int64 windowEnd = f->start + f->length;
    if (off >= f->start && end <= windowEnd) {
      std::memcpy(out, f->window + (off - f->start), static_cast<std::size_t>(n));
      return SQLITE_OK;
    }
    if (off < windowEnd && end > f->start) {
      const int rc = settle(f);
      if (rc != SQLITE_OK) return rc;
    }
  }
  // Reading the log frame after frame (finding changes after a crash, or
  // rewriting the checksums of a large change): read ahead, and let the
  // rewritten headers go out together.
  if (sequential && n < kWindow && haveWindow(f)) {
    int rc = settle(f);
    if (rc != SQLITE_OK) return rc;
    sqlite3_int64 size = 0;
    rc = realOf(f).xFileSize(f->real, &size);
    if (rc != SQLITE_OK) return rc;
    if (size >= end) {
      const int take = static_cast<int>(std::min<sqlite3_int64>(kWindow, size - off));
      rc = readThrough(f, f->window, take, off);
      if (rc == SQLITE_OK) {
        f->start = off;
        f->length = take;
        std::memcpy(out, f->window, static_cast<std::size_t>(n));
        return SQLITE_OK;
      }
      if (rc != SQLITE_IOERR_SHORT_READ) return rc;
    }
  }
  return realOf(f).xRead(f->real, out, n, off);
}

int xWrite(sqlite3_file* pf, const void* data, int n, sqlite3_int64 off) {
  File* f = asFile(pf);
  if (f->behind) return writeBehind(f, data, n, off);
  if (!f->isLog) return realOf(f).xWrite(f->real, data, n, off);
  if (f->failed != SQLITE_OK) return f->failed;
  // The page after a frame header that ends a change is the change's last
  // write: the change goes out with it, before SQLite publishes it, so that
  // a failure fails the commit.
  const bool last = f->endsChange;
  const auto* bytes = static_cast<const unsigned char*>(data);
  f->endsChange = n == kFrameHeader && (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
  int rc = place(f, data, n, off);
  if (rc == SQLITE_OK && last) rc = writeOut(f);
  return rc;
}

// Before a call that SQLite's own layer answers from the file: a log's held
// writes go out, and with `forget` its window too.
int beforeFileCall(File* f, bool forget) {
  if (f->behind) return drain(f);
  if (!f->isLog) return SQLITE_OK;
  if (f->failed != SQLITE_OK) return f->failed;
  return forget ? settle(f) : writeOut(f);
}

int xTruncate(sqlite3_file* pf, sqlite3_int64 size) {
  File* f = asFile(pf);
  const int rc = beforeFileCall(f, true);
  return rc != SQLITE_OK ? rc : realOf(f).xTruncate(f->real, size);
}

int xSync(sqlite3_file* pf, int flags) {
  File* f = asFile(pf);
  const int rc = beforeFileCall(f, false);
  return rc != SQLITE_OK ? rc : realOf(f).xSync(f->real, flags);
}

int xFileSize(sqlite3_file* pf, sqlite3_int64* size) {
  File* f = asFile(pf);
  const int rc = beforeFileCall(f, false);
  return rc != SQLITE_OK ? rc : realOf(f).xFileSize(f->real, size);
}

// Another process reads the file once a lock is let go: the writes are made first. A
// failure among them is said at the next write, read or sync.
int xLock(sqlite3_file* pf, int lock) {
  File* f = asFile(pf);
  (void)drain(f, false);
  return realOf(f).xLock(f->real, lock);
}

int xUnlock(sqlite3_file* pf, int lock) {
  File* f = asFile(pf);
  (void)drain(f, false);
  return realOf(f).xUnlock(f->real, lock);
}

int xCheckReservedLock(sqlite3_file* pf, int* out) {
  return realOf(asFile(pf)).xCheckReservedLock(asFile(pf)->real, out);
}

int xFileControl(sqlite3_file* pf, int op, void* arg) {
  File* f = asFile(pf);
  if (op == kWriteBehindControl)
    return *static_cast<int*>(arg) ? startWritingBehind(f) : stopWritingBehind(f);
  // A growing file's size is only a hint, given before every write of a page SQLite
  // lets go of: SQLite's own layer sizes the file no smaller than the writes reach.
  if (f->behind && op == SQLITE_FCNTL_SIZE_HINT) return realOf(f).xFileControl(f->real, op, arg);
  const int rc = beforeFileCall(f, true);
  return rc != SQLITE_OK ? rc : realOf(f).xFileControl(f->real, op, arg);
}

int xSectorSize(sqlite3_file* pf) {
  return realOf(asFile(pf)).xSectorSize(asFile(pf)->real);
}

int xDeviceCharacteristics(sqlite3_file* pf) {
  return realOf(asFile(pf)).xDeviceCharacteristics(asFile(pf)->real);
}

int xShmMap(sqlite3_file* pf, int region, int size, int extend, void volatile** out) {
  File* f = asFile(pf);
  if (realOf(f).iVersion < 2 || !realOf(f).xShmMap) return SQLITE_IOERR_SHMMAP;
  return realOf(f).xShmMap(f->real, region, size, extend, out);
}

// Locks in the shared memory start and end transactions and checkpoints; the
// log may then change under another connection, so the window goes (written
// out first: a change rolled back leaves frames that were written, as SQLite
// would have left them).
int xShmLock(sqlite3_file* pf, int offset, int n, int flags) {
  File* f = asFile(pf);
  if (realOf(f).iVersion < 2 || !realOf(f).xShmLock) return SQLITE_IOERR_SHMLOCK;
  if (f->log) settleOrFail(f->log);
  return realOf(f).xShmLock(f->real, offset, n, flags);
}

// SQLite places a barrier while it publishes a change: the log must hold it by then.
void xShmBarrier(sqlite3_file* pf) {
  File* f = asFile(pf);
  if (f->log && f->log->dirty) {
    const int rc = writeOut(f->log);
    if (rc != SQLITE_OK && f->log->failed == SQLITE_OK) f->log->failed = rc;
  }
  if (realOf(f).iVersion >= 2 && realOf(f).xShmBarrier) realOf(f).xShmBarrier(f->real);
}

int xShmUnmap(sqlite3_file* pf, int deleteFlag) {
  File* f = asFile(pf);
  if (f->log) settleOrFail(f->log);
  if (realOf(f).iVersion < 2 || !realOf(f).xShmUnmap) return SQLITE_OK;
  return realOf(f).xShmUnmap(f->real, deleteFlag);
}

int xFetch(sqlite3_file* pf, sqlite3_int64 off, int n, void** out) {
  File* f = asFile(pf);
  // A mapping would not show the writes still to be made.
  if (f->behind || realOf(f).iVersion < 3 || !realOf(f).xFetch) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return realOf(f).xFetch(f->real, off, n, out);
}

int xUnfetch(sqlite3_file* pf, sqlite3_int64 off, void* p) {
  File* f = asFile(pf);
  if (realOf(f).iVersion < 3 || !realOf(f).xUnfetch) return SQLITE_OK;
  return realOf(f).xUnfetch(f->real, off, p);
}

int xOpen(sqlite3_vfs* /*vfs*/, const char* name, sqlite3_file* pf, int flags, int* outFlags) {
  File* f = new (pf) File;
  f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(pf) + kRealOffset);
  const int rc = below->xOpen(below, name, f->real, flags, outFlags);
  if (!f->real->pMethods) {
    f->~File();
    pf->pMethods = nullptr;
    return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
  }
  pf->pMethods = &methods;
  if (rc == SQLITE_OK && (flags & SQLITE_OPEN_WAL) && name) {
    // Only a log whose database came through this layer is held back: the
    // database's locks and barrier are what write it out in time.
    sqlite3_file* db = sqlite3_database_file_object(name);
    if (db && db->pMethods == &methods && !asFile(db)->log) {
      f->isLog = true;
      f->database = asFile(db);
      asFile(db)->log = f;
    }
  }
  return rc;
}

void setUp() {
  below = sqlite3_vfs_find(nullptr);
  if (!below || below->iVersion < 1) {
    below = nullptr;
    return;
  }
  methods = {};
  methods.iVersion = 3;
  methods.xClose = xClose;
  methods.xRead = xRead;
  methods.xWrite = xWrite;
  methods.xTruncate = xTruncate;
  methods.xSync = xSync;
  methods.xFileSize = xFileSize;
  methods.xLock = xLock;
  methods.xUnlock = xUnlock;
  methods.xCheckReservedLock = xCheckReservedLock;
  methods.xFileControl = xFileControl;
  methods.xSectorSize = xSectorSize;
  methods.xDeviceCharacteristics = xDeviceCharacteristics;
  methods.xShmMap = xShmMap;
  methods.xShmLock = xShmLock;
  methods.xShmBarrier = xShmBarrier;
  methods.xShmUnmap = xShmUnmap;
  methods.xFetch = xFetch;
  methods.xUnfetch = xUnfetch;

  // Everything but opening a file is SQLite's own, called with its own object.
  layer = *below;
  layer.szOsFile = static_cast<int>(kRealOffset) + below->szOsFile;
  layer.pNext = nullptr;
  layer.zName = "oz-log-buffer";
  layer.pAppData = nullptr;
  layer.xOpen = xOpen;
  layer.xDelete = [](sqlite3_vfs*, const char* name, int syncDir) {
    return below->xDelete(below, name, syncDir);
  };
  layer.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
    return below->xAccess(below, name, flags, out);
  };
  layer.xFullPathname = [](sqlite3_vfs*, const char* name, int n, char* out) {
    return below->xFullPathname(below, name, n, out);
  };
  layer.xDlOpen = [](sqlite3_vfs*, const char* name) { return below->xDlOpen(below, name); };
  layer.xDlError = [](sqlite3_vfs*, int n, char* out) { below->xDlError(below, n, out); };
  layer.xDlSym = [](sqlite3_vfs*, void* handle, const char* symbol) {
    return below->xDlSym(below, handle, symbol);
  };
  layer.xDlClose = [](sqlite3_vfs*, void* handle) { below->xDlClose(below, handle); };
  layer.xRandomness = [](sqlite3_vfs*, int n, char* out) {
    return below->xRandomness(below, n, out);
  };
  layer.xSleep = [](sqlite3_vfs*, int micros) { return below->xSleep(below, micros); };
  layer.xCurrentTime = [](sqlite3_vfs*, double* out) { return below->xCurrentTime(below, out); };
  layer.xGetLastError = [](sqlite3_vfs*, int n, char* out) {
    return below->xGetLastError ? below->xGetLastError(below, n, out) : 0;
  };
  if (below->iVersion >= 2 && below->xCurrentTimeInt64)
    layer.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* out) {
      return below->xCurrentTimeInt64(below, out);
    };
  if (below->iVersion >= 3) {
    layer.xSetSystemCall = [](sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
      return below->xSetSystemCall(below, name, call);
    };
    layer.xGetSystemCall = [](sqlite3_vfs*, const char* name) {
      return below->xGetSystemCall(below, name);
    };
    layer.xNextSystemCall = [](sqlite3_vfs*, const char* name) {
      return below->xNextSystemCall(below, name);
    };
  }
  if (sqlite3_vfs_register(&layer, 0) != SQLITE_OK) {
    below = nullptr;
    return;
  }
  if (below->iVersion >= 3) sendWritesOn();
}

}  // namespace
}  // namespace LogBuffer

const char* logBufferVfs() {
  static std::once_flag once;
  std::call_once(once, LogBuffer::setUp);
  return LogBuffer::below ? LogBuffer::layer.zName : nullptr;
}

WrittenBehind::WrittenBehind(sqlite3* db) : db_(db) {
  int on = 1;
  if (db_ && sqlite3_file_control(db_, "main", LogBuffer::kWriteBehindControl, &on) != SQLITE_OK)
    db_ = nullptr;
}

int WrittenBehind::end() {
  if (!db_) return SQLITE_OK;
  int off = 0;
  const int rc = sqlite3_file_control(db_, "main", LogBuffer::kWriteBehindControl, &off);
  db_ = nullptr;
  return rc;
}

WrittenBehind::~WrittenBehind() {
  (void)end();
}

}  // namespace OZ::Store
