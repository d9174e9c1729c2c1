#pragma once

#include <string>

namespace Ovalith {

// A tagged archive that cannot be read: the format is wrong, or an item's length
// cannot be right. Stream failures are thrown as the plain integer -1 instead.
class CTaggedArchiveException {
 public:
  enum ExceptionCode { kBadFormat = 0 };

  CTaggedArchiveException() = default;
  CTaggedArchiveException(ExceptionCode c, std::wstring m) : code(c), message(std::move(m)) {}

  ExceptionCode code = kBadFormat;
  std::wstring message;
};

}  // namespace Ovalith
