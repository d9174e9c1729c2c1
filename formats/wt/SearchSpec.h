#pragma once

#include <cstdint>

#include "mfc/CString.h"

// What the find dialogs send and get back.
namespace WT {

struct RecordID {
  std::uint32_t number = 0;

  RecordID() = default;
  explicit RecordID(std::uint32_t n) : number(n) {}
  friend bool operator==(const RecordID&, const RecordID&) = default;
};

// One row of a search result.
struct RecordSetRow {
  RecordID id;
  CString Columns[5];
  int Extra = 0;

  friend bool operator==(const RecordSetRow& a, const RecordSetRow& b);
};

struct SearchSpec {
  CString Text;
  int Kind = 0;  // 0 citations, 1 figures
  int Option = 0;
  int UseCachedResult = 0;  // the online source only; never archived

  friend bool operator==(const SearchSpec&, const SearchSpec&) = default;
};

}  // namespace WT
