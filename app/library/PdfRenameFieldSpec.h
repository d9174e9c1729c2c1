#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/Types.h"

// The field pattern for renaming attached PDF files after their reference:
// up to three field ids as decimal text, each followed by one blank ("4 41 3 ").
// What the rename options sheet reads and writes, and what the preferences show.
class PdfRenameFieldSpec {
 public:
  static constexpr std::size_t kMaxFields = 3;

  // Integers read one after the other (at most three reads), stopping at the first
  // text that is not one; zeros dropped.
  static std::vector<HVServices::FieldID> Parse(const std::wstring& spec);
  static std::wstring Build(const std::vector<HVServices::FieldID>& ids);
  // The names of the fields joined by " + \n"; nothing when a field has no name.
  static std::optional<std::wstring> DisplayText(
      const std::wstring& spec,
      const std::function<std::optional<std::wstring>(HVServices::FieldID)>& nameOf);
  // What OK makes of the three pop-ups (0 for "None"): their fields in order, each once.
  static std::wstring FromPopups(const std::vector<HVServices::FieldID>& chosen);
  // OK is enabled while a pop-up names a field.
  static bool CanAccept(const std::vector<HVServices::FieldID>& chosen);
};
