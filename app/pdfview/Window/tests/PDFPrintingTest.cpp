// Printing a PDF with its notes from each place that shows one (the reference window's tab,
// a PDF window, the reference panel's pane), read back with poppler's own tools; a file
// whose maker forbade printing; and what a read-only library still allows.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "app/pdfview/Window/OZNoteExtensions.h"
#include "app/pdfview/Window/OZReadOnlyQuery.h"
#include "app/pdfview/Window/PDFContainerController.h"
#include "app/pdfview/Window/PDFViewerWindow.h"
#include "app/pdfview/Window/PDFWindowContainerController.h"
#include "pf/NotificationCenter.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/Command.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Pasteboard.h"

namespace {

using pf::test::Ask;
using Kind = pf::pdf::Annotation::Kind;

struct PrintLibrary : pf::Object, Refloom::PDFViewerHost {
  PrintLibrary() {
    pf::NotificationCenter::defaultCenter().addObserver(
        this, OZReadOnlyQuery::kName, pf::Value(pf::Ref<pf::Object>(this)),
        [this](const pf::Notification& n) {
          if (auto* q = dynamic_cast<OZReadOnlyQuery*>(n.userInfo().objectValue().get()))
            q->answer = readOnly;
        });
  }
  ~PrintLibrary() override { pf::NotificationCenter::defaultCenter().removeObserver(this); }
  Refloom::PDFDocumentRegistry& pdfDocumentRegistry() override { return registry; }
  void registerPDFViewer_onOpen(pf::Window*, bool) override {}
  Refloom::PDFViewerWindow* showPDFViewer_refID(const std::string&, const std::string&) override {
    return nullptr;
  }
  Refloom::PDFDocumentRegistry registry;
  bool readOnly = false;
};

struct PrintRecord : Refloom::PDFRecordDataSource {
  bool hasRecord() const override { return true; }
  bool isInTrash() const override { return false; }
  void attachPDF(pf::Object*) override {}
  void removePDF(std::int64_t) override {}
  std::optional<std::wstring> currentPDFField() const override { return std::nullopt; }
  std::string recordID() const override { return "12"; }
  Refloom::PDFViewerHost* libraryDocument() const override { return library; }
  std::vector<Refloom::PDFAttachmentLink> attachmentLinks() const override { return links; }
  PrintLibrary* library = nullptr;
  std::vector<Refloom::PDFAttachmentLink> links;
};

// Page 1 of a PDF drawn by pdftoppm at 72 dots an inch (one pixel a point): RGB bytes.
struct Rendered {
  int width = 0, height = 0;
  std::string rgb;
  // The colour at a point of page space (y up from the page's bottom).
  std::array<int, 3> at(double x, double yUp) const {
    const int px = static_cast<int>(x), py = height - 1 - static_cast<int>(yUp);
    if (px < 0 || py < 0 || px >= width || py >= height) return {-1, -1, -1};
    const std::size_t i = (std::size_t(py) * width + px) * 3;
    return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
            static_cast<unsigned char>(rgb[i + 2])};
  }
};

Rendered renderFirstPage(const std::filesystem::path& pdf) {
  const std::filesystem::path prefix = pdf.parent_path() / (pdf.stem().string() + "-page");
  const pf::test::CommandResult r = pf::test::runCommand(
      "pdftoppm -r 72 -f 1 -l 1 -singlefile " + pf::test::shellQuoted(pdf.string()) + " " +
      pf::test::shellQuoted(prefix.string()) + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  std::ifstream in(prefix.string() + ".ppm", std::ios::binary);
  Rendered out;
  std::string magic;
  int depth = 0;
  in >> magic >> out.width >> out.height >> depth;
  in.get();
  out.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(out.rgb.size(), std::size_t(out.width) * out.height * 3);
  return out;
}

std::string textOfPdf(const std::filesystem::path& pdf) {
  return pf::test::runCommand("pdftotext " + pf::test::shellQuoted(pdf.string()) + " -").output;
}

class PdfPrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    pf::pdf::test::PdfContent c;
    c.pages = {"Tide mills of the Varnholm estuary", "Second page"};
    ASSERT_TRUE(pf::pdf::test::writePdf(dir.path() / "tide.pdf", c));
    record.library = library.get();
    record.links = {{L"tide.pdf", (dir.path() / "tide.pdf").wstring()}};
  }
  // A yellow highlight and a free-text note on page 1 of the view's document.
  void annotate(Refloom::PDFDisplayView& view) {
    pf::pdf::Page* page = view.document()->pageAtIndex(0);
    ASSERT_TRUE(page);
    // The page's first line of text, highlighted.
    pf::Ref<pf::pdf::Annotation> mark = Refloom::initOZNoteWithSelection_markupType(
        *page->selectionForRect(page->boundsForBox(pf::pdf::Box::Crop)),
        pf::pdf::MarkupType::Highlight, page);
    ASSERT_TRUE(mark);
    ASSERT_EQ(Refloom::lineRects(*mark).size(), 1u);
    marked = Refloom::lineRects(*mark).front();
    pageSize = page->displaySize();
    mark->setColor(pf::pdf::Rgba{1, 1, 0, 1});
    view.addAnnotation_toPage(mark, page);
    pf::Ref<pf::pdf::Annotation> note = Refloom::initOZNoteWithBounds(Kind::FreeText, kNote);
    ASSERT_TRUE(note);
    note->setContents(pf::String::literal("Wheel pit rebuilt"));
    note->setColor(pf::pdf::Rgba{0.2, 0.4, 1, 1});
    view.addAnnotation_toPage(note, page);
  }
  // The printed file shows the page, the note's text and, drawn, the highlight and the
  // note's fill, each where it lies on the page.
  void expectPrintedWithNotes(const std::filesystem::path& out) {
    ASSERT_TRUE(std::filesystem::exists(out));
    const std::string text = textOfPdf(out);
    EXPECT_NE(text.find("Tide mills of the Varnholm estuary"), std::string::npos) << text;
    EXPECT_NE(text.find("Wheel pit rebuilt"), std::string::npos) << text;
    EXPECT_NE(text.find("Second page"), std::string::npos) << text;
    const Rendered page = renderFirstPage(out);
    EXPECT_EQ(page.width, static_cast<int>(pageSize.width + 0.5));
    EXPECT_EQ(page.height, static_cast<int>(pageSize.height + 0.5));
    // Most of the highlighted line shows the highlighter's yellow between the letters.
    int yellow = 0, all = 0;
    for (double x = marked.minX() + 1; x < marked.maxX() - 1; x += 1)
      for (double y = marked.minY() + 1; y < marked.maxY() - 1; y += 1) {
        const auto c = page.at(x, y);
        ++all;
        yellow += c[0] > 200 && c[1] > 200 && c[2] < 190;
      }
    EXPECT_GT(yellow, all / 3) << yellow << " of " << all;
    const auto blue = page.at(kNote.maxX() - 3, kNote.minY() + 3);
    EXPECT_LT(blue[0], 100);
    EXPECT_GT(blue[2], 200);
    const auto paper = page.at(500, 100);
    EXPECT_EQ(paper, (std::array<int, 3>{255, 255, 255}));
  }

  const pf::Rect kNote = pf::Rect(300, 300, 200, 40);
  pf::Rect marked;
  pf::Size pageSize;
  pf::test::TempDir dir;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  pf::Ref<PrintLibrary> library = pf::make<PrintLibrary>();
  PrintRecord record;
};

TEST_F(PdfPrinting, ThePagesPrintWithTheirNotesFromTheTabTheWindowAndThePanel) {
  struct Place {
    const char* name;
    std::function<Refloom::PDFDisplayView*()> open;
    std::function<void(Refloom::PDFDisplayView&)> print;
  };
  Refloom::PDFContainerController tab(pf::Rect(0, 0, 800, 600));
  pf::Ref<Refloom::PDFViewerWindow> window;
  auto panel = pf::make<Refloom::PDFWindowContainerController>(pf::Rect(0, 0, 800, 600));
  const Place places[] = {
      {"the reference window's tab",
       [&] {
         tab.setDataSource(&record);
         tab.refresh();
         return tab.displayView();
       },
       [&](Refloom::PDFDisplayView&) {
         // The tab's command, as its window forwards it.
         ASSERT_TRUE(tab.validateAction(pf::Selector("onPDFPrint:")));
         ASSERT_TRUE(tab.performAction(pf::Selector("onPDFPrint:"), pf::Value()));
       }},
      {"a PDF window",
       [&] {
         window = Refloom::PDFViewerWindow::windowForFile(*library,
                                                          (dir.path() / "tide.pdf").string(), "12");
         return window ? window->controller()->displayView() : nullptr;
       },
       [&](Refloom::PDFDisplayView&) {
         // File > Print while the window is in front.
         pf::MenuItem print(pf::String(u"Print…"), pf::Selector("print:"));
         ASSERT_TRUE(window->validateMenuItem(print));
         ASSERT_TRUE(window->performAction(pf::Selector("print:"), pf::Value()));
       }},
      {"the reference panel",
       [&] {
         panel->setEmbeddedToolbar();
         panel->setCurrentDoc_libraryDoc_refID((dir.path() / "tide.pdf").string(), library.get(),
                                               "12");
         return panel->displayView();
       },
       [&](Refloom::PDFDisplayView& view) {
         // The page's own menu.
         pf::Event click;
         click.type = pf::EventType::RightMouseDown;
         pf::Ref<pf::Menu> menu = view.menuForEvent(click);
         ASSERT_TRUE(menu);
         pf::MenuItem* item = nullptr;
         for (long i = 0; i < menu->numberOfItems(); ++i)
           if (menu->itemAtIndex(i)->action().text() == "print:") item = menu->itemAtIndex(i);
         ASSERT_TRUE(item);
         EXPECT_EQ(item->title().displayUtf8(), "Print PDF…");
         item->performClick();
       }},
  };
  int n = 0;
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    Refloom::PDFDisplayView* view = place.open();
    ASSERT_TRUE(view && view->document());
    annotate(*view);
    const std::filesystem::path out = dir.path() / ("printed-" + std::to_string(++n) + ".pdf");
    agent.expect(Ask::print()).choose(out);
    place.print(*view);
    agent.verify();
    expectPrintedWithNotes(out);
  }
  if (window) window->closeWithoutSave();
  panel->releaseCurrentDoc();
}

TEST_F(PdfPrinting, AFileThatForbidsPrintingIsRefusedWithAMessage) {
  ASSERT_TRUE(pf::pdf::test::encryptPdf(dir.path() / "tide.pdf", dir.path() / "locked.pdf", "",
                                        "Varnholm-owner", false));
  auto pane = pf::make<Refloom::PDFWindowContainerController>(pf::Rect(0, 0, 800, 600));
  pane->setCurrentDoc_libraryDoc_refID((dir.path() / "locked.pdf").string(), library.get(), "12");
  ASSERT_TRUE(pane->displayShown());
  // The command is there, so that it can say why it does nothing.
  ASSERT_TRUE(pane->validateAction(pf::Selector("onPDFPrint:")));
  agent
      .expect(Ask::alert()
                  .message("This PDF cannot be printed.")
                  .informative("The document's author does not allow it to be printed."))
      .click("OK");
  pane->onPDFPrint(nullptr);
  agent.verify();
  pane->releaseCurrentDoc();
}

TEST_F(PdfPrinting, AReadOnlyLibraryStillPrintsButTakesNoPastedNote) {
  // A note on the pasteboard, copied from another file's view.
  auto source = pf::make<Refloom::PDFWindowContainerController>(pf::Rect(0, 0, 800, 600));
  ASSERT_TRUE(std::filesystem::copy_file(dir.path() / "tide.pdf", dir.path() / "copy.pdf"));
  source->setCurrentDoc_libraryDoc_refID((dir.path() / "copy.pdf").string(), library.get(), "3");
  Refloom::PDFDisplayView& from = *source->displayView();
  auto square = Refloom::initOZNoteWithBounds(Kind::Square, pf::Rect(100, 100, 60, 40));
  from.addAnnotation_toPage(square, from.currentPage());
  from.setActiveAnnotationOZ(square.get());
  from.copy(nullptr);
  ASSERT_TRUE(pf::Pasteboard::general()->hasType(pf::Pasteboard::kPdfNoteType));

  Refloom::PDFContainerController tab(pf::Rect(0, 0, 800, 600));
  tab.setDataSource(&record);
  tab.refresh();
  Refloom::PDFDisplayView& view = *tab.displayView();
  pf::pdf::Page* page = view.currentPage();
  ASSERT_TRUE(page);
  EXPECT_TRUE(view.validateAction(pf::Selector("paste:")));
  library->readOnly = true;
  // Viewing, paging, find, print and e-mail stay; editing goes.
  for (const char* kept :
       {"onPDFPrint:", "onPDFNextPage:", "onPDFFind:", "onPDFZoom:", "onPDFEmail:"})
    EXPECT_TRUE(tab.validateAction(pf::Selector(kept))) << kept;
  for (const char* gone : {"onAddNote:", "onPDFRemove:", "onUpdateDeleteNote:"})
    EXPECT_FALSE(tab.validateAction(pf::Selector(gone))) << gone;
  EXPECT_FALSE(view.validateAction(pf::Selector("paste:")));
  const std::size_t before = page->annotations().size();
  view.paste(nullptr);
  EXPECT_EQ(page->annotations().size(), before);
  EXPECT_FALSE(view.documentDirty());
  const auto out = dir.path() / "read-only.pdf";
  agent.expect(Ask::print()).choose(out);
  ASSERT_TRUE(tab.performAction(pf::Selector("onPDFPrint:"), pf::Value()));
  agent.verify();
  EXPECT_NE(textOfPdf(out).find("Tide mills"), std::string::npos);
  // Writable again, the same paste lands.
  library->readOnly = false;
  view.paste(nullptr);
  EXPECT_EQ(page->annotations().size(), before + 1);
  source->releaseCurrentDoc();
}

}  // namespace
