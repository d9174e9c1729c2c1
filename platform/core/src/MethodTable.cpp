#include "pf/MethodTable.h"

namespace pf {

const MethodTable::Entry* MethodTable::find(const Selector& sel) const {
  for (auto* t = this; t; t = t->base_) {
    auto it = t->entries_.find(sel);
    if (it != t->entries_.end()) return &it->second;
  }
  return nullptr;
}

void MethodTable::addAction(const Selector& sel, std::function<void(Object&, const Value&)> fn) {
  entries_[sel] = Entry{std::move(fn), {}};
}

void MethodTable::addMethod(const Selector& sel, std::any fn) {
  entries_[sel] = Entry{{}, std::move(fn)};
}

}  // namespace pf
