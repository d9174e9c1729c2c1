#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "foundation/CPHelpers2.0/CPath.h"

// Compressed libraries (".ozkx", type 'OZKX'): a ZIP archive of a library's
// data folder, whose entries are named relative to that folder. The library
// file is not stored: the engine keeps the whole library inside its data
// folder when it writes its pending changes, and rebuilds the library file
// from there when an expanded archive is completed.
//
// Making one (CompressedLibraryMaking.h) works on a working copy in the user's
// temporary-items folder: copy, prune to the chosen records or group, strip
// attachments, pack, copy the archive to its destination, remove the working
// files. Expanding one (CompressedLibraryExpanding.h) unpacks it and makes it
// a library (converting one of an older generation) in a working folder beside
// the archive, then moves it into place, asking before it replaces anything.
// This header holds what the two share.
//
// Dialogs go through ICompressedLibraryUI. Everything runs on the main thread.

// Whether the file's type is 'OZKX' (by its extension, else its type code).
[[nodiscard]] bool IsCompressedLibrary(const Ovalith::CP::v20::CPath& path);

// Tells the user that a file or folder cannot be saved or made at `path`.
void ReportCreateFailure(const Ovalith::CP::v20::CPath& path);

// Paths, texts and messages of the making and the expanding code.
namespace CompressedLibraryCommon {

// The UTF-8 form of a path; nothing when it has none.
std::optional<std::string> Utf8Of(const Ovalith::CP::v20::CPath& path);
// The same, throwing the generic engine code for a path without one or an empty path.
std::string RequireUtf8(const Ovalith::CP::v20::CPath& path);
std::filesystem::path FsPath(const Ovalith::CP::v20::CPath& path);
Ovalith::CP::v20::CPath FromFs(const std::filesystem::path& path);
std::wstring FileNameOf(const std::filesystem::path& path);

// Whether anything, a dangling link included, is at the path.
bool Present(const std::filesystem::path& path);
// Removes a file, a link or a whole folder; nothing there is no failure.
void RemoveItem(const std::filesystem::path& path);

// The localized text of a key (the key itself when the table has none).
std::wstring Localized(const char* key);
// The format with its first "%@" replaced by the argument.
std::wstring Format(std::wstring format, const std::wstring& argument);
// Shows a text whose first carriage return separates the message from the
// informative text.
void ShowSplit(const std::wstring& text);

}  // namespace CompressedLibraryCommon
