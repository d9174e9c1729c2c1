#pragma once

#include <map>

#include "pf/String.h"

// What asks the owner of a kind's favourites for them ("GiveMeStyleFavorites",
// "GiveMeFilterFavorites", "GiveMeConnectionFavorites" with itself as object) and is answered
// at once: the favourites' file names ("Name.ozs") as keys, and as values too.
class ContentFavoritesTaker {
 public:
  virtual ~ContentFavoritesTaker() = default;
  virtual void setFavorites(std::map<pf::String, pf::String> favorites) = 0;
};
