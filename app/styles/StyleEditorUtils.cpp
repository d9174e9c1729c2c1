/*
 * Gives path-based access to style files as plain true or false answers, leaving the file format
 * to StyleFile and the folder cache to StyleUtils. Both readers pass their path through Existing
 * and open nothing unless it finds a regular file. Saving skips that step, so the path is used
 * exactly as given and ".ozs" is not added.
 */
#include "app/styles/StyleEditorUtils.h"

#include <filesystem>
#include <optional>

#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StylePaths.h"
#include "formats/stylefile/StyleUtils.h"

namespace {

std::optional<std::filesystem::path> Existing(const std::wstring& path) {
  std::error_code ec;
  // The path as given wins: "Foo" is tried before "Foo.ozs", and a folder named "Foo" is passed
  // over because only regular files count. The error code overload reports a failed lookup without
  // throwing.
  for (const std::wstring& candidate : {path, path + L".ozs"}) {
    const std::filesystem::path p = Ovalith::StylePaths::FromWide(candidate);
    if (!p.empty() && std::filesystem::is_regular_file(p, ec)) return p;
  }
  return std::nullopt;
}

}  // namespace

bool StyleEditorUtils::LoadStyles(const std::wstring& folder) {
  return Ovalith::StyleUtils::LoadStyles(folder);
}

bool StyleEditorUtils::GetStyleInfoWithPath_info(const std::wstring& path,
                                                 Ovalith::BibStyleInfoRec& info) {
  const std::optional<std::filesystem::path> file = Existing(path);
  return file && Ovalith::StyleFile::ReadStyleInfo(*file, info);
}

bool StyleEditorUtils::GetStyleWithPath_style(const std::wstring& path,
                                              Ovalith::BibStyleRec& style) {
  const std::optional<std::filesystem::path> file = Existing(path);
  return file && Ovalith::StyleFile::ReadStyleInPlace(*file, style);
}

bool StyleEditorUtils::SaveStyleWithPath_style(const std::wstring& path,
                                               const Ovalith::BibStyleRec& style) {
  return Ovalith::StyleFile::SaveStyle(Ovalith::StylePaths::FromWide(path), style);
}
