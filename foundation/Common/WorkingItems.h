#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace Common {

// The hidden files and folders a long file operation (expanding, converting,
// creating or copying a library) works in beside its result, named after the
// process that made them: ".Name.<process>-<random>.<kind>", and the same with
// a suffix of the engine's (".ozk", ".Data", "-wal"). A crash or kill leaves
// them behind; the process number tells those from the ones still in use.
std::filesystem::path WorkingItemBeside(const std::filesystem::path& result,
                                        const std::string& kind);
// Removes the working items in `folder` whose process has ended, and the files
// the platform's file operations were writing there when their process ended
// (pf::FileOps::temporaryFileWriter); links are removed, never followed.
// Answers how many went.
std::size_t RemoveStaleWorkingItems(const std::filesystem::path& folder);

}  // namespace Common
