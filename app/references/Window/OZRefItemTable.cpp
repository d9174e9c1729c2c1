#include "app/references/Window/OZRefItemTable.h"

#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/DisplayFonts.h"

namespace {
constexpr double kRowHeight = 22;
}  // namespace

OZRefItemTable::OZRefItemTable() = default;

OZRefItemTable::~OZRefItemTable() = default;

void OZRefItemTable::deleteAllRows() {
  m_rows.clear();
  m_selected = -1;
  m_firstVisible = 0;
}

long OZRefItemTable::addRow(const pf::String& title, const pf::Ref<pf::AttributedString>& contents,
                            RowKind kind) {
  Row row;
  row.title = title;
  row.contents = contents ? contents : pf::make<pf::AttributedString>();
  row.kind = kind;
  m_rows.push_back(std::move(row));
  return static_cast<long>(m_rows.size()) - 1;
}

long OZRefItemTable::addLinksWithTitle_attributedContents(
    const pf::String& title, const pf::Ref<pf::AttributedString>& contents) {
  return addRow(title, contents, RowKind::kText);
}

long OZRefItemTable::addPdfLinksWithTitle_attributedContents(
    const pf::String& title, const pf::Ref<pf::AttributedString>& contents) {
  return addRow(title, contents, RowKind::kFileAttachments);
}

long OZRefItemTable::addImageWithTitle_attributedContents(
    const pf::String& title, const pf::Ref<pf::AttributedString>& contents) {
  return addRow(title, contents, RowKind::kFigure);
}

void OZRefItemTable::setFieldID_forRow(HVServices::FieldID field, long row) {
  if (row >= 0 && row < static_cast<long>(m_rows.size()))
    m_rows[static_cast<std::size_t>(row)].field = field;
}

void OZRefItemTable::setHighlight(long row) {
  if (row >= 0 && row < static_cast<long>(m_rows.size()))
    m_rows[static_cast<std::size_t>(row)].highlighted = true;
}

void OZRefItemTable::selectRow(long row) {
  if (row >= -1 && row < static_cast<long>(m_rows.size())) m_selected = row;
}

void OZRefItemTable::reshuffleViews() {
  pf::Rect frame = this->frame();
  frame.size.height = kRowHeight * static_cast<double>(m_rows.size());
  setFrame(frame);
  setNeedsDisplay(true);
}

void OZRefItemTable::setRowText(long row, const pf::String& text) {
  if (row < 0 || row >= static_cast<long>(m_rows.size())) return;
  m_rows[static_cast<std::size_t>(row)].contents = pf::make<pf::AttributedString>(text);
}

void OZRefItemTable::commitRecordViews() {
  const pf::Ref<pf::Font> font = generalDisplayFont();
  for (const Row& row : m_rows)
    if (row.field != 0)
      m_record.SetField(row.field, styledStringFromAttributedString(row.contents.get(), font));
}

void OZRefItemTable::scrollToRow(long row) {
  if (row < 0 || row == m_firstVisible) return;
  m_firstVisible = row;
  if (OZRefItemTable* other = m_synchronized.get()) other->scrollToRow(row);
}
