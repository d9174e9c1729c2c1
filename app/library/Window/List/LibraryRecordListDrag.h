#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "pf/Object.h"
#include "pf/Weak.h"
#include "pf/ui/DraggingInfo.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/TableView.h"

class LibraryRecordList;

// Drag and drop of one reference list: references dragged out of it (to another library
// window or, as text or RTF, to another program), and references or files dropped on it.
// The library controller decides whether a drag starts and whether a drop of references
// is taken; files dropped on a row are attached to that row's reference here. The object
// owns the drag pasteboard's promised types and provides them when a receiver asks.
class LibraryRecordListDrag : public pf::Object, public pf::PasteboardOwner {
 public:
  explicit LibraryRecordListDrag(LibraryRecordList* list);
  ~LibraryRecordListDrag() override;

  // The start of a drag of those rows: an unselected first row becomes the only selected
  // row; the pasteboard is declared (RTF and the cached type with the Option key, else the
  // cached type and plain text for a small selection) and the library controller's drag
  // stamps it. False when the drag may not start.
  bool tableView_writeRows_toPasteboard(pf::TableView& table, const std::vector<long>& rows,
                                        pf::Pasteboard& pasteboard);
  // Copy when the library controller would take the drop (on the row for a drag from
  // another program, above it for one of ours); none otherwise. The target it chose is
  // kept in dropRow and dropOperation.
  pf::DragOperation tableView_validateDrop_proposedRow_proposedDropOperation(
      pf::TableView& table, const pf::DraggingInfo& info, long row,
      pf::TableViewDropOperation operation);
  // Takes the drop: references through the library controller (never from this list's own
  // table), files from another program onto the row's reference.
  bool tableView_acceptDrop_row_dropOperation(pf::TableView& table, const pf::DraggingInfo& info,
                                              long row, pf::TableViewDropOperation operation);

  // A new list of the records of those rows, in that order; null without rows or a
  // document, or when a row has no record.
  Ovalith::CBasePtr<HVServices::IRecordList> recordListForRows(const std::vector<long>* rows);
  // The selected records of the list that started the drag on this pasteboard; null when
  // the pasteboard names no live drag of this process.
  static Ovalith::CBasePtr<HVServices::IRecordList> getPasteboardRecordList(
      pf::Pasteboard& pasteboard);
  // Inserts the pasteboard's references into this library (a drag's records, else
  // serialized records); the new records, or null.
  Ovalith::CBasePtr<HVServices::IRecordList> recordsFromPasteboard(pf::Pasteboard& pasteboard);
  // Attaches the pasteboard's files to the reference of the row: through its open
  // reference window when it has one, else to the stored reference, which is saved at
  // once unless it was already being edited. A failed save takes the links and the copied
  // files back and answers false.
  bool insertPdfsFromPasteboard_forRow(pf::Pasteboard& pasteboard, std::int64_t row);

  bool dropWithOption() const { return m_dropWithOption; }
  long dropRow() const { return m_dropRow; }
  pf::TableViewDropOperation dropOperation() const { return m_dropOperation; }

  void pasteboardProvideDataForType(pf::Pasteboard& pasteboard, const std::string& type) override;
  // The list closes: a drag it started can no longer name it.
  void listWillClose();

 private:
  LibraryRecordList* m_list;  // owns this object
  bool m_dropWithOption = false;
  long m_dropRow = -1;
  pf::TableViewDropOperation m_dropOperation = pf::TableViewDropOperation::Above;
};
