/*
 * Feeds a table from a vector of paths that the constructor reads from the user defaults. Adding,
 * removing and clearing change only the vector; the defaults keep the old list until saveLibraries
 * writes the whole vector back in its present order.
 */
#include "app/preferences/Window/OZDefaultLibraryDataSource.h"

#include <algorithm>

#include "app/core/Application/ApplicationDefaults.h"
#include "pf/UserDefaults.h"

OZDefaultLibraryDataSource::OZDefaultLibraryDataSource() {
  // Entries that are not strings are dropped here, so a later save writes the list without them.
  if (auto stored = Refloom::ApplicationUserDefaults().arrayForKey(kDefaultLibrariesKey))
    for (const pf::Value& v : *stored)
      if (const std::string* path = v.ifString()) m_arrayOfLibraries.push_back(*path);
}

long OZDefaultLibraryDataSource::numberOfRowsInTableView(pf::TableView&) {
  return static_cast<long>(m_arrayOfLibraries.size());
}

pf::Value OZDefaultLibraryDataSource::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                              pf::TableColumn&,
                                                                              long row) {
  // The negative test comes before the cast, which would turn -1 into a huge index.
  if (row < 0 || row >= static_cast<long>(m_arrayOfLibraries.size())) return pf::Value();
  return pf::Value(m_arrayOfLibraries[static_cast<std::size_t>(row)]);
}

bool OZDefaultLibraryDataSource::tableView_shouldSelectRow(pf::TableView&, long) {
  return m_allowSelection;
}

bool OZDefaultLibraryDataSource::addLibrary(const std::string& path) {
  // The comparison is character by character, so two spellings of one path count as two libraries.
  if (std::find(m_arrayOfLibraries.begin(), m_arrayOfLibraries.end(), path) !=
      m_arrayOfLibraries.end())
    return false;
  m_arrayOfLibraries.push_back(path);
  return true;
}

void OZDefaultLibraryDataSource::removeLibrary(long row) {
  if (row < 0 || row >= static_cast<long>(m_arrayOfLibraries.size())) return;
  m_arrayOfLibraries.erase(m_arrayOfLibraries.begin() + row);
}

void OZDefaultLibraryDataSource::saveLibraries() const {
  pf::Value::Array paths;
  for (const std::string& path : m_arrayOfLibraries)
    paths.emplace_back(path);
  (void)Refloom::ApplicationUserDefaults().setObject(kDefaultLibrariesKey,
                                                     pf::Value(std::move(paths)));
}

void OZDefaultLibraryDataSource::setDefaultLibraries() {
  m_arrayOfLibraries.clear();
}
