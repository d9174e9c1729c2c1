#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {

class Library;

// Word-indexes a large run of new records on several threads. SQLite builds a
// word index on one thread only, which makes it the slowest step of a large
// import; here each thread builds the index of its share of the records in a
// private temporary database, and the finished index segments are then copied
// into the library's index, renumbered, inside the caller's transaction. The
// records' rows are read once, on the calling thread.
//
// Copying segments relies on the word index's storage format, which this
// checks before it writes anything: whatever it does not recognise, and any
// failure before the first write, leaves `built` false so that the caller
// indexes the records the ordinary way.
class WordIndexBuild {
 public:
  // Runs of fewer records are indexed faster on one thread.
  static constexpr RecNo kParallelFrom = 2048;
  // Runs of up to this many records (an import's part) keep their shards in
  // memory: their index is a few megabytes, which a temporary file would
  // write out in full at the commit only to have it read back.
  static constexpr std::size_t kInMemoryUpTo = 32768;

  // New records to index: each record's indexed columns, in the index's order
  // (an empty view is an empty column), as views of text that `owner` keeps.
  struct Rows {
    std::vector<RecNo> recnos;
    std::vector<std::string_view> texts;  // columns() per record
    std::shared_ptr<const void> owner;
  };

  explicit WordIndexBuild(Library& library);
  ~WordIndexBuild();
  WordIndexBuild(const WordIndexBuild&) = delete;
  WordIndexBuild& operator=(const WordIndexBuild&) = delete;

  // Opens the shards and starts their threads, so that records can be indexed
  // while they are stored; false when they are to be indexed the ordinary way
  // (one core, or an index whose declaration this does not know). `records` is
  // how many are to come: the shards of a run of up to `inMemoryUpTo` records
  // are kept in memory, those of a larger one in temporary files.
  bool start(std::size_t records, std::size_t inMemoryUpTo = kInMemoryUpTo);
  // How many indexed columns a record has.
  static std::size_t columns();
  // Hands the shards new records; record numbers increase from call to call.
  // Blocks while the shards are behind.
  void add(Rows rows);
  // Waits for the shards and copies their segments into the library's index,
  // inside the caller's transaction; `built` false (with nothing written) when
  // the records must be indexed the ordinary way. `meanwhile`, if given, runs on
  // the calling thread while the shards write out what they hold, which leaves
  // the library's connection idle otherwise; its failure is the call's.
  Status finish(bool& built, const std::function<Status()>& meanwhile = {});

  // Indexes the records numbered first to last, none of them indexed yet,
  // reading them back from the library.
  static Status run(Library& library, RecNo first, RecNo last, bool& built,
                    std::size_t inMemoryUpTo = kInMemoryUpTo);

 private:
  class Shard;
  struct Shards;
  class ShardsClosed;
  Library& lib_;
  std::unique_ptr<Shards> shards_;
};

}  // namespace OZ::Store
