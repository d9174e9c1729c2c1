#pragma once

#include <string>

#include "formats/stylefile/BibStyleRec.h"
#include "formats/stylefile/CStyleCache.h"

// Style files by name and by path, and the style cache of the current runtime.
namespace Ovalith::StyleUtils {

// Refreshes the cache for the built-in folder and this user folder.
bool LoadStyles(const std::wstring& userFolder);
bool GetStyleInfoWithPath(const std::wstring& path, BibStyleInfoRec& info, bool allowRead);
const CStyleCache::StyleMap& GetStyleInfoMap();
// The built-in style folder exists, else the user's does.
bool HasValidStyles();

// The file of a style given by name or path: the path itself when it names a file, then
// the user's folder and the built-in folder, each with the name as given and with ".ozs".
// False when none exists; `path` then holds the last candidate tried.
bool ResolveStylePath(const std::wstring& nameOrPath, std::wstring& path);
// The file name of the path without its extension.
std::wstring GetStyleNameFromPath(const std::wstring& path);
// A whole style, checking the header codes; false (and `style` unchanged) on any failure.
bool GetStyleWithPath(const std::wstring& path, BibStyleRec& style);
bool GetStyleWithName(const std::wstring& name, BibStyleRec& style);

}  // namespace Ovalith::StyleUtils
