/*
 * Lists the styles, import filters or connection files of the user's folder and of the folder
 * shipped with the program. refreshWithPath() stores a folder and runs gather() of the class
 * ForMode() chose for the kind. The user's folder is read first and one set of names spans both
 * folders, so a user's file hides a shipped one of the same name. Filters and connections are
 * listed by their engine service, whose folder is switched on the way; styles are listed from disk
 * and described from the style cache.
 */
#include "app/content/Window/InfoHerder.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilter.h"
#include "Refloom/IFilterList.h"
#include "Refloom/IFilterService.h"
#include "app/core/Services/EngineServices.h"
#include "formats/stylefile/StylePaths.h"
#include "formats/stylefile/StyleUtils.h"
#include "foundation/Common/Preferences.h"
#include "pf/Bundle.h"
#include "pf/FileOps.h"

namespace {

namespace fs = std::filesystem;

// The parameters a listing reads of an engine object.
enum HerderParam : std::int32_t {
  kHerderName = 0,
  kHerderCategory = 2,
  kHerderBasedOn = 5,
  kHerderComments = 6,
  kHerderPath = 47
};

// A failed call, a missing text and an empty one all give an empty string, so callers test only
// for emptiness.
std::wstring HerderParamText(Refloom::IFilter& object, std::int32_t id) {
  Ovalith::CBasePtr<HVServices::IWideString> text;
  if (object.GetParam(id, 0, text.Out()) != 0 || !text || !text->c_str()) return {};
  return text->c_str();
}

std::wstring PreferenceFolder(Common::CPrefString& preference) {
  preference.Synch();
  const wchar_t* folder = preference;
  return folder ? std::wstring(folder) : std::wstring();
}

// The files of one folder as the service lists them, after those gathered already.
template <class Service>
void GatherFolder(Service& service, const std::wstring& folder, std::set<std::wstring>& names,
                  std::vector<ContentFileInfo>& contents) {
  // SetFolder() changes the service for all its users, not just for this listing; GatherBoth()
  // sets the user's folder again afterwards.
  if (folder.empty() || service.SetFolder(folder.c_str()) != 0) return;
  Ovalith::CBasePtr<Refloom::IFilterList> list;
  if (service.GetFolderList(list.Out()) != 0 || !list) return;
  const std::int32_t count = list->GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    Ovalith::CBasePtr<Refloom::IFilter> object;
    // An entry that cannot be read is skipped and the rest of the folder is still listed.
    if (list->GetItem(i, object.Out()) != 0 || !object) continue;
    ContentFileInfo info;
    info.fullPath = HerderParamText(*object, kHerderPath);
    info.name = HerderParamText(*object, kHerderName);
    // The list keys its entries by name: one without a name cannot be listed.
    if (info.name.empty() || !names.insert(info.name).second) continue;
    // Read only after the name has proved new, so hidden duplicates cost no further calls.
    info.category = HerderParamText(*object, kHerderCategory);
    info.basedOn = HerderParamText(*object, kHerderBasedOn);
    info.comments = HerderParamText(*object, kHerderComments);
    contents.push_back(std::move(info));
  }
}

// The order of the two passes decides which file wins: a name found in userFolder is already in
// the set when the shipped folder is read.
template <class Service>
void GatherBoth(Service* service, const std::wstring& userFolder, const wchar_t* shippedName,
                std::vector<ContentFileInfo>& contents) {
  if (!service) return;
  service->AddRef();
  std::set<std::wstring> names;
  GatherFolder(*service, userFolder, names, contents);
  GatherFolder(*service, ShippedContentFolder(shippedName), names, contents);
  // Lookups by name start from the user's folder again.
  if (!userFolder.empty()) (void)service->SetFolder(userFolder.c_str());
  service->Release();
}

}  // namespace

std::wstring ShippedContentFolder(const wchar_t* name) {
  const std::wstring own = Common::Preferences::GetDefaultContentFilePath(name);
  // With an error code, a missing or unreadable folder counts as no directory instead of throwing.
  std::error_code ec;
  if (fs::is_directory(Ovalith::StylePaths::FromWide(own), ec)) return own;
  if (pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle()) {
    const fs::path resources = bundle->resourcePath() / Ovalith::StylePaths::FromWide(name);
    if (fs::is_directory(resources, ec)) return Ovalith::StylePaths::ToWide(resources);
  }
  // Returned even though it is not a directory, so a caller gets a path whose listing may fail
  // rather than an empty string.
  return own;
}

std::unique_ptr<InfoHerder> InfoHerder::ForMode(ContentDataMode mode) {
  switch (mode) {
    case ContentDataMode::kStyles:
      return std::make_unique<StyleInfoHerder>();
    case ContentDataMode::kFilters:
      return std::make_unique<FilterInfoHerder>();
    case ContentDataMode::kConnections:
      return std::make_unique<ConnnectionInfoHerder>();
  }
  // Reached only by a value that has no case above.
  return std::make_unique<InfoHerder>();
}

InfoHerder& InfoHerder::refreshWithPath(const std::wstring& folder) {
  // Set before gather(), which reads it. Returning the object lets the caller go straight on to
  // the result.
  m_filePath = folder;
  gather();
  return *this;
}

void StyleInfoHerder::gather() {
  m_contents.clear();
  // The path only decides whether styles are listed; the folders themselves come from the
  // preference and the built-in location. The list is cleared first, so an empty path gives an
  // empty list.
  if (m_filePath.empty()) return;
  const std::wstring user = PreferenceFolder(Common::Preferences::strStylesFolder);
  (void)Ovalith::StyleUtils::LoadStyles(user);
  std::set<std::wstring> names;
  for (const std::wstring& folder : {user, Ovalith::StylePaths::BuiltInFolder()}) {
    if (folder.empty()) continue;
    int error = 0;
    const fs::path dir = Ovalith::StylePaths::FromWide(folder);
    std::optional<std::vector<std::string>> files =
        pf::FileOps::current().list(dir.string(), &error);
    // A folder that cannot be listed is passed over, and the other one still counts.
    if (!files) continue;
    // Sorting makes the order, and the winner among equal names in one folder, independent of how
    // the disk lists the files.
    std::sort(files->begin(), files->end());
    for (const std::string& file : *files) {
      const std::wstring path = Ovalith::StylePaths::ToWide(dir / file);
      Ovalith::BibStyleInfoRec info;
      // Only what the cache knows is a style.
      if (path.empty() || !Ovalith::StyleUtils::GetStyleInfoWithPath(path, info, false)) continue;
      ContentFileInfo entry;
      entry.fullPath = path;
      entry.name = Ovalith::StyleUtils::GetStyleNameFromPath(path);
      if (entry.name.empty() || !names.insert(entry.name).second) continue;
      entry.basedOn = info.basedOn;
      entry.category = info.category;
      entry.comments = info.comments.text;
      m_contents.push_back(std::move(entry));
    }
  }
}

void FilterInfoHerder::gather() {
  // Tested before the clearing, so an empty path keeps the previous listing, unlike the styles'
  // gather().
  if (m_filePath.empty()) return;
  m_contents.clear();
  GatherBoth(GetFilterService(), m_filePath, L"Filters", m_contents);
}

void ConnnectionInfoHerder::gather() {
  if (m_filePath.empty()) return;
  m_contents.clear();
  // The path given serves as the user's folder, and is the one the service is left on.
  GatherBoth(GetConnectionService(), m_filePath, L"Connections", m_contents);
}
