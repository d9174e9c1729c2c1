// The PDF view printed: each page as the file draws it, with the notes the view draws over
// it, to the PDF file the user chooses in the print question.
#include <filesystem>

#include "app/pdfview/Window/PDFDisplayView.h"
#include "foundation/Common/TextRule.h"
#include "pf/print/PrintOperation.h"
#include "pf/ui/Alert.h"

namespace Refloom {

namespace {

// Flattens one recorded drawing step into the plain record that a print page holds. What the step
// does not supply stays as PrintMark sets it up, so a step without a colour leaves the four colour
// fields alone.
pf::print::PrintMark printMarkOf(const pf::DrawOp& op) {
  using MarkKind = pf::print::PrintMark::Kind;
  pf::print::PrintMark mark;
  mark.x = op.rect.minX();
  mark.y = op.rect.minY();
  mark.width = op.rect.width();
  mark.height = op.rect.height();
  mark.lineWidth = op.lineWidth;
  if (op.color) {
    const pf::Color::Components c = op.color->components();
    mark.red = c.red;
    mark.green = c.green;
    mark.blue = c.blue;
    mark.alpha = c.alpha;
  }
  switch (op.kind) {
    case pf::DrawOp::Kind::StrokeRect:
      mark.kind = MarkKind::StrokeRect;
      break;
    case pf::DrawOp::Kind::StrokeLine:
      mark.kind = MarkKind::StrokeLine;
      // A line's width and height are the signed way from its first point to its second, which
      // keeps its direction: (10, 20) to (4, 50) gives x 10, y 20, width -6 and height 30. With
      // any other number of points the values taken from the rect stay.
      if (op.points.size() == 2) {
        mark.x = op.points[0].x;
        mark.y = op.points[0].y;
        mark.width = op.points[1].x - op.points[0].x;
        mark.height = op.points[1].y - op.points[0].y;
      }
      break;
    case pf::DrawOp::Kind::FillOval:
      mark.kind = MarkKind::FillOval;
      break;
    case pf::DrawOp::Kind::StrokeOval:
      mark.kind = MarkKind::StrokeOval;
      break;
    case pf::DrawOp::Kind::Text:
      mark.kind = MarkKind::Text;
      // Text that cannot be had as UTF-8 becomes an empty string, and the mark is still made.
      if (op.text) mark.text = op.text->string().utf8().value_or(std::string());
      break;
    default:
      // A kind without a case of its own is printed as a filled rectangle.
      mark.kind = MarkKind::FillRect;
      break;
  }
  return mark;
}

}  // namespace

pf::print::PrintJob PDFDisplayView::printJob() const {
  pf::print::PrintJob job;
  if (!m_document) return job;
  job.title = std::filesystem::path(m_document->path()).filename().string();
  const pf::Ref<OZPDFDocument> document = m_document;
  for (int i = 0; i < document->pageCount(); ++i) {
    pf::pdf::Page* page = document->pageAtIndex(i);
    // A page that cannot be had is left out, so the job may hold fewer pages than the document.
    if (!page) continue;
    pf::print::PrintPage out;
    const pf::Size shown = page->displaySize();
    out.width = shown.width;
    out.height = shown.height;
    // This closure can outlive the call, so it holds its own reference to the document and looks
    // the page up again by index instead of keeping the bare page pointer.
    out.drawContent = [document, index = i](void* context) {
      if (pf::pdf::Page* p = document->pageAtIndex(index)) (void)p->drawForPrinting(context);
    };
    // The notes print as the view shows them; hidden notes do not print.
    if (!m_hideNotes && page->displaysAnnotations()) {
      pf::GraphicsContext drawn(true);
      const double height = shown.height;
      for (const pf::Ref<pf::pdf::Annotation>& note : page->annotations())
        if (note->isNote() && note->shouldPrint())
          drawAnnotationThrough(
              drawn, *note,
              [page, height](pf::Point p) {
                // The vertical axis is turned over within the shown height: on a page 800 high, a
                // display y of 100 becomes 700.
                const pf::Point d = page->displayPointFromPage(p);
                return pf::Point{d.x, height - d.y};
              },
              1, false);
      for (const pf::DrawOp& op : drawn.drawList())
        out.marks.push_back(printMarkOf(op));
    }
    job.pages.push_back(std::move(out));
  }
  return job;
}

// The order matters: permission is asked first, the open editor is committed next, and the job is
// built last, because printJob reads the notes as they stand at that moment. An edit that cannot
// be committed ends the print.
void PDFDisplayView::print(pf::Object*) {
  if (!m_document) return;
  if (!m_document->allowsPrinting()) {
    // The file's maker forbade printing it: said, never worked round.
    auto alert = pf::make<pf::Alert>();
    alert->setMessageText(
        pf::String::fromUtf8(
            Common::LocalizedText("IDS_PDF_PRINT_FORBIDDEN_TITLE", "This PDF cannot be printed."))
            .value_or(pf::String()));
    alert->setInformativeText(
        pf::String::fromUtf8(Common::LocalizedText("IDS_PDF_PRINT_FORBIDDEN",
                                                   "The document's author does not allow it to "
                                                   "be printed."))
            .value_or(pf::String()));
    (void)alert->addButtonWithTitle(
        pf::String::fromUtf8(Common::LocalizedText("OK")).value_or(pf::String()));
    (void)alert->runModal();
    return;
  }
  // Text being typed into a note prints with it.
  if (!commitEditing()) return;
  (void)pf::print::runPrintOperation(printJob(), pf::print::sharedPrintInfo());
}

}  // namespace Refloom
