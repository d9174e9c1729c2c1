/*
 * Gives the rest of the program plain functions for finding and reading styles. Listing and style
 * information are passed to the one shared CStyleCache, while full styles are read from their
 * files through StyleFile. A lookup by name first resolves the name to a path and then reads that
 * path.
 */
#include "formats/stylefile/StyleUtils.h"

#include <system_error>

#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StylePaths.h"

namespace Ovalith::StyleUtils {

namespace {

bool IsFile(const std::wstring& path) {
  std::error_code ec;
  const std::filesystem::path p = StylePaths::FromWide(path);
  // The error code keeps file system errors from throwing; they count as no file.
  return !p.empty() && std::filesystem::exists(p, ec) && !std::filesystem::is_directory(p, ec);
}

bool IsFolder(const std::wstring& path) {
  std::error_code ec;
  const std::filesystem::path p = StylePaths::FromWide(path);
  return !p.empty() && std::filesystem::is_directory(p, ec);
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  // Without this, an empty folder would turn the name into a path from the root.
  if (folder.empty()) return name;
  return folder.back() == L'/' ? folder + name : folder + L"/" + name;
}

}  // namespace

bool LoadStyles(const std::wstring& userFolder) {
  return CStyleCache::GetInstance().LoadStyles(userFolder);
}

bool GetStyleInfoWithPath(const std::wstring& path, BibStyleInfoRec& info, bool allowRead) {
  return CStyleCache::GetInstance().GetStyleInfoWithPath(path, info, allowRead);
}

const CStyleCache::StyleMap& GetStyleInfoMap() {
  return CStyleCache::GetInstance().GetStyleInfoMap();
}

// Tests that a folder exists, not that it holds styles.
bool HasValidStyles() {
  return IsFolder(StylePaths::BuiltInFolder()) || IsFolder(StylePaths::UserFolder());
}

bool ResolveStylePath(const std::wstring& nameOrPath, std::wstring& path) {
  if (nameOrPath.empty()) return false;
  path = nameOrPath;
  if (IsFile(path)) return true;
  // The user's folder comes first, so a style there hides a built-in one of the same name. On
  // failure path holds the last candidate tried.
  for (const std::wstring& folder : {StylePaths::UserFolder(), StylePaths::BuiltInFolder()}) {
    for (const std::wstring& name : {nameOrPath, nameOrPath + L".ozs"}) {
      path = Join(folder, name);
      if (IsFile(path)) return true;
    }
  }
  return false;
}

std::wstring GetStyleNameFromPath(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'/');
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of(L'.');
  // Cuts at the last dot, so "a/b.c.ozs" gives "b.c"; a name that merely starts with a dot is kept
  // whole.
  if (dot != std::wstring::npos && dot > 0) name.erase(dot);
  return name;
}

bool GetStyleWithPath(const std::wstring& path, BibStyleRec& style) {
  return StyleFile::ReadStyle(StylePaths::FromWide(path), style, StyleFile::Codes::kStyleOnly);
}

bool GetStyleWithName(const std::wstring& name, BibStyleRec& style) {
  std::wstring path;
  return ResolveStylePath(name, path) && GetStyleWithPath(path, style);
}

}  // namespace Ovalith::StyleUtils
