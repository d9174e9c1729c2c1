#pragma once

#include <string>
#include <utility>
#include <vector>

#include "pf/Object.h"
#include "pf/Selector.h"
#include "pf/String.h"

namespace pf {
class Menu;
class Notification;
}  // namespace pf

// The import filters' favourites (filterFavorites: each filter's name and its file name,
// "Name.ozf", kept in "favoriteFilters") and the current filter ("lastFilter"). The filter
// manager changes the favourites by notifications: "AddFilterFavorite" and
// "RemoveFilterFavorite" (a name), "UpdateFilterFavorites" (the whole set, a dictionary
// whose keys are names, then "FilterFavoritesChanged"); a manager asks for them with
// "GiveMeFilterFavorites" and is answered at once. A filter chosen in the filter picker
// ("FilterSelectionChanged") becomes a favourite; one a library imports with
// ("UseSelectedFilter") becomes the current filter. Every change is saved at once. The
// editors of filters are a module of their own, which opens them on "EditSelectedFilter".
class FilterDocumentFactory : public pf::Object {
 public:
  using Favorites = std::vector<std::pair<pf::String, pf::String>>;  // name, file name

  static FilterDocumentFactory& shared();
  FilterDocumentFactory();
  ~FilterDocumentFactory() override;

  // From "favoriteFilters" (an array of file names, or a dictionary whose values are), or
  // with false from the favourites held, keeping those the engine still resolves.
  void initFavorites(bool load);
  // The favourites' names, in their order.
  std::vector<pf::String> getFavorites() const;
  // Replaces the items strictly between `after` and `before` (before: at most the menu's
  // count; 0 or less, or past the count: the end) by one item per favourite name, each
  // sending `action` to `target`.
  void insertFavoritesIntoMenu_aMenu_after_before_action(pf::Object* target, pf::Menu* menu,
                                                         long after, long before,
                                                         const pf::Selector& action) const;
  // The file the engine resolves the name to becomes a favourite; an unknown name does not.
  void addToFavorites(const pf::String& name);
  // The current filter's name: "lastFilter" without its extension.
  pf::String currentItem() const;

  void doProvideFavorites(const pf::Notification& note);
  void doRemoveFavorite(const pf::Notification& note);
  void doUpdateFavorites(const pf::Notification& note);
  void doSelectFilterNotification(const pf::Notification& note);
  void doUseFilterNotification(const pf::Notification& note);

 private:
  void saveFavorites() const;

  Favorites m_filterFavorites;
};
