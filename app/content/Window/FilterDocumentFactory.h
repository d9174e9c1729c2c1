#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Selector.h"
#include "pf/String.h"

namespace pf {
class Document;
class Menu;
class MenuItem;
class Notification;
}  // namespace pf
class ContentEditorDocument;

// The import filters' favourites (filterFavorites: each filter's name and its file name,
// "Name.ozf", kept in "favoriteFilters") and the current filter ("lastFilter"). The filter
// manager changes the favourites by notifications: "AddFilterFavorite" and
// "RemoveFilterFavorite" (a name), "UpdateFilterFavorites" (the whole set, a dictionary
// whose keys are names, then "FilterFavoritesChanged"); a manager asks for them with
// "GiveMeFilterFavorites" and is answered at once. A filter chosen in the filter picker
// ("FilterSelectionChanged") becomes a favourite; one a library imports with
// ("UseSelectedFilter") becomes the current filter. Every change is saved at once.
//
// It also opens the filters' editors: "EditSelectedFilter" with a name or a path opens that
// file's editor (or brings an open one to the front), and the Tools menu's New Filter and
// Edit Filter make a new one and edit the current filter.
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

  // A new untitled filter in its editor, kept among the registered editors until it closes.
  void newFilterDoc(pf::Object* sender);
  // Edits the current filter: "EditSelectedFilter" with its name.
  void recentFilterDoc(pf::Object* sender);
  // Edit Filter names the current filter, and is off when the engine does not know it.
  bool validateMenuItem(pf::MenuItem& item);
  // Opens the editor of a name or a path; the document, or null when no file was found.
  pf::Document* doEditFilterNotification(const pf::String& nameOrPath);

  // The open editors that the document list does not hold (new ones), by display name.
  void registerFilterDoc(ContentEditorDocument* editor);
  void unRegisterFilterDoc(ContentEditorDocument* editor);
  ContentEditorDocument* registeredDoc(const pf::String& displayName) const;
  const std::multimap<pf::String, pf::Ref<ContentEditorDocument>>& registeredEditors() const {
    return m_registeredEditors;
  }

  const pf::MethodTable& methods() const override;

  void doProvideFavorites(const pf::Notification& note);
  void doRemoveFavorite(const pf::Notification& note);
  void doUpdateFavorites(const pf::Notification& note);
  void doSelectFilterNotification(const pf::Notification& note);
  void doUseFilterNotification(const pf::Notification& note);

 private:
  void saveFavorites() const;
  // The observers of the editing notifications.
  void observeEditing();

  Favorites m_filterFavorites;
  std::multimap<pf::String, pf::Ref<ContentEditorDocument>> m_registeredEditors;
};
