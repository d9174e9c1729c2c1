#pragma once

#include <cstdint>
#include <memory>

#include "foundation/Common/CStyleRunElement.h"

// The runs of a styled string: a contiguous block of records with a count, a
// capacity and a growth step (0 unless a caller sets one through SetSize).
class CStyleRunArray {
 public:
  CStyleRunArray() = default;
  CStyleRunArray(const CStyleRunArray& other);
  CStyleRunArray(CStyleRunArray&& other) noexcept;
  CStyleRunArray& operator=(const CStyleRunArray& other);
  CStyleRunArray& operator=(CStyleRunArray&& other) noexcept;
  ~CStyleRunArray() = default;

  int GetSize() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  int GetCapacity() const { return capacity_; }
  int GetGrowBy() const { return growBy_; }
  const CStyleRunElement* GetData() const { return data_.get(); }
  CStyleRunElement* GetData() { return data_.get(); }
  // Unchecked, as with a plain array; index must lie in [0, GetSize()).
  const CStyleRunElement& operator[](int index) const { return data_[index]; }
  CStyleRunElement& operator[](int index) { return data_[index]; }

  // A new count of 0 frees the storage; a larger count zero-fills the new
  // slots (plain runs of length 0); a smaller one only lowers the count. A
  // growth step other than -1 replaces the stored one.
  void SetSize(int newCount, int growBy = -1);
  // Storage of exactly the count.
  void FreeExtra();
  // count copies of run at index; past the end the gap is zero-filled.
  void InsertAt(int index, const CStyleRunElement& run, int count = 1);
  // Appends without merging.
  void Add(const CStyleRunElement& run);
  void RemoveAt(int index, int count = 1);

  // Appends, lengthening the last run instead when it has the same style.
  CStyleRunArray& operator+=(const CStyleRunElement& run);
  // Appends the other array's runs, its first merged into the last run when
  // they have the same style; the others are appended as they are.
  CStyleRunArray& operator+=(const CStyleRunArray& other);

  // The runs covering count characters from start; pieces are not merged.
  [[nodiscard]] CStyleRunArray Mid(int start, int count) const;
  // Adjusts the runs for a text edit that replaces removed characters at start
  // by inserted characters.
  void Replace(int start, int removed, int inserted);

  // Sum of the run lengths, wide enough not to overflow.
  std::int64_t TotalLength() const;

 private:
  void Reserve(int needed);

  std::unique_ptr<CStyleRunElement[]> data_;
  int count_ = 0;
  int capacity_ = 0;
  int growBy_ = 0;
};

// Same count and pairwise the same style and length.
bool operator==(const CStyleRunArray& a, const CStyleRunArray& b);
inline bool operator!=(const CStyleRunArray& a, const CStyleRunArray& b) {
  return !(a == b);
}
