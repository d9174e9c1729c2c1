#pragma once

#include <cstdint>
#include <optional>

#include "pf/Event.h"
#include "pf/String.h"
#include "pf/ui/TableView.h"

// What a table's delegate may give type-to-select in place of a cell's text: the text to
// match, or nothing (no row of that column matches).
class OZTypeSelectDelegate {
 public:
  virtual ~OZTypeSelectDelegate() = default;
  virtual std::optional<pf::String> tableView_typeSelectStringForTableColumn_row(
      pf::TableView& table, pf::TableColumn& column, long row) = 0;
};

// Type-to-select for a table: typed characters collect into a prefix (a pause of more than
// half a second starts a new one) and the first row of one column whose text starts with
// it, in any case, becomes the only selected row. A sorted column is searched by halves.
class OZTableSelectionBehavior {
 public:
  static constexpr double kTypingPause = 0.5;

  virtual ~OZTableSelectionBehavior() = default;

  void selectRowIn_with_use(pf::TableView& table, const pf::Event& e, std::int32_t column);
  void selectSortedRowIn_with_use(pf::TableView& table, const pf::Event& e, std::int32_t column);

  // False when any character of the event is a function key (U+F700 to U+F747).
  static bool isCharacterKeyEvent(const pf::Event& e);
  void preProcessEvent(const pf::Event& e);
  const pf::String& subString() const { return m_subString; }

  // -1 ascending, 1 descending, 0 when it cannot be told (fewer than two rows, all equal).
  static int determineSortingOrder_of_col(pf::TableViewDataSource& ds, pf::TableView& table,
                                          pf::TableColumn& column);
  static pf::String upperCased(const pf::String& s);
  // The delegate's type-select text when it gives one, else the cell's.
  static pf::String cellText(pf::TableViewDataSource& ds, pf::TableView& table,
                             pf::TableColumn& column, long row);

 protected:
  void selectRowIn_use(pf::TableView& table, std::int32_t column);
  void selectSortedRowIn_use(pf::TableView& table, std::int32_t column);

 private:
  bool matches(pf::TableViewDataSource& ds, pf::TableView& table, pf::TableColumn& column, long row,
               const pf::String& prefix) const;
  static void selectOnly(pf::TableView& table, long row);

  pf::String m_subString;
  double m_lastEventTime = 0;
};
