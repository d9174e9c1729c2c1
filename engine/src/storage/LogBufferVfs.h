#pragma once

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

}  // namespace OZ::Store
