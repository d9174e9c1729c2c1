#include "engine/src/storage/LogBufferVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>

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

sqlite3_vfs* below = nullptr;
sqlite3_vfs layer;
sqlite3_io_methods methods;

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

int xClose(sqlite3_file* pf) {
  File* f = asFile(pf);
  int rc = f->isLog ? settle(f) : SQLITE_OK;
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

int xLock(sqlite3_file* pf, int lock) {
  return realOf(asFile(pf)).xLock(asFile(pf)->real, lock);
}

int xUnlock(sqlite3_file* pf, int lock) {
  return realOf(asFile(pf)).xUnlock(asFile(pf)->real, lock);
}

int xCheckReservedLock(sqlite3_file* pf, int* out) {
  return realOf(asFile(pf)).xCheckReservedLock(asFile(pf)->real, out);
}

int xFileControl(sqlite3_file* pf, int op, void* arg) {
  File* f = asFile(pf);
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
  if (realOf(f).iVersion < 3 || !realOf(f).xFetch) {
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
  if (sqlite3_vfs_register(&layer, 0) != SQLITE_OK) below = nullptr;
}

}  // namespace
}  // namespace LogBuffer

const char* logBufferVfs() {
  static std::once_flag once;
  std::call_once(once, LogBuffer::setUp);
  return LogBuffer::below ? LogBuffer::layer.zName : nullptr;
}

}  // namespace OZ::Store
