/*
 * Lets callers use the path of an expanded library before the library file itself is there.
 * CarriedLibrary decides whether a path is such a placeholder and where its carried library lies.
 * LibraryState and ConvertLibrary ask it first; they go on with the given path when nothing is
 * carried, and the conversion also does so when the carried library is not of an older generation.
 */
#include "engine/src/services/library/ExpandedLibrary.h"

#include "HVServices/IProgress.h"
#include "HVServices/ResultCodes.h"
#include "engine/src/conversion/LegacyLibrary.h"
#include "engine/src/conversion/LibraryConverter.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CProgressBridge.h"
#include "engine/src/services/library/LibraryConversion.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/TextCodec.h"

namespace fs = std::filesystem;

namespace OZ::Compressed {

using HVServices::HVResult;
using ozcore::CEngineCall;

// symlink_status looks at the link itself, so a link at the path does not pass for an empty file.
// No file or a file of 0 bytes qualifies, a file of 1 byte does not.
fs::path ExpandedLibrary::CarriedLibrary(const fs::path& path) {
  std::error_code ec;
  if (path.empty()) return {};
  const auto status = fs::symlink_status(path, ec);
  const bool placeholder =
      !fs::exists(status) || (fs::is_regular_file(status) && fs::file_size(path, ec) == 0 && !ec);
  if (!placeholder) return {};
  const fs::path carried = Store::Library::snapshotPath(Store::Library::dataFolderFor(path));
  // Only a plain file counts: a link could make the placeholder stand for any file.
  if (!fs::is_regular_file(fs::symlink_status(carried, ec))) return {};
  return carried;
}

Store::Status ExpandedLibrary::LibraryState(const fs::path& path, bool& classified,
                                            std::int32_t& generation) {
  const fs::path carried = CarriedLibrary(path);
  return Convert::libraryState(carried.empty() ? path : carried, classified, generation);
}

HVResult ExpandedLibrary::ConvertLibrary(const char* source, const char* destination,
                                         HVServices::IProgress* progress, std::int32_t options) {
  // Tells two meanings of kNoError apart. While this is false, the lambda found nothing of its own
  // to do and the ordinary conversion takes over, which also reports missing names. Once it is
  // true, the lambda's result is final, failures included.
  bool carriedOlder = false;
  const HVResult result = CEngineCall::Run([&]() -> HVResult {
    if (!source || !*source || !destination || !*destination) return HVServices::kNoError;
    const fs::path from = Store::TextCodec::pathFromCaller(source);
    const fs::path carried = CarriedLibrary(from);
    std::int32_t generation = 0;
    if (carried.empty() || !Convert::LegacyLibrary::probe(carried, generation))
      return HVServices::kNoError;
    carriedOlder = true;
    const fs::path to = Store::TextCodec::pathFromCaller(destination);
    Convert::LegacyLibrary legacy;
    if (HVResult rc = CEngineCall::Result(Convert::LegacyLibrary::read(carried, legacy))) return rc;
    {
      ozcore::CProgressBridge bridge(progress, L"Converting library", legacy.records.size());
      // A failed conversion returns here, before removeSnapshot, so a carried copy is given up
      // only after success.
      if (HVResult rc = CEngineCall::Result(
              Convert::LibraryConverter::convert(legacy, from, to, bridge.Fn())))
        return rc;
    }
    // The converted library is the library now; the old carried copy would
    // only stand in its way.
    Store::Library::removeSnapshot(Store::Library::dataFolderFor(to));
    return HVServices::kNoError;
  });
  if (carriedOlder) return result;
  return Convert::ConvertLibraryFile(source, destination, progress, options);
}

}  // namespace OZ::Compressed
