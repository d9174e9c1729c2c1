/*
 * Turns key events into a growing prefix and selects the first table row whose text in one column
 * starts with it. Both public entry points drop function keys, let preProcessEvent update
 * m_subString, and then search either row by row or by halves. The prefix and the time of the last
 * key are the only state kept between events; row texts are read afresh from the delegate or data
 * source for each search. When nothing matches, the selection stays as it was.
 */
#include "app/core/Window/OZTableSelectionBehavior.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>

#include "pf/ui/AttributedString.h"

namespace {

pf::TableViewDataSource* typeSelectSource(pf::TableView& table) {
  return dynamic_cast<pf::TableViewDataSource*>(table.dataSource());
}

// Compares UTF-16 units exactly, so both sides must already be upper-cased; an empty prefix fits
// any text.
bool hasUnitPrefix(const pf::String& s, const pf::String& prefix) {
  return s.length() >= prefix.length() &&
         s.units().compare(0, prefix.length(), prefix.units()) == 0;
}

}  // namespace

bool OZTableSelectionBehavior::isCharacterKeyEvent(const pf::Event& e) {
  for (char16_t c : e.characters)
    if (c >= 0xF700 && c <= 0xF747) return false;
  return true;
}

void OZTableSelectionBehavior::preProcessEvent(const pf::Event& e) {
  // The pause is measured from the previous key, not from the start of the word: "s" at 10.0 and
  // "m" at 10.3 give "sm", then "a" at 10.9 starts again with "a". A gap of exactly 0.5 still
  // continues the prefix.
  if (e.timestamp - m_lastEventTime > kTypingPause)
    m_subString = pf::String(e.characters);
  else
    m_subString.append(pf::String(e.characters));
  m_lastEventTime = e.timestamp;
}

void OZTableSelectionBehavior::selectRowIn_with_use(pf::TableView& table, const pf::Event& e,
                                                    std::int32_t column) {
  if (!isCharacterKeyEvent(e)) return;
  preProcessEvent(e);
  selectRowIn_use(table, column);
}

void OZTableSelectionBehavior::selectSortedRowIn_with_use(pf::TableView& table, const pf::Event& e,
                                                          std::int32_t column) {
  if (!isCharacterKeyEvent(e)) return;
  preProcessEvent(e);
  selectSortedRowIn_use(table, column);
}

pf::String OZTableSelectionBehavior::upperCased(const pf::String& s) {
  icu::UnicodeString u(reinterpret_cast<const UChar*>(s.data()), int32_t(s.length()));
  // The root locale keeps the result independent of the user's language. The text may grow, as "ß"
  // becomes "SS", so lengths and positions of the original do not carry over.
  u.toUpper(icu::Locale::getRoot());
  return pf::String::fromUtf16(reinterpret_cast<const char16_t*>(u.getBuffer()),
                               std::size_t(u.length()));
}

pf::String OZTableSelectionBehavior::cellText(pf::TableViewDataSource& ds, pf::TableView& table,
                                              pf::TableColumn& column, long row) {
  // A delegate of this type has the last word: when it gives no text the row counts as empty, and
  // the cell's value is not consulted.
  if (auto* d = dynamic_cast<OZTypeSelectDelegate*>(table.delegate()))
    return d->tableView_typeSelectStringForTableColumn_row(table, column, row)
        .value_or(pf::String());
  pf::Value v = ds.tableView_objectValueForTableColumn_row(table, column, row);
  if (const std::string* s = v.ifString()) return pf::String::literal(*s);
  if (v.isInteger()) return pf::String::literal(std::to_string(v.integerValue()));
  if (pf::Ref<pf::AttributedString> marked = v.objectAs<pf::AttributedString>())
    return marked->string();
  return {};
}

bool OZTableSelectionBehavior::matches(pf::TableViewDataSource& ds, pf::TableView& table,
                                       pf::TableColumn& column, long row,
                                       const pf::String& prefix) const {
  return hasUnitPrefix(upperCased(cellText(ds, table, column, row)), prefix);
}

void OZTableSelectionBehavior::selectOnly(pf::TableView& table, long row) {
  table.selectRowIndexes_byExtendingSelection({row}, false);
  table.scrollRowToVisible(row);
}

void OZTableSelectionBehavior::selectRowIn_use(pf::TableView& table, std::int32_t column) {
  pf::TableViewDataSource* ds = typeSelectSource(table);
  if (!ds || column < 0 || column >= table.numberOfColumns()) return;
  pf::TableColumn& col = *table.tableColumns()[std::size_t(column)];
  pf::String prefix = upperCased(m_subString);
  long n = ds->numberOfRowsInTableView(table);
  for (long row = 0; row < n; ++row) {
    if (matches(*ds, table, col, row, prefix)) {
      selectOnly(table, row);
      return;
    }
  }
}

// Compares neighbours from the top and stops at the first pair that differs: "Ant", "Ant", "Bee"
// gives -1 at the second comparison. Later rows are not read.
int OZTableSelectionBehavior::determineSortingOrder_of_col(pf::TableViewDataSource& ds,
                                                           pf::TableView& table,
                                                           pf::TableColumn& column) {
  long n = ds.numberOfRowsInTableView(table);
  if (n < 2) return 0;
  pf::String prev = cellText(ds, table, column, 0);
  for (long row = 1; row < n; ++row) {
    pf::String next = cellText(ds, table, column, row);
    auto order = prev <=> next;
    if (order < 0) return -1;
    if (order > 0) return 1;
    prev = std::move(next);
  }
  return 0;
}

void OZTableSelectionBehavior::selectSortedRowIn_use(pf::TableView& table, std::int32_t column) {
  pf::TableViewDataSource* ds = typeSelectSource(table);
  if (!ds || column < 0 || column >= table.numberOfColumns()) return;
  pf::TableColumn& col = *table.tableColumns()[std::size_t(column)];
  int order = determineSortingOrder_of_col(*ds, table, col);
  // With no known direction the search by halves could not tell which half to drop, so the rows
  // are tried one by one.
  if (order == 0) {
    selectRowIn_use(table, column);
    return;
  }
  pf::String prefix = upperCased(m_subString);
  long low = 0, high = ds->numberOfRowsInTableView(table) - 1;
  while (low <= high) {
    long probe = low + (high - low) / 2;
    pf::String value = upperCased(cellText(*ds, table, col, probe));
    if (hasUnitPrefix(value, prefix)) {
      // The probe may land anywhere within a run of matching rows; stepping back finds the first
      // of them.
      while (probe > 0 && matches(*ds, table, col, probe - 1, prefix))
        --probe;
      selectOnly(table, probe);
      return;
    }
    // The two cannot be equal here, as equal text would have passed the prefix test. A result that
    // equals the order means the match lies further down: in ascending "ANT", "BEE", "CAT", "DOG"
    // with prefix "C", the probe at 1 gives -1, low becomes 2, and the next probe finds "CAT".
    auto c = value <=> prefix;
    int result = c < 0 ? -1 : (c > 0 ? 1 : 0);
    if (result == order)
      low = probe + 1;
    else
      high = probe - 1;
  }
}
