#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/src/query/SortMemory.h"
#include "engine/src/storage/ChangeNotice.h"
#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/IdlePace.h"
#include "engine/src/storage/IdleWorker.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {
class Library;
}

namespace OZ::Query {

class SortKeyMaker;

// Keeps collation keys in a library's tables (sort_key_block a run of records
// to a value, sort_key a row per key): at once, or, for the many keys of a
// first sort of a large library, at the library's idle turns a slice at a
// time, so that the sort waits for no disk. A held key is dropped when its
// record changes meanwhile (its texts may then differ from those it was made
// of); all are when another program changes the library, when the kept keys
// start again for another collator, and when the library closes. The next
// sort makes them again. Keys a sort made only the start of are made whole
// at the idle turns, from the records' texts as they are then.
class SortKeyKeeper : public Store::ChangeListener, public Store::IdleWorker {
 public:
  struct Key {
    std::uint32_t field;   // index into the fields
    bool dropped = false;  // the record changed since
    Store::RecNo recno;
    std::string_view key;
  };
  // In order of field, then record number, each record once per field.
  using Keys = std::vector<Key, SortMemory<Key>>;
  // What keeps the keys' bytes alive while they wait.
  using Owners = std::vector<std::shared_ptr<const void>>;

  // Keys a run's worth at a time as one value, a few as rows, in the
  // transaction open on the library.
  static Store::Status store(Store::Library& library, const std::vector<Store::FieldId>& fields,
                             const Key* begin, const Key* end);
  // Holds the keys for the idle turns. `generation` and `version` are the
  // library's and the key scheme's as the keys' texts were read.
  static void hold(Store::Library& library, std::vector<Store::FieldId> fields, Keys keys,
                   Owners owners, std::int64_t generation, std::string version);
  // Records in rising order, each once.
  using Records = std::vector<Store::RecNo, SortMemory<Store::RecNo>>;
  // Makes the keys of the fields for the records with `maker`, whose scheme
  // is `version`, and keeps them, at the idle turns.
  static void holdToMake(Store::Library& library, std::vector<Store::FieldId> fields,
                         Records records, std::unique_ptr<SortKeyMaker> maker);
  // Whether keys of the library wait for an idle turn.
  static bool holds(const Store::Library& library);

  // Keys made for fewer records of a run than this are kept as rows.
  static constexpr std::size_t kRunFrom = 64;
  // Keys stored in one idle step, at most (fewer where the library's idle turn has less
  // time left for them).
  static constexpr std::size_t kSlice = 32768;
  // Records whose keys are made in one idle step, about, and the time after which a step
  // makes none for a further run of records.
  static constexpr std::size_t kMakeSlice = 4096;
  static constexpr std::chrono::milliseconds kMakeTime{5};
  // Tests shorten it, to end every step at the first run's end.
  static void setMakeTime(std::chrono::steady_clock::duration time) { makeTime_ = time; }

  bool idleStep(Store::Library& library) override;
  void onChanges(Store::Library& library, const std::vector<Store::ChangeNotice>& notices) override;

 private:
  struct Batch {
    std::vector<Store::FieldId> fields;
    Keys keys;
    Owners owners;
    std::int64_t foreign = 0;  // the stored generation less the library's own
    std::string version;
    std::size_t next = 0;  // the first key (or record to make) not yet kept
    Records toMake;        // with `maker`: records whose keys are made here
    std::unique_ptr<SortKeyMaker> maker;
  };
  // A step's store of keys: when it began, how many, and what a key stored has cost lately.
  struct Storing {
    Store::IdlePace pace;
    std::chrono::steady_clock::time_point began;
    std::size_t keys = 0;
  };
  static SortKeyKeeper& of(Store::Library& library);
  // The keys of the next slice of records to make, kept.
  static Store::Status makeSlice(Store::Library& library, Batch& batch, Storing& storing);
  static inline std::chrono::steady_clock::duration makeTime_ = kMakeTime;
  std::deque<Batch> batches_;
  bool trimDue_ = false;  // the last batch is kept: the heap's free room goes back next
  Storing storing_;
};

}  // namespace OZ::Query
