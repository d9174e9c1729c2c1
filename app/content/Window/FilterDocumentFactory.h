#pragma once

#include <vector>

#include "pf/Object.h"
#include "pf/Selector.h"
#include "pf/String.h"

namespace pf {
class Menu;
}

// The import filters' documents; for now their favourites ("favoriteFilters").
class FilterDocumentFactory : public pf::Object {
 public:
  static FilterDocumentFactory& shared();
  void initFavorites(bool load);
  const std::vector<pf::String>& favorites() const { return m_favorites; }
  // Puts the favourites (by name, without ".ozf") between the items at `after` and
  // `before`, replacing the items there, each sending `action` to `target`.
  void insertFavoritesIntoMenu(pf::Menu& menu, long after, long before, pf::Object* target,
                               const pf::Selector& action) const;

 private:
  std::vector<pf::String> m_favorites;
};
