#pragma once

#include <string>
#include <vector>

#include "pf/Object.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/TableView.h"

// The duplicates panel's table: a check box ("1" compared, "0" not) beside the name of
// each field of the engine's "Find Duplicates Fields" list, row by row. The panel owns
// the values and changes them in place; the names come from the engine.
class CompareFieldsDataSource : public pf::Object, public pf::TableViewDataSource {
 public:
  static constexpr const char* kFieldListName = "Find Duplicates Fields";

  pf::TableView* compareFieldsTable() const { return m_table.get(); }
  void setCompareFieldsTable(pf::TableView* table) { m_table = pf::Weak<pf::TableView>(table); }

  // Keeps the values, serves the table and reads the names again.
  void setCheckBoxArray(std::vector<std::string> values);
  std::vector<std::string>& checkBoxValues() { return m_checkBoxValues; }
  // The names in the engine's order; an engine failure queues its alert and leaves none.
  void loadFieldNames();
  const std::vector<pf::String>& fieldnames() const { return m_fieldnames; }

  long numberOfRowsInTableView(pf::TableView& table) override;
  // Column "0": the row's value; "1": the field's name; any other: nothing.
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;

 private:
  pf::Weak<pf::TableView> m_table;
  std::vector<std::string> m_checkBoxValues;
  std::vector<pf::String> m_fieldnames;
};
