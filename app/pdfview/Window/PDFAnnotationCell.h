#pragma once

#include <optional>

#include "pf/Date.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Value.h"
#include "pf/ui/Color.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/TableView.h"

namespace Refloom {

// One row of the note list drawn as a card: the note's colour as background, a header band
// with its modification date and author, and its text below. The list hands it each row's
// value, a dictionary with "color", "user name", "mod date" and "content".
class PDFAnnotationCell : public pf::Object {
 public:
  static constexpr double kCornerRadius = 3;
  static constexpr double kHeaderHeight = 24;
  static constexpr double kHeaderFontSize = 8;

  PDFAnnotationCell() = default;

  // A dictionary sets the colour, author and date (an entry missing clears its field) and
  // the text from its "content"; any other value becomes the text as it reads.
  void setObjectValue(const pf::Value& value);
  // The text itself. Never read as a file name: a note's text comes from the PDF.
  void setStringValue(const pf::String& text) { m_text = text; }
  const pf::String& stringValue() const { return m_text; }
  void setContent(const pf::String& text) { setStringValue(text); }
  pf::Color* color() const { return m_color.get(); }
  void setColor(pf::Ref<pf::Color> color) { m_color = std::move(color); }
  const pf::String& userName() const { return m_userName; }
  void setUserName(pf::String name) { m_userName = std::move(name); }
  const std::optional<pf::Date>& modDate() const { return m_modDate; }
  void setModDate(std::optional<pf::Date> date) { m_modDate = date; }
  bool isEditable() const { return true; }

  pf::Ref<PDFAnnotationCell> copyWithZone() const;

  // The frame of the card: its outline, then the interior.
  void drawWithFrame_inView(pf::GraphicsContext& context, const pf::Rect& frame,
                            pf::View* view) const;
  // The colour, the header band with the date and author, and the text.
  void drawInteriorWithFrame_inView(pf::GraphicsContext& context, const pf::Rect& frame,
                                    pf::View* view) const;
  void highlight_withFrame_inView(bool flag, const pf::Rect& frame, pf::View* view) {}
  // Where the text is drawn and edited inside a card.
  static pf::Rect textFrame(const pf::Rect& frame);
  // The date as the header shows it ("2026-03-04 10:20:30 +0000").
  static pf::String dateDescription(pf::Date date);

 private:
  pf::Ref<pf::Color> m_color;
  pf::String m_userName;
  std::optional<pf::Date> m_modDate;
  pf::String m_text;
};

// The table of the note list: every row of its data source is drawn as a card through the
// data source's cell.
class PDFAnnotationTable : public pf::TableView {
 public:
  explicit PDFAnnotationTable(pf::Rect frame) : pf::TableView(frame) {}
  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;
};

}  // namespace Refloom
