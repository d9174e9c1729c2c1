#pragma once

namespace pf {

// Refuses re-entry into a section while a call is inside it, as pumping waits can
// re-enter code:
//
//   static bool busy = false;
//   pf::ReentryGuard guard(busy);
//   if (!guard) return;   // already inside
class ReentryGuard {
 public:
  explicit ReentryGuard(bool& flag) noexcept : flag_(flag), entered_(!flag) {
    if (entered_) flag_ = true;
  }
  ~ReentryGuard() {
    if (entered_) flag_ = false;
  }
  ReentryGuard(const ReentryGuard&) = delete;
  ReentryGuard& operator=(const ReentryGuard&) = delete;

  // True when this guard entered the section (no call was inside).
  bool entered() const noexcept { return entered_; }
  explicit operator bool() const noexcept { return entered_; }

 private:
  bool& flag_;
  bool entered_;
};

}  // namespace pf
