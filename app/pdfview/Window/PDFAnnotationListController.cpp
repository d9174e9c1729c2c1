/*
 * Fills the note list from the annotations of the view's current page and keeps list and view in
 * step. Counting the rows rebuilds the vector that ties row numbers to notes, and the calls for
 * values, edits, heights and selection all index that vector. Notifications carry changes both
 * ways: a selected row selects its note in the view, an active note selects its row, and a page
 * change reloads the table.
 */
#include "app/pdfview/Window/PDFAnnotationListController.h"

#include <algorithm>
#include <cmath>

#include "pf/NotificationCenter.h"
#include "pf/Value.h"

namespace Refloom {

namespace {

// Added to the text height of each row. The cell's own header band takes 24 of these 30 points,
// which leaves 6 over.
constexpr double kHeaderHeight = 30;
// A rough width of a character of the list's text, for the rows' heights.
constexpr double kCharacterWidth = 6.5;
constexpr double kLineHeight = 14;

}  // namespace

PDFAnnotationListController::PDFAnnotationListController() {
  // An empty value as the object asks for these notifications from whatever sender, so each
  // handler compares the sender with its own view or table first. The callbacks hold a bare this,
  // so the destructor has to remove them.
  auto& center = pf::NotificationCenter::defaultCenter();
  center.addObserver(this, PDFDisplayView::PDFViewPageChangedNotification, pf::Value(),
                     [this](const pf::Notification& n) { pageChanged(n); });
  center.addObserver(this, PDFDisplayView::PDFDisplayViewActiveAnnotationDidChangeNotification,
                     pf::Value(), [this](const pf::Notification& n) { annotationHit(n); });
  center.addObserver(this, PDFDisplayView::PDFViewAnnotationHitNotification, pf::Value(),
                     [this](const pf::Notification& n) { annotationHit(n); });
  center.addObserver(this, pf::TableView::SelectionDidChangeNotification, pf::Value(),
                     [this](const pf::Notification& n) { tableViewSelectionDidChange(n); });
}

PDFAnnotationListController::~PDFAnnotationListController() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void PDFAnnotationListController::setTableView(pf::TableView* table) {
  m_TableView = table;
  if (table) table->setDataSource(this);
}

// Other kinds, such as "Link", get no row.
bool PDFAnnotationListController::isListed(const pf::pdf::Annotation& note) {
  const std::string type = note.type();
  return type == "Text" || type == "FreeText" || type == "Underline" || type == "StrikeOut" ||
         type == "Highlight";
}

long PDFAnnotationListController::numberOfRowsInTableView(pf::TableView&) {
  // Clearing comes before the early return, so a page without shown notes leaves an empty vector
  // and every row number out of range.
  m_annotationIdxs.clear();
  PDFDisplayView* view = m_PDFView.get();
  pf::pdf::Page* page = view ? view->currentPage() : nullptr;
  // The view shows one page at a time: its notes are the ones in sight.
  if (!page || !page->displaysAnnotations()) return 0;
  for (const pf::Ref<pf::pdf::Annotation>& note : page->annotations())
    if (isListed(*note)) m_annotationIdxs.push_back(note);
  return static_cast<long>(m_annotationIdxs.size());
}

// Guards each use of a row number. It also proves that the view is still there, which
// tableViewSelectionDidChange relies on when it uses m_PDFView without a check.
bool PDFAnnotationListController::rowInRange(long row) const {
  PDFDisplayView* view = m_PDFView.get();
  return view && view->currentPage() && row >= 0 &&
         row < static_cast<long>(m_annotationIdxs.size());
}

pf::Value PDFAnnotationListController::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                               pf::TableColumn&,
                                                                               long row) {
  if (!rowInRange(row)) return {};
  const pf::pdf::Annotation& note = *m_annotationIdxs[static_cast<std::size_t>(row)];
  // A key is left out when the note lacks the entry, and the cell then clears that field instead
  // of keeping the one of the row drawn before.
  pf::Value::Dictionary value;
  if (const auto c = note.color())
    value["color"] = pf::Value::array({c->red, c->green, c->blue, c->alpha});
  if (!note.userName().empty()) value["user name"] = pf::Value(note.userName().displayUtf8());
  if (const auto date = note.modificationDate()) value["mod date"] = pf::Value(*date);
  // The text is only ever shown: it is never read as a file name.
  const pf::String& text = note.popup() ? note.popup()->contents() : note.contents();
  value["content"] = pf::Value(text.displayUtf8());
  return pf::Value(std::move(value));
}

void PDFAnnotationListController::tableView_setObjectValue_forTableColumn_row(
    pf::TableView&, const pf::Value& value, pf::TableColumn&, long row) {
  if (!value.isString() || !rowInRange(row)) return;
  pf::pdf::Annotation& note = *m_annotationIdxs[static_cast<std::size_t>(row)];
  // Text that is not valid UTF-8 empties the note.
  note.setContents(pf::String::fromUtf8(value.stringValue()).value_or(pf::String()));
  if (PDFDisplayView* view = m_PDFView.get()) {
    view->annotationsChangedOnPage(note.page());
    // An open window of the note shows the new text.
    view->updateAnnotationContents(&note);
    view->setNeedsDisplay(true);
  }
}

double PDFAnnotationListController::tableView_heightOfRow(pf::TableView& table, long row) {
  double width = 0;
  if (!table.tableColumns().empty()) width = table.tableColumns().back()->width();
  double text = kLineHeight;
  if (rowInRange(row) && width > 6) {
    const pf::pdf::Annotation& note = *m_annotationIdxs[static_cast<std::size_t>(row)];
    // With a column 201 wide, (201 - 6) / 6.5 gives 30 characters a line, so 95 characters need 4
    // lines: 56 points of text, 86 with the header. An empty note still gets one line.
    const double perLine = std::max(1.0, std::floor((width - 6) / kCharacterWidth));
    const double lines = std::ceil(static_cast<double>(note.contents().length()) / perLine);
    text = std::max(1.0, lines) * kLineHeight;
  }
  return std::max(text + kHeaderHeight, table.rowHeight());
}

void PDFAnnotationListController::tableViewSelectionDidChange(const pf::Notification& n) {
  pf::TableView* table = m_TableView.get();
  if (!table || n.object().objectValue().get() != table) return;
  // Without a selection the row is negative and rowInRange turns it away.
  const long row = table->selectedRow();
  if (!rowInRange(row)) return;
  m_PDFView->selectAnnotation(m_annotationIdxs[static_cast<std::size_t>(row)].get());
}

void PDFAnnotationListController::pageChanged(const pf::Notification& n) {
  if (n.object().objectValue().get() != m_PDFView.get()) return;
  if (pf::TableView* table = m_TableView.get()) table->reloadData();
}

void PDFAnnotationListController::annotationHit(const pf::Notification& n) {
  PDFDisplayView* view = m_PDFView.get();
  pf::TableView* table = m_TableView.get();
  if (!view || !table || n.object().objectValue().get() != view) return;
  pf::pdf::Annotation* hit = view->selectedAnnotation();
  std::set<long> rows;
  for (std::size_t i = 0; i < m_annotationIdxs.size(); ++i)
    if (m_annotationIdxs[i].get() == hit) rows.insert(static_cast<long>(i));
  // False replaces the old selection. If the active note has no row, the selection stays as it
  // was.
  if (!rows.empty()) table->selectRowIndexes_byExtendingSelection(rows, false);
}

}  // namespace Refloom
