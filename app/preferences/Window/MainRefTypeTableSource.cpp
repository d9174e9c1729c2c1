/*
 * Holds an editable copy of one reference type's name and field names. The field list and map are
 * set first, then a type is chosen and its texts are copied out; edits change only the copy until
 * it is saved into the map. Switching to another type found in the map replaces the copy, so edits
 * have to be saved before that.
 */
#include "app/preferences/Window/MainRefTypeTableSource.h"

#include "foundation/Common/TextRule.h"
#include "pf/Runtime.h"
#include "pf/ui/Font.h"

void MainRefTypeTableSource::initDataSource_withFieldIDs(Refloom::RefTypesMap* map,
                                                         const Refloom::RefTypeFieldList& fields) {
  m_fieldCount = static_cast<int>(fields.size());
  m_fieldList = fields;
  // Only the pointer is kept, so the map must outlive its use here, and saving changes the
  // caller's own map.
  m_refTypesMap = map;
}

void MainRefTypeTableSource::updateDataSource(HVServices::ReferenceTypeID type) {
  m_currentRefTypeID = type;
  auto it = m_refTypesMap ? m_refTypesMap->find(type) : Refloom::RefTypesMap::iterator();
  if (!m_refTypesMap || it == m_refTypesMap->end()) {
    pf::Runtime::current().log("Unable to find current reference type in map.");
    return;
  }
  m_refTypeName = pf::String::fromWide(it->second.name).value_or(pf::String());
  m_fieldNames.clear();
  for (HVServices::FieldID field : m_fieldList) {
    // A missing name becomes an empty text, which keeps position r in the names matched to
    // position r in the field list.
    auto name = it->second.fieldNames.find(field);
    m_fieldNames.push_back(name == it->second.fieldNames.end()
                               ? pf::String()
                               : pf::String::fromWide(name->second).value_or(pf::String()));
  }
}

// Builds a whole new entry from the shown texts and puts it in the place of the old one.
void MainRefTypeTableSource::save() {
  if (!m_refTypesMap) return;
  Refloom::RefTypeInfo entry;
  (void)Refloom::LoadRefTypeInfoName(m_currentRefTypeID, Common::WideText(m_refTypeName), entry);
  // Every field of the list gets an entry, an empty one where no name was loaded.
  for (std::size_t r = 0; r < m_fieldList.size(); ++r)
    entry.fieldNames[m_fieldList[r]] =
        r < m_fieldNames.size() ? Common::WideText(m_fieldNames[r]) : std::wstring();
  // The old entry has to go first, since emplace leaves an existing key untouched.
  m_refTypesMap->erase(m_currentRefTypeID);
  m_refTypesMap->emplace(m_currentRefTypeID, std::move(entry));
}

// Row 0 is the type's name and row 1 the first field, so a field's index is one less than its row;
// a row past the names gives an empty text.
pf::String MainRefTypeTableSource::dataForRow(long row) const {
  if (m_fieldCount <= 0 || row < 0) return pf::String();
  if (row == 0) return m_refTypeName;
  const auto at = static_cast<std::size_t>(row - 1);
  return at < m_fieldNames.size() ? m_fieldNames[at] : pf::String();
}

void MainRefTypeTableSource::setData_forRow(const pf::String& text, long row) {
  if (row == 0) {
    m_refTypeName = text;
    return;
  }
  const auto at = static_cast<std::size_t>(row - 1);
  // The row is tested before the index is used, because a negative row would have wrapped to a
  // huge one; rows without a name slot are ignored.
  if (row > 0 && at < m_fieldNames.size()) m_fieldNames[at] = text;
}

long MainRefTypeTableSource::numberOfRowsInTableView(pf::TableView&) {
  return m_fieldCount + 1;
}

pf::Value MainRefTypeTableSource::tableView_objectValueForTableColumn_row(pf::TableView& table,
                                                                          pf::TableColumn&,
                                                                          long row) {
  if (m_fieldCount <= 0) return pf::Value(std::string());
  // The type's name stands out in bold above its fields.
  pf::Ref<pf::Font> font =
      row == 0 ? pf::Font::boldSystemFontOfSize(13) : pf::Font::systemFontOfSize(13);
  (void)table;
  // The text travels with its font as an attributed string, so the bold heading needs no cell of
  // its own.
  return pf::Value(pf::Ref<pf::Object>(pf::make<pf::AttributedString>(
      dataForRow(row),
      pf::AttributedString::Attributes{{pf::FontAttributeName, pf::Value(font)}})));
}
