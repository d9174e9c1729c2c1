/*
 * Turns typed characters into a row selection by asking the engine where the text gathered so far
 * leads in the shown list. The key entry point passes the event to the base class first and then
 * runs the lookup, which can also be called by itself. The document is held weakly, so a lookup
 * after it has gone does nothing.
 */
#include "app/library/Window/List/OZLibrarySelectionBehavior.h"

#include "Refloom/IRecordListExtension.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/Window/Document/LibraryDocument.h"

void OZLibrarySelectionBehavior::setDocument(LibraryDocument* document) {
  m_document = pf::Weak<LibraryDocument>(document);
}

void OZLibrarySelectionBehavior::selectSortedRowIn_with_use(pf::TableView& table,
                                                            const pf::Event& e,
                                                            const std::string& sortXml) {
  if (!isCharacterKeyEvent(e)) return;
  preProcessEvent(e);
  selectSortedRowIn_use(table, sortXml);
}

void OZLibrarySelectionBehavior::selectSortedRowIn_use(pf::TableView& table,
                                                       const std::string& sortXml) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  Refloom::IRecordListExtension* lists = GetRecordListExtension();
  if (!document || !lists) return;
  Ovalith::CBasePtr<HVServices::IRecordList> shown = document->currentRecordList();
  const std::string typed = subString().displayUtf8();
  if (!shown || typed.empty()) return;
  // Starts at -1 so that a successful call that sets no row counts as no match. A row at or past
  // the table's count is dropped too, as the table may not show the list's rows yet.
  std::int64_t row = -1;
  if (lists->TypeToSelect(shown.get(), typed.c_str(), sortXml.c_str(), &row) != 0 || row < 0 ||
      row >= table.numberOfRows())
    return;
  table.selectRowIndexes_byExtendingSelection({static_cast<long>(row)}, false);
  table.scrollRowToVisible(static_cast<long>(row));
}
