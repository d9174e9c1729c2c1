#pragma once

#include <filesystem>

#include "engine/src/conversion/LegacyLibrary.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/Status.h"

namespace OZ::Convert {

// Writes a library of an older generation as a new library in the current
// format: every record with its number, type, dates, fields and place in the
// trash; custom groups; the data folder's files, with attachment links
// rewritten to the current form. The source is only read. The new library is
// built under a temporary name beside the destination and takes the
// destination's name (file and data folder) only when it is complete, so a
// failure or a cancel leaves nothing at the destination. A destination that
// exists, or whose data folder exists, is never replaced.
class LibraryConverter {
 public:
  static Store::Status convert(const LegacyLibrary& legacy, const std::filesystem::path& source,
                               const std::filesystem::path& destination,
                               const Store::ProgressFn& progress);

  // The current form of one line of an attachment field; `numbers` gives the
  // folder of each first-generation file name (by its name in "PDF").
  static std::wstring convertLink(const std::wstring& line, std::int32_t generation,
                                  const std::map<std::wstring, std::int64_t>& numbers);
};

}  // namespace OZ::Convert
