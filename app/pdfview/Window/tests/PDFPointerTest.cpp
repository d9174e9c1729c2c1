// The pointer in the PDF view on a real PDF: the select tool's rectangle, moving, resizing
// and drawing notes (a line's end points too), and the cursor for each place.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/pdfview/Window/AnnotationContentController.h"
#include "app/pdfview/Window/OZNoteExtensions.h"
#include "app/pdfview/Window/OZPDFDocument.h"
#include "app/pdfview/Window/OZPageExtensions.h"
#include "app/pdfview/Window/OZTextNoteEditor.h"
#include "app/pdfview/Window/PDFDisplayView.h"
#include "app/pdfview/Window/PDFViewerWindow.h"
#include "app/pdfview/Window/PDFWindowContainerController.h"
#include "pf/EventSource.h"
#include "pf/NotificationCenter.h"
#include "pf/UserDefaults.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/Command.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Pasteboard.h"

namespace {

using Refloom::PDFDisplayView;
using Kind = pf::pdf::Annotation::Kind;

struct PointerHost : Refloom::PDFViewerHost {
  Refloom::PDFDocumentRegistry registry;
  Refloom::PDFDocumentRegistry& pdfDocumentRegistry() override { return registry; }
  void registerPDFViewer_onOpen(pf::Window*, bool) override {}
  Refloom::PDFViewerWindow* showPDFViewer_refID(const std::string&, const std::string&) override {
    return nullptr;
  }
};

// A TIFF as libtiff reads it (through tiffinfo): its size and its pixels, four bytes each
// (R, G, B, unassociated alpha); width 0 when tiffinfo found fault with the file.
struct TiffRead {
  int width = 0, height = 0;
  std::vector<unsigned> bytes;
  // Pixels dark enough to be ink, and pixels nothing was drawn on.
  int dark() const {
    int n = 0;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
      n += bytes[i + 3] > 0 && bytes[i] < 128 && bytes[i + 1] < 128 && bytes[i + 2] < 128;
    return n;
  }
  int transparent() const {
    int n = 0;
    for (std::size_t i = 3; i < bytes.size(); i += 4)
      n += bytes[i] == 0;
    return n;
  }
};

TiffRead readTiff(const std::filesystem::path& file, const std::string& data) {
  std::ofstream(file, std::ios::binary) << data;
  const pf::test::CommandResult r =
      pf::test::runCommand("tiffinfo -d " + pf::test::shellQuoted(file.string()) + " 2>&1");
  TiffRead read;
  if (r.status != 0 || r.output.find("Error") != std::string::npos ||
      r.output.find("Warning") != std::string::npos ||
      r.output.find("Extra Samples: 1<unassoc-alpha>") == std::string::npos ||
      r.output.find("Bits/Sample: 8") == std::string::npos) {
    ADD_FAILURE() << r.output;
    return read;
  }
  std::istringstream in(r.output);
  std::string line;
  bool strips = false;
  while (std::getline(in, line)) {
    if (const auto at = line.find("Image Width: "); at != std::string::npos)
      std::sscanf(line.c_str() + at, "Image Width: %d Image Length: %d", &read.width, &read.height);
    if (line.rfind("Strip ", 0) == 0) {
      strips = true;
      continue;
    }
    if (!strips) continue;
    std::istringstream hex(line);
    unsigned byte;
    while (hex >> std::hex >> byte)
      read.bytes.push_back(byte);
  }
  EXPECT_EQ(read.bytes.size(), std::size_t(read.width) * read.height * 4);
  return read;
}

class PdfPointer : public ::testing::Test {
 protected:
  void SetUp() override {
    pf::pdf::test::PdfContent c;
    c.pages = {"Granary ledgers of Holmbeck", "Second page"};
    ASSERT_TRUE(pf::pdf::test::writePdf(dir.path() / "ledger.pdf", c));
    window =
        Refloom::PDFViewerWindow::windowForFile(host, (dir.path() / "ledger.pdf").string(), "1");
    ASSERT_TRUE(window);
    view = window->controller()->displayView();
    page = view->currentPage();
    crop = page->boundsForBox(pf::pdf::Box::Crop);
  }
  void TearDown() override {
    if (window) window->closeWithoutSave();
  }
  pf::Event at(pf::EventType type, pf::Point onPage, std::uint64_t modifiers = 0) {
    const pf::Point inWindow =
        view->convertPointTo(view->convertPoint_fromPage(onPage, page), nullptr);
    pf::Event e;
    e.type = type;
    e.x = inWindow.x;
    e.y = inWindow.y;
    e.clickCount = 1;
    e.modifierFlags = modifiers;
    return e;
  }
  void drag(pf::Point from, pf::Point to, std::uint64_t modifiers = 0) {
    view->mouseDown(at(pf::EventType::LeftMouseDown, from, modifiers));
    view->mouseDragged(at(pf::EventType::LeftMouseDragged, to, modifiers));
    view->mouseUp(at(pf::EventType::LeftMouseUp, to, modifiers));
  }
  pf::Ref<pf::pdf::Annotation> square(pf::Rect bounds) {
    auto note = pf::make<pf::pdf::Annotation>(Kind::Square, bounds);
    note->setColor(pf::pdf::Rgba{1, 0, 0, 1});
    view->addAnnotation_toPage(note, page);
    return note;
  }

  pf::test::TempDir dir;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  PointerHost host;
  pf::Ref<Refloom::PDFViewerWindow> window;
  PDFDisplayView* view = nullptr;
  pf::pdf::Page* page = nullptr;
  pf::Rect crop;
};

void expectRectIs(const pf::Rect& r, double x, double y, double w, double h) {
  EXPECT_NEAR(r.minX(), x, 0.01);
  EXPECT_NEAR(r.minY(), y, 0.01);
  EXPECT_NEAR(r.width(), w, 0.01);
  EXPECT_NEAR(r.height(), h, 0.01);
}

TEST_F(PdfPointer, TheSelectToolDrawsFlipsSquaresAndClampsItsRectangle) {
  int changes = 0;
  auto observer = pf::make<pf::Object>();
  pf::NotificationCenter::defaultCenter().addObserver(
      observer.get(), PDFDisplayView::PDFDisplayViewSelectionChangedNotification,
      pf::Value(pf::Ref<pf::Object>(view)), [&](const pf::Notification&) { ++changes; });
  view->setToolMode(Refloom::SelectToolMode);
  // Drawn up and to the left of the press: the rectangle flips to a positive size.
  drag({300, 400}, {200, 350});
  expectRectIs(view->currentSelectionRect(), 200, 350, 100, 50);
  EXPECT_EQ(view->currentSelectionPage(), page);
  EXPECT_GT(changes, 0);
  // The dimmed page and the handles are drawn around it.
  pf::GraphicsContext context(true);
  view->drawRect(context, view->bounds());
  EXPECT_GE(
      std::count_if(context.drawList().begin(), context.drawList().end(),
                    [](const pf::DrawOp& op) { return op.kind == pf::DrawOp::Kind::FillOval; }),
      8);

  // The upper right corner with Shift: a square, kept inside the page.
  drag({300, 400}, {crop.maxX() + 500, 420}, pf::ShiftKeyMask);
  const pf::Rect sq = view->currentSelectionRect();
  EXPECT_NEAR(sq.width(), sq.height(), 0.01);
  EXPECT_LE(sq.maxX(), crop.maxX() + 0.01);
  EXPECT_LE(sq.maxY(), crop.maxY() + 0.01);
  EXPECT_NEAR(sq.minX(), 200, 0.01);
  EXPECT_NEAR(sq.minY(), 350, 0.01);

  // Moved past the page's left edge it flattens against it.
  const pf::Rect before = view->currentSelectionRect();
  const pf::Point inside{before.minX() + before.width() / 2, before.minY() + before.height() / 2};
  drag(inside, {inside.x - 2000, inside.y});
  EXPECT_NEAR(view->currentSelectionRect().minX(), crop.minX(), 0.01);
  EXPECT_LT(view->currentSelectionRect().width(), before.width());

  // Other tools see no rectangle, though the select tool's is kept until it is left.
  view->setToolMode(Refloom::TextSelectToolMode);
  EXPECT_TRUE(view->currentSelectionRect() == pf::Rect());
  EXPECT_EQ(view->selectionPageIndex(), PDFDisplayView::NSNotFound);

  // A click without a drag leaves none.
  view->setToolMode(Refloom::SelectToolMode);
  changes = 0;
  drag({100, 100}, {100, 100});
  EXPECT_TRUE(view->selectionRect() == pf::Rect());
  EXPECT_EQ(view->selectionPageIndex(), PDFDisplayView::NSNotFound);
  EXPECT_GT(changes, 0);
  // A page given while the rectangle is empty: the whole crop box.
  view->setCurrentSelectionPage(page);
  EXPECT_TRUE(view->currentSelectionRect() == crop);
  pf::NotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(PdfPointer, ANoteMovesAndResizesWithinItsPageAndTheDocumentTurnsDirty) {
  pf::Ref<pf::pdf::Annotation> note = square(pf::Rect(100, 100, 60, 40));
  view->setActiveAnnotationOZ(nullptr);
  view->setDocumentDirty(false);
  // A press inside moves it by the drag.
  drag({120, 120}, {150, 170});
  EXPECT_EQ(view->selectedAnnotation(), note.get());
  expectRectIs(note->bounds(), 130, 150, 60, 40);
  EXPECT_TRUE(view->documentDirty());
  // Dragged far off the page it stays on it.
  drag({140, 160}, {crop.maxX() + 300, crop.maxY() + 300});
  expectRectIs(note->bounds(), crop.maxX() - 60, crop.maxY() - 40, 60, 40);

  // The lower left corner (handle 3) resizes; the opposite corner stays.
  note->setBounds(pf::Rect(100, 100, 60, 40));
  drag({100, 100}, {90, 80});
  expectRectIs(note->bounds(), 90, 80, 70, 60);
  // Never smaller than 8 points, the opposite edge kept.
  drag({90, 80}, {500, 500});
  expectRectIs(note->bounds(), 152, 132, 8, 8);
  // With Shift a corner keeps it square.
  note->setBounds(pf::Rect(100, 100, 60, 40));
  drag({160, 140}, {200, 150}, pf::ShiftKeyMask);
  expectRectIs(note->bounds(), 100, 100, 100, 100);
  EXPECT_EQ(page->annotations().size(), 1u);
}

TEST_F(PdfPointer, TheNoteToolDrawsNotesByDraggingAndALineEndSnapsWithShift) {
  view->setToolMode(Refloom::NoteToolMode);
  view->setAnnotationMode(Refloom::SquareAnnotationMode);
  // Dragged down and left from the press: the handle turns with the drag.
  drag({200, 300}, {150, 260});
  ASSERT_EQ(page->annotations().size(), 1u);
  expectRectIs(page->annotations()[0]->bounds(), 150, 260, 50, 40);

  view->setAnnotationMode(Refloom::LineAnnotationMode);
  view->setActiveAnnotationOZ(nullptr);
  drag({100, 500}, {180, 510});
  ASSERT_EQ(page->annotations().size(), 2u);
  pf::pdf::Annotation& line = *page->annotations()[1];
  EXPECT_EQ(line.kind(), Kind::Line);
  auto pagePoint = [&](pf::Point local) {
    return pf::Point{line.bounds().minX() + local.x, line.bounds().minY() + local.y};
  };
  EXPECT_NEAR(pagePoint(line.startPoint()).x, 100, 0.01);
  EXPECT_NEAR(pagePoint(line.endPoint()).x, 180, 0.01);
  EXPECT_NEAR(pagePoint(line.endPoint()).y, 510, 0.01);
  // The bounds reach 40 beyond the points below and to the left.
  EXPECT_NEAR(line.bounds().minX(), 60, 0.01);
  EXPECT_NEAR(line.bounds().minY(), 460, 0.01);
  // The end point dragged with Shift: nearly level becomes level.
  drag({180, 510}, {260, 520}, pf::ShiftKeyMask);
  EXPECT_NEAR(pagePoint(line.endPoint()).y, pagePoint(line.startPoint()).y, 0.01);
  EXPECT_NEAR(pagePoint(line.endPoint()).x, 260, 0.01);
  // Its start point dragged alone: the end stays.
  drag({100, 500}, {120, 440});
  EXPECT_NEAR(pagePoint(line.startPoint()).x, 120, 0.01);
  EXPECT_NEAR(pagePoint(line.startPoint()).y, 440, 0.01);
  EXPECT_NEAR(pagePoint(line.endPoint()).x, 260, 0.01);
}

// A shape drawn or moved over text takes the text it encloses; a highlight its lines' text.
TEST_F(PdfPointer, AShapeDrawnOverTextTakesTheTextItEncloses) {
  const std::string line = "Granary ledgers of Holmbeck";
  const pf::Rect first = page->characterBoundsAtIndex(0);
  const pf::Rect last = page->characterBoundsAtIndex(line.size() - 1);
  const pf::Point low{first.minX() - 6, first.minY() - 6}, high{last.maxX() + 6, last.maxY() + 6};
  view->setToolMode(Refloom::NoteToolMode);
  view->setAnnotationMode(Refloom::SquareAnnotationMode);
  drag(low, high);
  ASSERT_EQ(page->annotations().size(), 1u);
  pf::pdf::Annotation& box = *page->annotations()[0];
  EXPECT_EQ(box.contents().displayUtf8(), line);
  // Moved off the text: nothing is enclosed, so the text stays.
  const pf::Point inside{(low.x + high.x) / 2, (low.y + high.y) / 2};
  drag(inside, {inside.x, inside.y - 200});
  EXPECT_EQ(box.contents().displayUtf8(), line);
  // The user may turn it off.
  box.setContents(pf::String::literal("mine"));
  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  ASSERT_TRUE(defaults.setObject("OZDisableUpdateContentsFromEnclosedText", pf::Value(true)).ok());
  drag({inside.x, inside.y - 200}, inside);
  EXPECT_EQ(box.contents().displayUtf8(), "mine");
  defaults.removeObjectForKey("OZDisableUpdateContentsFromEnclosedText");
  Refloom::autoUpdateString(box);
  EXPECT_EQ(box.contents().displayUtf8(), line);

  // A highlight over the first word reads that word back from the page.
  const pf::Rect word(first.minX(), first.minY(),
                      page->characterBoundsAtIndex(6).maxX() - first.minX(), first.height());
  auto mark = Refloom::initOZNoteWithBounds_markupType(word, pf::pdf::MarkupType::Highlight);
  mark->setQuadrilateralPoints(Refloom::quadrilateralPointsForLineRects({word}, word.origin, 0));
  page->addAnnotation(mark);
  Refloom::autoUpdateString(*mark);
  EXPECT_EQ(mark->contents().displayUtf8(), "Granary");
}

TEST_F(PdfPointer, TheCursorFollowsTheHandlesTheToolAndThePagesRotation) {
  using V = PDFDisplayView;
  EXPECT_EQ(V::cursorForResizeHandle_rotation(1, 0), V::cursorForResizeHandle_rotation(4, 180));
  EXPECT_EQ(V::cursorForResizeHandle_rotation(2, 90), V::cursorForResizeHandle_rotation(1, 0));
  EXPECT_EQ(V::cursorForResizeHandle_rotation(8, 0), V::cursorForResizeHandle_rotation(4, 270));
  EXPECT_EQ(V::cursorForResizeHandle_rotation(3, 0), V::cursorForResizeHandle_rotation(9, 90));
  EXPECT_NE(V::cursorForResizeHandle_rotation(3, 0), V::cursorForResizeHandle_rotation(6, 0));
  EXPECT_FALSE(V::cursorForResizeHandle_rotation(5, 0));

  pf::Ref<pf::pdf::Annotation> note = square(pf::Rect(100, 100, 60, 40));
  EXPECT_EQ(view->getCursorForEvent(at(pf::EventType::MouseMoved, {160, 140})),
            V::cursorForResizeHandle_rotation(12, 0));
  EXPECT_EQ(view->getCursorForEvent(at(pf::EventType::MouseMoved, {130, 120})),
            V::openHandCursor());
  EXPECT_FALSE(view->getCursorForEvent(at(pf::EventType::MouseMoved, {400, 400})));
  view->setToolMode(Refloom::NoteToolMode);
  EXPECT_EQ(view->getCursorForEvent(at(pf::EventType::MouseMoved, {400, 400})),
            pf::Cursor::arrowCursor());
  view->setToolMode(Refloom::SelectToolMode);
  EXPECT_FALSE(view->selectedAnnotation()) << "the select tool lets go of the note";
  EXPECT_EQ(view->getCursorForEvent(at(pf::EventType::MouseMoved, {400, 400})),
            V::crosshairCursor());
}

// A free-text note edited where it stands: the field over it hides it, Return commits a
// changed text, the edit follows the zoom and the page, and a new document drops it.
TEST_F(PdfPointer, AFreeTextNoteIsEditedInPlaceAndReturnCommits) {
  struct Delegate : Refloom::PDFDisplayViewEditingDelegate {
    int begun = 0, ended = 0;
    void PDFViewDidBeginEditing(PDFDisplayView&) override { ++begun; }
    void PDFViewDidEndEditing(PDFDisplayView&) override { ++ended; }
  } delegate;
  view->setEditingDelegate(&delegate);
  auto note = pf::make<pf::pdf::Annotation>(Kind::FreeText, pf::Rect(100, 300, 200, 40));
  note->setContents(pf::String::literal("Draft"));
  note->setFont("Helvetica", 14);
  note->setFontColor(pf::pdf::Rgba{0, 0, 1, 1});
  note->setAlignment(pf::pdf::TextAlignment::Center);
  view->addAnnotation_toPage(note, page);
  view->setActiveAnnotationOZ(nullptr);
  view->setDocumentDirty(false);

  // A double click opens the field over the note in its font, colour and alignment.
  pf::Event twice = at(pf::EventType::LeftMouseDown, {150, 320});
  twice.clickCount = 2;
  view->mouseDown(twice);
  view->mouseUp(at(pf::EventType::LeftMouseUp, {150, 320}));
  ASSERT_TRUE(view->editor());
  EXPECT_TRUE(view->isEditingAnnotation(note.get()));
  EXPECT_EQ(delegate.begun, 1);
  Refloom::OZNoteTextField* field = view->editor()->textField();
  EXPECT_EQ(field->superview(), view);
  EXPECT_FALSE(note->shouldDisplay());
  EXPECT_TRUE(field->frame() == view->convertRect_fromPage(note->bounds(), page));
  EXPECT_NEAR(field->font()->pointSize(), 14, 0.01);
  EXPECT_EQ(field->alignment(), pf::pdf::TextAlignment::Center);
  EXPECT_EQ(field->stringValue().displayUtf8(), "Draft");
  // The note cannot be hit while its field shows.
  EXPECT_FALSE(view->doSelectAnnotationWithEvent(at(pf::EventType::LeftMouseDown, {150, 320})) &&
               view->selectedAnnotation() != note.get());

  // Zoomed, the field stays on the note and its font grows with the page.
  view->setScaleFactor(2);
  EXPECT_TRUE(field->frame() == view->convertRect_fromPage(note->bounds(), page));
  EXPECT_NEAR(field->font()->pointSize(), 28, 0.01);

  // Another page hides the field and shows the note; back again, the field returns.
  view->goToNextPage();
  EXPECT_FALSE(field->superview());
  EXPECT_TRUE(note->shouldDisplay());
  view->goToPreviousPage();
  EXPECT_EQ(field->superview(), view);

  // Return commits the typed text.
  field->setStringValue(pf::String::literal("Final wording"));
  EXPECT_TRUE(view->editor()->control_textView_doCommandBySelector(field, nullptr,
                                                                   pf::Selector("insertNewline:")));
  EXPECT_FALSE(view->editor());
  EXPECT_EQ(note->contents().displayUtf8(), "Final wording");
  EXPECT_TRUE(note->shouldDisplay());
  EXPECT_TRUE(view->documentDirty());
  EXPECT_EQ(delegate.ended, 1);

  // An unchanged text leaves the document clean; a discarded edit keeps the old text.
  view->setDocumentDirty(false);
  view->editActiveAnnotation(nullptr);
  ASSERT_TRUE(view->editor());
  EXPECT_TRUE(view->commitEditing());
  EXPECT_FALSE(view->documentDirty());
  view->editActiveAnnotation(nullptr);
  view->editTextField()->setStringValue(pf::String::literal("thrown away"));
  view->discardEditing();
  EXPECT_EQ(note->contents().displayUtf8(), "Final wording");
  // A new document ends an open edit without writing it.
  view->editActiveAnnotation(nullptr);
  view->editTextField()->setStringValue(pf::String::literal("lost"));
  view->setDocument({});
  EXPECT_FALSE(view->editor());
  EXPECT_EQ(note->contents().displayUtf8(), "Final wording");
  view->setEditingDelegate(nullptr);
}

// Adding, removing and moving notes between pages, each undone and redone.
TEST_F(PdfPointer, NotesAddedRemovedAndMovedBetweenPagesAreUndone) {
  pf::UndoManager& undo = *view->undoManager();
  view->mouseMoved(at(pf::EventType::MouseMoved, {200, 200}));
  pf::Ref<pf::pdf::Annotation> added = view->addAnnotationWithType(Refloom::SquareAnnotationMode);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->page(), page);
  EXPECT_EQ(undo.undoActionName().displayUtf8(), "Add Note");
  undo.undo();
  EXPECT_TRUE(page->annotations().empty());

  pf::Ref<pf::pdf::Annotation> note = square(pf::Rect(100, 100, 60, 40));
  view->removeActiveAnnotation(nullptr);
  EXPECT_TRUE(page->annotations().empty());
  EXPECT_EQ(undo.undoActionName().displayUtf8(), "Remove Note");
  undo.undo();
  ASSERT_EQ(page->annotations().size(), 1u);
  EXPECT_EQ(page->annotations()[0].get(), note.get()) << "the same note comes back";

  // A menu item that names the note removes it; one that names none does nothing.
  pf::MenuItem none(pf::String(u"Remove"), pf::Selector("removeThisAnnotation:"));
  view->removeThisAnnotation(&none);
  EXPECT_EQ(page->annotations().size(), 1u);
  pf::MenuItem item(pf::String(u"Remove"), pf::Selector("removeThisAnnotation:"));
  item.setRepresentedObject(pf::Value(pf::Ref<pf::Object>(note)));
  view->removeThisAnnotation(&item);
  EXPECT_TRUE(page->annotations().empty());
  undo.undo();

  // Moved to the second page with its bounds, told, and moved back by undo.
  pf::pdf::Page* second = view->document()->pageAtIndex(1);
  int moves = 0;
  auto observer = pf::make<pf::Object>();
  pf::NotificationCenter::defaultCenter().addObserver(
      observer.get(), PDFDisplayView::PDFDisplayViewDidMoveAnnotationNotification,
      pf::Value(pf::Ref<pf::Object>(view)), [&](const pf::Notification&) { ++moves; });
  view->moveAnnotation_toPage(note.get(), second);
  EXPECT_EQ(note->page(), second);
  EXPECT_TRUE(note->bounds() == pf::Rect(100, 100, 60, 40));
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(undo.undoActionName().displayUtf8(), "Edit Note");
  view->scrollAnnotationToVisible(note.get());
  EXPECT_EQ(view->currentPage(), second);
  undo.undo();
  EXPECT_EQ(note->page(), page);
  pf::NotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(PdfPointer, TheSelectToolsRectangleIsCopiedAsAPdfAndItsText) {
  view->setToolMode(Refloom::SelectToolMode);
  const pf::Rect first = page->characterBoundsAtIndex(0);
  drag({crop.minX() + 1, first.minY() - 2}, {crop.maxX() - 1, first.maxY() + 2});
  view->copy(nullptr);
  pf::Ref<pf::Pasteboard> board = pf::Pasteboard::general();
  ASSERT_TRUE(board->hasType(pf::Pasteboard::kPdfType));
  const pf::Value::Data pdf =
      board->dataForType(pf::Pasteboard::kPdfType).value_or(pf::Value::Data());
  ASSERT_GT(pdf.size(), 4u);
  EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 4), "%PDF");
  EXPECT_EQ(board->stringForType(pf::Pasteboard::kStringType).value_or(""),
            "Granary ledgers of Holmbeck");
  // The picture of the rectangle, whole points, with the words drawn in it.
  const pf::Rect r = view->selectionRect();
  const pf::Value::Data tiff =
      board->dataForType(pf::Pasteboard::kTiffType).value_or(pf::Value::Data());
  const TiffRead picture =
      readTiff(dir.path() / "copied.tif", std::string(tiff.begin(), tiff.end()));
  EXPECT_EQ(picture.width, std::lround(std::ceil(r.maxX()) - std::floor(r.minX())));
  EXPECT_EQ(picture.height, std::lround(std::ceil(r.maxY()) - std::floor(r.minY())));
  EXPECT_GT(picture.dark(), 20);

  // A file that may not be printed gives its text only.
  window->closeWithoutSave();
  const auto locked = dir.path() / "locked.pdf";
  ASSERT_TRUE(pf::pdf::test::encryptPdf(dir.path() / "ledger.pdf", locked, "", "keeper", false));
  window = Refloom::PDFViewerWindow::windowForFile(host, locked.string(), "1");
  ASSERT_TRUE(window);
  view = window->controller()->displayView();
  page = view->currentPage();
  ASSERT_FALSE(view->document()->allowsPrinting());
  view->setToolMode(Refloom::SelectToolMode);
  drag({crop.minX() + 1, first.minY() - 2}, {crop.maxX() - 1, first.maxY() + 2});
  view->copy(nullptr);
  EXPECT_FALSE(board->hasType(pf::Pasteboard::kPdfType));
  EXPECT_TRUE(board->hasType(pf::Pasteboard::kTiffType));
  EXPECT_EQ(board->stringForType(pf::Pasteboard::kStringType).value_or(""),
            "Granary ledgers of Holmbeck");
}

TEST_F(PdfPointer, APictureOfAPageRectangleIsATiffThatLibtiffReads) {
  const pf::Rect first = page->characterBoundsAtIndex(0);
  const pf::Rect line(std::floor(first.minX()) - 2, std::floor(first.minY()) - 2, 120,
                      std::ceil(first.height()) + 4);
  const long W = std::lround(crop.width()), H = std::lround(crop.height());
  struct Case {
    const char* what;
    pf::Rect rect;
    int rotation;
    long width, height;  // 0: no picture
    bool ink, clear;     // dark pixels; pixels off the page
  } cases[] = {
      {"the zero rectangle: the whole page", pf::Rect(), 0, W, H, true, false},
      {"the crop box: the whole page", crop, 0, W, H, true, false},
      {"an empty rectangle: nothing", pf::Rect(10, 10, 0, 5), 0, 0, 0, false, false},
      {"the first line", line, 0, 120, long(line.height()), true, false},
      {"the blank bottom margin", pf::Rect(crop.minX() + 20, crop.minY() + 20, 50, 20), 0, 50, 20,
       false, false},
      {"half off the page", pf::Rect(crop.minX() - 10, crop.minY() + 20, 20, 20), 0, 20, 20, false,
       true},
      {"the first line on a page turned a quarter", line, 90, long(line.height()), 120, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page->setRotation(c.rotation);
    const std::optional<std::string> data = Refloom::TIFFDataForRect(*page, c.rect);
    ASSERT_EQ(data.has_value(), c.width > 0);
    if (!data) continue;
    const TiffRead picture = readTiff(dir.path() / "rect.tif", *data);
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.dark() > 20, c.ink);
    EXPECT_EQ(picture.transparent() == 10 * 20, c.clear) << picture.transparent();
  }
  page->setRotation(0);
}

// A note of each kind the viewer makes, with the properties each keeps.
std::vector<pf::Ref<pf::pdf::Annotation>> everyKindOfNote() {
  std::vector<pf::Ref<pf::pdf::Annotation>> notes;
  auto make = [&](Kind kind, pf::Rect bounds, const char* contents) {
    auto note = pf::make<pf::pdf::Annotation>(kind, bounds);
    note->setContents(pf::String::literal(contents));
    note->setUserName(pf::String::literal("Oda Quillan"));
    note->setModificationDate(pf::Date(730000000));
    notes.push_back(note);
    return note;
  };
  auto sticky = make(Kind::Text, pf::Rect(400, 600, 24, 24), "Check the tithe rolls");
  sticky->setColor(pf::pdf::Rgba{1, 1, 0, 1});
  sticky->setIconType(3);
  auto text = make(Kind::FreeText, pf::Rect(100, 100, 200, 50), "Holmbeck, 1742 – ñ");
  text->setFont("Courier", 14);
  text->setFontColor(pf::pdf::Rgba{0, 0.5, 0, 1});
  text->setAlignment(pf::pdf::TextAlignment::Right);
  auto square = make(Kind::Square, pf::Rect(50, 300, 80, 60), "");
  square->setColor(pf::pdf::Rgba{0, 0, 1, 1});
  square->setInteriorColor(pf::pdf::Rgba{0, 1, 0, 1});
  square->setBorder(pf::pdf::Border{3, 1, {6, 2}});
  auto circle = make(Kind::Circle, pf::Rect(150, 300, 60, 60), "ring");
  circle->setColor(pf::pdf::Rgba{1, 0, 0, 0.5});
  circle->setBorder(pf::pdf::Border{2, 0, {}});
  auto line = make(Kind::Line, pf::Rect(200, 400, 100, 50), "");
  line->setStartPoint({0, 50});
  line->setEndPoint({100, 0});
  line->setStartLineStyle(pf::pdf::LineStyle::Circle);
  line->setEndLineStyle(pf::pdf::LineStyle::ClosedArrow);
  line->setBorder(pf::pdf::Border{4, 0, {}});
  auto mark = make(Kind::Markup, pf::Rect(72, 700, 60, 24), "Granary");
  mark->setMarkupType(pf::pdf::MarkupType::StrikeOut);
  mark->setColor(pf::pdf::Rgba{1, 0.5, 0, 1});
  mark->setQuadrilateralPoints(
      {{0, 24}, {60, 24}, {0, 12}, {60, 12}, {0, 12}, {30, 12}, {0, 0}, {30, 0}});
  auto ink = make(Kind::Ink, pf::Rect(300, 200, 50, 50), "");
  ink->setPaths({{{0, 0}, {10, 20}, {50, 50}}, {{5, 45}, {45, 5}}});
  ink->setBorder(pf::pdf::Border{2, 0, {}});
  return notes;
}

// The data of a note as it would lie at other bounds.
std::string dataAt(const pf::pdf::Annotation& note, pf::Rect bounds) {
  pf::Ref<pf::pdf::Annotation> moved =
      pf::pdf::Annotation::noteWithDictionaryData(note.dictionaryData());
  if (!moved) return "no note";
  moved->setBounds(bounds);
  return moved->dictionaryData();
}

std::vector<std::string> notesInFile(const std::filesystem::path& file) {
  std::vector<std::string> out;
  auto document = Refloom::OZPDFDocument::initWithURL(file.string());
  EXPECT_TRUE(document);
  if (!document) return out;
  for (const auto& note : document->pageAtIndex(0)->annotations())
    out.push_back(note->dictionaryData());
  return out;
}

// Each kind of note the viewer moves is copied and pasted: beside itself in its own file,
// where it lay in another file; the pastes are undoable, both files are saved, and read back they
// hold every property of the copied notes. The Edit menu and the view's own menu offer Copy and
// Paste only when there is something to copy or paste.
TEST_F(PdfPointer, CopiedNotesOfEachKindArePastedHereAndInAnotherFileAndSaved) {
  pf::pdf::test::PdfContent c;
  c.pages = {"Tithe rolls of Brennmoor"};
  ASSERT_TRUE(pf::pdf::test::writePdf(dir.path() / "other.pdf", c));
  pf::Ref<Refloom::PDFViewerWindow> other =
      Refloom::PDFViewerWindow::windowForFile(host, (dir.path() / "other.pdf").string(), "2");
  ASSERT_TRUE(other);
  PDFDisplayView* there = other->controller()->displayView();
  pf::pdf::Page* otherPage = there->currentPage();

  // The program's Edit menu, validated along the key window's responder chain.
  auto edit = pf::make<pf::Menu>(pf::String::literal("Edit"));
  pf::Ref<pf::MenuItem> copyItem =
      edit->addItemWithTitle(pf::String::literal("Copy"), pf::Selector("copy:"));
  pf::Ref<pf::MenuItem> pasteItem =
      edit->addItemWithTitle(pf::String::literal("Paste"), pf::Selector("paste:"));
  auto offered = [&](PDFDisplayView& v) {
    v.window()->makeKeyAndOrderFront();
    EXPECT_TRUE(v.window()->makeFirstResponder(&v));
    edit->update();
    v.menu()->update();
    pf::MenuItem* ownCopy = v.menu()->itemWithTitle(pf::String::literal("Copy"));
    EXPECT_EQ(ownCopy && ownCopy->isEnabled(), copyItem->isEnabled());
    return std::string(copyItem->isEnabled() ? "copy" : "-") + " " +
           (pasteItem->isEnabled() ? "paste" : "-");
  };
  pf::Ref<pf::Pasteboard> board = pf::Pasteboard::general();
  (void)board->declareTypes({pf::Pasteboard::kStringType}, nullptr);
  (void)board->setString("plain words", pf::Pasteboard::kStringType);
  EXPECT_EQ(offered(*view), "- -");

  const std::vector<pf::Ref<pf::pdf::Annotation>> notes = everyKindOfNote();
  for (const auto& note : notes)
    view->addAnnotation_toPage(note, page);
  std::vector<std::string> here, copied;
  for (const auto& note : notes)
    here.push_back(note->dictionaryData());
  for (const auto& note : notes) {
    SCOPED_TRACE(note->type());
    (void)board->declareTypes({pf::Pasteboard::kStringType}, nullptr);
    (void)board->setString("plain words", pf::Pasteboard::kStringType);
    view->setActiveAnnotationOZ(note.get());
    // A highlight belongs to the text under it: it is not taken away from it.
    if (!Refloom::isMovable(*note)) {
      EXPECT_EQ(offered(*view), "- -");
      continue;
    }
    EXPECT_EQ(offered(*view), "copy -");
    copyItem->performClick();
    ASSERT_TRUE(board->hasType(pf::Pasteboard::kPdfNoteType));
    // Other programs get the note's text, when it has one.
    EXPECT_EQ(board->hasType(pf::Pasteboard::kStringType), !note->contents().empty());
    if (!note->contents().empty()) {
      EXPECT_EQ(board->stringForType(pf::Pasteboard::kStringType).value_or(""),
                note->contents().displayUtf8());
    }
    EXPECT_EQ(offered(*view), "copy paste");

    // Pasted in its own file it would cover the note: it lies a little right and down.
    const std::size_t before = page->annotations().size();
    pasteItem->performClick();
    ASSERT_EQ(page->annotations().size(), before + 1);
    pf::pdf::Annotation* beside = page->annotations().back().get();
    EXPECT_EQ(view->selectedAnnotation(), beside);
    const pf::Rect b = note->bounds();
    EXPECT_EQ(beside->dictionaryData(),
              dataAt(*note, pf::Rect(b.minX() + 10, b.minY() - 10, b.width(), b.height())));
    EXPECT_EQ(view->undoManager()->undoActionName().displayUtf8(), "Add Note");
    here.push_back(beside->dictionaryData());

    // In the other file it lies where it lay.
    there->setActiveAnnotationOZ(nullptr);
    EXPECT_EQ(offered(*there), "- paste");
    pasteItem->performClick();
    ASSERT_FALSE(otherPage->annotations().empty());
    EXPECT_EQ(otherPage->annotations().back()->dictionaryData(), note->dictionaryData());
    copied.push_back(note->dictionaryData());
  }
  // A second paste of the last note steps on from the first; undo takes it back, redo
  // brings it again.
  EXPECT_EQ(offered(*view), "copy paste");
  pf::Ref<pf::pdf::Annotation> again = view->pasteAnnotation();
  ASSERT_TRUE(again);
  const pf::Rect b = notes.back()->bounds();
  EXPECT_TRUE(again->bounds() == pf::Rect(b.minX() + 20, b.minY() - 20, b.width(), b.height()));
  view->undoManager()->undo();
  EXPECT_FALSE(again->page());
  view->undoManager()->redo();
  EXPECT_EQ(again->page(), page);
  view->undoManager()->undo();
  EXPECT_TRUE(other->controller()->displayController()->documentDirty());

  window->controller()->onPDFSave(nullptr);
  other->controller()->onPDFSave(nullptr);
  for (const char* file : {"ledger.pdf", "other.pdf"})
    EXPECT_EQ(
        pf::test::runCommand("qpdf --check " + pf::test::shellQuoted((dir.path() / file).string()))
            .status,
        0)
        << file;
  other->closeWithoutSave();
  window->closeWithoutSave();
  window = nullptr;
  EXPECT_EQ(notesInFile(dir.path() / "ledger.pdf"), here);
  EXPECT_EQ(notesInFile(dir.path() / "other.pdf"), copied);
}

// Our kind of data that hold no note make none, and nothing breaks; hidden notes are
// neither copied nor pasted.
TEST_F(PdfPointer, APasteboardWithoutANoteOfOursGivesNoNote) {
  pf::Ref<pf::Pasteboard> board = pf::Pasteboard::general();
  const long beeps = pf::Application::shared().beepCount();
  for (const std::string& data : {std::string("<< /Subtype /Square /Rect [0 0 10"),
                                  std::string("<< /Subtype /Link /Rect [0 0 10 10] >>"),
                                  std::string("\x89PNG\r\n", 6), std::string()}) {
    (void)board->declareTypes({pf::Pasteboard::kPdfNoteType}, nullptr);
    (void)board->setData(pf::Value::Data(data.begin(), data.end()), pf::Pasteboard::kPdfNoteType);
    view->paste(nullptr);
    EXPECT_TRUE(page->annotations().empty()) << data;
  }
  EXPECT_EQ(pf::Application::shared().beepCount(), beeps + 4);
  // Only a string: nothing of ours to paste.
  (void)board->declareTypes({pf::Pasteboard::kStringType}, nullptr);
  (void)board->setString("<< /Subtype /Square /Rect [0 0 10 10] >>", pf::Pasteboard::kStringType);
  EXPECT_FALSE(view->validateAction(pf::Selector("paste:")));
  EXPECT_FALSE(view->pasteAnnotation());

  pf::Ref<pf::pdf::Annotation> box = square(pf::Rect(100, 100, 40, 40));
  EXPECT_TRUE(view->validateAction(pf::Selector("copy:")));
  view->copy(nullptr);
  EXPECT_TRUE(view->validateAction(pf::Selector("paste:")));
  view->setHideNotes(true);
  EXPECT_FALSE(view->validateAction(pf::Selector("copy:")));
  EXPECT_FALSE(view->validateAction(pf::Selector("paste:")));
  EXPECT_FALSE(view->pasteAnnotation());
  view->setHideNotes(false);
  EXPECT_TRUE(view->pasteAnnotation());
}

// Selection text as notes keep it: private-use symbols gone, white space collapsed.
TEST(PdfSelectionText, CleanedTextDropsAliensAndCollapsesWhiteSpace) {
  struct Case {
    std::u16string in, out;
  } cases[] = {{u"  two\n\nlines  ", u"two lines"},
               {u"a\uE001b\tc", u"ab c"},
               {u"\u00A0\u2003", u""},
               {u"plain", u"plain"}};
  for (const Case& c : cases)
    EXPECT_EQ(
        Refloom::stringByCollapsingWhitespaceAndNewlinesAndRemovingSurroundingWhitespaceAndNewlines(
            Refloom::stringByRemovingAliens(pf::String(c.in)))
            .units(),
        c.out);
}

// An Option-drag leaves the note where it was and moves a copy that keeps every property,
// sticky notes and free text included.
TEST_F(PdfPointer, AnOptionDragMovesAFullCopyOfTheNote) {
  auto sticky = pf::make<pf::pdf::Annotation>(Kind::Text, pf::Rect(100, 100, 24, 24));
  sticky->setContents(pf::String::literal("see ledger 4"));
  sticky->setIconType(2);
  view->addAnnotation_toPage(sticky, page);
  auto text = pf::make<pf::pdf::Annotation>(Kind::FreeText, pf::Rect(200, 400, 150, 30));
  text->setFont("Courier", 11);
  text->setFontColor(pf::pdf::Rgba{0, 0.5, 0, 1});
  text->setAlignment(pf::pdf::TextAlignment::Right);
  view->addAnnotation_toPage(text, page);
  view->setActiveAnnotationOZ(nullptr);

  drag({110, 110}, {310, 210}, pf::OptionKeyMask);
  ASSERT_EQ(page->annotations().size(), 3u);
  EXPECT_TRUE(sticky->bounds() == pf::Rect(100, 100, 24, 24));
  pf::pdf::Annotation& stickyCopy = *page->annotations()[2];
  EXPECT_EQ(stickyCopy.kind(), Kind::Text);
  EXPECT_EQ(stickyCopy.contents().displayUtf8(), "see ledger 4");
  EXPECT_EQ(stickyCopy.iconType(), 2);
  EXPECT_TRUE(stickyCopy.bounds() == pf::Rect(300, 200, 24, 24));
  EXPECT_EQ(view->undoManager()->undoActionName().displayUtf8(), "Add Note");

  drag({210, 410}, {210, 300}, pf::OptionKeyMask);
  ASSERT_EQ(page->annotations().size(), 4u);
  pf::pdf::Annotation& textCopy = *page->annotations()[3];
  EXPECT_EQ(textCopy.fontName(), "Courier");
  EXPECT_EQ(textCopy.fontSize(), 11);
  EXPECT_TRUE(textCopy.fontColor() == (pf::pdf::Rgba{0, 0.5, 0, 1}));
  EXPECT_EQ(textCopy.alignment(), pf::pdf::TextAlignment::Right);
  EXPECT_TRUE(text->bounds() == pf::Rect(200, 400, 150, 30));

  // Ink keeps its strokes where they were drawn on the page.
  const std::vector<std::vector<pf::Point>> strokes{{{50, 60}, {80, 90}}, {{55, 70}}};
  pf::Ref<pf::pdf::Annotation> ink = Refloom::initOZNoteWithPaths(strokes);
  ASSERT_TRUE(ink);
  EXPECT_EQ(Refloom::pagePaths(*ink), strokes);
  EXPECT_LE(ink->bounds().minX(), 50);
  EXPECT_GE(ink->bounds().maxY(), 90);
}

// Notes made from the text selection: a comment beside it, a shape over it.
TEST_F(PdfPointer, ACommentAndAShapeAreMadeFromTheSelectedText) {
  const pf::Rect s = page->characterBoundsAtIndex(0);
  const pf::Rect k = page->characterBoundsAtIndex(std::string("Granary ledgers").size() - 1);
  const double mid = s.minY() + s.height() / 2;
  drag({s.minX() + 0.5, mid}, {k.maxX() - 0.5, mid});
  ASSERT_TRUE(view->currentSelection());
  const pf::Rect b = view->currentSelection()->boundsForPage(page);
  view->noteAction(nullptr);
  ASSERT_EQ(page->annotations().size(), 1u);
  pf::pdf::Annotation& comment = *page->annotations()[0];
  EXPECT_EQ(comment.kind(), Kind::Text);
  EXPECT_TRUE(comment.bounds() == pf::Rect(b.maxX(), b.maxY(), 24, 24));
  EXPECT_EQ(comment.contents().displayUtf8(), "Granary ledgers");
  EXPECT_FALSE(view->selectedAnnotation()) << "a comment does not become active";
  EXPECT_TRUE(view->currentSelection()) << "the selection stays";

  pf::Ref<pf::pdf::Annotation> shape = view->shapeWithSelection(Refloom::SquareAnnotationMode);
  ASSERT_TRUE(shape);
  EXPECT_TRUE(shape->bounds() == b);
  EXPECT_EQ(shape->contents().displayUtf8(), "Granary ledgers");
  EXPECT_EQ(view->selectedAnnotation(), shape.get());
  EXPECT_FALSE(view->currentSelection());
  EXPECT_FALSE(view->shapeWithSelection(Refloom::HighlightAnnotationMode));
}

// A double click on a sticky note opens its window; typing there writes the note, a second
// double click closes it, and deleting the note closes it too.
TEST_F(PdfPointer, ADoubleClickOpensTheNotesWindowWhereItsTextIsEdited) {
  auto sticky = pf::make<pf::pdf::Annotation>(Kind::Text, pf::Rect(100, 100, 24, 24));
  sticky->setContents(pf::String::literal("first thought"));
  view->addAnnotation_toPage(sticky, page);
  view->setDocumentDirty(false);
  pf::Event twice = at(pf::EventType::LeftMouseDown, {110, 110});
  twice.clickCount = 2;
  view->mouseDown(twice);
  view->mouseUp(at(pf::EventType::LeftMouseUp, {110, 110}));
  ASSERT_EQ(view->annotationDialogs().size(), 1u);
  Refloom::AnnotationContentController* panel = view->annotationPanel(sticky.get());
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->contents().displayUtf8(), "first thought");
  EXPECT_FALSE(view->documentDirty()) << "opening the window changes nothing";
  // Moving the window, or the same text again, neither re-dates the note nor changes it.
  panel->window()->setFrameOrigin({300, 200});
  panel->windowDidMove();
  panel->windowDidResize();
  panel->textChanged();
  EXPECT_FALSE(sticky->modificationDate().has_value());
  EXPECT_FALSE(view->documentDirty());

  panel->textContent()->setString(pf::String::literal("second thought"));
  panel->textChanged();
  EXPECT_EQ(sticky->contents().displayUtf8(), "second thought");
  EXPECT_TRUE(sticky->modificationDate().has_value());
  EXPECT_TRUE(view->documentDirty());
  // A note with a pop-up keeps the window's place in it, without a new date.
  auto popup = pf::make<pf::pdf::Annotation>(Kind::Popup, pf::Rect(130, 60, 200, 120));
  sticky->setPopup(popup);
  const std::optional<pf::Date> dated = sticky->modificationDate();
  view->setDocumentDirty(false);
  panel->window()->setFrameOrigin({320, 240});
  panel->windowDidMove();
  EXPECT_EQ(popup->bounds(), panel->window()->frame());
  EXPECT_EQ(sticky->modificationDate(), dated);
  EXPECT_TRUE(view->documentDirty());
  // The note's text changed in the list shows in its window, without writing back.
  sticky->setContents(pf::String::literal("from the list"));
  view->updateAnnotationContents(sticky.get());
  EXPECT_EQ(panel->contents().displayUtf8(), "from the list");

  view->mouseDown(twice);
  view->mouseUp(at(pf::EventType::LeftMouseUp, {110, 110}));
  EXPECT_TRUE(view->annotationDialogs().empty());
  view->mouseDown(twice);
  view->mouseUp(at(pf::EventType::LeftMouseUp, {110, 110}));
  ASSERT_EQ(view->annotationDialogs().size(), 1u);
  view->deleteSelectedAnnotation();
  EXPECT_TRUE(view->annotationDialogs().empty());
  EXPECT_TRUE(page->annotations().empty());
}

// The tool buttons: with text selected a note is made at once and the tool stays; without,
// the button turns its tool on and off.
TEST_F(PdfPointer, ToolButtonsMakeNotesFromTheSelectionOrSwitchTheTool) {
  auto button = pf::make<pf::Button>();
  button->setButtonType(pf::ButtonType::PushOnPushOff);
  button->setState(1);
  view->onSquareTool(button.get());
  EXPECT_EQ(view->toolMode(), Refloom::NoteToolMode);
  EXPECT_EQ(view->annotationMode(), Refloom::SquareAnnotationMode);
  button->setState(0);
  view->onSquareTool(button.get());
  EXPECT_EQ(view->toolMode(), Refloom::TextSelectToolMode);

  const pf::Rect s = page->characterBoundsAtIndex(0);
  const pf::Rect k = page->characterBoundsAtIndex(std::string("Granary").size() - 1);
  const double mid = s.minY() + s.height() / 2;
  drag({s.minX() + 0.5, mid}, {k.maxX() - 0.5, mid});
  ASSERT_TRUE(view->currentSelection());
  button->setState(1);
  view->onHighlightTool(button.get());
  EXPECT_EQ(button->state(), 0);
  EXPECT_EQ(view->toolMode(), Refloom::TextSelectToolMode);
  ASSERT_EQ(page->annotations().size(), 1u);
  EXPECT_EQ(page->annotations()[0]->type(), "Highlight");
  EXPECT_EQ(page->annotations()[0]->contents().displayUtf8(), "Granary");

  view->onSelectTool(nullptr);
  EXPECT_EQ(view->toolMode(), Refloom::SelectToolMode);
  EXPECT_TRUE(view->validateAction(pf::Selector("onLineTool:")));
}

}  // namespace

namespace {

TEST_F(PdfPointer, TheViewFollowsShowHideTheTextToolSavesAndChangesElsewhere) {
  pf::NotificationCenter& center = pf::NotificationCenter::defaultCenter();
  // Hide and show act on views in a window; a view alone keeps its notes shown.
  center.post(PDFDisplayView::HideNoteNotification);
  EXPECT_TRUE(view->hideNotes());
  PDFDisplayView loose;
  EXPECT_FALSE(loose.hideNotes());
  center.post(PDFDisplayView::ShowNoteNotification);
  EXPECT_FALSE(view->hideNotes());

  // The library window's text tool: the text-select button on, the note buttons off.
  auto textButton = pf::make<pf::Button>(pf::Rect(0, 0, 20, 20));
  auto noteButton = pf::make<pf::Button>(pf::Rect(0, 0, 20, 20));
  auto fontButton = pf::make<pf::Button>(pf::Rect(0, 0, 20, 20));
  noteButton->setState(1);
  view->setToolButtons(textButton.get(), {noteButton.get()}, fontButton.get());
  view->setToolMode(Refloom::NoteToolMode);
  center.post(PDFDisplayView::PDFTextToolModeNotification);
  EXPECT_EQ(view->toolMode(), Refloom::TextSelectToolMode);
  EXPECT_EQ(textButton->state(), 1);
  EXPECT_EQ(noteButton->state(), 0);
  EXPECT_FALSE(fontButton->isEnabled());

  // A save of this file by another view clears the flag; a save of another file does not.
  (void)square(pf::Rect(100, 100, 40, 40));
  ASSERT_TRUE(view->documentDirty());
  center.post(PDFDisplayView::PDFDocumentSavedNotification, pf::Value(),
              pf::Value::dictionary({{"message", pf::Value(std::string("/elsewhere.pdf"))}}));
  EXPECT_TRUE(view->documentDirty());
  center.post(PDFDisplayView::PDFDocumentSavedNotification, pf::Value(),
              pf::Value::dictionary({{"message", pf::Value(view->documentURL())}}));
  EXPECT_FALSE(view->documentDirty());
  center.post(PDFDisplayView::PDFACCTextChangedNotification);
  EXPECT_TRUE(view->documentDirty());

  // A note added by another view redraws this one; its own additions are drawn already.
  view->setNeedsDisplay(false);
  center.post(PDFDisplayView::PDFDisplayViewDidAddAnnotationNotification,
              pf::Value(pf::Ref<pf::Object>(view)));
  EXPECT_FALSE(view->needsDisplay());
  center.post(PDFDisplayView::PDFDisplayViewDidAddAnnotationNotification,
              pf::Value(pf::Ref<pf::Object>(&loose)));
  EXPECT_TRUE(view->needsDisplay());
}

TEST_F(PdfPointer, AClickHitsTheSmallestClickableNoteAndTheScaleKeepsToQuarters) {
  pf::Ref<pf::pdf::Annotation> large = square(pf::Rect(100, 100, 300, 300));
  auto sticky = pf::make<pf::pdf::Annotation>(Kind::Text, pf::Rect(150, 150, 24, 24));
  view->addAnnotation_toPage(sticky, page);
  auto ink = pf::make<pf::pdf::Annotation>(Kind::Ink, pf::Rect(500, 500, 40, 40));
  view->addAnnotation_toPage(ink, page);
  view->clearSelectedAnnotation();
  pf::pdf::Annotation* hitNote = nullptr;
  auto observer = pf::make<pf::Object>();
  pf::NotificationCenter::defaultCenter().addObserver(
      observer.get(), PDFDisplayView::PDFViewAnnotationHitNotification, pf::Value(),
      [&](const pf::Notification& n) {
        if (const pf::Value* v = n.userInfo().find("PDFAnnotationHit"))
          hitNote = v->objectAs<pf::pdf::Annotation>().get();
      });
  ASSERT_TRUE(view->selectAnnotationWithEvent(at(pf::EventType::LeftMouseDown, {160, 160})));
  EXPECT_EQ(view->selectedAnnotation(), sticky.get());
  EXPECT_EQ(hitNote, sticky.get());
  ASSERT_TRUE(view->selectAnnotationWithEvent(at(pf::EventType::LeftMouseDown, {300, 300})));
  EXPECT_EQ(hitNote, large.get());
  hitNote = nullptr;
  EXPECT_FALSE(view->selectAnnotationWithEvent(at(pf::EventType::LeftMouseDown, {520, 520})));
  EXPECT_EQ(hitNote, nullptr);
  EXPECT_EQ(view->selectedAnnotation(), large.get());

  const struct {
    double proposed, held;
  } scales[] = {{0.1, 0.25}, {100, 64}, {1.3, 1.25}, {1.0, 1.0}, {0.6, 0.5}, {-3, 0.25}};
  for (const auto& s : scales)
    EXPECT_DOUBLE_EQ(PDFDisplayView::PDFViewWillChangeScaleFactor_toScale(nullptr, s.proposed),
                     s.held)
        << s.proposed;
}

}  // namespace

namespace {

TEST_F(PdfPointer, StickyNotesShowTheirTextAsHelpOverTheirBounds) {
  auto sticky = pf::make<pf::pdf::Annotation>(Kind::Text, pf::Rect(100, 100, 24, 24));
  sticky->setContents(pf::String(u"Compare with the 1742 ledger"));
  view->addAnnotation_toPage(sticky, page);
  square(pf::Rect(300, 300, 60, 40));
  auto helpAt = [&](pf::Point onPage) -> std::u16string {
    const std::u16string* text = view->toolTipAtPoint(view->convertPoint_fromPage(onPage, page));
    return text ? *text : u"";
  };
  EXPECT_EQ(helpAt({112, 112}), u"Compare with the 1742 ledger");
  EXPECT_EQ(helpAt({320, 320}), u"") << "a square has no help area";
  ASSERT_EQ(view->toolTipRects().size(), 1u);

  // The area follows the page's place in the view, whatever the tool, and hidden notes
  // and other pages show none.
  view->setScaleFactor(2);
  EXPECT_EQ(helpAt({112, 112}), u"Compare with the 1742 ledger");
  view->setToolMode(Refloom::SelectToolMode);
  EXPECT_EQ(helpAt({112, 112}), u"Compare with the 1742 ledger");
  view->setHideNotes(true);
  EXPECT_TRUE(view->toolTipRects().empty());
  view->setHideNotes(false);
  pf::pdf::Page* second = view->document()->pageAtIndex(1);
  view->goToPage(second);
  EXPECT_TRUE(view->toolTipRects().empty());
  view->moveAnnotation_toPage(sticky.get(), second);
  ASSERT_EQ(view->toolTipRects().size(), 1u);
  EXPECT_EQ(view->toolTipRects()[0].userData.get(), sticky.get());

  // The view's own areas go; another owner's stay.
  auto other = pf::make<pf::Object>();
  (void)view->addToolTipRect(pf::Rect(0, 0, 10, 10), u"Someone else's", other.get());
  view->removePDFToolTipRects();
  ASSERT_EQ(view->toolTipRects().size(), 1u);
  EXPECT_EQ(view->toolTipRects()[0].text, u"Someone else's");
}

TEST_F(PdfPointer, LineNotesOfTheWholeDocumentDropTheirAppearance) {
  auto line = Refloom::initOZNoteWithBounds(Kind::Line, pf::Rect(100, 100, 80, 40));
  view->addAnnotation_toPage(line, page);
  line->setChanged(false);
  auto box = square(pf::Rect(300, 300, 60, 40));
  box->setChanged(false);
  view->removeAllDocLineApperanceStreams();
  EXPECT_TRUE(line->isChanged()) << "it is drawn anew at the next save";
  EXPECT_FALSE(box->isChanged());
}

}  // namespace

namespace {

double centerX(const pf::Rect& r) {
  return r.minX() + r.width() / 2;
}
double centerY(const pf::Rect& r) {
  return r.minY() + r.height() / 2;
}

// How a gesture's events reach the view: called one by one (the view waits on a press for
// the event after it), or queued behind the press before it is sent to the window (the view
// looks at what follows), as a fast pointer gives them.
enum class Delivery { OneByOne, Queued };

class PdfPointerGestures : public PdfPointer {
 protected:
  void gesture(Delivery how, const std::vector<pf::Event>& events) {
    if (how == Delivery::OneByOne) {
      for (const pf::Event& e : events) {
        if (e.type == pf::EventType::LeftMouseDown) view->mouseDown(e);
        if (e.type == pf::EventType::LeftMouseDragged) view->mouseDragged(e);
        if (e.type == pf::EventType::LeftMouseUp) view->mouseUp(e);
      }
      return;
    }
    pf::EventSource& queue = runtime.runtime().eventSource();
    for (std::size_t i = 1; i < events.size(); ++i)
      queue.postQueued(events[i]);
    window->sendEvent(events.front());
    while (std::optional<pf::Event> next = queue.take())
      window->sendEvent(*next);
  }
  std::vector<pf::Event> click(pf::Point p, std::uint64_t modifiers = 0) {
    return {at(pf::EventType::LeftMouseDown, p, modifiers),
            at(pf::EventType::LeftMouseUp, p, modifiers)};
  }
  std::vector<pf::Event> dragFrom(pf::Point a, pf::Point b) {
    return {at(pf::EventType::LeftMouseDown, a), at(pf::EventType::LeftMouseDragged, b),
            at(pf::EventType::LeftMouseUp, b)};
  }
  // A highlight over the page's text inside a rectangle of page space, or over a range of
  // its characters.
  pf::Ref<pf::pdf::Annotation> highlight(const pf::Rect& over, pf::pdf::Rgba color) {
    return highlightText(page->selectionForRect(over), color);
  }
  pf::Ref<pf::pdf::Annotation> highlight(pf::pdf::TextRange range, pf::pdf::Rgba color) {
    return highlightText(page->selectionForRange(range), color);
  }
  pf::Ref<pf::pdf::Annotation> highlightText(const pf::Ref<pf::pdf::Selection>& text,
                                             pf::pdf::Rgba color) {
    if (!text) return {};
    auto note =
        Refloom::initOZNoteWithSelection_markupType(*text, pf::pdf::MarkupType::Highlight, page);
    if (!note) return {};
    note->setColor(color);
    view->addAnnotation_toPage(note, page);
    return note;
  }
  // The line of text on page 1 ("Granary ledgers of Holmbeck"), in page space.
  pf::Rect textLine() const { return pf::Rect(40, crop.maxY() - 66, 300, 14); }
};

TEST_F(PdfPointerGestures, APressOnAHighlightThatDragsSelectsTextAndAClickSelectsTheNote) {
  for (Delivery how : {Delivery::OneByOne, Delivery::Queued}) {
    SCOPED_TRACE(how == Delivery::OneByOne ? "one by one" : "queued");
    pf::Ref<pf::pdf::Annotation> mark = highlight(textLine(), {1, 1, 0, 1});
    ASSERT_TRUE(mark);
    view->clearSelectedAnnotation();
    const pf::Rect before = mark->bounds();
    const pf::Point inside{mark->bounds().minX() + 4, centerY(mark->bounds())};
    // Dragged: the text under the drag is selected; the note is neither chosen nor moved.
    gesture(how, dragFrom(inside, {mark->bounds().maxX() - 4, centerY(mark->bounds())}));
    ASSERT_TRUE(view->currentSelection());
    EXPECT_NE(Refloom::cleanedString(*view->currentSelection()).displayUtf8().find("ledgers"),
              std::string::npos);
    EXPECT_EQ(view->selectedAnnotation(), nullptr);
    EXPECT_EQ(mark->bounds(), before);
    // Clicked: the note becomes the active one.
    gesture(how, click(inside));
    EXPECT_EQ(view->selectedAnnotation(), mark.get());
    view->removeAnnotation(mark.get());
  }
}

TEST_F(PdfPointerGestures, ShiftClickJoinsTwoHighlightsOrTwoInkNotesUndoably) {
  // Two highlights of one line, "Granary ledgers" and "of Holmbeck", the left one active:
  // one note of both, in its colour.
  const std::string text = page->string().displayUtf8();
  const std::size_t of = text.find("of Holmbeck");
  ASSERT_NE(of, std::string::npos) << text;
  pf::Ref<pf::pdf::Annotation> left = highlight(pf::pdf::TextRange{0, of - 1}, {1, 0.5, 0, 1});
  pf::Ref<pf::pdf::Annotation> right =
      highlight(pf::pdf::TextRange{of, std::string("of Holmbeck").size()}, {0, 1, 0, 1});
  ASSERT_TRUE(left && right);
  view->setActiveAnnotationOZ(left.get());
  gesture(Delivery::OneByOne,
          click({centerX(right->bounds()), centerY(right->bounds())}, pf::ShiftKeyMask));
  ASSERT_EQ(page->annotations().size(), 1u);
  pf::pdf::Annotation* joined = page->annotations().front().get();
  EXPECT_EQ(joined->type(), "Highlight");
  EXPECT_EQ(view->selectedAnnotation(), joined);
  EXPECT_EQ(joined->color(), left->color());
  EXPECT_EQ(joined->contents().displayUtf8(), "Granary ledgers of Holmbeck");
  EXPECT_LE(joined->bounds().minX(), left->bounds().minX());
  EXPECT_GE(joined->bounds().maxX(), right->bounds().maxX());
  ASSERT_TRUE(view->undoManager()->canUndo());
  EXPECT_EQ(view->undoManager()->undoActionName().displayUtf8(), "Join Notes");
  view->undoManager()->undo();
  EXPECT_EQ(page->annotations().size(), 2u);
  for (const pf::Ref<pf::pdf::Annotation>& note : std::vector(page->annotations()))
    view->removeAnnotation(note.get());

  // Two ink notes in the ink mode: the strokes of both, the active note's colour and text.
  view->setToolMode(Refloom::NoteToolMode);
  view->setAnnotationMode(Refloom::InkAnnotationMode);
  pf::Ref<pf::pdf::Annotation> first = Refloom::initOZNoteWithPaths({{{100, 100}, {160, 160}}});
  pf::Ref<pf::pdf::Annotation> second = Refloom::initOZNoteWithPaths({{{300, 100}, {360, 130}}});
  ASSERT_TRUE(first && second);
  first->setColor(pf::pdf::Rgba{0.8, 0, 0, 1});
  first->setContents(pf::String::literal("Sluice sketch"));
  second->setColor(pf::pdf::Rgba{0, 0, 0.8, 1});
  view->addAnnotation_toPage(first, page);
  view->addAnnotation_toPage(second, page);
  view->setActiveAnnotationOZ(first.get());
  // Without Shift nothing joins: the second note becomes the active one.
  gesture(Delivery::Queued, click({330, 115}));
  EXPECT_EQ(view->selectedAnnotation(), second.get());
  view->setActiveAnnotationOZ(first.get());
  gesture(Delivery::Queued, click({330, 115}, pf::ShiftKeyMask));
  ASSERT_EQ(page->annotations().size(), 1u);
  pf::pdf::Annotation* ink = page->annotations().front().get();
  EXPECT_EQ(ink->type(), "Ink");
  EXPECT_EQ(ink->color(), first->color());
  EXPECT_EQ(ink->contents().displayUtf8(), "Sluice sketch");
  const auto strokes = Refloom::pagePaths(*ink);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_NEAR(strokes[0].front().x, 100, 0.5);
  EXPECT_NEAR(strokes[1].back().x, 360, 0.5);
  EXPECT_EQ(view->undoManager()->undoActionName().displayUtf8(), "Join Notes");
  view->undoManager()->undo();
  EXPECT_EQ(page->annotations().size(), 2u);
}

TEST_F(PdfPointerGestures, ALinkUnderALinesEmptyBoxIsFollowedInTheTextToolAndMarkupModes) {
  window->closeWithoutSave();
  pf::pdf::test::HandmadePdf made;
  made.pages = {{"Weir survey, see the paper", "Index of the weirs"}, {"Index"}};
  made.links = true;
  ASSERT_TRUE(pf::pdf::test::writeHandmadePdf(dir.path() / "weirs.pdf", made));
  window = Refloom::PDFViewerWindow::windowForFile(host, (dir.path() / "weirs.pdf").string(), "2");
  ASSERT_TRUE(window);
  view = window->controller()->displayView();
  page = view->currentPage();
  // A line whose box covers both links, drawn along the page's foot, far from them.
  auto line = pf::make<pf::pdf::Annotation>(Kind::Line, pf::Rect(60, 100, 400, 640));
  line->setStartPoint({0, 0});
  line->setEndPoint({400, 0});
  view->addAnnotation_toPage(line, page);
  const pf::Point onIndexLink{150, 703};  // the second line's link: to the last page
  const pf::Point onWebLink{90, 722};     // the first line's: a web address
  struct Case {
    int tool, mode;
    bool follows;
  } cases[] = {
      {Refloom::TextSelectToolMode, Refloom::HighlightAnnotationMode, true},
      {Refloom::NoteToolMode, Refloom::UnderlineAnnotationMode, true},
      {Refloom::NoteToolMode, Refloom::StickyNoteAnnotationMode, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    view->setToolMode(c.tool);
    view->setAnnotationMode(c.mode);
    view->goToPage(view->document()->pageAtIndex(0));
    pf::test::RecordingWorkspace workspace;
    gesture(Delivery::OneByOne, click(onIndexLink));
    EXPECT_EQ(view->currentPageIndex(), c.follows ? 1 : 0);
    view->goToPage(view->document()->pageAtIndex(0));
    gesture(Delivery::OneByOne, click(onWebLink));
    EXPECT_EQ(workspace.openedURLs, c.follows
                                        ? std::vector<std::string>{"https://example.invalid/paper"}
                                        : std::vector<std::string>{});
    // The line itself is still hit where it runs.
    view->setToolMode(Refloom::TextSelectToolMode);
    gesture(Delivery::OneByOne, click({260, 100}));
    EXPECT_EQ(view->selectedAnnotation(), line.get());
    for (const pf::Ref<pf::pdf::Annotation>& note : std::vector(page->annotations()))
      if (note != line && note->isNote()) view->removeAnnotation(note.get());
  }
}

}  // namespace
