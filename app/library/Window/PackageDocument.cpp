#include "app/library/Window/PackageDocument.h"

#include <filesystem>

#include "app/library/OZPathExtensions.h"
#include "app/library/Window/OZDocumentController.h"
#include "pf/FileOps.h"

PackageDocument::PackageDocument() = default;
PackageDocument::~PackageDocument() = default;

bool PackageDocument::readFromFile_ofType(const pf::String& path, const std::string& type) {
  const auto folder = path.utf8();
  if (!folder) return false;
  int error = 0;
  auto names = pf::FileOps::current().list(*folder, &error);
  if (!names) return false;
  for (const std::string& name : *names) {
    const pf::String entry = pf::String::fromUtf8(name).value_or(pf::String());
    if (!OZDocumentController::isLibraryName(entry)) continue;
    return LibraryDocument::readFromFile_ofType(
        pf::String::fromUtf8((std::filesystem::path(*folder) / name).string()).value_or(entry),
        type);
  }
  return false;
}

pf::String PackageDocument::displayName() const {
  const pf::String name = fileName();
  return name.empty() ? LibraryDocument::displayName() : Refloom::lastPathComponent(name);
}
