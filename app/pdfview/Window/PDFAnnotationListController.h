#pragma once

#include <vector>

#include "app/pdfview/Window/PDFAnnotationCell.h"
#include "app/pdfview/Window/PDFDisplayView.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/pdf/Annotation.h"
#include "pf/ui/TableView.h"

namespace Refloom {

// The list beside a PDF view of the text notes of the page shown: sticky notes, free text
// and text markup, one row each, with the note's colour, author, date and text. Editing a
// row's text edits the note; selecting a row makes its note active; a note made active in
// the view selects its row; a page change reloads the list.
class PDFAnnotationListController : public pf::Object, public pf::TableViewDataSource {
 public:
  PDFAnnotationListController();
  ~PDFAnnotationListController() override;

  void setPDFView(PDFDisplayView* view) { m_PDFView = view; }
  void setTableView(pf::TableView* table);
  pf::TableView* tableView() const { return m_TableView.get(); }
  const std::vector<pf::Ref<pf::pdf::Annotation>>& annotationIdxs() const {
    return m_annotationIdxs;
  }
  // Whether a note is one the list shows.
  static bool isListed(const pf::pdf::Annotation& note);

  // --- the table's data source
  long numberOfRowsInTableView(pf::TableView& table) override;
  // A dictionary: "color" ({red, green, blue, alpha}), "user name", "mod date" and
  // "content" (the pop-up's text when the note has one), each only when the note has it.
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  // A string becomes the note's text; the note's page is marked changed.
  void tableView_setObjectValue_forTableColumn_row(pf::TableView& table, const pf::Value& value,
                                                   pf::TableColumn& column, long row) override;
  // The one cell that draws every row.
  PDFAnnotationCell& tableView_dataCellForTableColumn_row(pf::TableView& table,
                                                          pf::TableColumn* column, long row) {
    return *m_dataCell;
  }
  PDFAnnotationCell* dataCell() const { return m_dataCell.get(); }
  bool tableView_shouldEditTableColumn_row(pf::TableView& table, pf::TableColumn* column,
                                           long row) {
    return true;
  }
  // Room for the text (the width of the last column) below a header of 30 points.
  double tableView_heightOfRow(pf::TableView& table, long row);

  // --- what the list follows
  void tableViewSelectionDidChange(const pf::Notification& n);
  void pageChanged(const pf::Notification& n);
  void annotationHit(const pf::Notification& n);

 private:
  bool rowInRange(long row) const;

  pf::Weak<PDFDisplayView> m_PDFView;
  pf::Weak<pf::TableView> m_TableView;
  std::vector<pf::Ref<pf::pdf::Annotation>> m_annotationIdxs;
  pf::Ref<PDFAnnotationCell> m_dataCell = pf::make<PDFAnnotationCell>();
};

}  // namespace Refloom
