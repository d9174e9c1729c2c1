#pragma once

#include <vector>

#include "pf/Object.h"
#include "pf/String.h"

// The import filters' documents; for now their favourites ("favoriteFilters").
class FilterDocumentFactory : public pf::Object {
 public:
  static FilterDocumentFactory& shared();
  void initFavorites(bool load);
  const std::vector<pf::String>& favorites() const { return m_favorites; }

 private:
  std::vector<pf::String> m_favorites;
};
