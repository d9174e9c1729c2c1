// The pane's commands on a real PDF: paging, zoom, find without wrapping, highlighting the
// found text, showing and hiding notes, and saving with the user's consent.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/pdfview/Window/PDFDisplayController.h"
#include "app/pdfview/Window/PDFDisplayView.h"
#include "pf/NotificationCenter.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/Command.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

using pf::test::Ask;
using Refloom::OZPDFDocument;
using Refloom::PDFDisplayController;
using Refloom::PDFDisplayView;

pf::String u(const char* s) {
  return pf::String::literal(s);
}

// Stands in for the pane around the controller and only records what it is told. A revert is
// counted but reloads nothing, so notes on the pages outlive it.
struct Container : Refloom::PDFDisplayContainer {
  int reverts = 0, page = 0, count = 0;
  double zoom = 0;
  void revertCurrentDoc() override { ++reverts; }
  void setZoom(double z) override { zoom = z; }
  void setCurrentPage(int p) override { page = p; }
  void setPageCount(int c) override { count = c; }
};

// Each test gets its own three-page file, opened in a view that is wired to a controller and the
// recording container.
class PdfPane : public ::testing::Test {
 protected:
  void SetUp() override {
    pf::pdf::test::PdfContent c;
    // The word "canal" stands once on each page, in two spellings, and "Ferrowick" on the first
    // two. The find tests count on these places, so a change of wording moves their expected
    // pages.
    c.pages = {"Notes on the Ferrowick canal", "The CANAL locks of Ferrowick", "canal boats"};
    // The file lies in a folder of its own below the temporary one, so that a test can take the
    // folder away and make a write fail.
    std::filesystem::create_directories(dir / "files");
    ASSERT_TRUE(pf::pdf::test::writePdf(path(), c));
    open();
  }
  void open() {
    document = OZPDFDocument::initWithURL(path().string());
    ASSERT_TRUE(document);
    view->setDocument(document);
    controller->setDisplayView(view.get());
    controller->setContainer(&container);
  }
  std::filesystem::path path() const { return dir / "files" / "canal.pdf"; }

  pf::test::TempDir dir;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  pf::Ref<OZPDFDocument> document;
  pf::Ref<PDFDisplayView> view = pf::make<PDFDisplayView>();
  pf::Ref<PDFDisplayController> controller = pf::make<PDFDisplayController>();
  Container container;
};

TEST_F(PdfPane, WithoutAViewEveryQueryIsNeutralAndEveryCommandDoesNothing) {
  // Page numbers start at 1, so 0 means no page here. With no pages to move between, the
  // controller counts as being on the first and the last page at once.
  auto lone = pf::make<PDFDisplayController>();
  EXPECT_FALSE(lone->hasDocument());
  EXPECT_TRUE(lone->isFirstPage());
  EXPECT_TRUE(lone->isLastPage());
  EXPECT_EQ(lone->getCurrentPageNum(), 0);
  EXPECT_EQ(lone->getPageCount(), 0);
  EXPECT_DOUBLE_EQ(lone->actualZoom(), 1.0);
  EXPECT_FALSE(lone->setCurrentPage(0));
  EXPECT_FALSE(lone->saveIfUpdated(false));
  lone->OnViewNextPage();
  lone->showAnnotations(false);
  EXPECT_FALSE(lone->doViewFind(u("canal")));
}

TEST_F(PdfPane, PagesAndZoomFollowTheCommandsAndOutOfRangeInputIsIgnored) {
  EXPECT_EQ(controller->getPageCount(), 3);
  EXPECT_EQ(controller->getCurrentPageNum(), 1);
  EXPECT_TRUE(controller->isFirstPage());
  controller->OnViewNextPage();
  EXPECT_EQ(controller->getCurrentPageNum(), 2);
  controller->OnViewLastPage();
  EXPECT_TRUE(controller->isLastPage());
  // With three pages, 0 and 4 are the nearest numbers outside the range. The jump is dropped and
  // page 3 stays.
  for (int typed : {0, 4, -1}) {
    controller->onPDFJumpPage(typed);
    EXPECT_EQ(controller->getCurrentPageNum(), 3) << typed;
  }
  controller->onPDFJumpPage(1);
  EXPECT_EQ(controller->getCurrentPageNum(), 1);

  // A freshly opened pane stands at 100.5 percent, not 100, which is why the zoom steps below are
  // also tried from 100.5.
  EXPECT_FLOAT_EQ(controller->actualZoom(), 1.005f);
  // The typed percentage becomes a factor, 150 to 1.5, and both the view and the container receive
  // it.
  controller->onPDFZoom(u("150%"));
  EXPECT_DOUBLE_EQ(view->scaleFactor(), 1.5);
  EXPECT_DOUBLE_EQ(container.zoom, 1.5);
  // Text that is no number and a zoom of zero each bring up one alert and leave the factor at 1.5.
  // The answer has to be queued before the command that asks.
  for (const char* typed : {"abc", "0"}) {
    agent.expect(Ask::alert()).click("OK");
    controller->onPDFZoom(u(typed));
    EXPECT_DOUBLE_EQ(view->scaleFactor(), 1.5) << typed;
  }
  agent.verify();
  controller->update_current_page();
  EXPECT_EQ(container.page, 1);
  EXPECT_EQ(container.count, 3);

  // Zoom steps of the toolbars.
  const auto& steps = Refloom::toolbarZoomSteps();
  // At either end of the steps the value stays as it is. From 100.5 the step down is 75, passing
  // over 100, and the step up is 125.
  EXPECT_EQ(Refloom::nextZoom(steps, 2000), 2000);
  EXPECT_EQ(Refloom::prevZoom(steps, 25), 25);
  EXPECT_EQ(Refloom::prevZoom(steps, 100.5), 75);
  EXPECT_EQ(Refloom::nextZoom(steps, 100.5), 125);

  controller->onViewRotatePagesClockwise();
  EXPECT_EQ(view->currentPage()->rotation(), 90);
  // Two turns back from 90 would give -90; the page reports this as 270.
  controller->onViewRotatePagesCounterClockwise();
  controller->onViewRotatePagesCounterClockwise();
  EXPECT_EQ(view->currentPage()->rotation(), 270);
}

TEST_F(PdfPane, FindGoesOnFromTheSelectionAndSaysWhenItRunsOut) {
  agent.expect(Ask::alert().message("Refloom"));
  EXPECT_FALSE(controller->doViewFind(u("lighthouse")));
  EXPECT_EQ(agent.asked().back().informativeText,
            "Refloom has finished searching the document. No matches were found.");
  EXPECT_FALSE(controller->hasMatches());

  // The search ignores case: "canal" finds "CANAL" on page 2, and the selection holds the page's
  // own spelling.
  ASSERT_TRUE(controller->doViewFind(u("canal")));
  EXPECT_EQ(controller->getCurrentPageNum(), 1);
  EXPECT_TRUE(controller->hasMatches());
  controller->onViewFindNext();
  EXPECT_EQ(controller->getCurrentPageNum(), 2);
  EXPECT_EQ(view->currentSelection()->string().displayUtf8(), "CANAL");
  controller->onViewFindNext();
  EXPECT_EQ(controller->getCurrentPageNum(), 3);
  agent.expect(Ask::alert().message("Refloom"));
  // Running out leaves the last match selected on page 3, so the step back that follows lands on
  // page 2.
  controller->onViewFindNext();  // no wrapping round
  EXPECT_EQ(agent.asked().back().informativeText,
            "Refloom has finished searching the document. No more matches were found.");
  EXPECT_EQ(controller->getCurrentPageNum(), 3);
  controller->onViewFindPrevious();
  EXPECT_EQ(controller->getCurrentPageNum(), 2);
  // A new text in the find field forgets the old one.
  agent.expect(Ask::alert());
  controller->onPDFFind(u("towpath"));
  EXPECT_FALSE(controller->hasMatches());
  agent.verify();
}

TEST_F(PdfPane, AHighlightOfFoundTextIsSavedIntoTheFileWithConsentAndReadBack) {
  ASSERT_TRUE(controller->doViewFind(u("ferrowick")));
  // The highlight is made from the found selection, takes its text as contents and becomes the
  // selected annotation.
  auto highlight = view->markupWithSelection(pf::pdf::MarkupType::Highlight);
  ASSERT_TRUE(highlight);
  EXPECT_EQ(highlight->contents().displayUtf8(), "Ferrowick");
  EXPECT_TRUE(controller->hasSelectedAnnotation());
  EXPECT_TRUE(controller->documentDirty());

  // Hiding and showing notes is no edit.
  view->setDocumentDirty(false);
  controller->showAnnotations(false);
  EXPECT_FALSE(controller->isShowingAnnotations());
  EXPECT_FALSE(controller->documentDirty());
  controller->showAnnotations(true);
  // The flag was cleared by hand to show that hiding leaves it alone. It is set again so that the
  // saves below have changes to write.
  view->setDocumentDirty(true);

  // In the trash nothing is written.
  agent.expect(Ask::alert().message("Refloom")).click("OK");
  // The argument true marks the record as being in the trash. The refusal keeps the document
  // dirty, so the same highlight can still be saved next.
  EXPECT_FALSE(controller->saveIfUpdated(true));
  EXPECT_TRUE(controller->documentDirty());

  int saved = 0;
  auto observer = pf::make<pf::Object>();
  pf::NotificationCenter::defaultCenter().addObserver(
      observer.get(), PDFDisplayController::PDFDocumentSavedNotification, pf::Value(),
      [&](const pf::Notification& n) {
        // The notification carries the path of the written file under "message".
        EXPECT_EQ(n.userInfo().find("message")->stringValue(), path().string());
        ++saved;
      });
  agent.expect(Ask::alert().message("Save changes to the PDF?")).click("Save");
  EXPECT_TRUE(controller->saveIfUpdated(false));
  EXPECT_FALSE(controller->documentDirty());
  EXPECT_EQ(saved, 1);
  // The handler holds a reference to the local counter, so it must be removed before the test
  // ends.
  pf::NotificationCenter::defaultCenter().removeObserver(observer.get());
  agent.verify();

  // Status 0 from qpdf means that it found neither errors nor warnings in the file's structure.
  EXPECT_EQ(pf::test::runCommand("qpdf --check " + pf::test::shellQuoted(path().string())).status,
            0);
  // A second document is read from disk, so the highlight found in it can only come from the saved
  // file.
  auto again = OZPDFDocument::initWithURL(path().string());
  ASSERT_TRUE(again);
  const auto& notes = again->pageAtIndex(0)->annotations();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]->type(), "Highlight");
  EXPECT_EQ(notes[0]->contents().displayUtf8(), "Ferrowick");
  // Four points are the corners of one quadrilateral, as the found word lies on a single line.
  EXPECT_EQ(notes[0]->quadrilateralPoints().size(), 4u);
}

TEST_F(PdfPane, DecliningRevertsAndAFailedWriteKeepsTheChangesAndSaysSo) {
  auto note =
      pf::make<pf::pdf::Annotation>(pf::pdf::Annotation::Kind::Text, pf::Rect(100, 100, 20, 20));
  view->addAnnotation_toPage(note, view->currentPage());
  ASSERT_TRUE(controller->documentDirty());
  agent.expect(Ask::alert().message("Save changes to the PDF?")).click("Don't Save");
  // Declining returns false and asks the container once to revert. As this container only counts,
  // the note is still there for the failing write below.
  EXPECT_FALSE(controller->saveIfUpdated(false));
  EXPECT_EQ(container.reverts, 1);

  // The file's folder went away: the write fails, the notes stay, the user is told.
  std::filesystem::remove_all(dir / "files");
  agent.expect(Ask::alert().message("The PDF could not be saved.")).click("OK");
  // The second argument skips the question about saving, so the only alert to answer is the one
  // about the failure.
  EXPECT_FALSE(controller->saveIfUpdated_suppressConfirmationDialog(false, true));
  EXPECT_TRUE(controller->documentDirty());
  EXPECT_EQ(note->page(), view->currentPage());
  agent.verify();

  // The note is still the selected annotation. Deleting takes it off its page, while the local
  // reference keeps the object alive for the check.
  controller->deleteSelectedAnnotation();
  EXPECT_EQ(note->page(), nullptr);
  EXPECT_FALSE(controller->hasSelectedAnnotation());
}

}  // namespace
