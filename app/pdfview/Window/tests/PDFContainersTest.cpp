// The PDF panes on real PDFs: the toolbars (zoom steps, the paperclip menu, the layout of a
// narrow pane), the reference window's tab over a record's attachments, the pane of a PDF
// window or of the reference panel over one file, and the toolbar dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/pdfview/Window/OZReadOnlyQuery.h"
#include "app/pdfview/Window/PDFContainerController.h"
#include "app/pdfview/Window/PDFToolbarDialogs.h"
#include "app/pdfview/Window/PDFViewerWindow.h"
#include "app/pdfview/Window/PDFWindowContainerController.h"
#include "pf/NotificationCenter.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/FakeMailer.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Image.h"
#include "pf/ui/ImageHeader.h"
#include "pf/ui/MenuItem.h"

namespace {

using pf::test::Ask;
using Refloom::PDFContainerController;
using Refloom::PDFViewerWindow;
using Refloom::PDFWindowContainerController;
using Refloom::PDFWindowToolbarController;

// A library as the panes see it: its shared documents, its PDF windows, whether it is
// read-only, and what it was told of written files.
struct Library : pf::Object, Refloom::PDFViewerHost {
  Library() {
    pf::NotificationCenter::defaultCenter().addObserver(
        this, OZReadOnlyQuery::kName, pf::Value(pf::Ref<pf::Object>(this)),
        [this](const pf::Notification& n) {
          if (auto* q = dynamic_cast<OZReadOnlyQuery*>(n.userInfo().objectValue().get()))
            q->answer = readOnly;
        });
  }
  ~Library() override { pf::NotificationCenter::defaultCenter().removeObserver(this); }
  Refloom::PDFDocumentRegistry& pdfDocumentRegistry() override { return registry; }
  void registerPDFViewer_onOpen(pf::Window* window, bool isOpen) override {
    auto it = std::find(open.begin(), open.end(), window);
    if (isOpen && it == open.end()) open.push_back(window);
    if (!isOpen && it != open.end()) open.erase(it);
  }
  PDFViewerWindow* showPDFViewer_refID(const std::string& path, const std::string& refID) override {
    auto window = PDFViewerWindow::windowForFile(*this, path, refID);
    if (window) window->makeKeyAndOrderFront(nullptr);
    ++windowsMade;
    return window.get();
  }
  void UpdatePDFTextCache(const std::string& refID) override { cached.push_back(refID); }
  void trackChangedPDF_recID(const std::string& path, const std::string& refID) override {
    tracked.push_back(path);
  }
  void saveBeforeEmailingPDF(const char* refID) override { savedForMail.push_back(refID); }
  std::optional<std::string> formattedRecordForMail(const std::string& refID) override {
    if (!formats) return std::nullopt;
    return "Ostergaard, P. (2031). Mill races. Record " + refID + ".";
  }

  Refloom::PDFDocumentRegistry registry;
  std::vector<pf::Window*> open;
  std::vector<std::string> cached, tracked, savedForMail;
  bool readOnly = false;
  bool formats = true;
  int windowsMade = 0;
};

// The reference window's record: its attachments field, in order.
struct Record : Refloom::PDFRecordDataSource {
  bool hasRecord() const override { return true; }
  bool isInTrash() const override { return false; }
  void attachPDF(pf::Object*) override { ++attaches; }
  void removePDF(std::int64_t position) override {
    removed.push_back(position);
    links.erase(links.begin() + position);
  }
  std::optional<std::wstring> currentPDFField() const override { return std::nullopt; }
  std::string recordID() const override { return "7"; }
  Refloom::PDFViewerHost* libraryDocument() const override { return library; }
  std::vector<Refloom::PDFAttachmentLink> attachmentLinks() const override { return links; }

  Library* library = nullptr;
  std::vector<Refloom::PDFAttachmentLink> links;
  std::vector<std::int64_t> removed;
  int attaches = 0;
};

class PdfContainers : public ::testing::Test {
 protected:
  void SetUp() override {
    pf::pdf::test::PdfContent c;
    c.pages = {"Mill races of the Ostergaard valley", "Weirs and sluices", "Index"};
    c.outline = {{"Mill races", 1}, {"Index", 3}};
    for (const char* name : {"a.PDF", "b.pdf"})
      ASSERT_TRUE(pf::pdf::test::writePdf(dir.path() / name, c));
    std::ofstream(dir.path() / "notes.docx") << "not a PDF";
    record.library = library.get();
  }
  std::string file(const char* name) const { return (dir.path() / name).string(); }
  Refloom::PDFAttachmentLink link(const char* name) const {
    return {std::filesystem::path(name).wstring(), (dir.path() / name).wstring()};
  }

  pf::test::TempDir dir;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  pf::Ref<Library> library = pf::make<Library>();
  Record record;
};

TEST_F(PdfContainers, ZoomStepsOfTheToolbarsAndDialogs) {
  PDFWindowToolbarController bar(nullptr, 700);
  struct Case {
    double percent;
    int next, prev;
  } cases[] = {{2000, 2000, 1600}, {25, 50, 25}, {100.5, 125, 75}, {100, 125, 75}, {5, 25, 25}};
  for (const Case& c : cases) {
    EXPECT_EQ(bar.nextZoom(c.percent), c.next) << c.percent;
    EXPECT_EQ(bar.prevZoom(c.percent), c.prev) << c.percent;
  }
  Refloom::PDFZoomDialogController zoom;
  EXPECT_EQ(zoom.zoomSteps().front(), 10);
  EXPECT_EQ(zoom.zoomSteps().back(), 6400);
  EXPECT_EQ(zoom.zoomMenu()->numberOfItems(), 14);
}

TEST_F(PdfContainers, AnEmbeddedToolbarGivesWayInANarrowPane) {
  struct Parent : Refloom::PDFToolbarParent {
    int hides = 0;
    void hideThumbView() override { ++hides; }
  } parent;
  PDFWindowToolbarController bar(nullptr, 700);
  bar.setParent(&parent);
  bar.setEmbeddedToolbar();
  const double left = bar.slideOverLeftItems()->frame().minX();
  const double left2 = bar.slideOverLeftItems2()->frame().minX();
  auto resize = [&](double w) { bar.strip()->setFrame(pf::Rect(0, 0, w, 34)); };
  EXPECT_FALSE(bar.discardableItemsHidden());
  resize(500);
  EXPECT_TRUE(bar.discardableItemsHidden());
  EXPECT_EQ(parent.hides, 1);
  EXPECT_FALSE(bar.itemsSnuggled());
  EXPECT_EQ(bar.slideOverLeftItems()->frame().minX(), bar.discardableItems()->frame().minX());
  resize(400);
  EXPECT_TRUE(bar.itemsSnuggled());
  EXPECT_TRUE(bar.discardableItemsHidden());
  resize(700);
  EXPECT_FALSE(bar.itemsSnuggled());
  EXPECT_FALSE(bar.discardableItemsHidden());
  EXPECT_EQ(bar.slideOverLeftItems()->frame().minX(), left);
  EXPECT_EQ(bar.slideOverLeftItems2()->frame().minX(), left2);
  // Straight from wide to very narrow: snuggled, the discardable items still there.
  resize(400);
  EXPECT_TRUE(bar.itemsSnuggled());
  EXPECT_FALSE(bar.discardableItemsHidden());

  // A window's toolbar has no new-window button; the right-end group takes its place.
  PDFWindowToolbarController window(nullptr, 700);
  const double buttonRight = window.newWindowButton()->frame().maxX();
  window.setWindowToolbar();
  EXPECT_FALSE(window.newWindowButton());
  EXPECT_EQ(window.slideOverRightItems()->frame().maxX(), buttonRight);
  // Without the thumbnails toggle the toggles after it close the gap.
  pf::View* search = window.itemNamed("PDFToggleSearch");
  const double searchX = search->frame().minX();
  const double thumbsX = window.toggleThumbsButton()->frame().minX();
  window.removeThumbsToggleButton();
  EXPECT_FALSE(window.itemNamed("PDFToggleThumbs"));
  EXPECT_EQ(search->frame().minX(), thumbsX);
  EXPECT_FALSE(window.getThumbsToggleState());
  EXPECT_NE(searchX, thumbsX);
}

TEST_F(PdfContainers, TheTabListsTheRecordsPdfsAndRemovesTheOneShownAtItsFieldPosition) {
  record.links = {link("a.PDF"), link("notes.docx"), link("b.pdf")};
  PDFContainerController tab(pf::Rect(0, 0, 800, 600));
  auto item = pf::make<pf::TabViewItem>("pdf");
  tab.setContainingTab(item.get());
  tab.setDataSource(&record);
  tab.refresh();
  ASSERT_EQ(tab.shortNames().size(), 2u);
  EXPECT_EQ(tab.fullPaths()[1], (dir.path() / "b.pdf").wstring());
  EXPECT_EQ(tab.currentDocIdx(), 0);
  EXPECT_TRUE(tab.displayShown());
  EXPECT_EQ(item->label().displayUtf8(), "PDF & Quick Edit");
  // The paperclip menu: three fixed items and a ticked first file.
  pf::PopUpButton* clip = tab.toolbarController()->paperClip();
  ASSERT_EQ(clip->numberOfItems(), 5);
  EXPECT_EQ(clip->itemAtIndex(3)->state(), 1);
  EXPECT_EQ(library->registry.numberOfOwners(file("a.PDF")), 1u);
  // The outline of the shown file, and its entries lead to their pages.
  ASSERT_EQ(tab.outline()->numberOfRows(), 2);
  tab.outline()->selectRowIndexes_byExtendingSelection({1}, false);
  tab.outlineViewSelectionDidChange(nullptr);
  EXPECT_EQ(tab.displayView()->currentPageIndex(), 2);

  // The second file's item: the tab shows it and lets go of the first.
  tab.toolbarController()->OnDisplayPDF(clip->itemAtIndex(4));
  EXPECT_EQ(tab.currentDocIdx(), 1);
  EXPECT_EQ(tab.currentDoc().displayUtf8(), "b.pdf");
  EXPECT_EQ(clip->itemAtIndex(4)->state(), 1);
  EXPECT_EQ(clip->itemAtIndex(3)->state(), 0);
  EXPECT_EQ(library->registry.numberOfOwners(file("a.PDF")), 0u);
  tab.selectPDFItem(2);  // past the list: nothing
  EXPECT_EQ(tab.currentDocIdx(), 1);

  // Remove takes the shown PDF's place in the field, not its place among the PDFs.
  EXPECT_TRUE(tab.validateAction(pf::Selector("onPDFRemove:")));
  tab.onPDFRemove(nullptr);
  ASSERT_EQ(record.removed, std::vector<std::int64_t>{2});
  EXPECT_EQ(tab.shortNames().size(), 1u);

  // A read-only library leaves the file alone.
  library->readOnly = true;
  EXPECT_FALSE(tab.validateAction(pf::Selector("onPDFRemove:")));
  EXPECT_FALSE(tab.validateAction(pf::Selector("onAddNote:")));
  EXPECT_TRUE(tab.validateAction(pf::Selector("onPDFZoom:")));
}

TEST_F(PdfContainers, TheTabShowsTheFirstPdfThatOpensOrSaysWhyNone) {
  std::filesystem::remove(dir.path() / "a.PDF");
  record.links = {link("a.PDF"), link("b.pdf")};
  PDFContainerController tab(pf::Rect(0, 0, 800, 600));
  tab.setDataSource(&record);
  tab.refresh();
  EXPECT_EQ(tab.currentDocIdx(), 1);
  EXPECT_TRUE(tab.displayShown());
  // Backwards from the end: the last that opens.
  tab.selectPDFItem(-2);
  EXPECT_EQ(tab.currentDocIdx(), 1);

  record.links = {link("notes.docx")};
  tab.refresh();
  EXPECT_FALSE(tab.displayShown());
  EXPECT_EQ(tab.messageView()->stringValue().displayUtf8(),
            "There are no PDFs attached to this reference");
  record.links = {link("a.PDF")};
  tab.refresh();
  EXPECT_FALSE(tab.displayShown());
  EXPECT_NE(tab.messageView()->stringValue().displayUtf8().find("could not be opened"),
            std::string::npos);
  EXPECT_NE(tab.messageView()->stringValue().displayUtf8().find("File a.PDF"), std::string::npos);

  // Two files of one name: the paperclip menu ticks the one shown, by its place.
  std::filesystem::create_directory(dir.path() / "copy");
  std::filesystem::copy_file(dir.path() / "b.pdf", dir.path() / "copy" / "b.pdf");
  record.links = {link("b.pdf"), {L"b.pdf", (dir.path() / "copy" / "b.pdf").wstring()}};
  tab.refresh();
  pf::PopUpButton* clip = tab.toolbarController()->paperClip();
  ASSERT_EQ(clip->numberOfItems(), 5);
  tab.toolbarController()->OnDisplayPDF(clip->itemAtIndex(4));
  tab.toolbarController()->updatePaperclipMenu();
  EXPECT_EQ(tab.currentDocIdx(), 1);
  EXPECT_EQ(clip->itemAtIndex(3)->state(), 0);
  EXPECT_EQ(clip->itemAtIndex(4)->state(), 1);
}

TEST_F(PdfContainers, ATabSavesItsNotesAtTheSavePointAndTellsTheLibrary) {
  record.links = {link("b.pdf")};
  PDFContainerController tab(pf::Rect(0, 0, 800, 600));
  tab.setDataSource(&record);
  tab.refresh();
  tab.onAddNote(nullptr);
  ASSERT_TRUE(tab.displayController()->documentDirty());
  EXPECT_TRUE(tab.validateAction(pf::Selector("onPDFSave:")));
  agent.expect(Ask::alert().message("Save changes to the PDF?")).click("Save");
  tab.commitChanges();
  agent.verify();
  EXPECT_FALSE(tab.displayController()->documentDirty());
  EXPECT_EQ(library->tracked, std::vector<std::string>{file("b.pdf")});
  EXPECT_EQ(library->cached, std::vector<std::string>{"7"});
  auto reread = Refloom::OZPDFDocument::initWithURL(file("b.pdf"));
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->pageAtIndex(0)->annotations().size(), 1u);
}

TEST_F(PdfContainers, ThePaneOfOneFileOpensItsWindowOnceAndSavesOnlyForARecord) {
  auto pane = pf::make<PDFWindowContainerController>(pf::Rect(0, 0, 800, 600));
  pane->setEmbeddedToolbar();
  pane->setCurrentDoc_libraryDoc_refID(file("b.pdf"), library.get(), "");
  ASSERT_TRUE(pane->displayShown());
  EXPECT_EQ(pane->outline()->numberOfRows(), 2);
  // Thumbnails: on when a file shows, off with the toggle.
  EXPECT_TRUE(pane->toolbarController()->getThumbsToggleState());
  EXPECT_EQ(pane->thumbView()->numberOfRows(), 3);
  pane->toolbarController()->setThumbsToggleState(false);
  pane->OnPDFShowHideThumbnailPane(nullptr);
  EXPECT_FALSE(pane->thumbView()->PDFView());
  // Without a record the notes are written into the file, the library is told nothing and
  // no window opens.
  pane->onAddNote(nullptr);
  EXPECT_TRUE(pane->validateAction(pf::Selector("onPDFSave:")));
  EXPECT_TRUE(pane->saveIfChanged(true));
  EXPECT_FALSE(pane->displayController()->documentDirty());
  EXPECT_TRUE(library->cached.empty());
  EXPECT_TRUE(library->tracked.empty());
  pane->OnOpenPDFWindow(nullptr);
  EXPECT_EQ(library->windowsMade, 0);
  // A record in the trash: nothing is written.
  struct TrashLibrary : Library {
    bool isRecordInTrash(const std::string&) override { return true; }
  };
  auto trash = pf::make<TrashLibrary>();
  auto other = pf::make<PDFWindowContainerController>(pf::Rect(0, 0, 800, 600));
  other->setCurrentDoc_libraryDoc_refID(file("a.PDF"), trash.get(), "5");
  other->onAddNote(nullptr);
  agent.expect(Ask::alert()).click("OK");
  EXPECT_FALSE(other->saveIfChanged(true));
  agent.verify();
  EXPECT_TRUE(other->displayController()->documentDirty());
  other->revertCurrentDoc();
  EXPECT_FALSE(other->displayController()->documentDirty());
  other->releaseCurrentDoc();

  // With a record: the file's window opens once, and is found again by its exact path.
  pane->setCurrentDoc_libraryDoc_refID(file("b.pdf"), library.get(), "9");
  pane->OnOpenPDFWindow(nullptr);
  pane->OnOpenPDFWindow(nullptr);
  EXPECT_EQ(library->windowsMade, 1);
  ASSERT_EQ(library->open.size(), 1u);
  auto* window = dynamic_cast<PDFViewerWindow*>(library->open[0]);
  ASSERT_TRUE(window);
  EXPECT_EQ(pane->findMatchingWindow(), window);
  EXPECT_FALSE(window->controller()->attachPDFToolbar()->superview() &&
               !window->controller()->attachPDFToolbar()->isHidden());
  EXPECT_FALSE(window->controller()->toolbarController()->newWindowButton());
  EXPECT_EQ(window->title().displayUtf8(), "b.pdf");
  window->closeWithoutSave();
  EXPECT_TRUE(library->open.empty());

  // A file that does not open: the message names it; none at all: there are no PDFs.
  pane->setCurrentDoc_libraryDoc_refID(file("notes.docx"), library.get(), "9");
  EXPECT_FALSE(pane->displayShown());
  EXPECT_NE(pane->messageView()->stringValue().displayUtf8().find("File notes.docx"),
            std::string::npos);
  pane->setCurrentDoc_libraryDoc_refID("", library.get(), "9");
  EXPECT_EQ(pane->messageView()->stringValue().displayUtf8(), "No PDFs attached to this reference");
  EXPECT_EQ(library->registry.size(), 0u);
}

TEST_F(PdfContainers, TheDialogsActOnThePaneAndIgnorePagesOutsideTheDocument) {
  auto pane = pf::make<PDFWindowContainerController>(pf::Rect(0, 0, 800, 600));
  pane->setCurrentDoc_libraryDoc_refID(file("b.pdf"), library.get(), "9");
  Refloom::PDFDisplayController* c = pane->displayController();

  Refloom::PDFGoToDialogController go;
  go.initDialog_startPage(c, 1);
  EXPECT_EQ(go.gotoField()->stringValue().displayUtf8(), "1");
  for (const char* page : {"0", "4"}) {
    go.gotoField()->setStringValue(pf::String::fromUtf8(page).value());
    go.OnOK(nullptr);
    EXPECT_EQ(c->getCurrentPageNum(), 1) << page;
  }
  go.gotoField()->setStringValue(pf::String::literal("3"));
  go.OnOK(nullptr);
  EXPECT_EQ(c->getCurrentPageNum(), 3);
  EXPECT_EQ(pane->toolbar()->jumpPageField()->integerValue(), 3);

  Refloom::PDFZoomDialogController zoom;
  zoom.initDialog_zoom(c, 100.5);
  EXPECT_EQ(zoom.zoomMenu()->titleOfSelectedItem().displayUtf8(), "100%");
  zoom.zoomMenu()->selectItemWithTitle(pf::String::literal("150%"));
  zoom.OnOK(nullptr);
  EXPECT_NEAR(pane->displayView()->scaleFactor(), 1.5, 1e-9);
  EXPECT_EQ(pane->toolbar()->zoomControl()->stringValue().displayUtf8(), "150%");

  Refloom::PDFFindDialogController find;
  find.initDialog_text(c, pf::String());
  EXPECT_FALSE(find.nextButton()->isEnabled());
  find.searchField()->setStringValue(pf::String::literal("sluices"));
  find.textDidChange();
  EXPECT_TRUE(find.nextButton()->isEnabled() && find.prevButton()->isEnabled());
  find.onNextButton(nullptr);
  EXPECT_EQ(c->getCurrentPageNum(), 2);
  ASSERT_TRUE(pane->displayView()->currentSelection());
  EXPECT_EQ(pane->displayView()->currentSelection()->string().displayUtf8(), "sluices");
}

TEST_F(PdfContainers, ThumbnailsArePagesDrawnSmallKeptUntilANoteChanges) {
  record.links = {link("b.pdf")};
  PDFContainerController tab(pf::Rect(0, 0, 800, 600));
  tab.setDataSource(&record);
  tab.refresh();
  Refloom::PDFThumbnailView& thumbs = *tab.thumbView();
  // Files of every version (the maker writes 1.5) show their thumbnails.
  ASSERT_EQ(thumbs.PDFView(), tab.displayView());
  ASSERT_EQ(thumbs.numberOfRows(), 3);
  pf::TableColumn& column = *thumbs.tableColumns()[0];
  const pf::Value value = thumbs.tableView_objectValueForTableColumn_row(thumbs, column, 1);
  pf::Ref<pf::Image> image = value.objectAs<pf::Image>();
  ASSERT_TRUE(image);
  const auto header = pf::ImageHeader::fromFile(image->filePath());
  ASSERT_TRUE(header);
  // Drawn to fit the row, its shape kept (a portrait page: the height fills it).
  EXPECT_NEAR(double(header->pixelsHigh), Refloom::PDFThumbnailView::kThumbnailHeight, 1.0);
  EXPECT_LT(header->pixelsWide, header->pixelsHigh);
  EXPECT_GT(header->pixelsWide, 0u);
  // Asked again, the same drawing; only pages asked for are drawn.
  EXPECT_EQ(thumbs.thumbnailForPage(1), image);
  EXPECT_EQ(thumbs.keptThumbnails(), 1u);
  EXPECT_FALSE(thumbs.thumbnailForPage(3));
  // A note changes the pages: they are drawn again, into files of new names.
  tab.onAddNote(nullptr);
  EXPECT_EQ(thumbs.keptThumbnails(), 0u);
  pf::Ref<pf::Image> again = thumbs.thumbnailForPage(1);
  ASSERT_TRUE(again);
  EXPECT_NE(again->filePath(), image->filePath());
  EXPECT_FALSE(std::filesystem::exists(image->filePath()));
  agent.expect(Ask::alert().message("Save changes to the PDF?")).click("Don't Save");
  tab.clearRecordInfo();
  agent.verify();
}

}  // namespace

namespace {

// E-mail of the shown PDF: the reference saved first, formatted as the body, the file
// attached; each failure says what failed.
TEST_F(PdfContainers, EmailSendsTheFormattedReferenceWithTheShownFile) {
  pf::test::FakeMailer mailer;
  auto pane = pf::make<PDFWindowContainerController>(pf::Rect(0, 0, 800, 600));
  pane->setCurrentDoc_libraryDoc_refID(file("b.pdf"), library.get(), "");
  EXPECT_FALSE(pane->validateAction(pf::Selector("onPDFEmail:"))) << "no record to mail";
  pane->setCurrentDoc_libraryDoc_refID(file("b.pdf"), library.get(), "9");
  ASSERT_TRUE(pane->validateAction(pf::Selector("onPDFEmail:")));
  pane->onPDFEmail(nullptr);
  EXPECT_EQ(library->savedForMail, (std::vector<std::string>{"9"}));
  std::string got = mailer.arguments();
  EXPECT_NE(got.find("[--body]\n[Ostergaard, P. (2031). Mill races. Record 9.]"), std::string::npos)
      << got;
  EXPECT_NE(got.find("[--attach]\n[" + file("b.pdf") + "]"), std::string::npos) << got;

  // The tab mails its record's shown PDF the same way.
  record.links = {link("a.PDF")};
  auto tab = pf::make<PDFContainerController>(pf::Rect(0, 0, 800, 600));
  tab->setDataSource(&record);
  tab->refresh();
  ASSERT_TRUE(tab->validateAction(pf::Selector("onPDFEmail:")));
  tab->onPDFEmail(nullptr);
  got = mailer.arguments();
  EXPECT_NE(got.find("Record 7."), std::string::npos) << got;
  EXPECT_NE(got.find("[--attach]\n[" + file("a.PDF") + "]"), std::string::npos) << got;
  tab->clearRecordInfo();

  // A reference that does not format, then no mail program: two different messages.
  library->formats = false;
  agent
      .expect(Ask::alert()
                  .message("Refloom Unable to Send E-mail")
                  .informative("No bibliographic style is initialized."))
      .click("OK");
  pane->onPDFEmail(nullptr);
  agent.verify();
  library->formats = true;
  pf::test::ScopedEnv none("PATH", (mailer.folder() / "empty").c_str());
  agent
      .expect(Ask::alert()
                  .message("Refloom Unable to Send E-mail")
                  .informative("An error was encountered while composing the mail message."))
      .click("OK");
  pane->onPDFEmail(nullptr);
  agent.verify();
  pane->releaseCurrentDoc();
}

}  // namespace
