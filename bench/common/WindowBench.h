#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace refloom::bench {

// A new library in the run's folder holding `count` generated references with the fields
// the reference list shows, stored in one import.
std::filesystem::path makeListLibrary(const std::string& run, const std::string& name,
                                      std::size_t count);

// The engine in this process, given the application's services as the program does.
void startEngineWithAppServices();

}  // namespace refloom::bench
