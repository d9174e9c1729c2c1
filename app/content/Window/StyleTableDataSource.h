#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/content/Window/ContentFileInfo.h"
#include "app/content/Window/InfoHerder.h"
#include "app/core/Application/ContentFavoritesTaker.h"
#include "pf/Object.h"
#include "pf/Weak.h"
#include "pf/ui/TableView.h"

namespace pf {
class PopUpButton;
}

class StyleTableDataSource;

// The favourite state as a sort: a favourite after a file that is not one; the R form the
// other way round. Without a data source every two entries are the same.
int CompareContentFileInfoFavorites(const ContentFileInfo& a, const ContentFileInfo& b,
                                    const StyleTableDataSource* context);
int CompareContentFileInfoFavoritesR(const ContentFileInfo& a, const ContentFileInfo& b,
                                     const StyleTableDataSource* context);

// The list of a content manager: every file its gatherer found (styleFiles), the part shown
// (by name, category, favourites or a choice of rows), the sort, the favourites and the
// indexes by name. Columns: "0" the favourite mark, "1" the name, "2" the category. Changes
// of the favourites are announced with the four names the window gives; the owner of the
// kind's favourites hears them and answers the request for them at once (setFavorites).
class StyleTableDataSource : public pf::Object,
                             public pf::TableViewDataSource,
                             public ContentFavoritesTaker {
 public:
  using Entry = std::shared_ptr<ContentFileInfo>;

  // The gatherer, which gathers at once; its entries are the list's.
  void setInfoHerder(std::unique_ptr<InfoHerder> herder);
  // The table whose sort indicators the list sets.
  void setStyleTableView(pf::TableView* table) {
    m_styleTableView = pf::Weak<pf::TableView>(table);
  }
  // Gathers the folder again: everything shown, sorted by name ascending.
  StyleTableDataSource& refreshWithPath(const std::wstring& folder);
  // Keeps the four names and posts the request with the list as its object.
  void setFavoritesRequest_addMsg_removeMsg_replaceMsg(const std::string& request,
                                                       const std::string& add,
                                                       const std::string& remove,
                                                       const std::string& replace);
  const std::string& favoritesRequest() const { return m_favoritesRequest; }

  StyleTableDataSource& refreshWithAll();
  StyleTableDataSource& refreshWithFavorites();
  // The entries whose names hold the text, case ignored, in gathering order; empty text
  // shows nothing.
  StyleTableDataSource& refreshWithName(const std::wstring& text);
  StyleTableDataSource& refreshWithCategory(const std::wstring& category);
  StyleTableDataSource& refreshWithIndexSet(const std::set<long>& rows);
  StyleTableDataSource& refreshExcludingIndexSet(const std::set<long>& rows);
  // Rebuilds the indexes by name from the gathered entries.
  void index();

  // Column "1" name, "2" category then name, "0" favourite state; descending only when the
  // column is the current one. Any other column sorts nothing.
  void sortDisplayItems_ascending(const std::string& column, bool ascending);
  // A header click: the same column again reverses, another sorts ascending; the indicators
  // follow.
  void tableView_toggleSortWithColumh(pf::TableView& table, pf::TableColumn& column);
  const std::string& lastSortCol() const { return m_lastSortCol; }
  bool lastSortAscending() const { return m_lastSortAscending; }

  // Keys are names, file names or paths; those naming no gathered entry are dropped.
  void setFavorites(std::map<pf::String, pf::String> favorites) override;
  bool isFavorite(const std::wstring& name) const { return m_favorites.count(name) != 0; }
  void toggleFavorite(long row);
  // Every shown entry marked or unmarked, then the whole set announced once.
  void allFavorites();
  void noneFavorites();
  void broadcastFavorites() const;
  int compareContentFileInfoFavorites_to(const ContentFileInfo& a, const ContentFileInfo& b) const;

  // Removes the file from the disk at once; a file that cannot be removed brings up the
  // error sheet and stays listed.
  bool deleteItem(const Entry& entry);
  void deleteItems(const std::set<long>& rows);
  void OnEndErrorSheet_returnCode_contextInfo(long returnCode) {}

  long count() const { return long(m_displayItems.size()); }
  long countContentFiles() const { return long(m_styleFiles.size()); }
  const ContentFileInfo* entryAt(long row) const;
  // The name at a row; the empty string for -1 (or a row not shown).
  std::wstring entryAtIndex(long row) const;
  std::vector<std::wstring> entriesForIndexSet(const std::set<long>& rows) const;
  // -1: no gathered entry of that name; kNotShown: gathered, not shown.
  long indexFromName(const std::wstring& name) const;
  static constexpr long kNotShown = 0x7FFFFFFFFFFFFFFF;
  std::wstring basedOnAtIndex(long row) const;
  std::wstring categoryAtIndex(long row) const;
  std::wstring commentsAtIndex(long row) const;
  // "2024-05-01 09:30:00 +0000"; nothing when the file cannot be read.
  std::optional<std::wstring> modifiedDateAtIndex(long row) const;
  std::optional<std::wstring> createdDateAtIndex(long row) const;

  // Keeps the pop-up's first items and adds the categories (trimmed, not blank), sorted.
  void addCategoriesToMenu_leaving(pf::PopUpButton& popup, long leaving) const;
  // The RTF of the style's preview (StylePreview.cpp); nothing when it cannot be made.
  std::optional<std::string> makePreviewAtIndex(long row) const;

  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;

 private:
  void resort();

  std::wstring m_filePath;
  std::vector<Entry> m_styleFiles;
  std::vector<Entry> m_displayItems;
  std::unique_ptr<InfoHerder> m_infoHerder;
  std::string m_lastSortCol;
  bool m_lastSortAscending = true;
  pf::Weak<pf::TableView> m_styleTableView;
  std::string m_favoritesRequest, m_favoritesAddAnnounce, m_favoritesRemoveAnnounce,
      m_favoritesReplaceAnnounce;
  std::map<std::wstring, Entry> m_favorites;
  std::map<std::wstring, Entry> m_indexedNames;
  std::map<std::wstring, std::wstring> m_indexedCategories;
};
