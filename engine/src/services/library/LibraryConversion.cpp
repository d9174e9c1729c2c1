/*
 * Answers what generation a library file is and converts the older ones. Both functions try
 * LegacyLibrary::probe first and turn to LibraryFiles::state only when it declines. The conversion
 * then reads the old library into a LegacyLibrary and hands that to LibraryConverter, with a
 * bridge that passes progress on to the caller.
 */
#include "engine/src/services/library/LibraryConversion.h"

#include "HVServices/IProgress.h"
#include "HVServices/ResultCodes.h"
#include "engine/src/conversion/LegacyLibrary.h"
#include "engine/src/conversion/LibraryConverter.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CProgressBridge.h"
#include "engine/src/storage/LibraryFiles.h"
#include "engine/src/storage/TextCodec.h"

namespace fs = std::filesystem;

namespace OZ::Convert {

using HVServices::HVResult;
using ozcore::CEngineCall;

// A successful probe has already filled generation, so only classified is left to set. When it
// declines, both outputs come from the store's own check.
Store::Status libraryState(const fs::path& path, bool& classified, std::int32_t& generation) {
  if (LegacyLibrary::probe(path, generation)) {
    classified = true;
    return Store::Status::ok();
  }
  return Store::LibraryFiles::state(path, classified, generation);
}

HVResult ConvertLibraryFile(const char* source, const char* destination,
                            HVServices::IProgress* progress, std::int32_t) {
  return CEngineCall::Run([&]() -> HVResult {
    if (!source || !*source)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No library was given to convert.");
    if (!destination || !*destination)
      return CEngineCall::Fail(HVServices::kErrNullParameter,
                               "No name was given for the converted library.");
    const fs::path from = Store::TextCodec::pathFromCaller(source);
    const fs::path to = Store::TextCodec::pathFromCaller(destination);
    std::int32_t generation = 0;
    // This branch only picks the error, since nothing that gets here can be converted: first a
    // failure of the state check itself, then a library that is already current, then a file that
    // is no library.
    if (!LegacyLibrary::probe(from, generation)) {
      bool classified = false;
      Store::Status state = Store::LibraryFiles::state(from, classified, generation);
      if (!state) return CEngineCall::Result(state);
      if (classified)
        return CEngineCall::Fail(
            HVServices::kErrVersionNotSupported,
            "The library " + from.filename().string() + " is in the current format already.");
      return CEngineCall::Fail(
          HVServices::kErrConversionFailed,
          "The file " + from.filename().string() + " is not a library that can be converted.");
    }
    LegacyLibrary legacy;
    if (HVResult rc = CEngineCall::Result(LegacyLibrary::read(from, legacy))) return rc;
    HVResult result = HVServices::kNoError;
    {
      // The bridge has a block of its own, so it is gone before the result is returned; its total
      // is the number of records read.
      ozcore::CProgressBridge bridge(progress, L"Converting library", legacy.records.size());
      result = CEngineCall::Result(LibraryConverter::convert(legacy, from, to, bridge.Fn()));
    }
    return result;
  });
}

}  // namespace OZ::Convert
