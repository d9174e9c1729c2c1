/*
 * Bridges wide-character paths to the narrow C file API by turning both path and mode into UTF-8
 * before fopen sees them.
 */
#include "foundation/XML-Lite/WideFileOpen.h"

#include <cwchar>

#include "foundation/CPHelpers2.0/CStringZadedozod.h"

namespace Ovalith {

std::string stringFromWstring(const wchar_t* text) {
  std::string out;
  if (!text) return out;
  if (CP::CStringZadedozod::checked_to_narrow(text, CP::enc_utf8, 1252, out) !=
      CP::conversion_status::ok)
    out.clear();
  return out;
}

std::FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
  if (!path || !*path || !mode || !*mode) return nullptr;
  std::string narrowPath = stringFromWstring(path);
  std::string narrowMode = stringFromWstring(mode);
  // A failed conversion also arrives here as an empty string, so it never reaches fopen.
  if (narrowPath.empty() || narrowMode.empty()) return nullptr;
  return std::fopen(narrowPath.c_str(), narrowMode.c_str());
}

}  // namespace Ovalith
