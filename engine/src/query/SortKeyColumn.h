#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace OZ::Query {

// The collation keys of one sort field for a list of records, kept in one
// buffer: sorting 100,000 records then allocates nothing per key.
class SortKeyColumn {
 public:
  void reset(std::size_t count) {
    bytes_.clear();
    spans_.assign(count, Span{});
  }
  std::size_t size() const { return spans_.size(); }
  // Room for this many more key bytes.
  void reserve(std::size_t more) { bytes_.reserve(bytes_.size() + more); }

  void set(std::size_t at, std::string_view key) {
    spans_[at] =
        Span{static_cast<std::uint64_t>(bytes_.size()), static_cast<std::uint32_t>(key.size())};
    bytes_.append(key);
  }
  // The key of another place (a record listed twice).
  void copy(std::size_t at, std::size_t from) { spans_[at] = spans_[from]; }

  std::string_view at(std::size_t i) const {
    return std::string_view(bytes_).substr(spans_[i].offset, spans_[i].length);
  }
  // Eight bytes of the key from `from` on as a number, zeros past its end,
  // for quick comparisons.
  std::uint64_t prefix(std::size_t i, std::size_t from = 0) const {
    const std::string_view key = at(i);
    std::uint64_t value = 0;
    for (std::size_t k = from; k < from + 8; ++k)
      value = (value << 8) | (k < key.size() ? static_cast<unsigned char>(key[k]) : 0u);
    return value;
  }

 private:
  struct Span {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
  };
  std::string bytes_;
  std::vector<Span> spans_;
};

}  // namespace OZ::Query
