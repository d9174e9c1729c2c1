/*
 * Opens, saves and finds connection files through a ContentFileShelf, and keeps the favourite
 * connections in a UTF-8 text file with one name to a line. The file calls go straight to the
 * shelf. The favourites calls bring the name into one form with favoriteName and read the whole
 * file; a change writes the whole list back, and nothing is cached in between. The encoding and
 * record syntax calls hand out new list objects filled from fixed names or from the import
 * decoder's translations.
 */
#include "engine/src/services/import/CConnectionService.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/src/import/TextDecoder.h"
#include "engine/src/services/attachments/CWideTextList.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/storage/TextCodec.h"
#include "pf/FileOps.h"
#include "pf/KnownFolder.h"

namespace ozcore {

namespace fs = std::filesystem;
using HVServices::HVResult;
using Kind = OZ::Import::FilterDocument::Kind;
using OZ::Store::TextCodec;

namespace {

// Writing makes the user's data folder when a new account has none yet.
fs::path defaultFavoritesFile(bool create) {
  auto support = pf::KnownFolder::path(pf::KnownFolder::Kind::ApplicationSupport, create);
  // An empty path stands for no folder: ReadFavorites takes it as no favourites, WriteFavorites as
  // an error.
  if (!support) return {};
  return fs::path(*support) / "Refloom" / "Connection Favorites.txt";
}

// A favourite is a file name: no folder, no line break, the extension added when missing.
std::optional<std::wstring> favoriteName(const wchar_t* name) {
  std::wstring text = name ? name : L"";
  if (text.empty() || text.size() > 255 || text == L"." || text == L"..") return std::nullopt;
  // A slash would make the name a path, and a line break would split it into two lines of the
  // favourites file.
  if (text.find_first_of(L"/\r\n") != std::wstring::npos) return std::nullopt;
  // Only this copy is lowered, so the name keeps its case: "Loc.OZZ" stays as it is and "Loc"
  // becomes "Loc.ozz".
  std::wstring lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
  // The length is tested first because the subtraction would wrap for a short name: "ab" has 2
  // characters and gets the extension without being compared.
  if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, L".ozz") != 0) text += L".ozz";
  return text;
}

// Writes to the out pointer without a test, so callers check it first. The added reference is the
// caller's to release.
HVResult handOut(std::vector<std::wstring> items, HVServices::IWideStringList** out) {
  CWideTextList* made = CWideTextList::Create(std::move(items));
  made->AddRef();
  *out = made;
  return HVServices::kNoError;
}

}  // namespace

// The favourites path stays empty here, which makes FavoritesFile look up the user's file at each
// call.
CConnectionService::CConnectionService() : m_shelf(Kind::kConnection) {}

CConnectionService::CConnectionService(fs::path builtInFolder, fs::path favoritesFile)
    : m_shelf(Kind::kConnection, std::move(builtInFolder)), m_favorites(std::move(favoritesFile)) {}

// This and the other file calls catch nothing themselves: an exception leaving the shelf would end
// the program, since the methods are noexcept.
HVResult CConnectionService::CreateNew(const wchar_t* name,
                                       Refloom::IFilter** connection) noexcept {
  return m_shelf.CreateNew(name, connection);
}

HVResult CConnectionService::OpenFile(const wchar_t* path, Refloom::IFilter** connection,
                                      std::int32_t flag) noexcept {
  return m_shelf.OpenFile(path, connection, flag);
}

HVResult CConnectionService::SetFolder(const wchar_t* folder) noexcept {
  return m_shelf.SetFolder(folder);
}

HVResult CConnectionService::GetFolderList(Refloom::IFilterList** list) noexcept {
  return m_shelf.GetFolderList(list);
}

HVResult CConnectionService::SaveFile(Refloom::IFilter* connection, const wchar_t* path,
                                      bool saveAs) noexcept {
  return m_shelf.SaveFile(connection, path, saveAs);
}

HVResult CConnectionService::FindByName(const wchar_t* name,
                                        HVServices::IWideString** path) noexcept {
  return m_shelf.FindByName(name, path);
}

// The create flag matters only for the default place. For a path given to the constructor,
// WriteFavorites makes the folder.
fs::path CConnectionService::FavoritesFile(bool create) const {
  return m_favorites.empty() ? defaultFavoritesFile(create) : m_favorites;
}

// Gives the names in file order. A missing file reads as an empty list, because the stream does
// not open and the loop never runs.
std::vector<std::wstring> CConnectionService::ReadFavorites() const {
  std::vector<std::wstring> names;
  const fs::path file = FavoritesFile(false);
  if (file.empty()) return names;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Binary reading leaves the carriage return of a CRLF line in place, and favoriteName would
    // refuse the name because of it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::wstring wide = TextCodec::toWide(line);
    // Lines pass through the same function as the callers' names, so plain equality is enough to
    // compare them. The lines "Loc", "Loc.ozz" and an empty one give a single entry, "Loc.ozz".
    if (auto name = favoriteName(wide.c_str());
        name && std::find(names.begin(), names.end(), *name) == names.end())
      names.push_back(*name);
  }
  return names;
}

HVResult CConnectionService::WriteFavorites(const std::vector<std::wstring>& names) const {
  const fs::path file = FavoritesFile(true);
  if (file.empty())
    return CEngineCall::Fail(HVServices::kErrWritePermission,
                             "There is no folder for the favourite connections.");
  std::error_code ec;
  // This form reports through the error code instead of throwing. The code is not read: if the
  // folder is still missing, the write below fails and gives the reason.
  fs::create_directories(file.parent_path(), ec);
  std::string bytes;
  for (const std::wstring& name : names)
    bytes += TextCodec::toUtf8(name) + "\n";
  // Zero means success; another value is an error number that strerror puts into words.
  if (int err = pf::FileOps::current().writeAtomically(file.string(), bytes))
    return CEngineCall::Fail(
        HVServices::kErrWritePermission,
        "The favourite connections cannot be written: " + std::string(std::strerror(err)) + ".");
  return HVServices::kNoError;
}

HVResult CConnectionService::GetFavorites(HVServices::IWideStringList** names) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!names) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    return handOut(ReadFavorites(), names);
  });
}

// An unusable name is an error here, while RemoveFavorite and IsFavorite treat it as a name that
// is not in the list.
HVResult CConnectionService::AddFavorite(const wchar_t* name) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    auto favorite = favoriteName(name);
    if (!favorite)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No connection file name.");
    std::vector<std::wstring> names = ReadFavorites();
    if (std::find(names.begin(), names.end(), *favorite) != names.end())
      return HVServices::kNoError;
    // New names go to the end, so the file keeps the order in which they were added.
    names.push_back(*favorite);
    return WriteFavorites(names);
  });
}

HVResult CConnectionService::RemoveFavorite(const wchar_t* name) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    auto favorite = favoriteName(name);
    if (!favorite) return HVServices::kNoError;
    std::vector<std::wstring> names = ReadFavorites();
    auto it = std::find(names.begin(), names.end(), *favorite);
    if (it == names.end()) return HVServices::kNoError;
    // Erasing one entry is enough, since ReadFavorites has already left out duplicates.
    names.erase(it);
    return WriteFavorites(names);
  });
}

HVResult CConnectionService::ClearFavorites() noexcept {
  // Needs no read first, as the empty list replaces whatever the file holds.
  return CEngineCall::Run([&]() -> HVResult { return WriteFavorites({}); });
}

// The extension may be left out but the case has to match: with "Loc.ozz" in the file, "Loc" is a
// favourite and "loc" is not.
HVResult CConnectionService::IsFavorite(const wchar_t* name, bool* favorite) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!favorite) return CEngineCall::Fail(HVServices::kErrNullParameter, "No flag out.");
    *favorite = false;
    if (auto wanted = favoriteName(name)) {
      const std::vector<std::wstring> names = ReadFavorites();
      *favorite = std::find(names.begin(), names.end(), *wanted) != names.end();
    }
    return HVServices::kNoError;
  });
}

const std::vector<std::wstring>& CConnectionService::RecordSyntaxes() {
  // Built at the first call and kept until the program ends, so the returned reference stays
  // valid. The list calls hand out copies.
  static const std::vector<std::wstring> names{L"MARC21", L"USMARC", L"UNIMARC", L"SUTRS", L"XML"};
  return names;
}

const std::vector<std::wstring>& CConnectionService::Encodings() {
  // The first, what an empty setting means, follows the record: MARC 21 says in its
  // leader whether it is UTF-8 or MARC-8.
  static const std::vector<std::wstring> names{L"Automatic", L"UTF-8", L"MARC-8", L"ISO-8859-1",
                                               L"Windows-1252"};
  return names;
}

HVResult CConnectionService::GetEncodingList(bool forImport,
                                             HVServices::IWideStringList** names) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!names) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    // An import reads its text through the importer's own translations.
    return handOut(forImport ? OZ::Import::TextDecoder::translations() : Encodings(), names);
  });
}

HVResult CConnectionService::GetRecordSyntaxList(HVServices::IWideStringList** names) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!names) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    return handOut(RecordSyntaxes(), names);
  });
}

}  // namespace ozcore
