/*
 * Turns each control's change into an edit of one search and turns that search back into lists for
 * the row to show. The edit methods ask the controller for the same lists that FillRow used and
 * take the control's index as a position in them, so an index holds only for the search as it
 * stood when the row was filled. FillRow writes as well as reads: it settles join, field, operator
 * and value in that order and stores the results. Saving copies the search into the controller
 * first, and loading copies the controller's search back over the rows.
 */
#include "app/search/SearchCriteriaTableModel.h"

#include <ctime>
#include <utility>

#include "app/search/CGlobalSearchSettings.h"
#include "app/search/CSearchController.h"
#include "pf/Clock.h"
#include "pf/Runtime.h"

SearchCriteriaTableModel::SearchCriteriaTableModel(CSearchController& controller)
    : m_controller(controller) {}

std::vector<SearchCriteriaTableModel::Item> SearchCriteriaTableModel::ItemList(
    const std::vector<std::int32_t>& ids, const std::vector<std::wstring>& names) {
  std::vector<Item> items;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    Item item;
    item.id = ids[i];
    // A separator keeps its slot, with an empty name, so that an item's index equals its position
    // in the id list. Ids {5, 0x5000, 7} give three items and 7 stays at index 2.
    item.separator = item.id == kSeparatorID ||
                     (item.id >= kFirstSeparatorRangeID && item.id <= kLastSeparatorRangeID);
    if (!item.separator && i < names.size()) item.name = names[i];
    items.push_back(std::move(item));
  }
  return items;
}

// Zero means a match at the front, no match, or an empty list. Callers therefore test for an empty
// list before they use the result as an index.
std::size_t SearchCriteriaTableModel::IndexOf(const std::vector<Item>& items, std::int64_t id) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!items[i].separator && items[i].id == id) return i;
  return 0;
}

// The mapping is asked for anew on each call, so the answer follows a changed field id at once.
// FillRow and fieldChanged rely on this when they compare the type before and after an edit.
std::int32_t SearchCriteriaTableModel::rowTypeForRow(std::size_t row) const {
  std::vector<std::int32_t> types;
  m_controller.GetRowTypeMapping(m_spec, types);
  return row < types.size() ? types[row] : CGlobalSearchSettings::kTextRow;
}

std::wstring SearchCriteriaTableModel::Today() {
  const double seconds = pf::Runtime::current().clock().now().secondsSince1970();
  const std::time_t now = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&now, &local);
  // The date takes ten characters and the terminator one, so sixteen are enough.
  wchar_t text[16];
  std::wcsftime(text, 16, L"%Y-%m-%d", &local);
  return text;
}

SearchCriteriaTableModel::Row SearchCriteriaTableModel::FillRow(std::size_t row) {
  Row out;
  if (!validRow(row)) return out;
  Common::SearchTerm& term = m_spec.terms[row];
  // Whatever row comes first loses its join, even if the search taken in by refreshSearchTable had
  // one there.
  if (row == 0) {
    term.booleanOp = kNoJoin;
    term.booleanName.clear();
  }

  std::vector<std::int32_t> ids;
  std::vector<std::wstring> names;
  m_controller.GetBooleanOperations(ids, names, &m_spec);
  out.joins = ItemList(ids, names);
  out.joinShown = term.booleanOp != kNoJoin;
  // A join id that is not in the list falls back to the first item, and that choice is stored, so
  // the criterion and the pop-up agree.
  if (out.joinShown && !out.joins.empty()) {
    out.join = IndexOf(out.joins, term.booleanOp);
    term.booleanOp = static_cast<std::int32_t>(out.joins[out.join].id);
    term.booleanName = out.joins[out.join].name;
  }

  // Taken before the field is settled: a field id that the list lacks is replaced below, which can
  // change the row's type.
  const std::int32_t typeBefore = rowTypeForRow(row);
  m_controller.GetFieldLists(ids, names, m_spec);
  out.fields = ItemList(ids, names);
  if (!out.fields.empty()) {
    // An id of 0 means that no field is set by id, so the field is looked for by name. The first
    // match wins, and without one the first field is taken.
    if (term.fieldID != 0) {
      out.field = IndexOf(out.fields, term.fieldID);
    } else {
      out.field = 0;
      for (std::size_t i = 0; i < out.fields.size(); ++i)
        if (!out.fields[i].separator && out.fields[i].name == term.fieldName) {
          out.field = i;
          break;
        }
    }
    term.fieldID = static_cast<std::int32_t>(out.fields[out.field].id);
    term.fieldName = out.fields[out.field].name;
  }
  // Must come before the defaults below, which fill only an empty value: a text row that turns
  // into a date row drops its text here and then gets today's date.
  if (rowTypeForRow(row) != typeBefore) term.value.clear();

  // The operators depend on the field, so this has to follow the choice of field above.
  m_controller.GetSearchOperations(ids, names, m_spec, term.fieldID);
  out.operators = ItemList(ids, names);
  if (!out.operators.empty()) {
    out.comparison = IndexOf(out.operators, term.comparison);
    term.comparison = static_cast<std::int32_t>(out.operators[out.comparison].id);
    term.comparisonName = out.operators[out.comparison].name;
  }

  out.rowType = rowTypeForRow(row);
  // The default goes into the criterion and not just into the row, so the search runs with what
  // the editor shows even if the user never touches it.
  if (out.rowType == CGlobalSearchSettings::kDateRow && term.value.empty()) term.value = Today();
  if (out.rowType == CGlobalSearchSettings::kRatingRow && term.value.empty()) term.value = L"0";
  out.text = term.value;
  out.canAdd = canAddTerm();
  out.canRemove = canRemoveTerm();
  return out;
}

void SearchCriteriaTableModel::operatorChanged(std::size_t row, std::size_t item) {
  if (!validRow(row) || m_spec.terms[row].booleanOp == kNoJoin) return;
  std::vector<std::int32_t> ids;
  std::vector<std::wstring> names;
  m_controller.GetBooleanOperations(ids, names, &m_spec);
  const std::vector<Item> joins = ItemList(ids, names);
  if (item >= joins.size() || joins[item].separator) return;
  m_spec.terms[row].booleanOp = static_cast<std::int32_t>(joins[item].id);
  m_spec.terms[row].booleanName = joins[item].name;
}

// Call this after the new field id is stored, since the operators are asked for by that id. The
// row must already be checked, and the name list must run parallel to the ids.
void SearchCriteriaTableModel::resetSearchTerm(std::size_t row) {
  Common::SearchTerm& term = m_spec.terms[row];
  std::vector<std::int32_t> ids;
  std::vector<std::wstring> names;
  m_controller.GetSearchOperations(ids, names, m_spec, term.fieldID);
  if (!ids.empty()) {
    term.comparison = ids.front();
    term.comparisonName = names.front();
  }
  term.value.clear();
}

void SearchCriteriaTableModel::fieldChanged(std::size_t row, std::size_t item) {
  if (!validRow(row)) return;
  std::vector<std::int32_t> ids;
  std::vector<std::wstring> names;
  m_controller.GetFieldLists(ids, names, m_spec);
  const std::vector<Item> fields = ItemList(ids, names);
  if (item >= fields.size() || fields[item].separator) return;
  // The old type has to be read before the next lines overwrite the field id.
  const std::int32_t typeBefore = rowTypeForRow(row);
  m_spec.terms[row].fieldID = static_cast<std::int32_t>(fields[item].id);
  m_spec.terms[row].fieldName = fields[item].name;
  // A date never stays in a text row, nor text in a date or rating row.
  if (rowTypeForRow(row) != typeBefore) resetSearchTerm(row);
}

void SearchCriteriaTableModel::qualifierChanged(std::size_t row, std::size_t item) {
  if (!validRow(row)) return;
  std::vector<std::int32_t> ids;
  std::vector<std::wstring> names;
  m_controller.GetSearchOperations(ids, names, m_spec, m_spec.terms[row].fieldID);
  const std::vector<Item> operators = ItemList(ids, names);
  if (item >= operators.size() || operators[item].separator) return;
  m_spec.terms[row].comparison = static_cast<std::int32_t>(operators[item].id);
  m_spec.terms[row].comparisonName = operators[item].name;
}

void SearchCriteriaTableModel::termChanged(std::size_t row, const std::wstring& text) {
  if (validRow(row)) m_spec.terms[row].value = text;
}

void SearchCriteriaTableModel::dateChanged(std::size_t row, const std::wstring& date) {
  termChanged(row, date);
}

void SearchCriteriaTableModel::ratingChanged(std::size_t row, const std::wstring& rating) {
  termChanged(row, rating);
}

bool SearchCriteriaTableModel::addRow(std::size_t row) {
  if (!validRow(row) || !canAddTerm()) return false;
  Common::SearchTerm fresh;
  // The new criterion goes in at row + 1: "+" on row 0 of two puts it at index 1 and moves the old
  // second row to 2. It holds the defaults of SearchTerm until FillRow settles its choices.
  m_spec.terms.insert(m_spec.terms.begin() + static_cast<std::ptrdiff_t>(row) + 1, fresh);
  return true;
}

bool SearchCriteriaTableModel::removeRow(std::size_t row) {
  if (!validRow(row) || !canRemoveTerm()) return false;
  m_spec.terms.erase(m_spec.terms.begin() + static_cast<std::ptrdiff_t>(row));
  // When row 0 goes, the old row 1 moves to the front and still carries its "And" or "Or", which
  // has nothing before it to join.
  if (!m_spec.terms.empty()) {
    m_spec.terms.front().booleanOp = kNoJoin;
    m_spec.terms.front().booleanName.clear();
  }
  return true;
}

void SearchCriteriaTableModel::refreshSearchTable(const Common::SearchSpec& spec) {
  m_spec = spec;
}

bool SearchCriteriaTableModel::canAddTerm() const {
  return m_controller.CanAddTerm(m_spec);
}

bool SearchCriteriaTableModel::canRemoveTerm() const {
  return m_controller.CanRemoveTerm(m_spec);
}

bool SearchCriteriaTableModel::isValidSearch() const {
  return m_controller.ValidateSearchSpec(m_spec);
}

bool SearchCriteriaTableModel::clearEnabled() const {
  return m_controller.HasExecutedSearch();
}

bool SearchCriteriaTableModel::searchEnabled() const {
  return isValidSearch() && !m_controller.IsRunning();
}

bool SearchCriteriaTableModel::search(HVServices::IDatabase* database,
                                      HVServices::IRecordList* showing) {
  if (!isValidSearch()) return false;
  Ovalith::CBasePtr<HVServices::IRecordList> output;
  return m_controller.SearchLocal(m_spec, true, database, showing, output);
}

void SearchCriteriaTableModel::clearSearch() {
  loadDefaults();
  m_controller.ClearSearch();
}

void SearchCriteriaTableModel::saveQuery(std::function<void()> saved) {
  // SaveSearchCriteria takes no search, so the edited one must be in the controller before the
  // call.
  m_controller.SetSearchSpec(m_spec);
  m_controller.SaveSearchCriteria(std::move(saved));
}

void SearchCriteriaTableModel::loadQuery(std::function<void()> loaded) {
  // The callback holds a plain `this`, so the model must live until it has run. The rows are
  // refreshed before `loaded` is called, so that function already sees the new search.
  m_controller.LoadSearchCriteria([this, loaded] {
    refreshSearchTable(m_controller.GetSearchSpec());
    if (loaded) loaded();
  });
}

bool SearchCriteriaTableModel::saveDefaults() {
  m_controller.SetSearchSpec(m_spec);
  return m_controller.SaveDefaults();
}

void SearchCriteriaTableModel::loadDefaults() {
  m_controller.LoadDefaults();
  refreshSearchTable(m_controller.GetSearchSpec());
}

bool SearchCriteriaTableModel::convertToSmartGroup() {
  return m_controller.ConvertToSmartGroup(m_spec);
}

void SearchCriteriaTableModel::insertText(std::size_t row, std::size_t location, std::size_t length,
                                          const std::wstring& text) {
  if (!validRow(row)) return;
  std::wstring& value = m_spec.terms[row].value;
  // A location equal to the size appends, while one beyond it would make replace throw. A length
  // that runs past the end is cut there: "ab" with location 1, length 5 and a line break becomes
  // "a" and the break.
  if (location > value.size()) return;
  value.replace(location, length, text);
}
