#pragma once

#include <cstddef>
#include <limits>

namespace pf {

// A range of UTF-16 units in window-side text (or of items in a list).
struct Range {
  static constexpr std::size_t NotFound = std::numeric_limits<std::size_t>::max();

  std::size_t location = 0;
  std::size_t length = 0;

  std::size_t end() const { return location + length; }
  bool contains(std::size_t i) const { return i >= location && i < end(); }
  bool operator==(const Range&) const = default;
};

}  // namespace pf
