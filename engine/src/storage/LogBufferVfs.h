#pragma once

struct sqlite3;

namespace OZ::Store {

// The name of a file layer over SQLite's own that gathers a connection's
// writes to its write-ahead log into large ones. SQLite writes each page of a
// change to the log as two small writes, and rewrites the frame headers of a
// large change one by one at its commit; on a large import those system calls
// cost more than the data they carry. A change is in the log file before
// SQLite marks it committed, so other connections and a crash right after
// the commit see what they would without this layer. Null when the layer
// cannot be set up; SQLite's own is then used.
const char* logBufferVfs();

// While held, the connection's database file (opened through the layer above, not a
// log) is written on a thread of its own: a large change written straight into the
// file, without a log, makes hundreds of thousands of page writes, a third of the
// time of the thread that makes the change. The writes are made in SQLite's order;
// a read of a page still to be written, a sync, a lock and any other call on the
// file wait for them, so that a commit is on the disk when SQLite says so, and a
// crash loses only what it would lose without this. A write that fails is said at
// the next write, read or sync. Holds nothing when the layer is not in use.
class WrittenBehind {
 public:
  explicit WrittenBehind(sqlite3* db);
  ~WrittenBehind();
  WrittenBehind(const WrittenBehind&) = delete;
  WrittenBehind& operator=(const WrittenBehind&) = delete;
  // Waits for the writes and stops; an SQLite result code (one left unsaid).
  int end();

 private:
  sqlite3* db_;
};

}  // namespace OZ::Store
