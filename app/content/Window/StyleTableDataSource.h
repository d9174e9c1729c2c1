#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/content/Window/ContentFileInfo.h"
#include "app/content/Window/InfoHerder.h"
#include "pf/Object.h"
#include "pf/ui/TableView.h"

// The list of a content manager: every file its gatherer found, the part shown (by name,
// category, favourites or a choice of rows), the sort and the favourites. Columns: "0" the
// favourite mark, "1" the name, "2" the category. Changes of the favourites are announced
// with the four names the window gives; the owner of the kind's favourites hears them.
class StyleTableDataSource : public pf::Object, public pf::TableViewDataSource {
 public:
  void setInfoHerder(std::unique_ptr<InfoHerder> herder) { m_herder = std::move(herder); }
  // Gathers the folder again: everything shown, sorted by name.
  void refreshWithPath(const std::wstring& folder);
  // Asks the owner for the favourites (it answers at once through setFavorites) and keeps
  // the names of the announcements.
  void setFavoritesRequest(const char* request, const char* add, const char* remove,
                           const char* replace, pf::Object* asker);

  void refreshWithAll();
  void refreshWithFavorites();
  // The entries whose names hold the text, case ignored, in gathering order.
  void refreshWithName(const std::wstring& text);
  void refreshWithCategory(const std::wstring& category);
  void refreshWithIndexSet(const std::set<long>& rows);
  void refreshExcludingIndexSet(const std::set<long>& rows);

  // Column "1" name, "2" category, "0" favourite state; the same column again reverses.
  void toggleSortWithColumn(const std::string& column);
  const std::string& lastSortCol() const { return m_lastSortCol; }
  bool lastSortAscending() const { return m_lastSortAscending; }

  // Keys are names, file names or paths; those naming no entry are dropped.
  void setFavorites(const std::map<pf::String, pf::String>& favorites);
  bool isFavorite(const std::wstring& name) const { return m_favorites.count(name) != 0; }
  void toggleFavorite(long row);
  // Every shown entry marked or unmarked, then the whole set announced once.
  void allFavorites();
  void noneFavorites();

  long count() const { return long(m_display.size()); }
  long countContentFiles() const { return long(m_files.size()); }
  const ContentFileInfo* entryAt(long row) const;
  long indexFromName(const std::wstring& name) const;
  // The category titles of all entries, sorted, blank ones left out.
  std::vector<std::wstring> categories() const;

  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;

 private:
  void sortDisplay();
  void broadcastFavorites() const;

  std::unique_ptr<InfoHerder> m_herder;
  std::vector<ContentFileInfo> m_files;
  std::vector<const ContentFileInfo*> m_display;
  std::set<std::wstring> m_favorites;
  std::string m_lastSortCol = "1";
  bool m_lastSortAscending = true;
  std::string m_addAnnounce, m_removeAnnounce, m_replaceAnnounce;
};
