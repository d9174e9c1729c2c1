/*
 * Supplies a column of the generic type's field names under a heading row. The names are copied
 * out of the map once, in the order of the field list, and the table is then served from that
 * copy, so later changes to the map do not show until it is filled again.
 */
#include "app/preferences/Window/LeftColumnRefTypeTableSource.h"

#include "HVServices/RefTypeIds.h"
#include "app/core/Common/Text/LocalString.h"
#include "pf/Runtime.h"

void LeftColumnRefTypeTableSource::initDataSource_withFieldIDs(
    const Refloom::RefTypesMap* map, const Refloom::RefTypeFieldList& fields) {
  m_fieldCount = static_cast<int>(fields.size());
  auto generic =
      map ? map->find(HVServices::RefTypes::kGeneric) : Refloom::RefTypesMap::const_iterator();
  // The null map is tested first, because the iterator made for it may not be compared with
  // anything.
  if (!map || generic == map->end()) {
    pf::Runtime::current().log("Unable to access generic reference type map.");
    return;
  }
  m_fieldNames.clear();
  for (HVServices::FieldID field : fields) {
    auto name = generic->second.fieldNames.find(field);
    // A field without a name still takes a place, or the names after it would move up a row.
    m_fieldNames.push_back(name == generic->second.fieldNames.end()
                               ? pf::String()
                               : pf::String::fromWide(name->second).value_or(pf::String()));
  }
}

long LeftColumnRefTypeTableSource::numberOfRowsInTableView(pf::TableView&) {
  // The extra row is the heading: three fields make four rows, and row 3 shows the name at index
  // 2.
  return m_fieldCount + 1;
}

pf::Value LeftColumnRefTypeTableSource::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                                pf::TableColumn&,
                                                                                long row) {
  if (m_fieldCount <= 0 || row < 0) return pf::Value(std::string());
  if (row == 0) return pf::Value(Common::LocalString("Generic"));
  const auto at = static_cast<std::size_t>(row - 1);
  return pf::Value(at < m_fieldNames.size() ? m_fieldNames[at].utf8().value_or("") : std::string());
}
