#pragma once

// What the archive reader, writer and utilities share: an owned C file and the checked
// text conversions between archive names (UTF-8) and paths (wide).

#include <cstdio>
#include <memory>
#include <string>

#include "foundation/CPHelpers2.0/CStringZadedozod.h"

struct ZipFileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using ZipFilePtr = std::unique_ptr<std::FILE, ZipFileCloser>;

// Wide text of UTF-8 bytes (zero bytes kept); empty when they are not valid UTF-8.
inline std::wstring ZipWideOf(const std::string& utf8) {
  std::wstring out;
  if (Ovalith::CP::CStringZadedozod::checked_to_wide(utf8, Ovalith::CP::enc_utf8, 1252, out) !=
      Ovalith::CP::conversion_status::ok)
    out.clear();
  return out;
}

// UTF-8 of wide text; empty when it holds a value with no UTF-8 form.
inline std::string ZipUtf8Of(const std::wstring& text) {
  std::string out;
  if (Ovalith::CP::CStringZadedozod::checked_to_narrow(text, Ovalith::CP::enc_utf8, 1252, out) !=
      Ovalith::CP::conversion_status::ok)
    out.clear();
  return out;
}
