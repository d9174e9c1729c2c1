#include "foundation/Common/CStyleRunArray.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

CStyleRunArray::CStyleRunArray(const CStyleRunArray& other) : growBy_(other.growBy_) {
  if (other.count_ > 0) {
    data_ = std::make_unique<CStyleRunElement[]>(other.count_);
    std::copy_n(other.data_.get(), other.count_, data_.get());
    count_ = capacity_ = other.count_;
  }
}

CStyleRunArray::CStyleRunArray(CStyleRunArray&& other) noexcept
    : data_(std::move(other.data_)),
      count_(std::exchange(other.count_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      growBy_(other.growBy_) {}

CStyleRunArray& CStyleRunArray::operator=(const CStyleRunArray& other) {
  if (this != &other) {
    CStyleRunArray copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CStyleRunArray& CStyleRunArray::operator=(CStyleRunArray&& other) noexcept {
  if (this != &other) {
    data_ = std::move(other.data_);
    count_ = std::exchange(other.count_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    growBy_ = other.growBy_;
  }
  return *this;
}

void CStyleRunArray::Reserve(int needed) {
  if (needed <= capacity_) return;
  const long long stepped = static_cast<long long>(capacity_) + std::max(growBy_, 0);
  const long long wanted = std::max<long long>(stepped, needed);
  if (wanted > std::numeric_limits<int>::max()) throw std::length_error("too many style runs");
  const int newCapacity = static_cast<int>(wanted);
  auto fresh = std::make_unique<CStyleRunElement[]>(newCapacity);  // value-initialised: zero
  std::copy_n(data_.get(), count_, fresh.get());
  data_ = std::move(fresh);
  capacity_ = newCapacity;
}

void CStyleRunArray::SetSize(int newCount, int growBy) {
  if (growBy != -1) growBy_ = std::max(growBy, 0);
  if (newCount < 0) throw std::length_error("negative style run count");
  if (newCount == 0) {
    data_.reset();
    count_ = capacity_ = 0;
    return;
  }
  if (newCount > count_) {
    Reserve(newCount);
    std::fill(data_.get() + count_, data_.get() + newCount, CStyleRunElement{});
  }
  count_ = newCount;
}

void CStyleRunArray::FreeExtra() {
  if (count_ == capacity_) return;
  if (count_ == 0) {
    data_.reset();
    capacity_ = 0;
    return;
  }
  auto fresh = std::make_unique<CStyleRunElement[]>(count_);
  std::copy_n(data_.get(), count_, fresh.get());
  data_ = std::move(fresh);
  capacity_ = count_;
}

void CStyleRunArray::InsertAt(int index, const CStyleRunElement& run, int count) {
  if (index < 0 || count < 0) throw std::out_of_range("style run index");
  if (count == 0) return;
  const CStyleRunElement copy = run;  // run may live in this array
  // Runs added one by one without a growth step of the caller's grow the storage by half
  // again: a text built run by run (a formatted list) copies its runs a bounded number of
  // times rather than once per run.
  const long long needed = static_cast<long long>(std::max(index, count_)) + count;
  if (growBy_ == 0 && needed > capacity_ && needed <= std::numeric_limits<int>::max())
    Reserve(static_cast<int>(std::min<long long>(
        std::numeric_limits<int>::max(),
        std::max<long long>(needed,
                            static_cast<long long>(capacity_) + std::max(capacity_ / 2, 4)))));
  if (index >= count_) {
    if (static_cast<long long>(index) + count > std::numeric_limits<int>::max())
      throw std::length_error("too many style runs");
    SetSize(index + count);
  } else {
    const int oldCount = count_;
    if (static_cast<long long>(oldCount) + count > std::numeric_limits<int>::max())
      throw std::length_error("too many style runs");
    SetSize(oldCount + count);
    std::copy_backward(data_.get() + index, data_.get() + oldCount, data_.get() + oldCount + count);
  }
  std::fill_n(data_.get() + index, count, copy);
}

void CStyleRunArray::Add(const CStyleRunElement& run) {
  InsertAt(count_, run, 1);
}

void CStyleRunArray::RemoveAt(int index, int count) {
  if (index < 0 || count < 0 || index > count_ || count > count_ - index)
    throw std::out_of_range("style run index");
  std::copy(data_.get() + index + count, data_.get() + count_, data_.get() + index);
  count_ -= count;
}

CStyleRunArray& CStyleRunArray::operator+=(const CStyleRunElement& run) {
  if (count_ > 0 && data_[count_ - 1].SameStyle(run)) {
    data_[count_ - 1].length += run.length;
  } else {
    Add(run);
  }
  return *this;
}

CStyleRunArray& CStyleRunArray::operator+=(const CStyleRunArray& other) {
  if (other.count_ == 0) return *this;
  const CStyleRunArray copy = (&other == this) ? other : CStyleRunArray();
  const CStyleRunArray& src = (&other == this) ? copy : other;
  int first = 0;
  if (count_ > 0 && data_[count_ - 1].SameStyle(src.data_[0])) {
    data_[count_ - 1].length += src.data_[0].length;
    first = 1;
  }
  const int added = src.count_ - first;
  if (added > 0) {
    const int oldCount = count_;
    Reserve(oldCount + added);
    std::copy_n(src.data_.get() + first, added, data_.get() + oldCount);
    count_ = oldCount + added;
  }
  return *this;
}

CStyleRunArray CStyleRunArray::Mid(int start, int count) const {
  CStyleRunArray result;
  if (count <= 0 || start < 0) return result;
  int index = 0;
  long long offset = start;
  while (index < count_ && offset >= data_[index].length) {
    offset -= std::max(data_[index].length, 0);
    ++index;
  }
  if (index >= count_) return result;
  // Count the pieces first so the result is allocated once.
  long long wanted = count;
  int pieces = 0;
  for (int i = index; i < count_ && wanted > 0; ++i) {
    const long long available = data_[i].length - (i == index ? offset : 0);
    if (available <= 0) continue;
    ++pieces;
    wanted -= std::min(available, wanted);
  }
  result.Reserve(pieces);
  wanted = count;
  for (int i = index; i < count_ && wanted > 0; ++i) {
    const long long available = data_[i].length - (i == index ? offset : 0);
    if (available <= 0) continue;
    CStyleRunElement piece = data_[i];
    piece.length = static_cast<std::int32_t>(std::min(available, wanted));
    result.data_[result.count_++] = piece;
    wanted -= piece.length;
  }
  return result;
}

void CStyleRunArray::Replace(int start, int removed, int inserted) {
  start = std::max(start, 0);
  removed = std::max(removed, 0);
  inserted = std::max(inserted, 0);
  if (removed == 0 && inserted == 0) return;

  int index = 0;
  long long offset = start;
  if (count_ == 0) {
    Add(CStyleRunElement{});
  } else {
    while (index < count_ && data_[index].length > 0 && offset >= data_[index].length) {
      if (removed == 0 && offset == data_[index].length) break;
      offset -= data_[index].length;
      ++index;
    }
    if (index >= count_) {
      // The edit starts at the end of the text: nothing there to remove, and
      // inserted characters join the last run.
      index = count_ - 1;
      offset = std::max(data_[index].length, 0);
    }
  }

  const long long length = data_[index].length;
  const long long removedHere = std::clamp<long long>(length - offset, 0, removed);
  const long long newLength = length - removedHere + inserted;
  int next = index + 1;
  if (newLength <= 0) {
    RemoveAt(index);
    next = index;
  } else {
    if (newLength > std::numeric_limits<std::int32_t>::max())
      throw std::length_error("style run too long");
    data_[index].length = static_cast<std::int32_t>(newLength);
  }

  long long rest = offset + removed - length;
  while (rest > 0 && next < count_) {
    if (rest < data_[next].length) {
      data_[next].length -= static_cast<std::int32_t>(rest);
      break;
    }
    rest -= std::max(data_[next].length, 0);
    RemoveAt(next);
  }
}

std::int64_t CStyleRunArray::TotalLength() const {
  std::int64_t total = 0;
  for (int i = 0; i < count_; ++i)
    total += data_[i].length;
  return total;
}

bool operator==(const CStyleRunArray& a, const CStyleRunArray& b) {
  if (a.GetSize() != b.GetSize()) return false;
  for (int i = 0; i < a.GetSize(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}
