// The separate PDF window on real PDFs: its tools find, zoom, highlight, add notes and save
// into the file that the next window reads; what it draws; the pointer's selection and
// notes; and the files it must not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/pdfview/Window/PDFViewerWindow.h"
#include "app/pdfview/Window/PDFWindowContainerController.h"
#include "pf/Event.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/Command.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/ImageHeader.h"

namespace {

using pf::test::Ask;
using Refloom::PDFViewerWindow;
using Refloom::PDFWindowContainerController;

// Stands in for the application around the viewer: it owns the document registry that the windows
// share and lists the windows now open, so a test can see from outside whether a close has let go
// of both.
struct Host : Refloom::PDFViewerHost {
  Refloom::PDFDocumentRegistry registry;
  std::vector<pf::Window*> open;
  Refloom::PDFDocumentRegistry& pdfDocumentRegistry() override { return registry; }
  void registerPDFViewer_onOpen(pf::Window* window, bool isOpen) override {
    auto it = std::find(open.begin(), open.end(), window);
    // A window enters the list once and leaves it once, so a repeated notice of the same state
    // changes nothing.
    if (isOpen && it == open.end()) open.push_back(window);
    if (!isOpen && it != open.end()) open.erase(it);
  }
  PDFViewerWindow* showPDFViewer_refID(const std::string& path, const std::string& refID) override {
    return PDFViewerWindow::windowForFile(*this, path, refID).get();
  }
};

// The page field and the page count as the toolbar shows them.
std::string pageOf(const Refloom::PDFContainerBase& c) {
  // The slash comes from the fields themselves, for only a space is added here: the first of three
  // pages reads "1 / 3".
  return c.toolbar()->jumpPageField()->stringValue().displayUtf8() + " " +
         c.toolbar()->endPageField()->stringValue().displayUtf8();
}

// Read in binary so that a comparison sees every byte with no line end translated; a file that
// cannot be opened reads as an empty string.
std::string fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t countOps(const pf::GraphicsContext& c, pf::DrawOp::Kind kind) {
  return static_cast<std::size_t>(
      std::count_if(c.drawList().begin(), c.drawList().end(),
                    [&](const pf::DrawOp& op) { return op.kind == kind; }));
}

// Gives each test a fresh three-page PDF in its own folder, with a host to open it in. The PDF is
// made before the test body runs, and a fatal failure there keeps the body from running at all.
class PdfWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    pf::pdf::test::PdfContent c;
    // The word stands once on each page in a different form, so a search for "canal" finds three
    // matches only if it ignores both case and accents.
    c.pages = {"Survey of the Ferrowick canal\nlocks and weirs", "The CANAL basin",
               "Cañal boats at dusk"};
    ASSERT_TRUE(pf::pdf::test::writePdf(path(), c));
  }
  std::filesystem::path path() const { return dir.path() / "canal.pdf"; }
  // A helper that returns a value cannot use ASSERT, so a failed open is only recorded here and an
  // empty reference comes back; callers assert on the window before they use it.
  pf::Ref<PDFViewerWindow> openWindow(const std::filesystem::path& file) {
    std::string error;
    auto window = PDFViewerWindow::windowForFile(host, file.string(), "42", &error);
    EXPECT_TRUE(window) << error;
    return window;
  }
  // Draws the whole view straight into a context of its own, whose list of drawing operations the
  // tests then read instead of pixels.
  pf::GraphicsContext draw(Refloom::PDFDisplayView& view) {
    pf::GraphicsContext context(true);
    view.drawRect(context, view.bounds());
    return context;
  }

  // Members are destroyed in reverse order, so the host goes first and the folder last, after
  // whatever may still use its files.
  pf::test::TempDir dir;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  Host host;
};

// Takes one window through the whole path: look, zoom, find, mark, save. The file is then read by
// two command line tools, qpdf and pdftotext, which must be installed, and last by a second
// window, so the notes are proved to come from the file and not from memory.
TEST_F(PdfWindow, FindsZoomsHighlightsAndNotesAndTheNextWindowReadsThemFromTheFile) {
  auto window = openWindow(path());
  ASSERT_TRUE(window);
  PDFWindowContainerController& tools = *window->controller();
  Refloom::PDFDisplayView& view = *tools.displayView();
  EXPECT_EQ(host.open.size(), 1u);
  EXPECT_EQ(host.registry.numberOfOwners(path().string()), 1u);
  EXPECT_EQ(pageOf(tools), "1 / 3");
  EXPECT_EQ(tools.toolbar()->zoomControl()->stringValue().displayUtf8(), "100%");
  // On the first page there is no page to go back to, and an unchanged document has nothing to
  // save.
  EXPECT_FALSE(tools.buttonNamed("PDFPrevPage")->isEnabled());
  EXPECT_FALSE(tools.buttonNamed("PDFSave")->isEnabled());

  // The page is drawn as an image of its size at the scale; zooming draws it anew.
  pf::GraphicsContext first = draw(view);
  ASSERT_EQ(countOps(first, pf::DrawOp::Kind::Image), 1u);
  tools.onPDFIncreaseMagnification(nullptr);
  EXPECT_EQ(tools.toolbar()->zoomControl()->stringValue().displayUtf8(), "125%");
  pf::GraphicsContext zoomed = draw(view);
  // Gives the first image drawn, or an operation without an image if there is none, which is why
  // the image is asserted before its path is read.
  auto imageOf = [](const pf::GraphicsContext& c) {
    for (const pf::DrawOp& op : c.drawList())
      if (op.kind == pf::DrawOp::Kind::Image) return op;
    return pf::DrawOp();
  };
  const pf::DrawOp page = imageOf(zoomed);
  ASSERT_TRUE(page.image);
  // The new scale has an image file of its own, and the file of the old scale is gone from the
  // disk even though the first context still names it.
  EXPECT_NE(page.image->filePath(), imageOf(first).image->filePath());
  EXPECT_FALSE(std::filesystem::exists(imageOf(first).image->filePath()));
  const double width = view.currentPage()->displaySize().width * 1.25;
  // The image has whole pixels, so its width may be off by rounding; the rectangle it is drawn
  // into is not rounded and must match closely.
  EXPECT_NEAR(page.image->pixelsWide(), width, 1.5);
  EXPECT_NEAR(page.rect.width(), width, 0.01);
  EXPECT_GE(view.frame().width(), width);  // it scrolls

  // Every match is marked, whatever its case or accents; the first is selected.
  tools.toolbar()->findTermField()->setStringValue(pf::String::literal("canal"));
  tools.onPDFFind(nullptr);
  EXPECT_EQ(view.highlightedSelections().size(), 3u);
  ASSERT_TRUE(view.currentSelection());
  EXPECT_EQ(view.currentSelection()->string().displayUtf8(), "canal");
  // The fills are counted exactly, four in all, so a further filled rectangle in the view's
  // drawing changes this number.
  EXPECT_EQ(countOps(draw(view), pf::DrawOp::Kind::FillRect), 2u + 1u + 1u);
  tools.onPDFFindNext(nullptr);
  // The page index counts from 0 while the toolbar counts from 1: index 1 is shown as "2 / 3".
  EXPECT_EQ(view.currentPageIndex(), 1);
  EXPECT_EQ(pageOf(tools), "2 / 3");
  tools.onPDFFindPrev(nullptr);
  EXPECT_EQ(view.currentPageIndex(), 0);

  EXPECT_TRUE(tools.validateAction(pf::Selector("onAddHighlight:")));
  // The selection left by the search is what gets highlighted, and it is cleared afterwards.
  tools.onAddHighlight(nullptr);
  EXPECT_FALSE(view.currentSelection());
  tools.onAddNote(nullptr);
  // One annotation is the highlight and the other the note just added.
  ASSERT_EQ(view.currentPage()->annotations().size(), 2u);
  EXPECT_TRUE(tools.buttonNamed("PDFSave")->isEnabled() ||
              tools.validateAction(pf::Selector("onPDFSave:")));
  tools.onPDFSave(nullptr);
  EXPECT_FALSE(tools.displayController()->documentDirty());
  agent.verify();

  // Another reader sees both notes in the file, and its text is unchanged.
  EXPECT_EQ(pf::test::runCommand("qpdf --check " + pf::test::shellQuoted(path().string())).status,
            0);
  EXPECT_NE(pf::test::runCommand("pdftotext " + pf::test::shellQuoted(path().string()) + " -")
                .output.find("Ferrowick canal"),
            std::string::npos);

  // Closing right after the save also empties the registry, so the window opened next has to load
  // the document anew.
  window->close();
  EXPECT_TRUE(host.open.empty());
  EXPECT_EQ(host.registry.size(), 0u);

  auto again = openWindow(path());
  ASSERT_TRUE(again);
  Refloom::PDFDisplayView& reread = *again->controller()->displayView();
  const auto& notes = reread.currentPage()->annotations();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]->type(), "Highlight");
  // The highlight carries the text it covers as its contents, and the notes come back in the order
  // in which they were added.
  EXPECT_EQ(notes[0]->contents().displayUtf8(), "canal");
  EXPECT_EQ(notes[1]->type(), "Text");
  // The highlight is drawn over the page in its colour, the note as its square.
  const pf::GraphicsContext shown = draw(reread);
  // Looks for strong red and green with almost no blue, and an alpha below 1, so that the words
  // under the highlight stay readable.
  const bool yellow = std::any_of(shown.drawList().begin(), shown.drawList().end(), [](auto& op) {
    if (op.kind != pf::DrawOp::Kind::FillRect || !op.color) return false;
    const auto k = op.color->components(pf::Appearance::Light);
    return k.red > 0.9 && k.green > 0.9 && k.blue < 0.1 && k.alpha < 1;
  });
  EXPECT_TRUE(yellow);
  again->close();
}

// Uses an encrypted copy that opens without a password being given, so the refusal concerns the
// notes and not the reading.
TEST_F(PdfWindow, FilesThatCannotTakeNotesRefuseThemAndStayAsTheyWere) {
  ASSERT_TRUE(pf::pdf::test::encryptPdf(path(), dir.path() / "locked.pdf", "", "owner"));
  const std::string before = fileBytes(dir.path() / "locked.pdf");
  auto window = openWindow(dir.path() / "locked.pdf");
  ASSERT_TRUE(window);
  PDFWindowContainerController& tools = *window->controller();
  // The answer has to be scripted before the note is tried, because the alert comes up during that
  // call.
  agent
      .expect(Ask::alert()
                  .message("Notes cannot be added to this PDF.")
                  .informative("The PDF file is encrypted: notes cannot be saved into it."))
      .click("OK");
  tools.onAddNote(nullptr);
  agent.verify();
  EXPECT_TRUE(tools.displayView()->currentPage()->annotations().empty());
  EXPECT_FALSE(tools.displayController()->documentDirty());
  window->close();
  // Compared after the close, so that a write made while closing would show as well.
  EXPECT_EQ(fileBytes(dir.path() / "locked.pdf"), before);

  // A file that is no PDF opens no window.
  std::ofstream(dir.path() / "not.pdf") << "no PDF here";
  std::string error;
  // The failure is told by an empty result together with the error text, and the host never keeps
  // a window for it.
  EXPECT_FALSE(
      PDFViewerWindow::windowForFile(host, (dir.path() / "not.pdf").string(), "7", &error));
  EXPECT_NE(error.find("could not be opened"), std::string::npos);
  EXPECT_TRUE(host.open.empty());
}

// Sets the two ways of closing a changed document side by side: one drops the note without a
// question, the other asks and here is told to save.
TEST_F(PdfWindow, ClosingWithoutSaveDropsTheNotesAndAnOrdinaryCloseAsks) {
  auto window = openWindow(path());
  ASSERT_TRUE(window);
  const std::string before = fileBytes(path());
  window->controller()->onAddNote(nullptr);
  ASSERT_TRUE(window->controller()->displayController()->documentDirty());
  window->closeWithoutSave();
  EXPECT_EQ(fileBytes(path()), before);
  EXPECT_TRUE(host.open.empty());
  EXPECT_EQ(host.registry.size(), 0u);

  auto asked = openWindow(path());
  ASSERT_TRUE(asked);
  asked->controller()->onAddNote(nullptr);
  // Scripted ahead of the close, which asks while it runs.
  agent.expect(Ask::alert().message("Save changes to the PDF?")).click("Save");
  asked->close();
  agent.verify();
  // The bytes taken at the start still serve for comparison, since the first window left the file
  // as it was.
  EXPECT_NE(fileBytes(path()), before);
}

// Drives the view with made-up mouse events, first as plain text selection, then with the note
// tool in a markup mode and in the square mode.
TEST_F(PdfWindow, APointerDragSelectsTextAndTheNoteToolPlacesNotesWhereItClicks) {
  auto window = openWindow(path());
  ASSERT_TRUE(window);
  Refloom::PDFDisplayView& view = *window->controller()->displayView();
  pf::pdf::Page* page = view.currentPage();
  // Events carry window positions, so a point on the page is converted to the view and from there
  // to the window; the null view stands for the window.
  auto at = [&](pf::EventType type, pf::Point onPage) {
    const pf::Point inWindow =
        view.convertPointTo(view.convertPoint_fromPage(onPage, page), nullptr);
    pf::Event e;
    e.type = type;
    e.x = inWindow.x;
    e.y = inWindow.y;
    e.clickCount = 1;
    return e;
  };
  // The first line's words, from the left of "Survey" to the right of "Ferrowick".
  const pf::Rect s = page->characterBoundsAtIndex(0);
  // The phrase has 23 characters, so its last letter, the "k", has index 22.
  const pf::Rect k =
      page->characterBoundsAtIndex(std::string("Survey of the Ferrowick").size() - 1);
  const pf::Point mid{0, s.minY() + s.height() / 2};
  // Half a unit inside the outer edges keeps both ends of the drag on the first and last letters
  // and not on their borders.
  view.mouseDown(at(pf::EventType::LeftMouseDown, {s.minX() + 0.5, mid.y}));
  view.mouseDragged(at(pf::EventType::LeftMouseDragged, {k.maxX() - 0.5, mid.y}));
  view.mouseUp(at(pf::EventType::LeftMouseUp, {k.maxX() - 0.5, mid.y}));
  ASSERT_TRUE(view.currentSelection());
  EXPECT_EQ(view.currentSelection()->string().displayUtf8(), "Survey of the Ferrowick");

  // The note tool marks a drag in a markup mode, and places a square where it clicks.
  view.setToolMode(Refloom::NoteToolMode);
  view.setAnnotationMode(Refloom::UnderlineAnnotationMode);
  // The same drag as before now leaves an underline on the page instead of only a selection.
  view.mouseDown(at(pf::EventType::LeftMouseDown, {s.minX() + 0.5, mid.y}));
  view.mouseDragged(at(pf::EventType::LeftMouseDragged, {k.maxX() - 0.5, mid.y}));
  view.mouseUp(at(pf::EventType::LeftMouseUp, {k.maxX() - 0.5, mid.y}));
  ASSERT_EQ(page->annotations().size(), 1u);
  EXPECT_EQ(page->annotations()[0]->type(), "Underline");
  view.setAnnotationMode(Refloom::SquareAnnotationMode);
  // In the square mode pressing the button is enough; no drag or release is needed.
  view.mouseDown(at(pf::EventType::LeftMouseDown, {300, 300}));
  ASSERT_EQ(page->annotations().size(), 2u);
  // The note is 128 by 64 and centred on the click: 300 - 64 = 236 and 300 - 32 = 268.
  EXPECT_EQ(page->annotations()[1]->bounds(), pf::Rect(236, 268, 128, 64));
  // A click on a note selects it rather than adding another.
  view.setActiveAnnotationOZ(nullptr);
  // This point lies 4 and 2 units inside the corner of the square at (236, 268). The active note
  // was cleared first, so the selection can only come from this click.
  view.mouseDown(at(pf::EventType::LeftMouseDown, {240, 270}));
  EXPECT_EQ(view.selectedAnnotation(), page->annotations()[1].get());
  EXPECT_EQ(page->annotations().size(), 2u);
  // Near the page's edge a placed note stays on the page.
  const pf::Rect crop = page->boundsForBox(pf::pdf::Box::Crop);
  // Centred on this point the note would pass the page's edges by 60 and 28 units; it is moved
  // back until its far edges meet them.
  view.mouseDown(at(pf::EventType::LeftMouseDown, {crop.maxX() - 4, crop.maxY() - 4}));
  ASSERT_EQ(page->annotations().size(), 3u);
  EXPECT_EQ(page->annotations()[2]->bounds(),
            pf::Rect(crop.maxX() - 128, crop.maxY() - 64, 128, 64));
  // The three notes were not saved, and an ordinary close would ask about them.
  window->closeWithoutSave();
}

}  // namespace
