#pragma once

#include <cstddef>
#include <functional>

#include "mfc/CString.h"

namespace WT {

// The names of the variables that hold a document's retracted references: the base name,
// then "base.1", "base.2" ..., each holding a piece of at most kPieceLength characters.
struct RetractedReferenceKeys {
  static constexpr const wchar_t* kBaseName = L"OZ.RetractedReferences";
  // The word processor's limit of a variable's value (0xFF00).
  static constexpr std::size_t kPieceLength = 65280;

  // Calls fn with the base name and then each numbered name while fn answers true.
  static void for_each_retracted_reference_key(const std::function<bool(const CString&)>& fn);
};

}  // namespace WT
