#pragma once

#include <string>
#include <vector>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"

// The output-style manager's factory: for now the favourite styles, kept in the user
// defaults "favoriteStyles" (names, in order) and "DefaultStyleName".
class StyleMgrFactory : public pf::Object {
 public:
  // The current runtime's instance, made on first use.
  static StyleMgrFactory& shared();

  // Reads the favourites; the default style leads them when it is not among them.
  void initFavorites(bool load);
  const std::vector<pf::String>& getFavorites() const { return m_favorites; }
  // Adds a name at the end (once) and saves the list.
  void addToFavorites(const pf::String& name);
  const pf::String& defaultStyleName() const { return m_defaultStyle; }

 private:
  std::vector<pf::String> m_favorites;
  pf::String m_defaultStyle;
};
