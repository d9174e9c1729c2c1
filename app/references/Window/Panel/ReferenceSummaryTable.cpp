/*
 * Stacks the Summary rows from the top and keeps a text row as tall as its text. Replacing the
 * cells or changing the table's width runs tile(), which places the cells one below the other and
 * lets a text cell refit itself. A text cell refitted on its own asks the table to tile in return,
 * and m_tiling keeps the two from calling each other without end. Cells hold their controls
 * through weak pointers, so callers check for null.
 */
#include "app/references/Window/Panel/ReferenceSummaryTable.h"

#include <algorithm>

#include "app/references/Window/Panel/OZPreviewView.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/StackView.h"

void SummaryTextCell::setReferenceSummaryView(ReferenceSummaryView* view) {
  m_referenceSummaryView = pf::Weak<ReferenceSummaryView>(view);
}

// The summary's offset inside the row serves as the border on the opposite side too: at x 8, y 4
// in a row 300 wide, the text becomes 284 wide, and a text height of 40 makes the row 48.
void SummaryTextCell::fitReferenceSummaryView() {
  ReferenceSummaryView* text = referenceSummaryView();
  if (!text || text->superview() != this) return;
  const pf::Rect f = text->frame();
  const double margin = f.minY();
  text->setFrame(
      pf::Rect(f.minX(), margin, std::max(0.0, frame().width() - 2 * f.minX()), f.height()));
  // Asked for after the new width is set, since wrapped text changes its height with its width.
  const double height = text->intrinsicContentSize().height;
  text->setFrameSize(pf::Size{text->frame().width(), height});
  text->pf::IntrinsicSizing::layout();
  if (frame().height() == height + 2 * margin) return;
  setFrameSize(pf::Size{frame().width(), height + 2 * margin});
  // Inside tile() this call returns at once, and the running loop picks up the new height.
  if (auto* table = enclosing<ReferenceSummaryTable>()) table->tile();
}

std::vector<pf::View*> SummaryTextCell::keyControls() const {
  if (ReferenceSummaryView* text = referenceSummaryView()) return {text};
  return {};
}

SummaryPDFLinksCell::SummaryPDFLinksCell(pf::Rect frame) : ReferenceSummaryCell(frame) {}

void SummaryPDFLinksCell::setAttachments(pf::StackView* attachments) {
  m_attachments = pf::Weak<pf::StackView>(attachments);
}

void SummaryPDFLinksCell::setAttachFile(pf::Button* button) {
  m_attachFile = pf::Weak<pf::Button>(button);
}

std::vector<pf::View*> SummaryPDFLinksCell::keyControls() const {
  std::vector<pf::View*> controls;
  if (pf::StackView* strip = attachments())
    for (const pf::Ref<pf::View>& entry : strip->arrangedSubviews())
      controls.push_back(entry.get());
  return controls;
}

void SummaryVTXLinkCell::setLinkButton(pf::Button* button) {
  m_linkButton = pf::Weak<pf::Button>(button);
}

std::vector<pf::View*> SummaryVTXLinkCell::keyControls() const {
  if (pf::Button* button = linkButton()) return {button};
  return {};
}

void PDFAttachmentCollectionItem::loadView() {
  auto menu = pf::make<PDFAttachmentMenuButton>(pf::Rect(0, 0, kWidth, kHeight), true);
  menu->setIdentifier("attachmentMenu");
  menu->setAutoenablesItems(true);
  setAttachmentMenu(menu.get());
  setView(menu);
}

void PDFAttachmentCollectionItem::setAttachmentMenu(pf::PopUpButton* menu) {
  m_attachmentMenu = pf::Weak<pf::PopUpButton>(menu);
}

void ReferenceSummaryTable::setCells(std::vector<pf::Ref<ReferenceSummaryCell>> cells) {
  for (const auto& cell : m_cells)
    cell->removeFromSuperview();
  m_cells = std::move(cells);
  for (const auto& cell : m_cells)
    addSubview(cell);
  // The old index could name a different row among the new cells.
  m_selectedRow = -1;
  tile();
}

ReferenceSummaryCell* ReferenceSummaryTable::cellAtRow(std::int64_t row) const {
  return row >= 0 && row < numberOfRows() ? m_cells[std::size_t(row)].get() : nullptr;
}

void ReferenceSummaryTable::selectRow(std::int64_t row) {
  m_selectedRow = row >= 0 && row < numberOfRows() ? row : -1;
  setNeedsDisplay(true);
}

void ReferenceSummaryTable::tile() {
  if (m_tiling) return;
  m_tiling = true;
  double y = 0;
  const double width = frame().width();
  for (const auto& cell : m_cells) {
    cell->setFrame(pf::Rect(0, y, width, cell->frame().height()));
    // Comes after setFrame, whose width it uses, and before y advances by the height it may
    // change.
    if (auto* text = dynamic_cast<SummaryTextCell*>(cell.get())) text->fitReferenceSummaryView();
    y += cell->frame().height();
  }
  setFrameSize(pf::Size{width, std::max(y, 1.0)});
  m_tiling = false;
}

void ReferenceSummaryTable::resizeSubviewsWithOldSize(pf::Size oldSize) {
  pf::View::resizeSubviewsWithOldSize(oldSize);
  // A change of height alone moves no row.
  if (frame().width() != oldSize.width) tile();
}
