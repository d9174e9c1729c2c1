#pragma once

#include <filesystem>

namespace Common {

// The mark of a library open for writing in some process: an exclusive lock on
// its data folder (a folder takes a lock as a file does, and the library file's
// own locks belong to SQLite). The engine takes it when it opens a library; a
// file operation that would move or replace a library asks first.

// A new descriptor of the folder holding its lock, or -1: `heldElsewhere` tells
// whether another holder (another process, or another descriptor of this one)
// has it; otherwise the folder cannot be opened or the file system cannot lock.
int HoldLibraryFolder(const std::filesystem::path& dataFolder, bool& heldElsewhere);
// Whether any process, this one included, holds the library of that data folder.
bool LibraryFolderHeld(const std::filesystem::path& dataFolder);

}  // namespace Common
