/*
 * Turns notifications and direct calls into changes of the favourites and the current style, then
 * writes them to the user defaults and tells the engine. The favourites' entry points reduce names
 * and paths to bare style names with StyleName, and ".ozs" is put back when names are stored or
 * handed out. Changes of the favourites meet in doSaveFavorites, which ends in notifyEngine.
 * initFavorites finishes by posting the selection notice that this same object observes, so a
 * start runs through selectStyle just as a choice from a menu does.
 */
#include "app/styles/StyleMgrFactory.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "Ovalith/CBasePtr.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Common/Text/StSetLocale.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "formats/stylefile/StyleUtils.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/Value.h"

namespace {

// Holds the reference that keeps the manager alive for as long as its runtime keeps this object,
// which gives each runtime a manager of its own.
struct SharedStyleManager {
  pf::Ref<StyleMgrFactory> factory = pf::make<StyleMgrFactory>();
};

constexpr const char* kFavoritesKey = "favoriteStyles";
constexpr const char* kDefaultStyleKey = "DefaultStyleName";

// The favourites a user starts with, by their string-table keys.
constexpr const char* kDefaultFavorites[] = {
    "IDS_DEFAULT_STYLE_ANNOTATED",  "IDS_DEFAULT_STYLE_APA_7TH",
    "IDS_DEFAULT_STYLE_AUTHORDATE", "IDS_DEFAULT_STYLE_CHICAGO_A",
    "IDS_DEFAULT_STYLE_MHRA",       "IDS_DEFAULT_STYLE_NUMBERED",
    "IDS_DEFAULT_STYLE_SHOWALL",    "IDS_DEFAULT_STYLE_TURABIAN_BIBLIOGRAPHY",
    "IDS_DEFAULT_STYLE_VANCOUVER"};

std::wstring Wide(const pf::String& s) {
  return Common::WideText(s);
}

pf::String FromWide(const std::wstring& s) {
  return pf::String::fromWide(s).value_or(pf::String());
}

// Two spellings of one style must come out equal here, since the favourites are compared as plain
// strings: "APA" and "APA.ozs" both have to give "APA".
pf::String StyleName(const pf::String& nameOrPath) {
  return FromWide(Ovalith::StyleUtils::GetStyleNameFromPath(Wide(nameOrPath)));
}

bool Exists(const pf::String& name) {
  std::wstring path;
  return Ovalith::StyleUtils::ResolveStylePath(Wide(name), path);
}

// Style names as the user reads them: by the collation of the lists, case ignored.
bool LessNoCase(const pf::String& a, const pf::String& b) {
  const std::wstring x = Wide(a), y = Wide(b);
  return Ovalith::StSetLocale::CompareTextNoCase(x.data(), static_cast<std::int64_t>(x.size()),
                                                 y.data(), static_cast<std::int64_t>(y.size())) < 0;
}

}  // namespace

StyleMgrFactory& StyleMgrFactory::shared() {
  return *pf::Runtime::current()
              .obtain<SharedStyleManager>([] { return std::make_shared<SharedStyleManager>(); })
              .factory;
}

StyleMgrFactory::StyleMgrFactory() {
  pf::NotificationCenter& center = pf::NotificationCenter::defaultCenter();
  // Each observer captures this object as a raw pointer, so the destructor has to remove them
  // before the object is gone.
  auto observe = [&](const char* name, void (StyleMgrFactory::*handler)(const pf::Notification&)) {
    center.addObserver(this, name, pf::Value(),
                       [this, handler](const pf::Notification& note) { (this->*handler)(note); });
  };
  observe("StyleSelectionChanged", &StyleMgrFactory::doSelectStyleNotification);
  observe("GiveMeStyleFavorites", &StyleMgrFactory::doProvideFavorites);
  observe("UpdateStyleFavorites", &StyleMgrFactory::doUpdateFavorites);
  observe("AddStyleFavorite", &StyleMgrFactory::doAddFavorite);
  observe("RemoveStyleFavorite", &StyleMgrFactory::doRemoveFavorite);
}

void StyleMgrFactory::doSelectStyleNotification(const pf::Notification& note) {
  if (const std::string* name = note.object().ifString())
    if (auto s = pf::String::fromUtf8(*name)) selectStyle(*s);
}

void StyleMgrFactory::doProvideFavorites(const pf::Notification& note) {
  auto* taker = dynamic_cast<StyleFavoritesTaker*>(note.object().objectValue().get());
  // An asker of another type, or a notice without an object, gets no answer at all, not an empty
  // list.
  if (!taker) return;
  std::map<pf::String, pf::String> favorites;
  for (const pf::String& name : m_favorites) {
    const pf::String file = name + pf::String(u".ozs");
    favorites.emplace(file, file);
  }
  taker->setFavorites(std::move(favorites));
}

void StyleMgrFactory::doUpdateFavorites(const pf::Notification& note) {
  std::vector<pf::String> names;
  auto take = [&](const pf::Value& v) {
    if (const std::string* name = v.ifString())
      if (auto s = pf::String::fromUtf8(*name)) names.push_back(*s);
  };
  // Elements that are not strings are skipped. An empty array is still a list, so it goes on to
  // updateFavorites and clears the favourites.
  if (const pf::Value::Array* array = note.object().ifArray()) {
    for (const pf::Value& v : *array)
      take(v);
  } else if (const pf::Value::Dictionary* d = note.object().ifDictionary()) {
    for (const auto& [key, value] : *d)
      take(value);
  } else {
    return;  // not a list of styles
  }
  updateFavorites(names);
}

void StyleMgrFactory::doAddFavorite(const pf::Notification& note) {
  if (const std::string* name = note.object().ifString()) {
    if (auto s = pf::String::fromUtf8(*name)) addToFavorites(*s);
  } else {
    // A notice without a name adds nothing and only asks for the style menu to be built again.
    m_needUpdateStyleMenu = true;
  }
}

void StyleMgrFactory::doRemoveFavorite(const pf::Notification& note) {
  if (const std::string* name = note.object().ifString())
    if (auto s = pf::String::fromUtf8(*name)) removeFromFavorites(*s);
}

StyleMgrFactory::~StyleMgrFactory() {
  // The runtime holds the shared instance, so this can run when no runtime is current; the
  // notification centre is then left alone.
  if (pf::Runtime::currentOrNull()) pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void StyleMgrFactory::initFavorites(bool fromDefaults) {
  pf::UserDefaults& defaults = Refloom::ApplicationUserDefaults();
  std::vector<pf::String> source;
  bool haveSource = !fromDefaults;
  if (fromDefaults) {
    // The current style is read before the list, because the loop below compares each entry whose
    // file is gone with it.
    if (auto current = defaults.stringForKey(kDefaultStyleKey))
      if (auto name = pf::String::fromUtf8(*current)) m_currentStyle = StyleName(*name);
    if (auto stored = defaults.objectForKey(kFavoritesKey)) {
      haveSource = true;
      if (const pf::Value::Array* array = stored->ifArray()) {
        for (const pf::Value& v : *array)
          if (const std::string* s = v.ifString())
            if (auto name = pf::String::fromUtf8(*s)) source.push_back(*name);
      } else if (const pf::Value::Dictionary* dictionary = stored->ifDictionary()) {
        for (const auto& [key, value] : *dictionary)
          if (auto name = pf::String::fromUtf8(key)) source.push_back(*name);
      } else {
        // A stored value of another kind counts as no list: the checks below are skipped and the
        // favourites held stay as they are.
        haveSource = false;
      }
    }
  } else {
    source = m_favorites;
  }

  if (haveSource) {
    // Without either style folder every style would look gone: keep the list as it is.
    const bool foldersThere = Ovalith::StyleUtils::HasValidStyles();
    std::vector<pf::String> kept;
    bool currentMissing = false;
    for (const pf::String& entry : source) {
      const pf::String name = StyleName(entry);
      if (name.empty()) continue;
      if (!foldersThere || Exists(name)) {
        // Entries are compared after reduction to style names, so "A" and "A.ozs" in the source
        // leave one "A", at the place of the first.
        if (std::find(kept.begin(), kept.end(), name) == kept.end()) kept.push_back(name);
        // The next surviving entry after a current style that is gone takes its place. With A, B,
        // C stored and B current but deleted, C becomes current; had C been the deleted one,
        // nothing would follow it and the fallback after the loop would decide.
        if (currentMissing) {
          m_currentStyle = name;
          currentMissing = false;
        }
      } else if (name == m_currentStyle) {
        currentMissing = true;
      }
    }
    // The test is on the source, not on what was kept: a list whose styles are all gone stays
    // empty, while one without a single readable entry gets the default favourites.
    if (source.empty())
      for (const char* key : kDefaultFavorites)
        kept.push_back(Common::localized(key));
    m_favorites = std::move(kept);
    // With the style folders out of reach the list was not checked, so it is not written back from
    // here.
    if (foldersThere) doSaveFavorites();
    if (currentMissing) {
      // Reached when no surviving favourite followed the missing current style: "Annotated" is
      // preferred, then the first entry of the style map. If there is neither, the old name stays.
      if (Exists(pf::String(u"Annotated"))) {
        m_currentStyle = pf::String(u"Annotated");
      } else {
        const auto& styles = Ovalith::StyleUtils::GetStyleInfoMap();
        if (!styles.empty()) m_currentStyle = FromWide(styles.begin()->first);
      }
    }
  }
  // This object observes the notice too, so selectStyle runs for the style. That also stores a
  // replacement picked after the save above, which still wrote the missing name.
  if (!m_currentStyle.empty())
    pf::NotificationCenter::defaultCenter().post("StyleSelectionChanged",
                                                 pf::Value(m_currentStyle.displayUtf8()));
}

// Reads the defaults directly instead of going through shared(), so no manager is made and no
// observer is registered. A missing value or one that is not valid UTF-8 gives an empty name.
pf::String StyleMgrFactory::savedCurrentStyle() {
  if (auto stored = Refloom::ApplicationUserDefaults().stringForKey(kDefaultStyleKey))
    if (auto name = pf::String::fromUtf8(*stored)) return StyleName(*name);
  return pf::String();
}

std::vector<pf::String> StyleMgrFactory::getFavorites() const {
  return m_favorites;
}

void StyleMgrFactory::addToFavorites(const pf::String& nameOrPath) {
  const pf::String name = StyleName(nameOrPath);
  // A name already present ends the call before the save, so adding it again neither writes the
  // defaults nor tells the engine.
  if (name.empty() || std::find(m_favorites.begin(), m_favorites.end(), name) != m_favorites.end())
    return;
  m_favorites.push_back(name);
  m_needUpdateStyleMenu = true;
  doSaveFavorites();
}

void StyleMgrFactory::removeFromFavorites(const pf::String& nameOrPath) {
  const pf::String name = StyleName(nameOrPath);
  auto it = std::find(m_favorites.begin(), m_favorites.end(), name);
  // Removing the current style from the list does not change which style is current.
  if (it == m_favorites.end()) return;
  m_favorites.erase(it);
  m_needUpdateStyleMenu = true;
  doSaveFavorites();
}

void StyleMgrFactory::updateFavorites(const std::vector<pf::String>& namesOrPaths) {
  m_favorites.clear();
  for (const pf::String& entry : namesOrPaths) {
    const pf::String name = StyleName(entry);
    if (!name.empty() &&
        std::find(m_favorites.begin(), m_favorites.end(), name) == m_favorites.end())
      m_favorites.push_back(name);
  }
  // Posted before the save: an observer that runs during the post finds the new list in
  // getFavorites, while the user defaults still hold the old one.
  pf::NotificationCenter::defaultCenter().post("StyleFavoritesChanged");
  m_needUpdateStyleMenu = true;
  doSaveFavorites();
}

void StyleMgrFactory::setCurrentStyle(const pf::String& name) {
  m_currentStyle = name;
}

pf::String StyleMgrFactory::AppendExtension(const pf::String& nameOrPath) {
  // Reducing the name first keeps the extension from being doubled: "APA" and "APA.ozs" both give
  // "APA.ozs".
  return StyleName(nameOrPath) + pf::String(u".ozs");
}

void StyleMgrFactory::selectStyle(const pf::String& name) {
  if (name.empty()) return;
  // For a new favourite this saves at once, and that save still writes the former current style to
  // the defaults. The default style must therefore be written again further down, after
  // m_currentStyle has changed.
  addToFavorites(name);
  m_currentStyle = StyleName(name);
  m_needUpdateStyleMenu = true;
  Ovalith::CGlobalStyleSettings::GetInstance().SetOutputStyle(Wide(m_currentStyle));
  (void)Refloom::ApplicationUserDefaults().setObject(
      kDefaultStyleKey, pf::Value(m_currentStyle.displayUtf8() + ".ozs"));
  // Comes last, so that the formatting settings and the defaults already hold the new style when
  // the engine hears of the change.
  notifyEngine();
}

void StyleMgrFactory::doSaveFavorites() {
  pf::Value::Array names;
  for (const pf::String& n : m_favorites)
    names.emplace_back(n.displayUtf8() + ".ozs");
  pf::UserDefaults& defaults = Refloom::ApplicationUserDefaults();
  (void)defaults.setObject(kFavoritesKey, pf::Value(std::move(names)));
  // While no style is current, the stored default style is left untouched instead of being
  // overwritten with a bare ".ozs".
  if (!m_currentStyle.empty())
    (void)defaults.setObject(kDefaultStyleKey, pf::Value(m_currentStyle.displayUtf8() + ".ozs"));
  notifyEngine();
}

void StyleMgrFactory::notifyEngine() {
  Ovalith::CBasePtr<Refloom::INotifyChangedStylesService> service;
  GetNotifyChangedStylesService(service);
  // Without the service there is nobody to tell, and the change of styles still stands.
  if (!service) return;
  try {
    // FailOnError throws a short for a failure code. It is caught here so that a failed notice
    // does not undo or interrupt the choice of a style.
    HVServices::FailOnError(static_cast<std::int16_t>(service->StylesChanged()));
  } catch (short) {
    // The failure is queued for an alert already.
  }
}

std::vector<StyleMgrFactory::MenuEntry> StyleMgrFactory::favoritesMenu() const {
  // Sorts a copy, because the order of m_favorites is what gets stored and what getFavorites
  // returns.
  std::vector<pf::String> sorted = m_favorites;
  std::sort(sorted.begin(), sorted.end(), LessNoCase);
  std::vector<MenuEntry> entries;
  for (const pf::String& title : sorted)
    entries.push_back({title, title == m_currentStyle});
  return entries;
}
