#pragma once

#include <string>

#include "app/library/zip/CZipError.h"

// Entries that the maximum-path check refused; the reader counts them and
// raises this once after the last entry.
class MaxPathError : public CZipError {
 public:
  explicit MaxPathError(const std::string& message);
};
