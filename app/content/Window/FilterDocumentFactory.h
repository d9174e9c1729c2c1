#pragma once

#include <map>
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

// The import filters' favourites ("favoriteFilters": file names, "Name.ozf"). The filter
// manager changes them by notifications: "AddFilterFavorite" and "RemoveFilterFavorite" (a
// name), "UpdateFilterFavorites" (the whole set, a dictionary whose keys are names); a
// manager asks for them with "GiveMeFilterFavorites" and is answered at once. A filter
// chosen in the filter picker becomes a favourite. Every change is saved at once.
//
// It also opens the filters' editors: "EditSelectedFilter" with a name or a path opens that
// file's editor (or brings an open one to the front), and the Tools menu's New Filter and
// Edit Filter make a new one and edit the current filter ("lastFilter").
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

  // A new untitled filter in its editor, kept among the registered editors until it closes.
  void newFilterDoc(pf::Object* sender);
  // Edits the current filter: "EditSelectedFilter" with its name.
  void recentFilterDoc(pf::Object* sender);
  // The current filter's name: the last used one ("lastFilter") without its extension.
  pf::String currentItem() const;
  // Edit Filter names the current filter, and is off when the engine does not know it.
  bool validateMenuItem(pf::MenuItem& item);
  // Opens the editor of a name or a path; the document, or null when no file was found.
  pf::Document* doEditFilterNotification(const pf::String& nameOrPath);
  // "UseSelectedFilter": the filter an import used becomes the current one.
  void doUseFilterNotification(const pf::Notification& note);

  // The open editors that the document list does not hold (new ones), by display name.
  void registerFilterDoc(ContentEditorDocument* editor);
  void unRegisterFilterDoc(ContentEditorDocument* editor);
  ContentEditorDocument* registeredDoc(const pf::String& displayName) const;
  const std::multimap<pf::String, pf::Ref<ContentEditorDocument>>& registeredEditors() const {
    return m_registeredEditors;
  }

  const pf::MethodTable& methods() const override;

 private:
  void doProvideFavorites(const pf::Notification& note);
  void doRemoveFavorite(const pf::Notification& note);
  void doUpdateFavorites(const pf::Notification& note);
  void saveFavorites() const;
  // The observers of the editing notifications.
  void observeEditing();

  std::vector<pf::String> m_favorites;
  std::multimap<pf::String, pf::Ref<ContentEditorDocument>> m_registeredEditors;
};
