#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pf {

// A method name handled as a value ("onControllerCommand:"). Interned: equal texts
// share one handle, so comparison is by pointer and text() gives the name back exactly.
class Selector {
 public:
  Selector() noexcept = default;
  Selector(std::string_view text);
  Selector(const char* text) : Selector(std::string_view(text ? text : "")) {}
  Selector(const std::string& text) : Selector(std::string_view(text)) {}

  // The empty text for the null selector.
  const std::string& text() const noexcept;
  bool isNull() const noexcept { return name_ == nullptr; }
  explicit operator bool() const noexcept { return name_ != nullptr; }

  bool operator==(const Selector& o) const noexcept { return name_ == o.name_; }
  // Ordered by text, so sorted containers are the same from run to run.
  bool operator<(const Selector& o) const noexcept { return text() < o.text(); }
  const void* handle() const noexcept { return name_; }

 private:
  const std::string* name_ = nullptr;
};

}  // namespace pf

template <>
struct std::hash<pf::Selector> {
  std::size_t operator()(const pf::Selector& s) const noexcept {
    return std::hash<const void*>()(s.handle());
  }
};
