#pragma once

#include <string>

#include "pf/ole/Types.h"
#include "pf/ole/Unknown.h"

namespace pf::ole {

// What a failing automation call leaves behind for its caller: a description,
// kept per thread until the caller takes it.
class ErrorInfo : public Unknown {
 public:
  // A new string with the description (null when there is none).
  [[nodiscard]] virtual HResult description(BSTR* out) const = 0;

  // An error information object holding description, with one reference.
  [[nodiscard]] static ErrorInfo* create(const std::wstring& description);

  // The calling thread's error information: set replaces it (taking its own
  // reference; null clears it); take hands it over with its reference, or
  // gives null and S_FALSE when there is none, and clears it.
  static void set(ErrorInfo* info);
  [[nodiscard]] static HResult take(ErrorInfo** out);
};

}  // namespace pf::ole
