#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/core/Application/ContentFavoritesTaker.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"

namespace pf {
class Notification;
}

// What asks the style manager for the favourites ("GiveMeStyleFavorites" with itself as
// object) and is answered at once: file names ("Name.ozs") as both keys and values.
using StyleFavoritesTaker = ContentFavoritesTaker;

// The output-style manager: the favourite styles and the current output style, kept in the
// user defaults "favoriteStyles" (file names, "Name.ozs") and "DefaultStyleName". Choosing a
// style ("StyleSelectionChanged" with its name) makes it current and a favourite, and tells
// the engine that the styles changed. Other windows change the favourites by notifications:
// "AddStyleFavorite" and "RemoveStyleFavorite" (a name), "UpdateStyleFavorites" (the whole
// list, an array of names or a dictionary whose values are names); a style document asks
// for them with "GiveMeStyleFavorites".
class StyleMgrFactory : public pf::Object {
 public:
  // The current runtime's instance, made on first use.
  static StyleMgrFactory& shared();

  StyleMgrFactory();
  ~StyleMgrFactory() override;

  // Reads the favourites (from the user defaults when `fromDefaults`, else the ones held),
  // drops those whose file is gone, fills an empty stored list with the default
  // favourites, replaces a current style whose file is gone, then announces the current
  // style. While neither style folder can be reached nothing is dropped or saved.
  void initFavorites(bool fromDefaults);
  // The favourites' names (without ".ozs"), in the order they were added.
  std::vector<pf::String> getFavorites() const;
  // Adds a name (or a path's style name) once, and saves the list.
  void addToFavorites(const pf::String& nameOrPath);
  // Takes a name (or a path's style name) out of the favourites and saves the list.
  void removeFromFavorites(const pf::String& nameOrPath);
  // Replaces the favourites by these names (or paths), saves them and posts
  // "StyleFavoritesChanged".
  void updateFavorites(const std::vector<pf::String>& namesOrPaths);
  // Makes a style current: a favourite, the current style of the formatting, the default
  // "DefaultStyleName", and a changed-styles notice to the engine.
  void selectStyle(const pf::String& name);
  const pf::String& currentStyle() const { return m_currentStyle; }
  // Sets the current style alone: nothing is stored, posted or told.
  void setCurrentStyle(const pf::String& name);
  const pf::String& currentItem() const { return m_currentStyle; }
  // A style's file name: its style name followed by ".ozs".
  static pf::String AppendExtension(const pf::String& nameOrPath);

  // Whether the favourites part of the style menu must be built again; set by every change
  // of the favourites or of the current style.
  bool needUpdateStyleMenu() const { return m_needUpdateStyleMenu; }
  void styleMenuUpdated() { m_needUpdateStyleMenu = false; }
  // The current style as the user defaults keep it, without reading the favourites or
  // changing anything: what a run that formats without the application starts from.
  static pf::String savedCurrentStyle();
  const pf::String& defaultStyleName() const { return m_currentStyle; }

  // The items of a style menu or pop-up: the favourites sorted without regard to case,
  // the current one checked. Choosing one posts "StyleSelectionChanged" with its title.
  struct MenuEntry {
    pf::String title;
    bool checked = false;
  };
  std::vector<MenuEntry> favoritesMenu() const;

  // The observers of the notifications named above.
  void doSelectStyleNotification(const pf::Notification& note);
  void doProvideFavorites(const pf::Notification& note);
  void doUpdateFavorites(const pf::Notification& note);
  void doAddFavorite(const pf::Notification& note);
  void doRemoveFavorite(const pf::Notification& note);

 private:
  void doSaveFavorites();
  void notifyEngine();

  std::vector<pf::String> m_favorites;
  pf::String m_currentStyle;
  bool m_needUpdateStyleMenu = true;
};
