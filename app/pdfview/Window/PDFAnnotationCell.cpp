/*
 * Draws the rows of an annotation list, each as a coloured box with the date and user name on top
 * and the note's text below. For each row that needs drawing, the table gets a cell and a value
 * from its list controller, loads the value into the cell and has it draw at once. The cell keeps
 * what it was last given, so loading must come before drawing.
 */
#include "app/pdfview/Window/PDFAnnotationCell.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/pdfview/Window/PDFAnnotationListController.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Font.h"

namespace Refloom {

namespace {

// Bytes that are not valid UTF-8 give an empty string.
pf::String cellText(const std::string& s) {
  return pf::String::fromUtf8(s).value_or(pf::String());
}

pf::Ref<pf::Color> colorOf(const pf::Value* value) {
  // Fewer than three components mean no colour, and the cell is then not filled. Three are enough,
  // with alpha taken as 1.
  if (!value || !value->isArray() || value->arrayValue().size() < 3) return {};
  const pf::Value::Array& c = value->arrayValue();
  const double alpha = c.size() > 3 ? c[3].realValue(1) : 1;
  return pf::Color::rgb(c[0].realValue(0), c[1].realValue(0), c[2].realValue(0), alpha);
}

}  // namespace

void PDFAnnotationCell::setObjectValue(const pf::Value& value) {
  // A plain string replaces only the text and leaves the other fields; other values that are not
  // dictionaries change nothing.
  if (!value.isDictionary()) {
    if (value.isString()) m_text = cellText(value.stringValue());
    return;
  }
  // Entries that are missing or of the wrong type clear their field, so a reused cell does not
  // show the previous row's data.
  m_color = colorOf(value.find("color"));
  const pf::Value* user = value.find("user name");
  m_userName = user && user->isString() ? cellText(user->stringValue()) : pf::String();
  const pf::Value* date = value.find("mod date");
  m_modDate = date && date->isDate() ? std::optional(date->dateValue()) : std::nullopt;
  const pf::Value* content = value.find("content");
  m_text = content && content->isString() ? cellText(content->stringValue()) : pf::String();
}

// The fields are copied one by one, so a new field has to be added here too.
pf::Ref<PDFAnnotationCell> PDFAnnotationCell::copyWithZone() const {
  auto copy = pf::make<PDFAnnotationCell>();
  copy->m_color = m_color;
  copy->m_modDate = m_modDate;
  copy->m_userName = m_userName;
  copy->m_text = m_text;
  return copy;
}

pf::Rect PDFAnnotationCell::textFrame(const pf::Rect& frame) {
  // The 30 is 27 above the text and 3 below: a frame of 200 x 100 leaves 194 x 70. Lower frames
  // get height 0, not a negative one.
  return pf::Rect(frame.minX() + 3, frame.minY() + 27, std::max(0.0, frame.width() - 6),
                  std::max(0.0, frame.height() - 30));
}

pf::String PDFAnnotationCell::dateDescription(pf::Date date) {
  // Rounding down keeps times before 1970 right: -0.5 becomes -1, shown as 1969-12-31 23:59:59.
  const auto seconds = static_cast<time_t>(std::floor(date.secondsSince1970()));
  struct tm parts {};
  // A date whose year does not fit struct tm gives an empty text.
  if (!gmtime_r(&seconds, &parts)) return {};
  char text[40];
  const std::size_t n = strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
  return cellText(std::string(text, n));
}

void PDFAnnotationCell::drawWithFrame_inView(pf::GraphicsContext& context, const pf::Rect& frame,
                                             pf::View* view) const {
  // The border comes last so that the fill does not cover it.
  drawInteriorWithFrame_inView(context, frame, view);
  context.strokeRect(frame, pf::Color::rgb(0.5, 0.5, 0.5));
}

void PDFAnnotationCell::drawInteriorWithFrame_inView(pf::GraphicsContext& context,
                                                     const pf::Rect& frame, pf::View*) const {
  if (m_color) context.fillRect(frame, m_color);
  const pf::Rect header(frame.minX() + 3, frame.minY() + 2, std::max(0.0, frame.width() - 6),
                        kHeaderHeight);
  context.fillRect(header, pf::Color::white(0.75, 0.5));
  pf::AttributedString::Attributes small;
  small[pf::FontAttributeName] = pf::Value(pf::Font::systemFontOfSize(kHeaderFontSize));
  // Date and name take 12 each from 2 down, ending at 26, just above the text at 27. A missing
  // date leaves its line blank; the name does not move up.
  if (m_modDate)
    context.drawAttributedString(pf::AttributedString(dateDescription(*m_modDate), small),
                                 pf::Rect(frame.minX() + 3, frame.minY() + 2, header.width(), 12));
  if (!m_userName.empty())
    context.drawAttributedString(pf::AttributedString(m_userName, small),
                                 pf::Rect(frame.minX() + 3, frame.minY() + 14, header.width(), 12));
  context.drawAttributedString(pf::AttributedString(m_text), textFrame(frame));
}

void PDFAnnotationTable::drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) {
  // With another kind of data source the table draws no rows.
  auto* list = dynamic_cast<PDFAnnotationListController*>(dataSource());
  if (!list || tableColumns().empty()) return;
  const long rows = numberOfRows();
  for (long row = 0; row < rows; ++row) {
    const pf::Rect frame = frameOfCellAtColumn_row(0, row);
    // Rows that only touch the dirty area's edge are still drawn.
    if (frame.maxY() < dirty.minY() || frame.minY() > dirty.maxY()) continue;
    PDFAnnotationCell& cell = list->tableView_dataCellForTableColumn_row(*this, nullptr, row);
    cell.setObjectValue(
        list->tableView_objectValueForTableColumn_row(*this, *tableColumns()[0], row));
    // The inset of 1 on each side keeps the borders of neighbouring rows apart.
    cell.drawWithFrame_inView(
        context,
        pf::Rect(frame.minX() + 1, frame.minY() + 1, std::max(0.0, frame.width() - 2),
                 std::max(0.0, frame.height() - 2)),
        this);
  }
}

}  // namespace Refloom
