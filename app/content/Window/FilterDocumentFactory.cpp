#include "app/content/Window/FilterDocumentFactory.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "HVServices/IWideString.h"
#include "HVServices/IWideStringList.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilterService.h"
#include "app/content/Window/ConnectionDocumentFactory.h"
#include "app/content/Window/Editors/ContentEditorDocument.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Application/ContentFavoritesTaker.h"
#include "app/core/Services/EngineServices.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/Value.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"

namespace {
struct SharedFactories {
  pf::Ref<FilterDocumentFactory> filters = pf::make<FilterDocumentFactory>();
  pf::Ref<ConnectionDocumentFactory> connections = pf::make<ConnectionDocumentFactory>();
};
SharedFactories& shared() {
  return pf::Runtime::current().obtain<SharedFactories>(
      [] { return std::make_shared<SharedFactories>(); });
}

constexpr const char* kFavoriteFiltersKey = "favoriteFilters";

// The file name (with its extension) the service resolves a name, file name or path to.
template <class Service>
std::optional<std::wstring> ResolvedContentFile(Service* service, const pf::String& name) {
  if (!service || name.empty()) return std::nullopt;
  service->AddRef();
  Ovalith::CBasePtr<HVServices::IWideString> path;
  const std::wstring wide = pf::utf8ToWideReplacing(name.displayUtf8());
  const bool found = service->FindByName(wide.c_str(), path.Out()) == 0 && path && path->c_str();
  std::optional<std::wstring> file;
  if (found) file = std::filesystem::path(path->c_str()).filename().wstring();
  service->Release();
  return file;
}

// A name as the lists show it: the file name without its extension.
pf::String ContentStem(const pf::String& file) {
  const std::wstring wide = pf::utf8ToWideReplacing(file.displayUtf8());
  return pf::String::fromWide(std::filesystem::path(wide).stem().wstring()).value_or(file);
}

// The names a notification carries: one name, or the keys of a dictionary.
std::vector<pf::String> NamesOf(const pf::Value& object) {
  std::vector<pf::String> names;
  if (const std::string* one = object.ifString()) {
    if (auto s = pf::String::fromUtf8(*one)) names.push_back(*s);
  } else if (const pf::Value::Dictionary* all = object.ifDictionary()) {
    for (const auto& [key, value] : *all)
      if (auto s = pf::String::fromUtf8(key)) names.push_back(*s);
  }
  return names;
}

}  // namespace

FilterDocumentFactory& FilterDocumentFactory::shared() {
  return *::shared().filters;
}

ConnectionDocumentFactory& ConnectionDocumentFactory::shared() {
  return *::shared().connections;
}

FilterDocumentFactory::FilterDocumentFactory() {
  pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
  centre.addObserver(this, "GiveMeFilterFavorites", pf::Value(),
                     [this](const pf::Notification& n) { doProvideFavorites(n); });
  centre.addObserver(this, "RemoveFilterFavorite", pf::Value(),
                     [this](const pf::Notification& n) { doRemoveFavorite(n); });
  centre.addObserver(this, "UpdateFilterFavorites", pf::Value(),
                     [this](const pf::Notification& n) { doUpdateFavorites(n); });
  // A filter marked in the manager, or chosen in the picker, is a favourite.
  for (const char* name : {"AddFilterFavorite", "FilterSelectionChanged"})
    centre.addObserver(this, name, pf::Value(), [this](const pf::Notification& n) {
      for (const pf::String& added : NamesOf(n.object()))
        addToFavorites(added);
    });
  observeEditing();
}

FilterDocumentFactory::~FilterDocumentFactory() {
  if (pf::Runtime::currentOrNull()) pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void FilterDocumentFactory::insertFavoritesIntoMenu(pf::Menu& menu, long after, long before,
                                                    pf::Object* target,
                                                    const pf::Selector& action) const {
  if (after < -1 || before > menu.numberOfItems() || before <= after) return;
  for (long i = before - 1; i > after; --i)
    menu.removeItemAtIndex(i);
  long at = after + 1;
  for (const pf::String& favorite : m_favorites) {
    pf::String name = favorite;
    const std::string utf8 = name.utf8().value_or(std::string());
    if (utf8.size() > 4 && utf8.compare(utf8.size() - 4, 4, ".ozf") == 0)
      name = pf::String::fromUtf8(utf8.substr(0, utf8.size() - 4)).value_or(name);
    if (name.empty()) continue;
    pf::Ref<pf::MenuItem> item = menu.insertItemWithTitle(name, action, {}, at++);
    item->setTarget(target);
  }
}

void FilterDocumentFactory::initFavorites(bool load) {
  m_favorites.clear();
  if (!load) return;
  if (auto names = Refloom::ApplicationUserDefaults().stringArrayForKey(kFavoriteFiltersKey))
    for (const std::string& n : *names)
      if (auto name = pf::String::fromUtf8(n)) m_favorites.push_back(*name);
}

void FilterDocumentFactory::addToFavorites(const pf::String& name) {
  const std::optional<std::wstring> file = ResolvedContentFile(GetFilterService(), name);
  if (!file) return;
  const pf::String kept = pf::String::fromWide(*file).value_or(pf::String());
  if (kept.empty() || std::find(m_favorites.begin(), m_favorites.end(), kept) != m_favorites.end())
    return;
  m_favorites.push_back(kept);
  saveFavorites();
}

void FilterDocumentFactory::doProvideFavorites(const pf::Notification& note) {
  auto* taker = dynamic_cast<ContentFavoritesTaker*>(note.object().objectValue().get());
  if (!taker) return;
  std::map<pf::String, pf::String> favorites;
  for (const pf::String& file : m_favorites)
    favorites.emplace(file, file);
  taker->setFavorites(std::move(favorites));
}

void FilterDocumentFactory::doRemoveFavorite(const pf::Notification& note) {
  for (const pf::String& name : NamesOf(note.object()))
    std::erase_if(m_favorites, [&](const pf::String& file) { return ContentStem(file) == name; });
  saveFavorites();
}

void FilterDocumentFactory::doUpdateFavorites(const pf::Notification& note) {
  if (!note.object().ifDictionary()) return;
  m_favorites.clear();
  for (const pf::String& name : NamesOf(note.object()))
    addToFavorites(name);
  saveFavorites();
  pf::NotificationCenter::defaultCenter().post("FilterFavoritesChanged", pf::Value());
}

// Saved at every change, not only at quit: a crash loses nothing marked.
void FilterDocumentFactory::saveFavorites() const {
  pf::Value::Array files;
  for (const pf::String& file : m_favorites)
    files.emplace_back(file.displayUtf8());
  (void)Refloom::ApplicationUserDefaults().setObject(kFavoriteFiltersKey,
                                                     pf::Value(std::move(files)));
}

ConnectionDocumentFactory::ConnectionDocumentFactory() {
  pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
  centre.addObserver(this, "GiveMeConnectionFavorites", pf::Value(),
                     [this](const pf::Notification& n) { doProvideFavorites(n); });
  centre.addObserver(this, "AddConnectionFavorite", pf::Value(), [this](const pf::Notification& n) {
    for (const pf::String& added : NamesOf(n.object()))
      addToFavorites(added);
  });
  centre.addObserver(this, "RemoveConnectionFavorite", pf::Value(),
                     [this](const pf::Notification& n) { doRemoveFavorite(n); });
  centre.addObserver(this, "UpdateConnectionFavorites", pf::Value(),
                     [this](const pf::Notification& n) { doUpdateFavorites(n); });
  observeEditing();
}

ConnectionDocumentFactory::~ConnectionDocumentFactory() {
  if (pf::Runtime::currentOrNull()) pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void ConnectionDocumentFactory::addToFavorites(const pf::String& name) {
  Refloom::IConnectionService* service = GetConnectionService();
  if (const std::optional<std::wstring> file = ResolvedContentFile(service, name))
    (void)service->AddFavorite(file->c_str());
}

void ConnectionDocumentFactory::doProvideFavorites(const pf::Notification& note) {
  auto* taker = dynamic_cast<ContentFavoritesTaker*>(note.object().objectValue().get());
  Refloom::IConnectionService* service = GetConnectionService();
  if (!taker || !service) return;
  Ovalith::CBasePtr<HVServices::IWideStringList> files;
  if (service->GetFavorites(files.Out()) != 0 || !files) return;
  std::map<pf::String, pf::String> favorites;
  for (std::uint32_t i = 0; i < files->size(); ++i)
    if (const wchar_t* file = files->item(static_cast<std::int32_t>(i)))
      if (auto name = pf::String::fromWide(file)) favorites.emplace(*name, *name);
  taker->setFavorites(std::move(favorites));
}

void ConnectionDocumentFactory::doRemoveFavorite(const pf::Notification& note) {
  Refloom::IConnectionService* service = GetConnectionService();
  for (const pf::String& name : NamesOf(note.object()))
    if (const std::optional<std::wstring> file = ResolvedContentFile(service, name))
      (void)service->RemoveFavorite(file->c_str());
}

void ConnectionDocumentFactory::doUpdateFavorites(const pf::Notification& note) {
  Refloom::IConnectionService* service = GetConnectionService();
  if (!note.object().ifDictionary() || !service) return;
  (void)service->ClearFavorites();
  for (const pf::String& name : NamesOf(note.object()))
    addToFavorites(name);
  pf::NotificationCenter::defaultCenter().post("ConnectionFavoritesChanged", pf::Value());
}
