/*
 * Sorts a path into one of the file kinds by extension, type code and whether it is a folder.
 * KindOfOpenedFile gathers these facts first and then walks the table from the top, where the
 * first matching row wins. Package folders and PDF files are considered after the table, and
 * whatever is left is kOther. The table also serves OpenedFileTypeOf, so recognising a kind and
 * describing it use the same data.
 */
#include "app/library/OpenedFileKind.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <system_error>

#include "app/library/OZPathExtensions.h"
#include "pf/FileInfo.h"
#include "pf/FourCC.h"

namespace {

// In the order the kinds are told apart.
constexpr OpenedFileType kOpenedFileTypes[] = {
    {OpenedFileKind::kConnection, "ozz", "OZZ3", pf::fourcc("OZZ3")},
    {OpenedFileKind::kFilter, "ozf", "OL2s", pf::fourcc("OL2s")},
    {OpenedFileKind::kStyle, "ozs", "OZFT", pf::fourcc("OZFT")},
    {OpenedFileKind::kSpotlightRecord, "qs1", "", 0},
    {OpenedFileKind::kCompressedLibrary, "ozkx", "OZKX", pf::fourcc("OZKX")},
    {OpenedFileKind::kLibraryPackage, "ozkp", "", 0},
    {OpenedFileKind::kTeamLibrary, "oztk", "OZTK", pf::fourcc("OZTK")},
    {OpenedFileKind::kLibrary, "ozk", "OZDB", pf::fourcc("OZDB")},
};

// The blank belongs to the code, which is four characters long.
constexpr std::uint32_t kPdfTypeCode = pf::fourcc("PDF ");

// Folders the desktop shows as one file: library packages and the common bundle kinds.
constexpr const char16_t* kPackageExtensions[] = {u"ozkp",   u"app",  u"bundle", u"framework",
                                                  u"plugin", u"rtfd", u"pages",  u"numbers",
                                                  u"key",    u"kext"};

// Only a file named from the root has a type code to read.
std::uint32_t openedTypeCode(const std::string& path) {
  // Zero stands for no code and matches no row, since rows are compared by code only when theirs
  // is not zero.
  if (path.empty() || path.front() != '/') return 0;
  auto info = pf::FileInfo::of(path);
  return info ? info->typeCode() : 0;
}

// With the error code passed, a path that can't be examined counts as no folder instead of
// throwing.
bool openedIsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

bool openedExtensionIs(const pf::String& extension, const char* ascii) {
  return Refloom::sameExtension(extension, pf::String::literal(ascii));
}

}  // namespace

// Kinds without a row, such as kPdf or kPackage, get the shared empty entry, which is static
// because a reference to it is returned.
const OpenedFileType& OpenedFileTypeOf(OpenedFileKind kind) {
  for (const OpenedFileType& type : kOpenedFileTypes)
    if (type.kind == kind) return type;
  static const OpenedFileType none{OpenedFileKind::kOther, "", "", 0};
  return none;
}

OpenedFileKind KindOfOpenedFile(const pf::String& path) {
  if (path.empty()) return OpenedFileKind::kOther;
  // A path that has no UTF-8 form becomes empty here: it then has no type code and is no folder,
  // but its extension, taken from the path itself, can still name a kind.
  const std::string file = path.utf8().value_or(std::string());
  const pf::String extension = Refloom::pathExtension(path);
  const std::uint32_t code = openedTypeCode(file);
  const bool folder = openedIsFolder(file);
  const bool package =
      folder && std::any_of(std::begin(kPackageExtensions), std::end(kPackageExtensions),
                            [&](const char16_t* e) {
                              return Refloom::sameExtension(extension, pf::String(e));
                            });
  for (const OpenedFileType& type : kOpenedFileTypes) {
    const bool named = openedExtensionIs(extension, type.extension);
    if (type.kind == OpenedFileKind::kLibraryPackage) {
      // The extension alone is not enough for this row: a plain file "A.ozkp" falls through to the
      // later rows and then to the PDF test.
      if (package && named) return type.kind;
    } else if (named || (type.typeCodeValue != 0 && code == type.typeCodeValue)) {
      return type.kind;
    }
  }
  // Reached by a package folder that no row claimed, such as "A.app"; a folder "A.ozkp" has
  // returned from the loop already.
  if (package) return OpenedFileKind::kPackage;
  if (!folder && IsPdfFile(std::filesystem::path(file))) return OpenedFileKind::kPdf;
  return OpenedFileKind::kOther;
}

bool IsLibraryFileName(const pf::String& name) {
  return !name.empty() && openedExtensionIs(Refloom::pathExtension(name), "ozk");
}

bool IsPdfFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  // The type code is enough by itself, whatever the name ends in; without a match the extension
  // decides.
  if (auto info = pf::FileInfo::of(path.string()); info && info->typeCode() == kPdfTypeCode)
    return true;
  std::string extension = path.extension().string();
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension == ".pdf";
}
