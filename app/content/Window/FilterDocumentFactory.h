#pragma once

#include <vector>

#include "pf/Object.h"
#include "pf/Selector.h"
#include "pf/String.h"

namespace pf {
class Menu;
class Notification;
}  // namespace pf

// The import filters' favourites ("favoriteFilters": file names, "Name.ozf"). The filter
// manager changes them by notifications: "AddFilterFavorite" and "RemoveFilterFavorite" (a
// name), "UpdateFilterFavorites" (the whole set, a dictionary whose keys are names); a
// manager asks for them with "GiveMeFilterFavorites" and is answered at once. A filter
// chosen in the filter picker becomes a favourite. Every change is saved at once.
class FilterDocumentFactory : public pf::Object {
 public:
  static FilterDocumentFactory& shared();
  FilterDocumentFactory();
  ~FilterDocumentFactory() override;

  void initFavorites(bool load);
  const std::vector<pf::String>& favorites() const { return m_favorites; }
  // Puts the favourites (by name, without ".ozf") between the items at `after` and
  // `before`, replacing the items there, each sending `action` to `target`.
  void insertFavoritesIntoMenu(pf::Menu& menu, long after, long before, pf::Object* target,
                               const pf::Selector& action) const;
  // The file the engine resolves the name to becomes a favourite; an unknown name does not.
  void addToFavorites(const pf::String& name);

 private:
  void doProvideFavorites(const pf::Notification& note);
  void doRemoveFavorite(const pf::Notification& note);
  void doUpdateFavorites(const pf::Notification& note);
  void saveFavorites() const;

  std::vector<pf::String> m_favorites;
};
