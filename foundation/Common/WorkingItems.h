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
// A finished result waiting in a working item of kind "installing" (a folder)
// takes its place with InstallWorkingItem: each entry of the folder is moved
// beside it under its own name, folders first, so that a library file never
// appears before its data folder. Without a kReplacingFolder inside, nothing
// moves unless every name is free. With one, the user agreed to replace what
// has those names: it is first moved into that folder, and once the result is
// in place, beside it under a name that says so ("Name (replaced).Data",
// "Name (replaced).ozk"), never deleted. Every step can be taken again, so a
// kill at any point is finished by the next start (RemoveStaleWorkingItems).
inline constexpr const char* kReplacingFolder = ".replacing";
// True when the result is in place; the working item is then gone. False
// leaves everything where it was, the user's replaced items included.
bool InstallWorkingItem(const std::filesystem::path& installing);

// Removes the working items in `folder` whose process has ended, and the files
// the platform's file operations were writing there when their process ended
// (pf::FileOps::temporaryFileWriter); links are removed, never followed. One
// of kind "installing" is installed instead when it can be, and never removed
// while it holds something the user agreed to replace. Answers how many went.
std::size_t RemoveStaleWorkingItems(const std::filesystem::path& folder);

// Removes only the files of the platform's file operations that a process which has
// ended was writing (a save of a PDF's notes killed part way leaves a full copy beside
// the PDF): in `folder`, and with `inSubfolders` in each folder directly inside it.
// Plain files only; links are never followed nor removed. Answers how many went.
std::size_t RemoveStaleTemporaryFiles(const std::filesystem::path& folder, bool inSubfolders);

}  // namespace Common
