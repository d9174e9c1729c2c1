/*
 * Finds the style folders and carries paths between wide text and the file system's form.
 * BuiltInFolder works out its answer afresh on a call: a folder set with SetBuiltInFolder, held by
 * the current runtime, wins over the two places looked for on disk. The user's folder comes from
 * the preferences, which are synchronised before the value is read.
 */
#include "formats/stylefile/StylePaths.h"

#include <optional>
#include <string>

#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/Bundle.h"
#include "pf/Date.h"
#include "pf/FileInfo.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"

namespace Ovalith::StylePaths {

namespace {

struct BuiltInOverride {
  std::wstring folder;
};

BuiltInOverride& Override() {
  return pf::Runtime::current().obtain<BuiltInOverride>(
      [] { return std::make_shared<BuiltInOverride>(); });
}

}  // namespace

// Text without a UTF-8 form gives an empty path, which then fails the folder tests below.
std::filesystem::path FromWide(const std::wstring& path) {
  std::optional<std::string> utf8 = pf::wideToUtf8(path);
  return utf8 ? std::filesystem::path(*utf8) : std::filesystem::path();
}

std::wstring ToWide(const std::filesystem::path& path) {
  return Common::WidePath(path.native());
}

std::wstring BuiltInFolder() {
  const std::wstring& chosen = Override().folder;
  if (!chosen.empty()) return chosen;
  const std::wstring own = Common::Preferences::GetDefaultContentFilePath(L"Styles");
  std::error_code ec;
  if (std::filesystem::is_directory(FromWide(own), ec)) return own;
  // A program run from its build folder, or installed with its resources apart.
  if (pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle()) {
    const std::filesystem::path resources = bundle->resourcePath() / "Styles";
    if (std::filesystem::is_directory(resources, ec)) return ToWide(resources);
  }
  // Neither folder exists, so the result names a folder that is not there.
  return own;
}

void SetBuiltInFolder(const std::wstring& folder) {
  Override().folder = folder;
}

std::wstring UserFolder() {
  Common::Preferences::strStylesFolder.Synch();
  const wchar_t* folder = Common::Preferences::strStylesFolder;
  return folder ? std::wstring(folder) : std::wstring();
}

std::optional<double> ModificationTime(const std::filesystem::path& path) {
  std::optional<pf::FileInfo> info = pf::FileInfo::of(path.string());
  if (!info) return std::nullopt;
  const timespec t = info->modified();
  // Moves the zero point from 1970 to 2001: 978307200.5 seconds since 1970 become 0.5.
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9 -
         pf::Date::kSecondsFrom1970To2001;
}

}  // namespace Ovalith::StylePaths
