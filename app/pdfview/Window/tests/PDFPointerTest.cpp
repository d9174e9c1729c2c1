// The pointer in the PDF view on a real PDF: the select tool's rectangle, moving, resizing
// and drawing notes (a line's end points too), and the cursor for each place.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/pdfview/Window/PDFDisplayView.h"
#include "app/pdfview/Window/PDFViewerWindow.h"
#include "app/pdfview/Window/PDFWindowContainerController.h"
#include "pf/NotificationCenter.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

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

}  // namespace
