#include "app/library/Window/LibraryRecordList.h"

#include <algorithm>
#include <set>

#include "HVServices/IDatabaseList.h"
#include "HVServices/IString.h"
#include "app/core/Application/OpenLibraries.h"
#include "app/library/Window/LibraryDocument.h"
#include "app/library/Window/OZLibraryView.h"
#include "app/library/Window/OZQuickEditPanel.h"

LibraryRecordList::LibraryRecordList(LibraryDocument* document)
    : m_document(document),
      m_tableView(pf::make<OZLibraryView>()),
      m_quickEdit(pf::make<OZQuickEditPanel>(document)) {
  m_tableView->setLibraryDocument(document);
  m_tableView->setLibraryRecordList(this);
}

LibraryRecordList::~LibraryRecordList() = default;

void LibraryRecordList::setRecordList(HVServices::IRecordList* list) {
  displayRecordList_recordSelection_selectedRecordList(list, kSelectFirst, nullptr);
}

std::int64_t LibraryRecordList::numberOfRows() const {
  return m_current ? m_current->GetCount() : 0;
}

std::string LibraryRecordList::recordIDAtRow(std::int64_t row) const {
  Ovalith::CBasePtr<HVServices::IString> key;
  if (!m_current || row < 0 || m_current->GetRecordKey(row, key.Out()) != 0 || !key) return {};
  return key->c_str();
}

void LibraryRecordList::displayRecordList_recordSelection_selectedRecordList(
    HVServices::IRecordList* list, std::int32_t mode, HVServices::IRecordList* selection) {
  // The list may be the one shown now: it is held before the old one is let go.
  Ovalith::CBasePtr<HVServices::IRecordList> shown(list);
  const std::int64_t previousRow = m_rows.empty() ? -1 : m_rows.front();
  m_current = shown;
  m_rows.clear();
  const std::int64_t rows = numberOfRows();
  if (rows > 0) {
    switch (mode) {
      case kSelectFirst:
        m_rows.push_back(0);
        break;
      case kSelectGiven:
        selectByMembership(selection, previousRow);
        break;
      case kKeepRow:
        m_rows.push_back(std::clamp<std::int64_t>(previousRow < 0 ? 0 : previousRow, 0, rows - 1));
        break;
      default:
        break;
    }
  }
  UpdateQuickEdit(false);
}

void LibraryRecordList::selectByMembership(HVServices::IRecordList* selection,
                                           std::int64_t previousRow) {
  // The rows whose records are in the selection, whatever the two lists' sizes: a
  // selection as long as the shown list need not hold the same records.
  std::set<std::string> wanted;
  for (std::int64_t i = 0; selection && i < selection->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (selection->GetRecordKey(i, key.Out()) == 0 && key) wanted.insert(key->c_str());
  }
  const std::int64_t rows = numberOfRows();
  for (std::int64_t row = 0; row < rows && !wanted.empty(); ++row)
    if (wanted.count(recordIDAtRow(row))) m_rows.push_back(row);
  if (m_rows.empty() && rows > 0)
    m_rows.push_back(std::clamp<std::int64_t>(previousRow < 0 ? 0 : previousRow, 0, rows - 1));
}

void LibraryRecordList::sortAndDisplayRecordList_recordSelection_selectedRecordList(
    HVServices::IRecordList* list, std::int32_t mode, HVServices::IRecordList* selection) {
  if (list && !sortDescription.empty()) (void)list->SortRecords(sortDescription.c_str());
  displayRecordList_recordSelection_selectedRecordList(list, mode, selection);
}

Ovalith::CBasePtr<HVServices::IRecordList> LibraryRecordList::GetSelectedRecordList() const {
  if (!m_current) return {};
  Ovalith::CBasePtr<HVServices::IDatabaseList> open = GetOpenDatabases();
  Ovalith::CBasePtr<HVServices::IRecordList> selected;
  if (!open || open->CreateRecordList(selected.Out()) != 0 || !selected) return {};
  for (std::int64_t row : m_rows) {
    const std::string id = recordIDAtRow(row);
    if (!id.empty()) (void)selected->AddRecordKey(id.c_str());
  }
  return selected;
}

void LibraryRecordList::selectRows(std::vector<std::int64_t> rows) {
  const std::int64_t count = numberOfRows();
  std::erase_if(rows, [count](std::int64_t r) { return r < 0 || r >= count; });
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  m_rows = std::move(rows);
  UpdateQuickEdit(false);
}

void LibraryRecordList::scrollToFirstSelectedRecord() {
  if (!m_rows.empty()) m_scrolledRow = m_rows.front();
}

void LibraryRecordList::reloadData() {
  const std::int64_t count = numberOfRows();
  std::erase_if(m_rows, [count](std::int64_t r) { return r >= count; });
}

void LibraryRecordList::UpdateQuickEdit(bool) {
  m_quickEdit->showRecord(m_rows.size() == 1 ? recordIDAtRow(m_rows.front()) : std::string());
}

void LibraryRecordList::close() {
  m_tableView->invalidateProxy();
  m_quickEdit->showRecord({});
  m_rows.clear();
  m_current.reset();
}
