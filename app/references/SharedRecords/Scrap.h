#pragma once

#include <functional>

// Records on the clipboard may still need their files after they are deleted here. The
// library side, which reads the clipboard, installs the question; without it nothing is
// on the clipboard.
inline std::function<bool()>& AnyRecordsOnScrapQuery() {
  static std::function<bool()> query;
  return query;
}

inline bool AnyRecordsOnScrap() {
  const std::function<bool()>& query = AnyRecordsOnScrapQuery();
  return query && query();
}
