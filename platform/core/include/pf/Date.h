#pragma once

#include <compare>

namespace pf {

// A moment as seconds since 2001-01-01 00:00:00 UTC, the reference date of property lists.
class Date {
 public:
  // Seconds between 1970-01-01 and 2001-01-01.
  static constexpr double kSecondsFrom1970To2001 = 978307200.0;

  constexpr Date() noexcept = default;
  constexpr explicit Date(double secondsSince2001) noexcept : s_(secondsSince2001) {}
  static constexpr Date fromUnix(double secondsSince1970) noexcept {
    return Date(secondsSince1970 - kSecondsFrom1970To2001);
  }

  constexpr double secondsSince2001() const noexcept { return s_; }
  constexpr double secondsSince1970() const noexcept { return s_ + kSecondsFrom1970To2001; }

  constexpr auto operator<=>(const Date&) const noexcept = default;

 private:
  double s_ = 0;
};

}  // namespace pf
