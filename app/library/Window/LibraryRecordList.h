#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"

class LibraryDocument;
class OZLibraryView;
class OZQuickEditPanel;

// The group a tab shows and the tab's title.
struct TabInfo {
  std::string strID;
  std::wstring strLabel;
  bool bRefreshRecordList = false;
  std::uint32_t prefsChangedFlags = 0;
};

// The reference list of one tab of a library window: the list it shows, the rows selected
// in it, its table view (the view the engine and the controllers reach the window through)
// and the quick-edit panel of the selected reference. Rows are positions in the shown list.
class LibraryRecordList : public pf::Object {
 public:
  // Selection modes of displayRecordList_recordSelection_selectedRecordList.
  static constexpr std::int32_t kSelectFirst = 0;
  static constexpr std::int32_t kSelectGiven = 1;
  static constexpr std::int32_t kKeepRow = 2;

  explicit LibraryRecordList(LibraryDocument* document);
  ~LibraryRecordList() override;

  LibraryDocument* document() const { return m_document.get(); }
  OZLibraryView* tableView() const { return m_tableView.get(); }
  OZQuickEditPanel* quickEditController() const { return m_quickEdit.get(); }
  TabInfo& tabInfo() { return m_tabInfo; }

  // --- showing and selecting
  HVServices::IRecordList* currentRecordList() const { return m_current.get(); }
  void setRecordList(HVServices::IRecordList* list);
  void displayRecordList_recordSelection_selectedRecordList(HVServices::IRecordList* list,
                                                            std::int32_t mode,
                                                            HVServices::IRecordList* selection);
  // The list in the order of its sort description (the engine's record-list sort); a
  // list that cannot be sorted is shown as it is.
  void sortAndDisplayRecordList_recordSelection_selectedRecordList(
      HVServices::IRecordList* list, std::int32_t mode, HVServices::IRecordList* selection);
  // A new list of the selected references; null when nothing is shown.
  Ovalith::CBasePtr<HVServices::IRecordList> GetSelectedRecordList() const;
  std::int64_t numberOfRows() const;
  std::int64_t numberOfSelectedRows() const { return static_cast<std::int64_t>(m_rows.size()); }
  const std::vector<std::int64_t>& selectedRows() const { return m_rows; }
  void selectRows(std::vector<std::int64_t> rows);
  // The record id at a row; empty when there is none.
  std::string recordIDAtRow(std::int64_t row) const;
  void scrollToFirstSelectedRecord();
  // The row last scrolled into view; -1 for none.
  std::int64_t scrolledRow() const { return m_scrolledRow; }
  void reloadData();
  // Points the quick-edit panel at the selected reference (one selected) or at none.
  void UpdateQuickEdit(bool force);
  // The sort description, the record list's sort XML; empty for the list's own order.
  std::string sortDescription;

  // Drops the list, the selection and the panel's record.
  void close();

 private:
  void selectByMembership(HVServices::IRecordList* selection, std::int64_t previousRow);

  pf::Weak<LibraryDocument> m_document;
  pf::Ref<OZLibraryView> m_tableView;
  pf::Ref<OZQuickEditPanel> m_quickEdit;
  Ovalith::CBasePtr<HVServices::IRecordList> m_current;
  std::vector<std::int64_t> m_rows;
  std::int64_t m_scrolledRow = -1;
  TabInfo m_tabInfo;
};
