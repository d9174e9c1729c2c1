#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "HVServices/IDatabase.h"
#include "Ovalith/CBasePtr.h"

namespace apptest {

// Loads the build's engine bundle (from its resource folder) once per process, without
// the window-side services; the failure says why it did not load.
::testing::AssertionResult LoadEngineBundle();

// A new library at path, made through the loaded engine and left open in `library`; the
// failure names the engine's code. Options as the database service takes them (bit 0:
// a temporary library).
::testing::AssertionResult CreateLibrary(const std::filesystem::path& path,
                                         Ovalith::CBasePtr<HVServices::IDatabase>& library,
                                         std::int32_t options = 0);

// The library's data folder (empty when the engine cannot say).
std::filesystem::path DataFolderOf(HVServices::IDatabase* library);

}  // namespace apptest
