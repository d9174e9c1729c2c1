#pragma once

#include <string>
#include <vector>

#include "HVServices/Types.h"
#include "app/core/Services/RefTypesMap.h"
#include "pf/Object.h"
#include "pf/String.h"
#include "pf/ui/TableView.h"

// The reference type editor's table of the type shown: row 0 its name, row r the name it
// gives the r-th field of the list. Edits stay here until the type is written back into
// the editor's map (save).
class MainRefTypeTableSource : public pf::Object, public pf::TableViewDataSource {
 public:
  void initDataSource_withFieldIDs(Refloom::RefTypesMap* map,
                                   const Refloom::RefTypeFieldList& fields);
  // The type's names from the map; a type the map lacks is logged and keeps the texts shown.
  void updateDataSource(HVServices::ReferenceTypeID type);
  // The type shown written back into the map (an empty name: the engine's name hidden).
  void save();

  pf::String dataForRow(long row) const;
  void setData_forRow(const pf::String& text, long row);

  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;

  int fieldCount() const { return m_fieldCount; }
  HVServices::ReferenceTypeID currentRefTypeID() const { return m_currentRefTypeID; }
  const pf::String& refTypeName() const { return m_refTypeName; }
  const std::vector<pf::String>& fieldNames() const { return m_fieldNames; }

 private:
  int m_fieldCount = 0;
  HVServices::ReferenceTypeID m_currentRefTypeID = 0;
  Refloom::RefTypesMap* m_refTypesMap = nullptr;
  pf::String m_refTypeName;
  std::vector<pf::String> m_fieldNames;
  Refloom::RefTypeFieldList m_fieldList;
};
