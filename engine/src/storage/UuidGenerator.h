#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace OZ::Store {

// Time-ordered (version 7) UUIDs as 36-character lower-case text: the time in
// milliseconds, a counter that keeps the ones made in the same millisecond in
// order, and 62 random bits, seeded once from the system's entropy source.
// Each one sorts after the one before, so a library's unique index of them
// grows at its end: a large import never writes all over it.
class UuidGenerator {
 public:
  static constexpr std::size_t kLength = 36;

  UuidGenerator();
  std::string next();
  // The next one written into out, kLength characters, without a heap allocation.
  void next(char* out);

 private:
  std::mt19937_64 engine_;
  std::uint64_t lastMillis_ = 0;
  std::uint32_t counter_ = 0;
};

}  // namespace OZ::Store
