#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/references/Window/OZLinkToPdfItemView.h"
#include "app/references/Window/OZRefItemCell.h"
#include "pf/Ref.h"
#include "pf/ui/AttributedString.h"

class CPdfFieldHelper;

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

  // The cell's own edits, each marking the row changed; false when nothing changed.
  bool removePdfLink(std::size_t index);
  bool appendPdfLinks(pf::Pasteboard& pasteboard);

  // --- the grid's requests
  void linkItemViewOpen(OZLinkToPdfItemView& view, std::size_t index) override;
  bool linkItemViewRemove(OZLinkToPdfItemView& view,
                          const std::vector<std::size_t>& indexes) override;
  bool linkItemViewAppend(OZLinkToPdfItemView& view, pf::Pasteboard& pasteboard) override;

 private:
  std::wstring text() const;
  void setText(const std::wstring& text);
  void reloadGrid();

  pf::Ref<OZLinkToPdfItemView> m_grid;
  CPdfFieldHelper* m_helper = nullptr;
  pf::Ref<pf::AttributedString> m_contents = pf::make<pf::AttributedString>();
};
