#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "app/core/Common/Search/SearchSpec.h"

class CSearchController;

// The criteria of a search panel, one row a criterion: join, field, operator and term. It
// owns the search being edited, fills each row's choices from the tab's search controller,
// writes every choice back into the search, and hands the search to the controller to run,
// save, keep as the defaults or make a smart group of. It knows no view: the panel shows
// what FillRow answers and reports each control's change here.
class SearchCriteriaTableModel {
 public:
  // Separator ids in an item list, fixed by the field lists.
  static constexpr std::int64_t kSeparatorID = 0x5000;
  static constexpr std::int64_t kFirstSeparatorRangeID = 0x5200;
  static constexpr std::int64_t kLastSeparatorRangeID = 0x5300;
  static constexpr std::int32_t kNoJoin = 20003;  // the first row joins nothing

  struct Item {
    std::int64_t id = 0;
    std::wstring name;
    bool separator = false;
  };
  // What one row shows.
  struct Row {
    bool joinShown = false;
    std::vector<Item> joins;
    std::size_t join = 0;  // index of the chosen item
    std::vector<Item> fields;
    std::size_t field = 0;
    std::vector<Item> operators;
    std::size_t comparison = 0;
    std::int32_t rowType = 0;  // 0 text, 1 date, 2 rating
    std::wstring text;         // the term editor of the row's type shows this
    bool canAdd = false;
    bool canRemove = false;
  };

  explicit SearchCriteriaTableModel(CSearchController& controller);

  // Items from parallel id and name lists; ids in the separator ranges become separators.
  static std::vector<Item> ItemList(const std::vector<std::int32_t>& ids,
                                    const std::vector<std::wstring>& names);
  // The index of the item with the id, or of the first item.
  static std::size_t IndexOf(const std::vector<Item>& items, std::int64_t id);

  const Common::SearchSpec& searchSpec() const { return m_spec; }
  std::size_t numberOfRows() const { return m_spec.terms.size(); }
  std::int32_t rowTypeForRow(std::size_t row) const;

  // The row's choices; what it chooses is written back into its criterion, so the search
  // always names what the rows show.
  Row FillRow(std::size_t row);

  // A control of a row changed to the item (or text) given; rows out of range change
  // nothing.
  void operatorChanged(std::size_t row, std::size_t item);
  void fieldChanged(std::size_t row, std::size_t item);
  void qualifierChanged(std::size_t row, std::size_t item);
  void termChanged(std::size_t row, const std::wstring& text);
  // A date as "yyyy-MM-dd", a rating as the rating control's text.
  void dateChanged(std::size_t row, const std::wstring& date);
  void ratingChanged(std::size_t row, const std::wstring& rating);

  // "+" of a row: a new criterion below it. "-": the row goes, and the row then first
  // joins nothing. False when the controller's limits refuse.
  bool addRow(std::size_t row);
  bool removeRow(std::size_t row);

  // Takes a whole search to edit.
  void refreshSearchTable(const Common::SearchSpec& spec);

  bool canAddTerm() const;
  bool canRemoveTerm() const;
  bool isValidSearch() const;
  // The Clear and Search buttons.
  bool clearEnabled() const;
  bool searchEnabled() const;

  // Commands of the panel.
  bool search(HVServices::IDatabase* database, HVServices::IRecordList* showing);
  void clearSearch();
  void saveQuery(std::function<void()> saved);
  void loadQuery(std::function<void()> loaded);
  bool saveDefaults();
  void loadDefaults();
  bool convertToSmartGroup();
  // Inserts a line break or a tab into the row's term at the range (in characters).
  void insertText(std::size_t row, std::size_t location, std::size_t length,
                  const std::wstring& text);

  // Today's date as "yyyy-MM-dd" on the runtime's clock, in local time.
  static std::wstring Today();

  // The search option the panel's options pop-up chose.
  void setSearchOption(std::int32_t option) { m_spec.action = option; }

 private:
  bool validRow(std::size_t row) const { return row < m_spec.terms.size(); }
  void resetSearchTerm(std::size_t row);

  CSearchController& m_controller;
  Common::SearchSpec m_spec;
};
