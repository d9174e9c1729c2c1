#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/wt/SearchSpec.h"

namespace pf {
class TableColumn;
class TableView;
class Window;
}  // namespace pf

// What the dialogs' tables share: the ring cache of the rows of a record set, the sort of a
// table by its columns, and the frames and columns kept between runs.
namespace CocoaDialogs {

// The rows of a record set as a table shows them: 100 slots, a row in slot row mod 100. A
// miss fetches up to 100 rows around the row (from 50 before it) in one range, without the
// rows at either end that are cached already.
class RowCache {
 public:
  static constexpr int kSlots = 100;
  using FetchRange = std::function<std::vector<WT::RecordSetRow>(int first, int last)>;

  RowCache() { Clear(); }
  void Clear();
  bool IsCached(int row) const;
  // The row of a set of count rows; fetch answers the rows from first to last.
  const WT::RecordSetRow& Get(int row, int count, const FetchRange& fetch);

 private:
  struct Slot {
    int row = -1;
    WT::RecordSetRow value;
  };
  std::array<Slot, kSlots> slots_;
};

// A table's order: sort descriptors (the first decides), each column's prototype, shown by
// the columns' sort indicators; a click on a column's title sorts by it, a second click the
// other way.
struct SortDescriptor {
  std::string key;
  bool ascending = true;
  bool operator==(const SortDescriptor&) const = default;
};

class TableSort {
 public:
  void setPrototype(const pf::TableColumn& column, SortDescriptor prototype);
  std::optional<SortDescriptor> prototypeOf(const pf::TableColumn& column) const;
  const std::vector<SortDescriptor>& descriptors() const { return descriptors_; }
  void setDescriptors(std::vector<SortDescriptor> descriptors, pf::TableView& table);
  // A click on the column's title: its prototype first (reversed when it is first already);
  // false when the column has no prototype.
  bool columnClicked(pf::TableView& table, const pf::TableColumn& column);
  // The position of the column whose identifier is the key, -1 when none.
  static long columnWithIdentifier(const pf::TableView& table, const std::string& identifier);

 private:
  void showIndicators(pf::TableView& table) const;
  std::map<std::string, SortDescriptor> prototypes_;
  std::vector<SortDescriptor> descriptors_;
};

// What a dialog keeps of its window and its table between runs, under its autosave names:
// the frame, the columns' widths and the table's sort.
void SaveWindowFrame(const std::string& name, const pf::Window& window);
void RestoreWindowFrame(const std::string& name, pf::Window& window);
void SaveTableColumns(const std::string& name, const pf::TableView& table, const TableSort* sort);
// The columns' widths; the sort kept, if any.
std::optional<std::vector<SortDescriptor>> RestoreTableColumns(const std::string& name,
                                                               pf::TableView& table);

}  // namespace CocoaDialogs
