/*
 * Serves the dialogs' tables and windows: it fetches record set rows in ranges into a ring cache,
 * turns clicks on column titles into sort orders, and stores frames, widths and sorts as text
 * lines in the profile. Saving and restoring share one key scheme and line format, so both sides
 * must change together. A restored sort is only returned; the caller has to hand it to the table's
 * sort object for it to take effect.
 */
#include "wordaddin/dialogs/TableSupport.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "formats/wt/ProfileValues.h"
#include "pf/TextConversion.h"
#include "pf/ui/TableView.h"
#include "pf/ui/Window.h"

namespace CocoaDialogs {

namespace {

std::wstring AutosaveKey(const std::string& name) {
  return L"Dialogs\\" + pf::utf8ToWideReplacing(name);
}

}  // namespace

void RowCache::Clear() {
  for (Slot& slot : slots_)
    slot = Slot{};
}

// Negatives are rejected first: an empty slot holds -1, and -1 % 100 would give a negative index.
bool RowCache::IsCached(int row) const {
  return row >= 0 && slots_[static_cast<std::size_t>(row % kSlots)].row == row;
}

// The window spans at most 100 consecutive rows, so no two of them share a slot. In a set of 1000,
// once row 200 has filled 150 to 249, row 250 gives the window 200 to 299, trimmed to 250 to 299
// because the first 50 are cached. The returned reference can point into a slot, so a later Get or
// Clear may change what it shows.
const WT::RecordSetRow& RowCache::Get(int row, int count, const FetchRange& fetch) {
  static const WT::RecordSetRow kNone;
  if (row < 0) return kNone;
  Slot& slot = slots_[static_cast<std::size_t>(row % kSlots)];
  if (slot.row == row) return slot.value;
  int first = std::max(0, row - kSlots / 2);
  int last = std::min(count - 1, first + kSlots - 1);
  while (first < row && IsCached(first))
    ++first;
  while (last > row && IsCached(last))
    --last;
  if (last < first) return kNone;
  const std::vector<WT::RecordSetRow> rows = fetch(first, last);
  for (std::size_t k = 0; k < rows.size() && first + static_cast<int>(k) <= last; ++k) {
    const int index = first + static_cast<int>(k);
    slots_[static_cast<std::size_t>(index % kSlots)] = Slot{index, rows[k]};
  }
  // Checked again because fetch may answer fewer rows than asked, or row may lie past count.
  return slot.row == row ? slot.value : kNone;
}

void TableSort::setPrototype(const pf::TableColumn& column, SortDescriptor prototype) {
  prototypes_[column.identifier()] = std::move(prototype);
}

std::optional<SortDescriptor> TableSort::prototypeOf(const pf::TableColumn& column) const {
  auto it = prototypes_.find(column.identifier());
  if (it == prototypes_.end()) return std::nullopt;
  return it->second;
}

void TableSort::setDescriptors(std::vector<SortDescriptor> descriptors, pf::TableView& table) {
  descriptors_ = std::move(descriptors);
  showIndicators(table);
}

// With the order name, date, a click on date moves its prototype to the front and keeps name as
// the second key; another click only reverses date.
bool TableSort::columnClicked(pf::TableView& table, const pf::TableColumn& column) {
  std::optional<SortDescriptor> prototype = prototypeOf(column);
  if (!prototype) return false;
  std::vector<SortDescriptor> next = descriptors_;
  if (!next.empty() && next.front().key == prototype->key) {
    next.front().ascending = !next.front().ascending;
  } else {
    next.erase(std::remove_if(next.begin(), next.end(),
                              [&](const SortDescriptor& d) { return d.key == prototype->key; }),
               next.end());
    next.insert(next.begin(), *prototype);
  }
  setDescriptors(std::move(next), table);
  return true;
}

long TableSort::columnWithIdentifier(const pf::TableView& table, const std::string& identifier) {
  const auto& columns = table.tableColumns();
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i]->identifier() == identifier) return static_cast<long>(i);
  return -1;
}

void TableSort::showIndicators(pf::TableView& table) const {
  for (const auto& column : table.tableColumns()) {
    // Left empty unless the column's key leads the order; setting it on each column replaces the
    // indicator of the one that led before.
    std::string indicator;
    if (!descriptors_.empty()) {
      auto it = prototypes_.find(column->identifier());
      if (it != prototypes_.end() && it->second.key == descriptors_.front().key)
        indicator = descriptors_.front().ascending ? "NSAscendingSortIndicator"
                                                   : "NSDescendingSortIndicator";
    }
    table.setIndicatorImage_inTableColumn(indicator, *column);
  }
}

void SaveWindowFrame(const std::string& name, const pf::Window& window) {
  if (name.empty()) return;
  const pf::Rect f = window.frame();
  std::wostringstream line;
  line << f.minX() << L' ' << f.minY() << L' ' << f.width() << L' ' << f.height();
  (void)Refloom::WriteProfile(AutosaveKey(name + ".frame").c_str(), {line.str()});
}

void RestoreWindowFrame(const std::string& name, pf::Window& window) {
  std::vector<std::wstring> kept;
  if (name.empty() || !Refloom::ReadProfile(AutosaveKey(name + ".frame").c_str(), kept) ||
      kept.empty())
    return;
  std::wistringstream line(kept.front());
  double x = 0, y = 0, w = 0, h = 0;
  if (!(line >> x >> y >> w >> h)) return;
  // The dialog's minimum size must be set before this call to count here.
  const pf::Size least = window.minSize();
  // A frame smaller than the dialog can be is the dialog's own size.
  if (w < least.width || h < least.height || w > 10000 || h > 10000) return;
  window.setFrame(pf::Rect(x, y, w, h));
}

// Writes lines such as "column title 120" and "sort title 1". Identifiers and keys must hold no
// white space, because the reader splits each line at it.
void SaveTableColumns(const std::string& name, const pf::TableView& table, const TableSort* sort) {
  if (name.empty()) return;
  std::vector<std::wstring> lines;
  for (const auto& column : table.tableColumns())
    lines.push_back(L"column " + pf::utf8ToWideReplacing(column->identifier()) + L" " +
                    std::to_wstring(static_cast<int>(column->width())));
  if (sort)
    for (const SortDescriptor& d : sort->descriptors())
      lines.push_back(L"sort " + pf::utf8ToWideReplacing(d.key) + (d.ascending ? L" 1" : L" 0"));
  (void)Refloom::WriteProfile(AutosaveKey(name + ".columns").c_str(), lines);
}

// No value means that no sort line was read; widths may have been applied all the same. Sort lines
// keep their saved order, so the first still decides.
std::optional<std::vector<SortDescriptor>> RestoreTableColumns(const std::string& name,
                                                               pf::TableView& table) {
  std::vector<std::wstring> lines;
  if (name.empty() || !Refloom::ReadProfile(AutosaveKey(name + ".columns").c_str(), lines))
    return std::nullopt;
  std::vector<SortDescriptor> sort;
  bool sorted = false;
  for (const std::wstring& line : lines) {
    std::wistringstream in(line);
    std::wstring what, key;
    int value = 0;
    if (!(in >> what >> key >> value)) continue;
    const std::string id = pf::wideToUtf8Replacing(key);
    if (what == L"column") {
      // A saved column that the table does not have is ignored, as is a width outside 16 to 3999.
      const long at = TableSort::columnWithIdentifier(table, id);
      if (at >= 0 && value >= 16 && value < 4000)
        table.tableColumns()[static_cast<std::size_t>(at)]->setWidth(value);
    } else if (what == L"sort") {
      sort.push_back({id, value != 0});
      sorted = true;
    }
  }
  if (!sorted) return std::nullopt;
  return sort;
}

}  // namespace CocoaDialogs
