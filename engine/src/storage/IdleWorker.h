#pragma once

namespace OZ::Store {

class Library;

// Work another part of the engine keeps for one library and does a little at
// a time in the library's idle turns, once the library's own work there (word
// indexing after an import) is done.
class IdleWorker {
 public:
  virtual ~IdleWorker() = default;
  // One short step, called outside any transaction; answers whether work is left.
  virtual bool idleStep(Library& library) = 0;
};

}  // namespace OZ::Store
