/*
 * Keeps one process-wide table of operator names, filled by load, which the constructor calls, and
 * read through get_string. A lock guards the table, and the methods take it themselves.
 */
#include "app/core/Common/Search/CSearchOps.h"

#include <map>
#include <mutex>

namespace Common {

namespace {

struct OpTable {
  std::mutex lock;
  std::map<std::int32_t, std::wstring> names;
  bool loaded = false;
};

// The table is never deleted, so it stays usable while other static objects are destroyed at exit.
OpTable& table() {
  static OpTable* shared = new OpTable();
  return *shared;
}

}  // namespace

CSearchOps::CSearchOps() {
  (void)load();
}

CSearchOps::~CSearchOps() = default;

bool CSearchOps::get_string(std::int32_t id, std::wstring& name) const {
  // These two names are not in the table and need no lock.
  if (id == kQueryRoot) {
    name = L"OZQuery";
  } else if (id == kFlatQuery) {
    name = L"FlatQuery";
  } else {
    OpTable& ops = table();
    std::lock_guard guard(ops.lock);
    auto it = ops.names.find(id);
    if (it != ops.names.end()) name = it->second;
  }
  return !name.empty();
}

bool CSearchOps::register_op(std::int32_t id, const wchar_t* name) {
  return register_op(id, std::wstring(name ? name : L""));
}

bool CSearchOps::register_op(std::int32_t id, const std::wstring& name) {
  OpTable& ops = table();
  std::lock_guard guard(ops.lock);
  // The first name registered for an id stays; a second one is ignored and answers false.
  return ops.names.try_emplace(id, name).second;
}

bool CSearchOps::load() {
  static const std::pair<std::int32_t, const wchar_t*> kOperators[] = {
      {kAnd, L"AND"},
      {kOr, L"OR"},
      {kNot, L"NOT"},
      {kOmit, L"OMIT"},
      {kUnknown, L"ERROR:Unknown-Operator"},
      {kContains, L"Contains"},
      {kIs, L"Is"},
      {kLessThan, L"Is less than"},
      {kLessThanOrEqual, L"Is less than or equal to"},
      {kGreaterThan, L"Is greater than"},
      {kGreaterThanOrEqual, L"Is greater than or equal to"},
      {kAnyField, L"Any Field"},
  };
  OpTable& ops = table();
  {
    // The lock is released before the loop because register_op takes it again and std::mutex is
    // not recursive.
    std::lock_guard guard(ops.lock);
    if (ops.loaded) return true;
  }
  for (const auto& [id, name] : kOperators)
    if (!register_op(id, name)) return false;
  std::lock_guard guard(ops.lock);
  ops.loaded = true;
  return true;
}

}  // namespace Common
