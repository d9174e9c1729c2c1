#pragma once

#include <cstdint>
#include <vector>

#include "app/references/Window/Panel/OZPreviewView.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/StackView.h"
#include "pf/ui/View.h"
#include "pf/ui/ViewController.h"

// A row of the reference panel's Summary table. The keyboard walks its controls in order.
class ReferenceSummaryCell : public pf::View {
 public:
  using pf::View::View;
  virtual std::vector<pf::View*> keyControls() const = 0;
  // The attachments row hands its entries over one by one.
  virtual bool isAttachmentsCell() const { return false; }
};

// The Summary table's text row: the formatted summary inside a border, as tall as the
// summary's text.
class SummaryTextCell : public ReferenceSummaryCell {
 public:
  using ReferenceSummaryCell::ReferenceSummaryCell;
  ReferenceSummaryView* referenceSummaryView() const { return m_referenceSummaryView.get(); }
  void setReferenceSummaryView(ReferenceSummaryView* view);
  std::vector<pf::View*> keyControls() const override;
  // The summary takes the height of its text, the row that plus its border, and the table
  // stacks its rows again.
  void fitReferenceSummaryView();

 private:
  pf::Weak<ReferenceSummaryView> m_referenceSummaryView;
};

// The Summary table's attachments row: one entry per attached file, then the attach button.
class SummaryPDFLinksCell : public ReferenceSummaryCell {
 public:
  explicit SummaryPDFLinksCell(pf::Rect frame = {});
  pf::StackView* attachments() const { return m_attachments.get(); }
  void setAttachments(pf::StackView* attachments);
  pf::Button* attachFile() const { return m_attachFile.get(); }
  void setAttachFile(pf::Button* button);
  std::vector<pf::View*> keyControls() const override;
  bool isAttachmentsCell() const override { return true; }

 private:
  pf::Weak<pf::StackView> m_attachments;
  pf::Weak<pf::Button> m_attachFile;
};

// A link row of the Summary table (the source record, the related records).
class SummaryVTXLinkCell : public ReferenceSummaryCell {
 public:
  using ReferenceSummaryCell::ReferenceSummaryCell;
  pf::Button* linkButton() const { return m_linkButton.get(); }
  void setLinkButton(pf::Button* button);
  std::vector<pf::View*> keyControls() const override;

 private:
  pf::Weak<pf::Button> m_linkButton;
};

// An entry's pop-up takes the keyboard, so that Tab walks the strip entry by entry.
class PDFAttachmentMenuButton : public pf::PopUpButton {
 public:
  using pf::PopUpButton::PopUpButton;
  bool acceptsFirstResponder() const override { return isEnabled(); }
};

// One entry of an attachments strip: a pop-up whose first item names the file and whose
// other items are that file's commands.
class PDFAttachmentCollectionItem : public pf::ViewController {
 public:
  static constexpr double kWidth = 150;
  static constexpr double kHeight = 24;
  void loadView() override;
  pf::PopUpButton* attachmentMenu() const { return m_attachmentMenu.get(); }
  void setAttachmentMenu(pf::PopUpButton* menu);

 private:
  pf::Weak<pf::PopUpButton> m_attachmentMenu;
};

// The reference panel's Summary table: its rows stacked from the top, each as tall as its
// cell, filled afresh at every reload. The row with the focus is the selected one.
class ReferenceSummaryTable : public pf::View {
 public:
  using pf::View::View;
  bool isFlipped() const override { return true; }

  // Replaces every row; the table grows or shrinks to its rows' height.
  void setCells(std::vector<pf::Ref<ReferenceSummaryCell>> cells);
  std::int64_t numberOfRows() const { return std::int64_t(m_cells.size()); }
  ReferenceSummaryCell* cellAtRow(std::int64_t row) const;
  std::int64_t selectedRow() const { return m_selectedRow; }
  // -1 selects none.
  void selectRow(std::int64_t row);
  // Lays the rows out again for the table's width.
  void tile();
  // A new width lays the text rows out again for it.
  void resizeSubviewsWithOldSize(pf::Size oldSize) override;

 private:
  bool m_tiling = false;
  std::vector<pf::Ref<ReferenceSummaryCell>> m_cells;
  std::int64_t m_selectedRow = -1;
};
