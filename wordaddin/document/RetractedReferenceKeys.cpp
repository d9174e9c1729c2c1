/*
 * Builds the names in order, unnumbered base name first and with no upper bound; the callback's
 * false ends the sequence.
 */
#include "wordaddin/document/RetractedReferenceKeys.h"

#include <string>

namespace WT {

void RetractedReferenceKeys::for_each_retracted_reference_key(
    const std::function<bool(const CString&)>& fn) {
  if (!fn(CString(kBaseName))) return;
  for (int n = 1;; ++n) {
    CString name(kBaseName);
    name += L'.';
    name += std::to_wstring(n).c_str();
    if (!fn(name)) return;
  }
}

}  // namespace WT
