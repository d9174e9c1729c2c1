/*
 * Serves a two-column table from two parallel lists, the check box values handed in and the field
 * names read from the engine. Setting the values starts everything: the table is attached and
 * shown, then the names are loaded and the table shown again. The lists are matched by row number
 * alone, so both must follow the engine's field order.
 */
#include "app/preferences/Window/CompareFieldsDataSource.h"

#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Services/EngineServices.h"
#include "app/preferences/Window/PrefsEngineCalls.h"
#include "foundation/Common/CaughtFailure.h"

void CompareFieldsDataSource::setCheckBoxArray(std::vector<std::string> values) {
  m_checkBoxValues = std::move(values);
  // The table is held weakly and may be gone; the values and names are kept even so.
  if (pf::TableView* table = m_table.get()) {
    table->setDataSource(this);
    table->reloadData();
  }
  loadFieldNames();
  if (pf::TableView* table = m_table.get()) table->reloadData();
}

void CompareFieldsDataSource::loadFieldNames() {
  // Cleared before the engine is asked, so a failure cannot leave old names beside new values.
  m_fieldnames.clear();
  try {
    HVServices::IReferenceType* service = GetRefTypeService();
    if (!service) PrefsFailOnError(HVServices::kErrNotImplemented);
    HVServices::HVResult why = 0;
    Ovalith::CBasePtr<HVServices::IReferenceTypeTable> lists = GetReferenceTypeTable(&why);
    // The result is checked before the table it belongs to is used.
    PrefsFailOnError(why);
    Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> list;
    PrefsFailOnError(lists->GetFieldList(kFieldListName, list.Out()));
    if (!list) PrefsFailOnError(HVServices::kErrGeneric);
    HVServices::FieldID field = 0;
    PrefsFailOnError(list->GetFirstField(&field));
    // The walk is the one of the stored values (Refloom::GetCheckBoxValues); it ends at the
    // first field the engine cannot name or follow.
    while (field != 0) {
      Ovalith::CBasePtr<HVServices::IString> name;
      // Stopping here keeps the names already read, and the rows after them simply have none.
      if (service->GetListFieldName(list.get(), field, name.Out()) != 0 || !name) break;
      m_fieldnames.push_back(pf::String::fromUtf8(name->c_str()).value_or(pf::String()));
      HVServices::FieldID next = 0;
      if (list->GetNextField(field, &next) != 0) break;
      field = next;
    }
  } catch (short) {
    // The alert is queued; the table shows its check boxes without names.
  }
}

long CompareFieldsDataSource::numberOfRowsInTableView(pf::TableView&) {
  return static_cast<long>(m_checkBoxValues.size());
}

pf::Value CompareFieldsDataSource::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                           pf::TableColumn& column,
                                                                           long row) {
  // Must come before the cast, which would turn a negative row into a huge index.
  if (row < 0) return pf::Value();
  const auto at = static_cast<std::size_t>(row);
  if (column.identifier() == "0")
    return at < m_checkBoxValues.size() ? pf::Value(m_checkBoxValues[at]) : pf::Value();
  // The names may be fewer than the values, so a row can have a check box and an empty name.
  if (column.identifier() == "1")
    return at < m_fieldnames.size() ? pf::Value(m_fieldnames[at].utf8().value_or("")) : pf::Value();
  return pf::Value();
}
