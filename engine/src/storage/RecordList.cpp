/*
 * Keeps ordered lists of records from one or more libraries and performs set operations on them.
 * Single membership tests go through contains(), which scans a short list and builds a hash index
 * for a longer one. Passes over whole lists use a throwaway table instead: RecordBits where one
 * library's numbers are dense enough, otherwise what RecordLookup picks or the other list's own
 * index. append() and remove() keep a built index in step with items_, while bulk erasing drops it
 * and leaves the next lookup to rebuild it.
 */
#include "engine/src/storage/RecordList.h"

#include <algorithm>
#include <charconv>

namespace OZ::Store {

// The early returns leave usable_ false and words_ empty, which tells the caller to search another
// way. That happens for a short list, records of several libraries, negative numbers, or numbers
// too far apart.
RecordBits::RecordBits(const std::vector<RecordRef>& items) {
  // A short list is searched as it is (as contains() does).
  if (items.size() < 16) return;
  const std::uint32_t db = items.front().db;
  RecNo highest = 0;
  for (const RecordRef& ref : items) {
    if (ref.db != db || ref.recno < 0) return;
    highest = std::max(highest, ref.recno);
  }
  // With 100 records the limit is 1124 words, so the highest number may be 71999; 72000 would need
  // word 1125 and is refused.
  if (!denseEnough(highest, items.size())) return;
  db_ = db;
  // The extra word makes room for the highest number itself: 130 lies in word 2, bit 2, so three
  // words are needed.
  words_.assign(static_cast<std::size_t>(highest / 64) + 1, 0);
  for (const RecordRef& ref : items)
    words_[static_cast<std::size_t>(ref.recno / 64)] |= std::uint64_t{1} << (ref.recno % 64);
  usable_ = true;
}

RecordBits::RecordBits(std::uint32_t db, RecNo highest) : db_(db) {
  // 16 MB of bits: numbers up to 134 million.
  constexpr RecNo kMostWords = RecNo{1} << 21;
  if (highest < 0 || highest / 64 >= kMostWords) return;
  words_.assign(static_cast<std::size_t>(highest / 64) + 1, 0);
  usable_ = true;
}

bool RecordBits::add(RecNo recno) {
  const auto word = static_cast<std::size_t>(recno / 64);
  // The range is tested before words_ is touched. One number out of range gives up the whole
  // table, because a table lacking a record would answer wrongly; later calls fail here as well.
  if (!usable_ || recno < 0 || word >= words_.size()) {
    usable_ = false;
    words_ = {};
    return false;
  }
  words_[word] |= std::uint64_t{1} << (recno % 64);
  return true;
}

RecordLookup::RecordLookup(const std::vector<RecordRef>& items) : bits_(items) {
  if (bits_.usable()) return;
  if (items.size() < kSearchedBelow) {
    few_ = &items;
    return;
  }
  hashed_.reserve(items.size());
  hashed_.insert(items.begin(), items.end());
}

namespace {

// The entries of `items` that `keep` answers true for, in order. The entry is written before
// it is counted, so the pass does not branch on each answer (at a million entries a mispredicted
// branch for every tenth one cost more than the test); the room grows a stretch at a time.
template <class Keep>
std::vector<RecordRef> kept(const std::vector<RecordRef>& items, std::size_t expected, Keep keep) {
  constexpr std::size_t kStretch = 4096;
  std::vector<RecordRef> out(std::min(items.size(), expected + kStretch));
  std::size_t n = 0;
  for (std::size_t from = 0; from < items.size(); from += kStretch) {
    const std::size_t to = std::min(items.size(), from + kStretch);
    // The loop below writes out[n] even for entries that are then rejected, so room for a full
    // stretch must exist before it starts.
    if (out.size() < n + (to - from)) out.resize(std::max(out.size() * 2, n + (to - from)));
    for (std::size_t i = from; i < to; ++i) {
      // A rejected entry is overwritten by the next one. Keeping A and C of A, B, C writes A at 0,
      // B at 1, then C over B, and n ends at 2.
      out[n] = items[i];
      n += keep(items[i]) ? 1 : 0;
    }
  }
  out.resize(n);
  return out;
}

}  // namespace

RecordList RecordList::intersection(const RecordList& a, const RecordList& b) {
  if (&a == &b) return a;
  RecordList out;
  if (a.empty() || b.empty()) return out;
  const RecordLookup inB(b.items_);
  // b.size() is just a first guess at the room needed. Entries repeated in `a` can give more
  // matches than that, and kept() then grows.
  out.items_ = kept(a.items_, b.size(), [&](const RecordRef& ref) { return inB.contains(ref); });
  return out;
}

RecordList RecordList::difference(const RecordList& a, const RecordList& b) {
  RecordList out;
  if (&a == &b) return out;
  if (b.empty()) {
    out.items_ = a.items_;
    return out;
  }
  if (a.empty()) return out;
  const RecordLookup inB(b.items_);
  out.items_ = kept(a.items_, a.size(), [&](const RecordRef& ref) { return !inB.contains(ref); });
  return out;
}

RecordList RecordList::unionOf(const RecordList& a, const RecordList& b) {
  if (&a == &b) return a;
  RecordList out;
  out.items_.reserve(a.size() + b.size());
  out.items_.insert(out.items_.end(), a.items_.begin(), a.items_.end());
  if (b.empty()) return out;
  const RecordLookup inA(a.items_);
  // b's records that a lacks, each once (b may hold one twice, as appended lists do).
  std::unordered_set<RecordRef, RecordRefHash> added;
  for (const RecordRef& ref : b.items_)
    if (!inA.contains(ref) && added.insert(ref).second) out.items_.push_back(ref);
  return out;
}

void RecordList::forEachHeld(const RecordList& rows, const RecordList& chosen, std::size_t lastRow,
                             const std::function<bool(std::size_t)>& told) {
  if (chosen.empty()) return;
  // lastRow is inclusive: 3 of 10 rows gives an end of 4, and 50 gives 10. Comparing before adding
  // 1 keeps the largest size_t from wrapping to 0.
  const std::size_t end = lastRow < rows.size() ? lastRow + 1 : rows.size();
  if (chosen.size() == 1) {
    // The most usual selection, a row, compared outright.
    const RecordRef one = chosen.items_.front();
    // The XORs are both zero exactly when the number and the library match, and `told` is called
    // for matching rows only.
    const RecordRef* row = rows.items_.data();
    for (std::size_t i = 0; i < end; ++i)
      if (((row[i].recno ^ one.recno) | (row[i].db ^ one.db)) == 0 && !told(i)) return;
    return;
  }
  // Looked up by the selection, with nothing built on the rows.
  const RecordLookup isChosen(chosen.items_);
  for (std::size_t i = 0; i < end; ++i)
    if (isChosen.contains(rows.items_[i]) && !told(i)) return;
}

RecordList RecordList::fromNumbers(std::uint32_t db, const std::vector<RecNo>& recnos) {
  RecordList list;
  list.items_.reserve(recnos.size());
  for (RecNo recno : recnos)
    list.items_.push_back({db, recno});
  return list;
}

void RecordList::ensureIndex() const {
  if (indexed_) return;
  index_.clear();
  index_.reserve(items_.size() * 2);
  // Entries are counted because appended lists can hold a record more than once.
  for (const auto& ref : items_)
    ++index_[ref];
  indexed_ = true;
}

bool RecordList::contains(const RecordRef& ref) const {
  // Once built, the index is used even if the list has since shrunk below kIndexFrom.
  if (!indexed_ && items_.size() < kIndexFrom)
    return std::find(items_.begin(), items_.end(), ref) != items_.end();
  ensureIndex();
  return index_.count(ref) != 0;
}

bool RecordList::add(const RecordRef& ref) {
  if (contains(ref)) return false;
  append(ref);
  return true;
}

void RecordList::append(const RecordRef& ref) {
  items_.push_back(ref);
  if (indexed_) ++index_[ref];
}

void RecordList::appendList(const RecordList& other) {
  if (&other == this) {
    // Appending to items_ can move its storage, so a list added to itself is read from a copy.
    const std::vector<RecordRef> copy = items_;
    for (const auto& ref : copy)
      append(ref);
    return;
  }
  items_.reserve(items_.size() + other.items_.size());
  for (const auto& ref : other.items_)
    append(ref);
}

bool RecordList::remove(const RecordRef& ref) {
  if (!contains(ref)) return false;
  std::erase(items_, ref);
  // The erase above took out all entries of the record, so its count goes as a whole.
  if (indexed_) index_.erase(ref);
  return true;
}

void RecordList::clear() {
  items_.clear();
  dropIndex();
}

RecordList RecordList::range(std::size_t first, std::size_t count) const {
  RecordList out;
  if (first >= items_.size()) return out;
  // Clipping `count` before adding avoids overflow: with 10 entries, first 8 and the largest
  // possible count give a last of 10.
  const std::size_t last = first + std::min(count, items_.size() - first);
  out.items_.assign(items_.begin() + static_cast<std::ptrdiff_t>(first),
                    items_.begin() + static_cast<std::ptrdiff_t>(last));
  return out;
}

void RecordList::unite(const RecordList& other) {
  if (&other == this) return;
  for (const auto& ref : other.items_)
    add(ref);
}

void RecordList::intersect(const RecordList& other) {
  if (&other == this) return;
  if (const RecordBits bits(other.items_); bits.usable())
    std::erase_if(items_, [&](const RecordRef& ref) { return !bits.contains(ref); });
  else
    std::erase_if(items_, [&](const RecordRef& ref) { return !other.contains(ref); });
  dropIndex();
}

void RecordList::intersect(const RecordBits& bits) {
  // Unusable bits hold nothing and would empty this list, so usable() has to be true before the
  // call.
  std::erase_if(items_, [&](const RecordRef& ref) { return !bits.contains(ref); });
  dropIndex();
}

void RecordList::subtract(const RecordBits& bits) {
  std::erase_if(items_, [&](const RecordRef& ref) { return bits.contains(ref); });
  dropIndex();
}

void RecordList::subtract(const RecordList& other) {
  if (&other == this) {
    clear();
    return;
  }
  if (const RecordBits bits(other.items_); bits.usable())
    std::erase_if(items_, [&](const RecordRef& ref) { return bits.contains(ref); });
  else
    std::erase_if(items_, [&](const RecordRef& ref) { return other.contains(ref); });
  dropIndex();
}

std::vector<RecNo> RecordList::numbersIn(std::uint32_t db) const {
  std::vector<RecNo> out;
  for (const auto& ref : items_)
    if (ref.db == db) out.push_back(ref.recno);
  return out;
}

std::string RecordList::keyOf(const RecordRef& ref) {
  return std::to_string(ref.db) + ":" + std::to_string(ref.recno);
}

bool RecordList::parseKey(std::string_view key, RecordRef& out) {
  const auto colon = key.find(':');
  // Both sides need at least one character: "3:17" passes, while ":17" and "3:" do not. A second
  // colon, as in "3:1:7", fails the digit test below.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 >= key.size()) return false;
  auto digitsOnly = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::string_view dbText = key.substr(0, colon);
  const std::string_view recText = key.substr(colon + 1);
  if (!digitsOnly(dbText) || !digitsOnly(recText)) return false;
  RecordRef ref;
  auto r1 = std::from_chars(dbText.data(), dbText.data() + dbText.size(), ref.db);
  auto r2 = std::from_chars(recText.data(), recText.data() + recText.size(), ref.recno);
  // A number too large for its type is refused here, as is record 0. `out` is set only after these
  // tests, so a bad key leaves it alone.
  if (r1.ec != std::errc() || r2.ec != std::errc() || ref.recno <= 0) return false;
  out = ref;
  return true;
}

}  // namespace OZ::Store
