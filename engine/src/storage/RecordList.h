#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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
