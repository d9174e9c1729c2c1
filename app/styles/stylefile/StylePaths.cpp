/*
 * Finds the built-in and user style folders, converts paths to and from wide strings by way of
 * UTF-8, and reads file modification times. A built-in folder that has been set wins over the
 * default content path until it is set to empty again. A failed conversion gives an empty path or
 * string, so callers must check for that.
 */
#include "app/styles/stylefile/StylePaths.h"

#include <string_view>

#include "CPHelpers2.0/CStringZadedozod.h"
#include "Common/Preferences.h"
#include "pf/Date.h"
#include "pf/FileInfo.h"
#include "pf/Runtime.h"

namespace Ovalith::StylePaths {

namespace {

struct BuiltInOverride {
  std::wstring folder;
};

// The override belongs to the current runtime, not to the process.
BuiltInOverride& Override() {
  return pf::Runtime::current().obtain<BuiltInOverride>(
      [] { return std::make_shared<BuiltInOverride>(); });
}

}  // namespace

std::filesystem::path FromWide(const std::wstring& path) {
  std::string utf8;
  if (CP::CStringZadedozod::checked_to_narrow(path, CP::enc_utf8, 0, utf8) !=
      CP::conversion_status::ok)
    return {};
  return std::filesystem::path(utf8);
}

std::wstring ToWide(const std::filesystem::path& path) {
  std::wstring wide;
  if (CP::CStringZadedozod::checked_to_wide(path.native(), CP::enc_utf8, 0, wide) !=
      CP::conversion_status::ok)
    return {};
  return wide;
}

std::wstring BuiltInFolder() {
  const std::wstring& chosen = Override().folder;
  return chosen.empty() ? Common::Preferences::GetDefaultContentFilePath(L"Styles") : chosen;
}

void SetBuiltInFolder(const std::wstring& folder) {
  Override().folder = folder;
}

std::wstring UserFolder() {
  Common::Preferences::strStylesFolder.Synch();
  const wchar_t* folder = Common::Preferences::strStylesFolder;
  // A null preference becomes an empty string.
  return folder ? std::wstring(folder) : std::wstring();
}

std::optional<double> ModificationTime(const std::filesystem::path& path) {
  std::optional<pf::FileInfo> info = pf::FileInfo::of(path.string());
  if (!info) return std::nullopt;
  const timespec t = info->modified();
  // Counts seconds from the start of 2001, with nanoseconds as the fraction; earlier files give
  // negative values.
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9 -
         pf::Date::kSecondsFrom1970To2001;
}

}  // namespace Ovalith::StylePaths
