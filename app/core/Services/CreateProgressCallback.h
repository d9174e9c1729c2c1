#pragma once

#include "HVServices/IProgress.h"

namespace Refloom {

// Makes a progress callback object with a count of 0 and no window yet.
using ProgressCallbackFactory = HVServices::IProgress* (*)();

// A new progress callback for the engine (count 0; the caller hands it over or takes
// the first reference), made by the factory the program registered; null when none is
// registered or memory runs out.
HVServices::IProgress* CreateProgressCallback();

// The shared views register the maker of their progress callback here at start; the
// previous factory is returned. Null unregisters.
ProgressCallbackFactory SetProgressCallbackFactory(ProgressCallbackFactory factory);

}  // namespace Refloom
