#include "engine/src/storage/UuidGenerator.h"

#include <chrono>

namespace OZ::Store {

UuidGenerator::UuidGenerator() {
  std::random_device device;
  std::seed_seq seed{device(), device(), device(), device(),
                     device(), device(), device(), device()};
  engine_.seed(seed);
}

std::string UuidGenerator::next() {
  std::string out(kLength, '-');
  next(out.data());
  return out;
}

void UuidGenerator::next(char* out) {
  const auto now =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
  // The counter starts each millisecond at a random point in its lower half, so
  // that many may follow; when it runs out, or the clock goes back, time is
  // taken on from the last one: the order holds.
  if (now > lastMillis_) {
    lastMillis_ = now;
    counter_ = static_cast<std::uint32_t>(engine_() & 0x7FF);
  } else if (++counter_ > 0xFFF) {
    ++lastMillis_;
    counter_ = 0;
  }
  const std::uint64_t hi = ((lastMillis_ & 0xFFFFFFFFFFFFull) << 16) | 0x7000ull | counter_;
  const std::uint64_t lo =
      (engine_() & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // RFC variant
  static constexpr char kHex[] = "0123456789abcdef";
  int pos = 0;
  auto put = [&](std::uint64_t value, int nibbles) {
    for (int i = nibbles - 1; i >= 0; --i) {
      if (pos == 8 || pos == 13 || pos == 18 || pos == 23) out[pos++] = '-';
      out[pos++] = kHex[(value >> (i * 4)) & 0xF];
    }
  };
  put(hi, 16);
  put(lo, 16);
}

}  // namespace OZ::Store
