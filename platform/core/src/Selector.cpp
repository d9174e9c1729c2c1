#include "pf/Selector.h"

#include <mutex>
#include <unordered_set>

namespace pf {

namespace {

struct InternTable {
  std::mutex lock;
  std::unordered_set<std::string> names;  // nodes never move, so pointers stay valid
};

InternTable& table() {
  // Never destroyed: selectors in other statics may outlive any destruction order.
  static auto* t = new InternTable;
  return *t;
}

const std::string& emptyText() {
  static const std::string empty;
  return empty;
}

}  // namespace

Selector::Selector(std::string_view text) {
  if (text.empty()) return;
  auto& t = table();
  std::lock_guard g(t.lock);
  name_ = &*t.names.emplace(text).first;
}

const std::string& Selector::text() const noexcept {
  return name_ ? *name_ : emptyText();
}

}  // namespace pf
