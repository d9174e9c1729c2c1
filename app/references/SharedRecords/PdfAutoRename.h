#pragma once

#include <optional>
#include <string>

#include "HVServices/IRecordAttachments.h"

namespace Refloom {

// How a PDF attached to a reference is named, as the PDF handling preferences say: its own
// name (choice 0, or a custom choice without fields), or the texts of up to three fields of
// the reference: author, year and title (1), author and year (2), author and title (3), year
// and author (4) or the user's own pattern (5). The options point into the object's pattern.
class PdfAutoRename {
 public:
  // The preferences as they are stored now.
  static PdfAutoRename FromPreferences();
  PdfAutoRename(long option, std::wstring customPattern);

  // The options for the engine, valid while this object lives; none when the file keeps its
  // own name.
  std::optional<HVServices::IRecordAttachments::RenameOptions> options() const;
  const std::wstring& pattern() const { return m_pattern; }

 private:
  std::wstring m_pattern;
};

}  // namespace Refloom
