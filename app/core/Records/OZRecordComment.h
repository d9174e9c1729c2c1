#pragma once

#include <cstdint>
#include <string>

#include "foundation/Common/CStyledString.h"

// One comment on a record.
class OZRecordComment {
 public:
  virtual ~OZRecordComment() = default;

  // A null attribute text is set empty.
  void Set(std::uint64_t id, std::uint64_t created, std::uint64_t modified,
           const wchar_t* attribute1, const wchar_t* attribute2, const CStyledString& text);
  void Clear();

  std::uint64_t id = 0;
  std::uint64_t created = 0;
  std::uint64_t modified = 0;
  std::wstring attribute1;
  std::wstring attribute2;
  CStyledString text;
};
