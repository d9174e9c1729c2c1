#pragma once

#include "HVServices/Types.h"

// Removes the sync data of the library at a path (a library file, wide text):
// opens it through the engine and strips what ties it to an online library.
// 23000 for a null path or without the engine's database service.
[[nodiscard]] HVServices::HVResult SyncStripData(const wchar_t* libraryPath);
