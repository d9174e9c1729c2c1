#pragma once

#include <vector>

#include "app/core/Services/RefTypesMap.h"
#include "app/preferences/Window/PrefsTableView.h"
#include "pf/Object.h"
#include "pf/String.h"
#include "pf/ui/TableView.h"

// The reference type editor's read-only column: the generic type's name of each field,
// row by row beside the type edited. Its rows cannot be selected.
class LeftColumnRefTypeTableSource : public pf::Object,
                                     public pf::TableViewDataSource,
                                     public PrefsTableViewDelegate {
 public:
  // A map without the generic type is logged and leaves the names as they were.
  void initDataSource_withFieldIDs(const Refloom::RefTypesMap* map,
                                   const Refloom::RefTypeFieldList& fields);

  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  bool tableView_shouldSelectRow(pf::TableView& table, long row) override { return false; }

  const std::vector<pf::String>& fieldNames() const { return m_fieldNames; }

 private:
  int m_fieldCount = 0;
  std::vector<pf::String> m_fieldNames;
};
