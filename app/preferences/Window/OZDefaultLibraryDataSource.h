#pragma once

#include <string>
#include <vector>

#include "app/preferences/Window/PrefsTableView.h"
#include "pf/Object.h"
#include "pf/ui/TableView.h"

// The libraries panel's list of the libraries to open at start (the user default
// "DefaultLibraries", full paths), edited until the panel is saved.
class OZDefaultLibraryDataSource : public pf::Object,
                                   public pf::TableViewDataSource,
                                   public PrefsTableViewDelegate {
 public:
  static constexpr const char* kDefaultLibrariesKey = "DefaultLibraries";

  // The stored list (empty when the key holds no array); rows cannot be selected.
  OZDefaultLibraryDataSource();

  std::vector<std::string>& arrayOfLibraries() { return m_arrayOfLibraries; }
  bool allowSelection() const { return m_allowSelection; }
  void setAllowSelection(bool allow) { m_allowSelection = allow; }

  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  bool tableView_shouldSelectRow(pf::TableView& table, long row) override;

  // Appends a path no listed one equals; whether it was added.
  bool addLibrary(const std::string& path);
  void removeLibrary(long row);
  void saveLibraries() const;
  // Empties the list; nothing is stored.
  void setDefaultLibraries();

 private:
  std::vector<std::string> m_arrayOfLibraries;
  bool m_allowSelection = false;
};
