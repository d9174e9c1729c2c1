#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/IRecordAttachments.h"
#include "app/references/Window/Fields/OZLinkToPdfItemView.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "pf/Ref.h"
#include "pf/ui/AttributedString.h"

class CPdfFieldHelper;
class CStyledString;
class OZRecord;

// The row of the file attachments of a reference: the field's text, one link a line, shown
// as a grid of the attached files. The row edits its own text through the attachment
// helper (removing the selected files, attaching dropped or pasted ones) and marks itself
// changed; the files themselves are kept or deleted when the reference is saved or
// reverted. The table's attachment commands act on the selected file, which the row also
// answers as a caret on that file's line.
class OZRefPdfLinksCell : public OZRefItemCell, public OZLinkToPdfItemViewDelegate {
 public:
  using OZRefItemCell::OZRefItemCell;
  ~OZRefPdfLinksCell() override;

  pf::Ref<pf::View> makeContentViewWithFrame(pf::Rect frame) override;
  OZLinkToPdfItemView* grid() const { return m_grid.get(); }

  // The helper stays its owner's; the row lists and changes links through it.
  void setFieldHelper(CPdfFieldHelper* helper);
  CPdfFieldHelper* fieldHelper() const { return m_helper; }

  void setAttributedContents(const pf::AttributedString& contents) override;
  pf::AttributedString* getAttributedContents() const override;
  void adjustContentsFrame() override;
  void setReadOnly(bool readOnly) override;
  void prepareToBeCached() override;
  // The selected file as a caret at the start of its line; (0, 0) with none.
  pf::Range selectionRange() const override;
  // Selects the file on the line of the range's start.
  void setSelectionRange(pf::Range range) override;

  // The field's text; a set may record the text it replaces as an undo step (whose undo is
  // itself undoable, so that it redoes).
  void getLinks(CStyledString& value) const;
  void setLinks_isUndoable(const std::wstring* text, bool undoable);
  void doGetValue(CStyledString& value) const { getLinks(value); }
  void doSetValue_isEdit_isUndoable(const CStyledString& value, bool isEdit, bool undoable);

  // The cell's own edits, each one undo step marking the row changed; false when nothing
  // changed (read-only, no helper, the helper's refusal).
  bool removePdfLink(std::size_t index);
  bool appendPdfLinks(pf::Pasteboard& pasteboard);
  bool appendPdfLinks_fromPasteboard(const OZRecord& record, pf::Pasteboard& pasteboard);
  // A failure the helper tells the user of is told unless quiet.
  bool appendPdfLink_linkPath_useRelative(const OZRecord& record, const std::wstring& path,
                                          std::int32_t useRelative, bool quiet = false);
  bool appendPdfLink_linkName_linkData_linkDataLength_renameOptions(
      const OZRecord& record, const std::wstring& name, const void* data, std::int64_t length,
      const HVServices::IRecordAttachments::RenameOptions& options);
  // Links to files where they lie become stored copies; the counts say how many did and
  // how many could not.
  bool convertPdfLinks_converted_unconverted(const OZRecord& record, std::int64_t* converted,
                                             std::int64_t* unconverted);
  bool getPdfToSave(std::int32_t& index) const;
  // The one selected attachment, when it is a stored file that is there.
  bool canRenameRelativeAttachment_linkName(std::int64_t& index, std::wstring& name) const;
  // Whether the stored files of the selected attachments (all without a selection, or when
  // the selection is not to be used) may be renamed; indexes gets the selection used.
  bool canRenameRelativePdfs_indexList(bool useSelection, std::vector<std::int64_t>* indexes) const;
  // A PDF pane of the window lists the attachments afresh.
  void updatePDFViewer();
  // Opens the selected file (the first without a selection): a file by its path, a web
  // link by its address; false without links.
  bool openPdfLink();

  // --- the grid's requests
  void linkItemViewOpen(OZLinkToPdfItemView& view, std::size_t index) override;
  bool linkItemViewRemove(OZLinkToPdfItemView& view,
                          const std::vector<std::size_t>& indexes) override;
  bool linkItemViewAppend(OZLinkToPdfItemView& view, pf::Pasteboard& pasteboard) override;

 private:
  std::wstring text() const;
  void setText(const std::wstring& text);
  void reloadGrid();
  void applyUndoState(const std::wstring& text);
  // Ends a successful edit: the new text as one undo step, the row marked changed.
  bool finishEdit(const std::wstring& text);

  pf::Ref<OZLinkToPdfItemView> m_grid;
  CPdfFieldHelper* m_helper = nullptr;
  pf::Ref<pf::AttributedString> m_contents = pf::make<pf::AttributedString>();
};
