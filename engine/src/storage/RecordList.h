#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/src/storage/FieldIds.h"

namespace OZ::Store {

// A record in some open library: the session handle of the library (or of its
// trash view) and the record's number there.
struct RecordRef {
  std::uint32_t db = 0;
  RecNo recno = 0;
  bool operator==(const RecordRef&) const = default;
};

struct RecordRefHash {
  std::size_t operator()(const RecordRef& r) const noexcept {
    const std::uint64_t x = (static_cast<std::uint64_t>(r.recno) * 0x9E3779B97F4A7C15ull) ^
                            (static_cast<std::uint64_t>(r.db) << 1);
    return static_cast<std::size_t>(x ^ (x >> 29));
  }
};

// The records of one library as a bit per record number, for one pass of a set operation.
// A library's record numbers count from 1, so the pass reads a table of an eighth of a byte
// per record in order, where a hash table as large as the list costs a cache miss a record
// and grew slower than the lists at a million records. Lists of several libraries, or of
// numbers too sparse for bits, are left unusable, and the caller searches the list instead.
class RecordBits {
 public:
  // The records of a list (of sixteen or more).
  explicit RecordBits(const std::vector<RecordRef>& items);
  // None yet of the library `db`, room made for the numbers up to `highest`; unusable when
  // that is more than a few megabytes of bits.
  RecordBits(std::uint32_t db, RecNo highest);

  // False, and the bits unusable from then on, for a number out of their room.
  bool add(RecNo recno);
  bool usable() const { return usable_; }
  bool contains(const RecordRef& ref) const {
    if (ref.db != db_ || ref.recno < 0) return false;
    const auto word = static_cast<std::size_t>(ref.recno / 64);
    return word < words_.size() && (words_[word] >> (ref.recno % 64) & 1) != 0;
  }

 private:
  // At most 64 numbers (a word of bits) per record held.
  static bool denseEnough(RecNo highest, std::size_t held) {
    return static_cast<std::uint64_t>(highest) / 64 <= held + 1024;
  }

  bool usable_ = false;
  std::uint32_t db_ = 0;
  std::vector<std::uint64_t> words_;
};

// Whether a record is in a list, for one pass over another list: a short list is searched as it
// is, one of a library's dense numbers read as bits, any other hashed. The list is read where
// it is and must outlive the lookup; nothing is built on it.
class RecordLookup {
 public:
  explicit RecordLookup(const std::vector<RecordRef>& items);
  bool contains(const RecordRef& ref) const {
    if (bits_.usable()) return bits_.contains(ref);
    if (few_) {
      for (const RecordRef& held : *few_)
        if (held == ref) return true;
      return false;
    }
    return hashed_.count(ref) != 0;
  }

 private:
  static constexpr std::size_t kSearchedBelow = 16;
  RecordBits bits_;
  const std::vector<RecordRef>* few_ = nullptr;
  std::unordered_set<RecordRef, RecordRefHash> hashed_;
};

// An ordered list of records, possibly from several libraries. A record may
// appear more than once only when lists were appended to each other. Membership
// tests use a hash index built when the list grows past a few entries, so the
// set operations stay linear.
class RecordList {
 public:
  RecordList() = default;
  RecordList(const RecordList& other) : items_(other.items_) {}
  RecordList& operator=(const RecordList& other) {
    if (this != &other) {
      items_ = other.items_;
      dropIndex();
    }
    return *this;
  }
  RecordList(RecordList&&) noexcept = default;
  RecordList& operator=(RecordList&&) noexcept = default;

  // Numbers of one library, known to be distinct (as the store lists them).
  static RecordList fromNumbers(std::uint32_t db, const std::vector<RecNo>& recnos);

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const RecordRef& at(std::size_t index) const { return items_[index]; }
  const std::vector<RecordRef>& items() const { return items_; }

  bool contains(const RecordRef& ref) const;
  // Appends a record not yet in the list; false when it already is.
  bool add(const RecordRef& ref);
  // Appends whether or not the record is already there.
  void append(const RecordRef& ref);
  void appendList(const RecordList& other);
  // Removes every entry of the record; false when there was none.
  bool remove(const RecordRef& ref);
  void clear();
  // Copy of the entries [first, first + count), clipped to the list.
  RecordList range(std::size_t first, std::size_t count) const;

  // Set operations keep this list's order; union appends the other's new records in its order.
  void unite(const RecordList& other);
  void intersect(const RecordList& other);
  void subtract(const RecordList& other);
  // The same against usable bits.
  void intersect(const RecordBits& bits);
  void subtract(const RecordBits& bits);
  // The same as new lists, made in one pass over `a` with neither list copied or indexed.
  static RecordList intersection(const RecordList& a, const RecordList& b);
  static RecordList difference(const RecordList& a, const RecordList& b);
  static RecordList unionOf(const RecordList& a, const RecordList& b);
  // Tells `told` each position of `rows`, up to `lastRow`, whose record `chosen` holds, in
  // order; false from it stops the walk.
  static void forEachHeld(const RecordList& rows, const RecordList& chosen, std::size_t lastRow,
                          const std::function<bool(std::size_t)>& told);

  // The numbers of the records of one library, in list order.
  std::vector<RecNo> numbersIn(std::uint32_t db) const;

  // Record keys: "<db>:<recno>", both decimal.
  static std::string keyOf(const RecordRef& ref);
  static bool parseKey(std::string_view key, RecordRef& out);

  bool operator==(const RecordList& other) const { return items_ == other.items_; }

 private:
  static constexpr std::size_t kIndexFrom = 16;
  void ensureIndex() const;
  void dropIndex() const {
    index_.clear();
    indexed_ = false;
  }

  std::vector<RecordRef> items_;
  mutable std::unordered_map<RecordRef, std::uint32_t, RecordRefHash> index_;  // entry counts
  mutable bool indexed_ = false;
};

}  // namespace OZ::Store
