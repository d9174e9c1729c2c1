/*
 * Turns the stored choice of list columns into table columns and edits that choice. Fields,
 * headings and widths are parallel arrays, read and written through PreferencesController.
 * applyColumns builds a column for each used position, and headerMenu lists the fields to switch
 * on or off. toggleField only returns changed arrays, so its caller has to store and apply them. A
 * spacer position holds kEmptyField in the arrays but gets no column, so the table can have fewer
 * columns than the arrays have entries.
 */
#include "app/references/Window/List/OZListColumns.h"

#include <algorithm>
#include <set>

#include "HVServices/FieldIds.h"
#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Application/RefTypeLookup.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/preferences/Window/PreferencesController.h"
#include "app/references/Window/Fields/OZCustomImageCell.h"
#include "app/references/Window/Fields/OZCustomTextFieldCell.h"
#include "app/references/Window/List/OZRecordListCells.h"
#include "foundation/Common/TextRule.h"
#include "pf/NotificationCenter.h"
#include "pf/UserDefaults.h"
#include "pf/ui/MenuItem.h"

namespace {

// Rating has to be tested first, because isImageField is true for it as well and would make it an
// Icon column.
OZListColumn::Kind columnKind(HVServices::FieldID field) {
  if (field == HVServices::Fields::kRating) return OZListColumn::Kind::Rating;
  return OZRecordListCells::isImageField(field) ? OZListColumn::Kind::Icon
                                                : OZListColumn::Kind::Text;
}
}  // namespace

// The two limits read m_kind, so the header must go on declaring it before them. A rating column
// asked for at 50 comes out 80 wide and has no maximum.
OZListColumn::OZListColumn(HVServices::FieldID field, double width)
    : pf::TableColumn(std::to_string(field), width),
      m_field(field),
      m_kind(columnKind(field)),
      m_minWidth(m_kind == Kind::Rating ? 80 : 16),
      m_maxWidth(m_kind == Kind::Rating ? 0 : 2000) {
  if (m_kind == Kind::Rating) setWidth(std::max(width, 80.0));
  if (m_kind == Kind::Text)
    setDataCell(pf::make<OZCustomTextFieldCell>());
  else
    setDataCell(pf::make<OZCustomImageCell>());
}

std::vector<HVServices::FieldID> OZListColumns::GetDisplayFields() {
  std::vector<HVServices::FieldID> fields = PreferencesController::GetDisplayFields();
  // An id of 0 or below becomes the spacer, so later code can compare with kEmptyField alone.
  for (HVServices::FieldID& f : fields)
    if (f <= 0) f = kEmptyField;
  return fields;
}

std::vector<std::wstring> OZListColumns::GetDisplayHeaders() {
  return PreferencesController::GetDisplayHeaders();
}

std::optional<std::vector<double>> OZListColumns::GetColumnWidths() {
  return PreferencesController::GetColumnWidths();
}

double OZListColumns::GetColumnWidthDefaults(HVServices::FieldID field) {
  return PreferencesController::GetColumnWidthDefaults(field);
}

void OZListColumns::setColumnWidths(const std::vector<double>& widths) {
  PreferencesController::setColumnWidths(widths);
}

void OZListColumns::setDisplayFields_headings(const std::vector<HVServices::FieldID>& fields,
                                              const std::vector<std::wstring>& headings) {
  PreferencesController::setDisplayFields_headings(fields, headings);
}

// Works on the list with its spacers taken out, so position counts shown columns as the table
// does. Example: for A, spacer, B, C, choosing D at position 1 gives A, B, C after the removal,
// then A, D, B, C, then six spacers.
OZListColumns::Choice OZListColumns::toggleField(Choice c, HVServices::FieldID chosen,
                                                 const std::wstring& title, long position) {
  // The arrays may come with different lengths. Headings and widths are brought to the length of
  // fields first, since the loop below erases the same index in all three.
  while (c.headings.size() < c.fields.size())
    c.headings.emplace_back();
  while (c.widths.size() < c.fields.size())
    c.widths.push_back(GetColumnWidthDefaults(c.fields[c.widths.size()]));
  c.headings.resize(c.fields.size());
  c.widths.resize(c.fields.size());
  bool wasShown = false;
  // Going backwards keeps the indexes still to be visited valid after an erase.
  for (std::size_t i = c.fields.size(); i-- > 0;) {
    if (c.fields[i] != chosen && c.fields[i] != kEmptyField) continue;
    wasShown = wasShown || c.fields[i] == chosen;
    c.fields.erase(c.fields.begin() + static_cast<long>(i));
    c.headings.erase(c.headings.begin() + static_cast<long>(i));
    c.widths.erase(c.widths.begin() + static_cast<long>(i));
  }
  if (!wasShown) {
    using F = HVServices::Fields;
    // These three become Icon columns, which get no title; the rating column shows images too but
    // keeps its heading.
    const bool icon = chosen == F::kFileAttachments || chosen == F::kFigure || chosen == F::kRead;
    const std::wstring heading = icon ? std::wstring() : title;
    const double width = GetColumnWidthDefaults(chosen);
    const long left = static_cast<long>(c.fields.size());
    if (position == -1) {
      c.fields.push_back(chosen);
      c.headings.push_back(heading);
      c.widths.push_back(width);
    } else if (position >= 0 && position < left) {
      c.fields.insert(c.fields.begin() + position, chosen);
      c.headings.insert(c.headings.begin() + position, heading);
      c.widths.insert(c.widths.begin() + position, width);
    }
  }
  while (c.fields.size() < kPositions) {
    c.fields.push_back(kEmptyField);
    c.headings.emplace_back();
    c.widths.push_back(0);
  }
  return c;
}

// Example: for A, spacer, B in a table without columns, position 2 adds three plain columns and
// replaces the last with B, position 1 removes its plain column so that B moves to 1, and position
// 0 replaces the remaining plain one with A.
void OZListColumns::applyColumns(pf::TableView& table,
                                 const std::vector<HVServices::FieldID>& fields,
                                 const std::vector<std::wstring>& headings,
                                 const std::optional<std::vector<double>>& widths) {
  // From the last position, so that removing an empty position's column never shifts a
  // column still to be set up.
  for (std::size_t i = fields.size(); i-- > 0;) {
    const HVServices::FieldID field = fields[i];
    const long position = static_cast<long>(i);
    if (field == kEmptyField) {
      if (position < table.numberOfColumns()) {
        // The reference keeps the column alive while the table drops its own.
        pf::Ref<pf::TableColumn> old = table.tableColumns()[i];
        table.removeTableColumn(*old);
      }
      continue;
    }
    // Widths belong to positions, not to fields; where the stored list ends early, the field's
    // default is used.
    const double width =
        widths && i < widths->size() ? (*widths)[i] : GetColumnWidthDefaults(field);
    auto column = pf::make<OZListColumn>(field, width);
    if (i < headings.size() && column->kind() != OZListColumn::Kind::Icon)
      column->setTitle(pf::String::fromWide(headings[i]).value_or(pf::String()));
    while (table.numberOfColumns() <= position)
      table.addTableColumn(pf::make<pf::TableColumn>());
    pf::Ref<pf::TableColumn> old = table.tableColumns()[i];
    table.removeTableColumn(*old);
    table.addTableColumn(column);
    table.moveColumn(table.numberOfColumns() - 1, position);
  }
  sizeLastColumnToFit(table);
}

// Widens the last column but never narrows it. Example: in a table 500 wide with a spacing of 3
// and columns of 100 and 50, used is 103 and fill is 500 - 103 - 3 = 394, so the last column goes
// from 50 to 394.
void OZListColumns::sizeLastColumnToFit(pf::TableView& table) {
  if (table.numberOfColumns() == 0) return;
  double used = 0;
  const auto& columns = table.tableColumns();
  for (std::size_t i = 0; i + 1 < columns.size(); ++i)
    used += columns[i]->width() + table.intercellSpacing().width;
  pf::TableColumn& last = *columns.back();
  const double fill = table.frame().width() - used - table.intercellSpacing().width;
  auto* listColumn = dynamic_cast<OZListColumn*>(&last);
  const double most = listColumn && listColumn->maxWidth() > 0 ? listColumn->maxWidth() : fill;
  if (fill > last.width()) last.setWidth(std::min(fill, most));
}

// The engine's calls return 0 on success. Without the field list the menu comes back empty; if the
// walk through the list fails midway, the items made so far are returned.
pf::Ref<pf::Menu> OZListColumns::headerMenu(const std::vector<HVServices::FieldID>& fields,
                                            pf::Object* target) {
  auto menu = pf::make<pf::Menu>();
  menu->setAutoenablesItems(false);
  HVServices::IReferenceType* service = GetRefTypeService();
  Ovalith::CBasePtr<HVServices::IReferenceTypeTable> table;
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> list;
  if (!service || service->GetReferenceTypeTable(table.Out()) != 0 || !table ||
      table->GetFieldList("Display Fields", list.Out()) != 0 || !list)
    return menu;
  // A set, so that a field stored twice counts once towards the limits below.
  std::set<HVServices::FieldID> distinct(fields.begin(), fields.end());
  const std::size_t shown = distinct.size() - (distinct.count(kEmptyField) ? 1 : 0);
  HVServices::FieldID id = 0;
  if (service->GetFirstListField(list.get(), &id) != 0) return menu;
  while (id != 0) {
    if (id != kEmptyField) {
      Ovalith::CBasePtr<HVServices::IString> name;
      std::string title;
      if (service->GetListFieldName(list.get(), id, name.Out()) == 0 && name) title = name->c_str();
      auto item = pf::make<pf::MenuItem>(pf::String::fromUtf8(title).value_or(pf::String()),
                                         pf::Selector("onLibraryHeaderMenuHit:"));
      item->setRepresentedObject(pf::Value(static_cast<std::int64_t>(id)));
      item->setTarget(target);
      // This is the rule for adding a field; the loop below replaces it with the rule for removing
      // one when the field is already shown.
      item->setEnabled(shown <= 9);
      // Empty columns may stand anywhere among the shown ones.
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] != id) continue;
        item->setState(1);
        item->setEnabled(shown >= 2);
      }
      menu->addItem(item);
    }
    HVServices::FieldID next = 0;
    if (service->GetNextListField(list.get(), id, &next) != 0) break;
    id = next;
  }
  return menu;
}
