// The PDF viewer on a 500-page file: opening it and drawing its first page as the window
// shows it (the page drawn to an image file, the notes and marks over it), turning to the
// next page, and finding a word that only the last page holds over all 500 pages of a
// freshly opened file. Goals: under 300 ms, 50 ms and 1 s. And printing a 100-page file
// with 200 notes to a PDF file: under 5 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/pdfview/Window/OZNoteExtensions.h"
#include "app/pdfview/Window/OZPDFDocument.h"
#include "app/pdfview/Window/PDFDisplayView.h"
#include "bench/common/RunFolder.h"
#include "pf/Runtime.h"
#include "pf/print/PrintOperation.h"
#include "pf/ui/GraphicsContext.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 500;

// A PDF written object by object: each page 40 lines of Helvetica text; only the last page
// names the word searched for.
fs::path makeBook(int pageCount = kPages, const char* name = "Harbour survey.pdf") {
  const fs::path path = refloom::bench::runFolder("pdf") / name;
  if (fs::exists(path)) return path;
  std::vector<std::string> objects;  // 1: catalog, 2: pages, 3: font, then page + content
  std::ostringstream kids;
  for (int p = 0; p < pageCount; ++p)
    kids << (4 + 2 * p) << " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Count " + std::to_string(pageCount) + " /Kids [" +
                    kids.str() + "] >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int p = 0; p < pageCount; ++p) {
    std::ostringstream text;
    text << "BT /F1 11 Tf 14 TL 60 760 Td\n";
    for (int line = 0; line < 40; ++line) {
      text << "(Page " << p + 1 << " line " << line + 1
           << ": tide tables of the Ostermoor estuary and its sluices, surveyed by boat";
      if (p == pageCount - 1 && line == 20) text << " near the quarantine buoy";
      text << ") Tj T*\n";
    }
    text << "ET\n";
    const std::string stream = text.str();
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << "
        "/Font << /F1 3 0 R >> >> /Contents " +
        std::to_string(5 + 2 * p) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
                      "endstream");
  }
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  std::ofstream(path, std::ios::binary) << out;
  return path;
}

// What the display does to show the view: the view's drawing, its page image made.
void show(Refloom::PDFDisplayView& view) {
  pf::GraphicsContext context(true);
  view.drawRect(context, view.bounds());
  benchmark::DoNotOptimize(context.drawList().size());
}

void BM_OpenAndShowFirstPage(benchmark::State& state) {
  const fs::path book = makeBook();
  for (auto _ : state) {
    auto document = Refloom::OZPDFDocument::initWithURL(book.string());
    if (!document || document->pageCount() != kPages) state.SkipWithError("the book did not open");
    auto view = pf::make<Refloom::PDFDisplayView>();
    view->setFrame(pf::Rect(0, 0, 720, 800));
    view->setDocument(document);
    show(*view);
  }
  state.counters["goal_ms"] = 300;
}
BENCHMARK(BM_OpenAndShowFirstPage)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PageTurn(benchmark::State& state) {
  const fs::path book = makeBook();
  auto document = Refloom::OZPDFDocument::initWithURL(book.string());
  auto view = pf::make<Refloom::PDFDisplayView>();
  view->setFrame(pf::Rect(0, 0, 720, 800));
  view->setDocument(document);
  show(*view);
  for (auto _ : state) {
    if (!view->canGoToNextPage())
      view->goToFirstPage();
    else
      view->goToNextPage();
    show(*view);
  }
  state.counters["goal_ms"] = 50;
}
BENCHMARK(BM_PageTurn)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_FindWordOver500Pages(benchmark::State& state) {
  const fs::path book = makeBook();
  for (auto _ : state) {
    state.PauseTiming();
    auto document = Refloom::OZPDFDocument::initWithURL(book.string());
    state.ResumeTiming();
    auto found = document->findString(pf::String::literal("QUARANTINE"), nullptr,
                                      pf::pdf::FindCaseInsensitive);
    if (!found || document->indexForPage(found->pages().front()) != kPages - 1)
      state.SkipWithError("the word was not found on the last page");
  }
  state.counters["goal_ms"] = 1000;
}
BENCHMARK(BM_FindWordOver500Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Print100PagesWith200Notes(benchmark::State& state) {
  constexpr int kPrinted = 100;
  const fs::path book = makeBook(kPrinted, "Sluice survey.pdf");
  const fs::path out = refloom::bench::runFolder("pdf") / "printed.pdf";
  auto document = Refloom::OZPDFDocument::initWithURL(book.string());
  if (!document || document->pageCount() != kPrinted) {
    state.SkipWithError("the file did not open");
    return;
  }
  auto view = pf::make<Refloom::PDFDisplayView>();
  view->setFrame(pf::Rect(0, 0, 720, 800));
  view->setDocument(document);
  // Two notes a page: a highlight over a line and a free-text note with a sentence.
  for (int p = 0; p < kPrinted; ++p) {
    pf::pdf::Page* page = document->pageAtIndex(p);
    const pf::Rect line(60, 700, 400, 12);
    auto mark = Refloom::initOZNoteWithBounds_markupType(line, pf::pdf::MarkupType::Highlight);
    if (mark)
      mark->setQuadrilateralPoints(
          Refloom::quadrilateralPointsForLineRects({line}, line.origin, 0));
    auto note = Refloom::initOZNoteWithBounds(pf::pdf::Annotation::Kind::FreeText,
                                              pf::Rect(320, 80, 220, 60));
    if (!mark || !note) {
      state.SkipWithError("the notes were not made");
      return;
    }
    note->setContents(pf::String::literal("Gate 4 rebuilt after the flood; see the tide tables"));
    view->addAnnotation_toPage(mark, page);
    view->addAnnotation_toPage(note, page);
  }
  for (auto _ : state) {
    if (!pf::print::writePdf(view->printJob(), pf::print::sharedPrintInfo(), out))
      state.SkipWithError("the pages were not printed");
  }
  state.counters["goal_ms"] = 5000;
}
BENCHMARK(BM_Print100PagesWith200Notes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  pf::Runtime runtime;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
