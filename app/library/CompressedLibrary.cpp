/*
 * Recognizes compressed libraries by file type and supplies the path, removal and message helpers
 * that making and expanding them share. Paths cross between CPath and the standard library as
 * UTF-8, and a path that cannot make the crossing stops the work by an exception. Messages are
 * localized first, then filled in, then split into the two parts of an alert.
 */
#include "app/library/CompressedLibrary.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "HVServices/ResultCodes.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/library/ICompressedLibraryUI.h"
#include "foundation/CPHelpers2.0/CFileType.h"
#include "pf/FileOps.h"
#include "pf/FourCC.h"
#include "pf/TextConversion.h"

namespace fs = std::filesystem;

using Ovalith::CP::v20::CPath;

namespace {

constexpr std::uint32_t kCompressedLibraryType = pf::fourcc("OZKX");

}  // namespace

namespace CompressedLibraryCommon {

std::optional<std::string> Utf8Of(const CPath& path) {
  std::string out;
  if (path.copy_ansi_item_checked(CPath::item_path, out, Ovalith::CP::enc_utf8) !=
      Ovalith::CP::conversion_status::ok)
    return std::nullopt;
  return out;
}

std::string RequireUtf8(const CPath& path) {
  std::optional<std::string> utf8 = Utf8Of(path);
  // An empty path is refused as well, so FsPath never hands an empty path to file operations.
  if (!utf8 || utf8->empty()) throw HVServices::kErrGeneric;
  return *utf8;
}

fs::path FsPath(const CPath& path) {
  return fs::path(RequireUtf8(path));
}

CPath FromFs(const fs::path& path) {
  return CPath(path.string());
}

std::wstring FileNameOf(const fs::path& path) {
  return pf::utf8ToWideReplacing(path.filename().string());
}

bool Present(const fs::path& path) {
  std::error_code ec;
  // The link itself is examined, not what it points to, so a dangling link still counts as
  // occupying the name.
  return fs::exists(fs::symlink_status(path, ec));
}

void RemoveItem(const fs::path& path) {
  std::error_code ec;
  // Links are not followed: a link to a folder is removed as a file, and the folder it points to
  // keeps its contents.
  const auto status = fs::symlink_status(path, ec);
  if (!fs::exists(status)) return;
  if (fs::is_directory(status))
    (void)pf::FileOps::current().removeTree(path.string());
  else
    (void)pf::FileOps::current().removeFile(path.string());
}

std::wstring Localized(const char* key) {
  std::wstring text = Common::wLocalString(key);
  if (text.empty()) text = pf::utf8ToWideReplacing(key);
  return text;
}

std::wstring Format(std::wstring format, const std::wstring& argument) {
  const std::size_t at = format.find(L"%@");
  // Only one replacement is made, so a "%@" inside the argument, such as a file name, stays as it
  // is. A format without the mark comes back unchanged.
  if (at != std::wstring::npos) format.replace(at, 2, argument);
  return format;
}

void ShowSplit(const std::wstring& text) {
  const std::size_t cr = text.find(L'\r');
  // "Full.\r(A)" gives the message "Full." and the informative text "(A)". Without a carriage
  // return the whole text is the message and the second part is empty.
  ICompressedLibraryUI::Current().Alert(
      text.substr(0, cr), cr == std::wstring::npos ? std::wstring() : text.substr(cr + 1), {});
}

}  // namespace CompressedLibraryCommon

using namespace CompressedLibraryCommon;

bool IsCompressedLibrary(const CPath& path) {
  std::vector<std::uint32_t> types;
  // The extension is registered on first need, before the path is looked at; the search keeps
  // later calls from registering it again.
  if (!Ovalith::CP::CFileType::find_types(L"ozkx", types) ||
      std::find(types.begin(), types.end(), kCompressedLibraryType) == types.end())
    (void)Ovalith::CP::CFileType::register_type(kCompressedLibraryType, L"ozkx");
  if (path.empty()) return false;
  Ovalith::CP::CFileType type;
  path.get_filetype(type);
  return type.get_type() == kCompressedLibraryType;
}

void ReportCreateFailure(const CPath& path) {
  // The path is put in before the split and stands after the carriage return, so it appears in the
  // informative text.
  ShowSplit(Format(Localized("Refloom cannot save or create this file. Make sure the disk you want "
                             "to save the file on is not full, write-protected, or damaged.\r(%@)"),
                   path.str()));
}
