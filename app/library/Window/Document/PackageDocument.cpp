#include "app/library/Window/Document/PackageDocument.h"

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/library/OZPathExtensions.h"
#include "app/library/OpenedFileKind.h"
#include "pf/FileOps.h"

PackageDocument::PackageDocument() = default;
PackageDocument::~PackageDocument() = default;

bool PackageDocument::readFromFile_ofType(const pf::String& path, const std::string& type) {
  const auto folder = path.utf8();
  if (!folder) return false;
  const std::filesystem::path package(*folder);
  int error = 0;
  auto names = pf::FileOps::current().list(*folder, &error);
  for (const std::string& name : names.value_or(std::vector<std::string>())) {
    const pf::String entry = pf::String::fromUtf8(name).value_or(pf::String());
    if (!IsLibraryFileName(entry)) continue;
    return LibraryDocument::readFromFile_ofType(
        pf::String::fromUtf8((package / name).string()).value_or(entry), type);
  }
  if (names) {
    // A package read in full that holds no library: say so, rather than the engine's
    // "not found" for a library the user never named.
    (void)OZBasicAlert(pf::String(u"Refloom"),
                       pf::String::format(Common::localized("IDS_PACKAGE_HOLDS_NO_LIBRARY"), path),
                       std::nullopt, std::nullopt, std::nullopt);
    return false;
  }
  // A folder that cannot be read: the engine says why for the library the package
  // would hold, rather than nothing being said at all.
  const std::filesystem::path expected =
      package / (package.stem().string() + "." + LibraryDocument::kExtension);
  return LibraryDocument::readFromFile_ofType(
      pf::String::fromUtf8(expected.string()).value_or(pf::String()), type);
}

pf::String PackageDocument::displayName() const {
  const pf::String name = fileName();
  return name.empty() ? LibraryDocument::displayName() : Refloom::lastPathComponent(name);
}
