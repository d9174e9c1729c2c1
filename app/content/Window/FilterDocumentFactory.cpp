/*
 * Keeps the favourite and the current import filters and connection files, and answers the
 * notifications through which they are read and changed. A handler turns the notification's object
 * into names, and a name must be found by the engine's service before it becomes a favourite.
 * Filter favourites are held here as pairs of name and file and written to the user defaults;
 * connection favourites are read from and changed in the connection service. The two factories
 * subscribe in their constructors, and the stored filter favourites are read by
 * initFavorites(true), which has to run before they can appear.
 */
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
#include "foundation/Common/Preferences.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/Value.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"

namespace {
// The two factories are made as a pair, so asking for either one also subscribes the other to its
// notifications.
struct SharedFactories {
  pf::Ref<FilterDocumentFactory> filters = pf::make<FilterDocumentFactory>();
  pf::Ref<ConnectionDocumentFactory> connections = pf::make<ConnectionDocumentFactory>();
};
// The pair is obtained from the current runtime, and the lambda makes it on demand.
SharedFactories& shared() {
  return pf::Runtime::current().obtain<SharedFactories>(
      [] { return std::make_shared<SharedFactories>(); });
}

constexpr const char* kFavoriteFiltersKey = "favoriteFilters";

// The file name (with its extension) the service resolves a name, file name or path to.
template <class Service>
std::optional<std::wstring> ResolvedContentFile(Service* service, const pf::String& name) {
  // A null service or an empty name counts as not found, so callers may pass the result of
  // GetFilterService() or GetConnectionService() unchecked.
  if (!service || name.empty()) return std::nullopt;
  // The service is held for the length of the lookup. There is no return before the matching
  // Release(), which is why the result is gathered in a local.
  service->AddRef();
  Ovalith::CBasePtr<HVServices::IWideString> path;
  const std::wstring wide = pf::utf8ToWideReplacing(name.displayUtf8());
  const bool found = service->FindByName(wide.c_str(), path.Out()) == 0 && path && path->c_str();
  std::optional<std::wstring> file;
  // The folder is dropped: a path ending in "Filters/Name.ozf" gives "Name.ozf". Favourites are
  // therefore file names that the service finds again in its folder.
  if (found) file = std::filesystem::path(path->c_str()).filename().wstring();
  service->Release();
  return file;
}

// A name as the lists show it: the file name without its extension.
pf::String ContentStem(const pf::String& file) {
  // Folders go as well as the last extension: "Name.ozf" and "Filters/Name.ozf" both give "Name".
  // Should the stem not convert back, the text is returned as it came.
  const std::wstring wide = pf::utf8ToWideReplacing(file.displayUtf8());
  return pf::String::fromWide(std::filesystem::path(wide).stem().wstring()).value_or(file);
}

// The names a notification carries: one name, or the keys of a dictionary.
std::vector<pf::String> NamesOf(const pf::Value& object) {
  // For a dictionary only the keys count and its values are ignored. An object of another type
  // gives no names, so a handler that loops over the result does nothing.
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
  // The leading :: reaches the function at the top of this file; without it the name would mean
  // this static member.
  return *::shared().filters;
}

ConnectionDocumentFactory& ConnectionDocumentFactory::shared() {
  return *::shared().connections;
}

// Each callback captures this, so the observers must be gone before the object is; the destructor
// removes them.
FilterDocumentFactory::FilterDocumentFactory() {
  pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
  centre.addObserver(this, "GiveMeFilterFavorites", pf::Value(),
                     [this](const pf::Notification& n) { doProvideFavorites(n); });
  centre.addObserver(this, "RemoveFilterFavorite", pf::Value(),
                     [this](const pf::Notification& n) { doRemoveFavorite(n); });
  centre.addObserver(this, "UpdateFilterFavorites", pf::Value(),
                     [this](const pf::Notification& n) { doUpdateFavorites(n); });
  // Accepts a dictionary as well as a single name, since NamesOf() reads both.
  centre.addObserver(this, "AddFilterFavorite", pf::Value(), [this](const pf::Notification& n) {
    for (const pf::String& added : NamesOf(n.object()))
      addToFavorites(added);
  });
  centre.addObserver(this, "FilterSelectionChanged", pf::Value(),
                     [this](const pf::Notification& n) { doSelectFilterNotification(n); });
  centre.addObserver(this, "UseSelectedFilter", pf::Value(),
                     [this](const pf::Notification& n) { doUseFilterNotification(n); });
  observeEditing();
  centre.post("FilterFavoritesChanged", pf::Value());
}

FilterDocumentFactory::~FilterDocumentFactory() {
  // The notification centre is asked for only while a runtime exists, because the factory may be
  // destroyed during the runtime's own teardown.
  if (pf::Runtime::currentOrNull()) pf::NotificationCenter::defaultCenter().removeObserver(this);
}

std::vector<pf::String> FilterDocumentFactory::getFavorites() const {
  std::vector<pf::String> names;
  for (const auto& [name, file] : m_filterFavorites)
    names.push_back(name);
  return names;
}

void FilterDocumentFactory::insertFavoritesIntoMenu_aMenu_after_before_action(
    pf::Object* target, pf::Menu* menu, long after, long before, const pf::Selector& action) const {
  if (!menu) return;
  if (before > 0 && before < menu->numberOfItems() && after + 1 < before) {
    // Removal runs from the bottom up so that the indexes still to be visited stay valid. With
    // after 2 and before 6 it removes items 5, 4 and 3, and before becomes 3, the place of the
    // first favourite.
    for (long i = before - 1; i > after; --i)
      menu->removeItemAtIndex(i);
    before = after + 1;
  }
  for (const auto& [name, file] : m_filterFavorites) {
    // Each insertion moves before on by one, so the favourites keep their order: the first goes to
    // 3, the next to 4, and the item that stood below the gap is pushed down.
    pf::Ref<pf::MenuItem> item = before < 1 || before > menu->numberOfItems()
                                     ? menu->addItemWithTitle(name, action, {})
                                     : menu->insertItemWithTitle(name, action, {}, before++);
    item->setTarget(target);
  }
}

void FilterDocumentFactory::initFavorites(bool load) {
  // The sources: file names, each with the name it is known by.
  std::vector<std::pair<pf::String, pf::String>> sources;
  // With load false the file name stands in for the name too, so the shown names are derived
  // afresh from the files held.
  if (!load) {
    for (const auto& [name, file] : m_filterFavorites)
      sources.emplace_back(file, file);
  } else if (auto stored = Refloom::ApplicationUserDefaults().objectForKey(kFavoriteFiltersKey)) {
    // An array holds file names alone, the form saveFavorites() writes; the shown name is taken
    // from the file further down. Entries that are not strings are skipped.
    if (const pf::Value::Array* files = stored->ifArray()) {
      for (const pf::Value& v : *files)
        if (const std::string* file = v.ifString())
          if (auto f = pf::String::fromUtf8(*file)) sources.emplace_back(*f, *f);
    } else if (const pf::Value::Dictionary* named = stored->ifDictionary()) {
      // In a dictionary the key is the name to show and the value the file, so the two may differ.
      for (const auto& [key, v] : *named)
        if (const std::string* file = v.ifString())
          if (auto k = pf::String::fromUtf8(key), f = pf::String::fromUtf8(*file); k && f)
            sources.emplace_back(*k, *f);
    } else {
      // A stored value of another type leaves the favourites held untouched, as does having no
      // stored value at all.
      return;
    }
  } else {
    return;
  }
  // Only what the engine still finds stays a favourite. The engine looks in the folder it
  // was given last, which start-up leaves unset: the user's folder first, or every
  // favourite of the user's own would be dropped at each launch.
  if (Refloom::IFilterService* service = GetFilterService()) {
    Common::Preferences::strFiltersFolder.Synch();
    if (const wchar_t* folder = Common::Preferences::strFiltersFolder; folder && *folder) {
      service->AddRef();
      (void)service->SetFolder(folder);
      service->Release();
    }
  }
  // The new list is built apart because sources may come from the list it replaces. The file is
  // kept as it was stored, and the lookup only decides whether it stays. Nothing is written back
  // here: the defaults keep dropped entries until the next saveFavorites().
  Favorites kept;
  for (const auto& [element, file] : sources)
    if (ResolvedContentFile(GetFilterService(), file))
      kept.emplace_back(ContentStem(element), file);
  m_filterFavorites = std::move(kept);
}

void FilterDocumentFactory::addToFavorites(const pf::String& name) {
  // The name may be a shown name, a file name or a path. For a path ending in "Name.ozf" that the
  // service resolves to that file, the entry becomes "Name" with "Name.ozf".
  const std::optional<std::wstring> file = ResolvedContentFile(GetFilterService(), name);
  if (!file) return;
  const pf::String kept = pf::String::fromWide(*file).value_or(pf::String());
  if (kept.empty()) return;
  const pf::String shown = ContentStem(name);
  // Shown names are unique among added favourites: adding one again replaces its file and keeps
  // its place in the list.
  for (auto& [favourite, itsFile] : m_filterFavorites)
    if (favourite == shown) {
      itsFile = kept;
      saveFavorites();
      return;
    }
  m_filterFavorites.emplace_back(shown, kept);
  saveFavorites();
}

// Gives an empty name when the preference is unset or cannot be converted.
pf::String FilterDocumentFactory::currentItem() const {
  Common::Preferences::strLastFilter.Synch();
  const wchar_t* last = Common::Preferences::strLastFilter;
  return ContentStem(pf::String::fromWide(last ? last : L"").value_or(pf::String()));
}

void FilterDocumentFactory::doProvideFavorites(const pf::Notification& note) {
  // The notification's object is the asker itself, which gets its answer through setFavorites()
  // before the handler returns. Any other object is ignored.
  auto* taker = dynamic_cast<ContentFavoritesTaker*>(note.object().objectValue().get());
  if (!taker) return;
  // The map orders the favourites by name, so the order of the list is not passed on; of two equal
  // names the first is kept.
  std::map<pf::String, pf::String> favorites;
  for (const auto& [name, file] : m_filterFavorites)
    favorites.emplace(name, file);
  taker->setFavorites(std::move(favorites));
}

// Compares with the shown name and does not ask the engine, so a favourite whose file has gone can
// still be removed. The name must match exactly, without an extension.
void FilterDocumentFactory::doRemoveFavorite(const pf::Notification& note) {
  for (const pf::String& name : NamesOf(note.object()))
    std::erase_if(m_filterFavorites,
                  [&](const auto& favourite) { return favourite.first == name; });
  saveFavorites();
}

void FilterDocumentFactory::doUpdateFavorites(const pf::Notification& note) {
  // Checked before the list is cleared, so an object of the wrong type cannot empty it. An empty
  // dictionary does empty it.
  if (!note.object().ifDictionary()) return;
  m_filterFavorites.clear();
  for (const pf::String& name : NamesOf(note.object()))
    addToFavorites(name);
  // addToFavorites() saves only when it adds something; this save covers a set that is empty or in
  // which no name was found.
  saveFavorites();
  pf::NotificationCenter::defaultCenter().post("FilterFavoritesChanged", pf::Value());
}

void FilterDocumentFactory::doSelectFilterNotification(const pf::Notification& note) {
  for (const pf::String& chosen : NamesOf(note.object()))
    addToFavorites(chosen);
}

void FilterDocumentFactory::doUseFilterNotification(const pf::Notification& note) {
  // An object that is not a string clears the current filter. The text is stored as given, and
  // currentItem() takes off the extension when reading.
  const std::string* file = note.object().ifString();
  (void)(Common::Preferences::strLastFilter = pf::utf8ToWideReplacing(file ? *file : "").c_str());
}

// Saved at every change, not only at quit: a crash loses nothing marked.
void FilterDocumentFactory::saveFavorites() const {
  // Only the files are written. The shown name is not stored but comes back from the file:
  // "Name.ozf" loads again as "Name".
  pf::Value::Array files;
  for (const auto& [name, file] : m_filterFavorites)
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
  centre.addObserver(this, "UseSelectedConnection", pf::Value(),
                     [this](const pf::Notification& n) { doUseConnectionNotification(n); });
  // Runs before the post below, so the editing notifications are already observed when listeners
  // hear of the favourites.
  observeEditing();
  centre.post("ConnectionFavoritesChanged", pf::Value());
}

pf::String ConnectionDocumentFactory::currentItem() const {
  Common::Preferences::strLastConnection.Synch();
  const wchar_t* last = Common::Preferences::strLastConnection;
  const pf::String name =
      ContentStem(pf::String::fromWide(last ? last : L"").value_or(pf::String()));
  pf::Runtime::current().log("current connection file: " + name.displayUtf8());
  return name;
}

void ConnectionDocumentFactory::doUseConnectionNotification(const pf::Notification& note) {
  const std::string* file = note.object().ifString();
  (void)(Common::Preferences::strLastConnection =
             pf::utf8ToWideReplacing(file ? *file : "").c_str());
}

ConnectionDocumentFactory::~ConnectionDocumentFactory() {
  if (pf::Runtime::currentOrNull()) pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void ConnectionDocumentFactory::addToFavorites(const pf::String& name) {
  Refloom::IConnectionService* service = GetConnectionService();
  // With no service the lookup finds nothing, so the pointer is not used when it is null.
  if (const std::optional<std::wstring> file = ResolvedContentFile(service, name))
    (void)service->AddFavorite(file->c_str());
}

void ConnectionDocumentFactory::doProvideFavorites(const pf::Notification& note) {
  auto* taker = dynamic_cast<ContentFavoritesTaker*>(note.object().objectValue().get());
  Refloom::IConnectionService* service = GetConnectionService();
  if (!taker || !service) return;
  Ovalith::CBasePtr<HVServices::IWideStringList> files;
  // When the service fails or gives no list, the asker's setFavorites() is not called.
  if (service->GetFavorites(files.Out()) != 0 || !files) return;
  std::map<pf::String, pf::String> favorites;
  // Key and value are both the text the service lists, unlike the filters' map, which leads from
  // the shown name to the file.
  for (std::uint32_t i = 0; i < files->size(); ++i)
    if (const wchar_t* file = files->item(static_cast<std::int32_t>(i)))
      if (auto name = pf::String::fromWide(file)) favorites.emplace(*name, *name);
  taker->setFavorites(std::move(favorites));
}

void ConnectionDocumentFactory::doRemoveFavorite(const pf::Notification& note) {
  Refloom::IConnectionService* service = GetConnectionService();
  // The service is given file names, so each name is resolved first; one it cannot find is passed
  // over.
  for (const pf::String& name : NamesOf(note.object()))
    if (const std::optional<std::wstring> file = ResolvedContentFile(service, name))
      (void)service->RemoveFavorite(file->c_str());
}

void ConnectionDocumentFactory::doUpdateFavorites(const pf::Notification& note) {
  Refloom::IConnectionService* service = GetConnectionService();
  // Both checks come before ClearFavorites(), so a wrong object leaves the service's favourites
  // alone.
  if (!note.object().ifDictionary() || !service) return;
  (void)service->ClearFavorites();
  for (const pf::String& name : NamesOf(note.object()))
    addToFavorites(name);
  // Posted last, so a listener that asks for the favourites in reply gets the new set.
  pf::NotificationCenter::defaultCenter().post("ConnectionFavoritesChanged", pf::Value());
}
