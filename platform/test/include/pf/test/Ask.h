#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pf/Question.h"

namespace pf::test {

// What a scripted question must look like: its kind and any texts the test names.
//   Ask::alert().message("Refloom").informative("Disk full")
//   Ask::session("progressWindow")
class Ask {
 public:
  static Ask alert() { return Ask(pf::Question::Kind::Alert); }
  static Ask openPanel() { return Ask(pf::Question::Kind::OpenPanel); }
  static Ask savePanel() { return Ask(pf::Question::Kind::SavePanel); }
  static Ask print() { return Ask(pf::Question::Kind::Print); }
  static Ask modalWindow(std::string_view nib = {}) {
    return Ask(pf::Question::Kind::ModalWindow).nib(nib);
  }
  static Ask session(std::string_view nib = {}) {
    return Ask(pf::Question::Kind::ModalSession).nib(nib);
  }
  static Ask sheet(std::string_view nib = {}) { return Ask(pf::Question::Kind::Sheet).nib(nib); }
  static Ask any() { return Ask(std::nullopt); }

  Ask& message(std::string_view s) { return set(message_, s); }
  Ask& message(std::u16string_view s) { return set(message_, s); }
  Ask& informative(std::string_view s) { return set(informative_, s); }
  Ask& informative(std::u16string_view s) { return set(informative_, s); }
  Ask& title(std::string_view s) { return set(title_, s); }
  Ask& title(std::u16string_view s) { return set(title_, s); }
  Ask& nib(std::string_view s) {
    if (!s.empty()) nib_ = std::string(s);
    return *this;
  }

  bool matches(const pf::Question& q) const;
  std::string describe() const;

  // UTF-16 to UTF-8, for tests that write platform-string literals.
  static std::string utf8(std::u16string_view s);

 private:
  explicit Ask(std::optional<pf::Question::Kind> k) : kind_(k) {}
  Ask& set(std::optional<std::string>& field, std::string_view s) {
    field = std::string(s);
    return *this;
  }
  Ask& set(std::optional<std::string>& field, std::u16string_view s) {
    field = utf8(s);
    return *this;
  }

  std::optional<pf::Question::Kind> kind_;
  std::optional<std::string> message_, informative_, title_, nib_;
};

}  // namespace pf::test
