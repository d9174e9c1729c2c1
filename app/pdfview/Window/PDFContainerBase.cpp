/*
 * Builds the PDF pane, with its toolbar strip, page view, navigation side and message overlay, and
 * routes commands to them. layOut has to run before nearly everything else, since the other
 * methods use the views and the display controller it creates without checking them. Toolbar and
 * menu actions arrive by selector through the method table and mostly go on to the display
 * controller. The view's notifications then refresh the note list, the page and zoom fields and
 * the enabled state of the buttons. Thumbnails are drawn when a row asks for them, written as PNG
 * files to a folder of their own and kept until the document or its notes change.
 */
#include "app/pdfview/Window/PDFContainerBase.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

#include "app/pdfview/Window/OZPageExtensions.h"
#include "app/pdfview/Window/OZReadOnlyQuery.h"
#include "app/pdfview/Window/PDFToolbarDialogs.h"
#include "app/pdfview/Window/PDFViewerWindow.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Value.h"
#include "pf/pdf/PngFile.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Window.h"

namespace Refloom {

namespace {

// Bytes that are not valid UTF-8 give an empty string.
pf::String containerText(const std::string& s) {
  return pf::String::fromUtf8(s).value_or(pf::String());
}

// The pages of the navigation side, in the order of the pop-up's tags.
constexpr const char* kNavigationPages[] = {"Outline", "Thumbnails", "Annotations"};

}  // namespace

// --- thumbnails

PDFThumbnailView::PDFThumbnailView(pf::Rect frame) : pf::TableView(frame) {
  setIdentifier("PDFThumbnails");
  // The table is its own data source and its own target, so the pages are rows of this single
  // column and a selection comes back to tableViewSelectionDidChange.
  addTableColumn(pf::make<pf::TableColumn>("page", frame.width() - 4));
  setRowHeight(kThumbnailHeight + 8);
  setDataSource(this);
  setTarget(this);
  setAction(pf::Selector("tableViewSelectionDidChange:"));
  // A note changed: the pages are drawn again as they are asked for.
  m_observer = pf::make<pf::Object>();
  // The callback holds a bare this, so the destructor has to remove m_observer before the members
  // it uses are gone.
  pf::NotificationCenter::defaultCenter().addObserver(
      m_observer.get(), PDFDisplayView::PDFUpdateThumbnailNotification, pf::Value(),
      [this](const pf::Notification&) {
        forgetThumbnails();
        setNeedsDisplay(true);
      });
}

PDFThumbnailView::~PDFThumbnailView() {
  pf::NotificationCenter::defaultCenter().removeObserver(m_observer.get());
  // The folder is made with the first drawing, so an empty path means there is nothing to delete.
  // The error code keeps a failed removal from throwing out of the destructor.
  if (m_folder.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(m_folder, error);
}

// Drops the images and their files but keeps the folder, which the next drawing uses again. The
// count in m_drawn goes on as well, so no file name comes back.
void PDFThumbnailView::forgetThumbnails() {
  m_thumbnails.clear();
  if (m_folder.empty()) return;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(m_folder, error))
    std::filesystem::remove(entry.path(), error);
}

void PDFThumbnailView::setPDFView(PDFDisplayView* view) {
  m_pdfView = pf::Weak<PDFDisplayView>(view);
  // Forgetting comes before the reload, so that the rows asked for next are drawn from the new
  // view. A null view leaves a table without rows.
  forgetThumbnails();
  reloadData();
}

long PDFThumbnailView::numberOfRowsInTableView(pf::TableView&) {
  PDFDisplayView* view = m_pdfView.get();
  return view && view->document() ? view->document()->pageCount() : 0;
}

// Gives the image of one page, drawing it on the first request and keeping it under its page
// index. The result is empty when there is no such page or when drawing or writing fails. Failures
// are not kept, so the next request tries again.
pf::Ref<pf::Image> PDFThumbnailView::thumbnailForPage(long index) {
  PDFDisplayView* view = m_pdfView.get();
  OZPDFDocument* document = view ? view->document() : nullptr;
  if (!document || index < 0 || index >= document->pageCount()) return {};
  // The images are keyed by page index alone, so page 0 of a new document would otherwise show the
  // old document's first page.
  if (document != m_thumbnailsDocument) {
    forgetThumbnails();
    m_thumbnailsDocument = document;
  }
  if (auto kept = m_thumbnails.find(index); kept != m_thumbnails.end()) return kept->second;
  pf::pdf::Page* page = document->pageAtIndex(static_cast<int>(index));
  if (!page) return {};
  if (m_folder.empty()) m_folder = makePrivateImageFolder("refloom-thumbs");
  // A column 150 wide gives a box 142 wide. The lower bound of 16 keeps a very narrow column from
  // asking for a box of zero or negative width.
  const double width =
      std::max(16.0, tableColumns().empty() ? kThumbnailHeight : tableColumns()[0]->width() - 8);
  std::optional<pf::pdf::Image> drawn =
      thumbnailWithSize_forBox(*page, pf::Size{width, kThumbnailHeight});
  // The folder path is still empty here if the folder could not be made.
  if (m_folder.empty() || !drawn) return {};
  // A new name for each drawing: a renderer caches images by their file.
  const std::filesystem::path file = m_folder / ("thumb-" + std::to_string(++m_drawn) + ".png");
  // The image refers to its file, so the file has to be written first and has to stay in place as
  // long as the image is in use.
  if (!pf::pdf::writePng(*drawn, file.string())) return {};
  pf::Ref<pf::Image> image = pf::Image::byReferencingFile(file.string());
  m_thumbnails[index] = image;
  return image;
}

pf::Value PDFThumbnailView::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                    pf::TableColumn&, long row) {
  // A page without an image still gets a readable row: row 2 reads "Page 3", because rows count
  // from 0.
  if (pf::Ref<pf::Image> image = thumbnailForPage(row)) return pf::Value(image);
  return pf::Value("Page " + std::to_string(row + 1));
}

void PDFThumbnailView::tableViewSelectionDidChange(pf::Object*) {
  PDFDisplayView* view = m_pdfView.get();
  const long row = selectedRow();
  // A negative row means that nothing is selected.
  if (!view || !view->document() || row < 0) return;
  view->goToPage(view->document()->pageAtIndex(static_cast<int>(row)));
}

const pf::MethodTable& PDFThumbnailView::methods() const {
  // Extends the table view's own methods, so its selectors go on working. The text has to match
  // the selector given to setAction in the constructor.
  static const auto t =
      pf::MethodTable::of<PDFThumbnailView>(pf::TableView::classMethods())
          .action("tableViewSelectionDidChange:", &PDFThumbnailView::tableViewSelectionDidChange);
  return t;
}

// --- building

PDFContainerBase::PDFContainerBase() = default;

// The read-only query and the notification callbacks hold a bare this, so both are taken back
// here. The pointers are tested because they are null if layOut never ran.
PDFContainerBase::~PDFContainerBase() {
  // The view may outlive its pane in a window being torn down.
  if (m_displayView) m_displayView->setReadOnlyQuery({});
  if (m_observer) pf::NotificationCenter::defaultCenter().removeObserver(m_observer.get());
}

// Builds the whole pane once for the given frame. The order matters: the note list and the display
// controller need the page view, the callbacks need the list and the controller, and the two
// updates at the end need all of them. Sizes that come from subtraction are mostly held at zero or
// above, so that a small frame gives no negative heights.
void PDFContainerBase::layOut(pf::Rect frame) {
  m_containerView = pf::make<pf::View>(frame);
  m_containerView->setIdentifier("PDFContainer");
  m_containerView->setAutoresizesSubviews(true);
  m_containerView->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  PDFToolbarCommon* bar = toolbar();
  const double stripHeight = PDFToolbarCommon::kHeight;
  // The strip along the top, as wide as the pane.
  bar->strip()->setFrame(pf::Rect(0, frame.height() - stripHeight, frame.width(), stripHeight));
  m_containerView->addSubview(pf::Ref<pf::View>(bar->strip()));
  bar->setParent(this);

  // Leaves a gap of 5 points between the strip and the display area.
  const double height = std::max(frame.height() - stripHeight - 5, 0.0);
  m_displayContainerView = pf::make<pf::View>(pf::Rect(0, 0, frame.width(), height));
  m_displayContainerView->setAutoresizesSubviews(true);
  m_displayContainerView->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  m_containerView->addSubview(m_displayContainerView);

  // The page gets at least 100 points and the navigation side takes what is left. In a frame 90
  // wide the page is still 100 and the navigation side shrinks to zero.
  const double pageWidth = std::max(frame.width() - kNavigationWidth, 100.0);
  m_scroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, pageWidth, height));
  m_scroll->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  m_displayView = pf::make<PDFDisplayView>();
  m_displayView->setFrame(pf::Rect(0, 0, pageWidth, height));
  // The view pastes no note into a read-only library's file.
  m_displayView->setReadOnlyQuery([this] { return libraryIsReadOnly(); });
  m_scroll->setDocumentView(m_displayView);
  m_displayContainerView->addSubview(m_scroll);

  // The navigation side: a pop-up chooses the outline, the thumbnails or the notes.
  const double navWidth = std::max(frame.width() - pageWidth, 0.0);
  m_navigation = pf::make<pf::View>(pf::Rect(pageWidth, 0, navWidth, height));
  m_navigation->setIdentifier("PDFNavigation");
  // The flexible left margin keeps the navigation side at the right edge with its width unchanged,
  // while the page view takes up the change in width.
  m_navigation->setAutoresizingMask(pf::View::MinXMargin | pf::View::HeightSizable);
  m_navigation->setAutoresizesSubviews(true);
  m_displayContainerView->addSubview(m_navigation);
  m_navPopup = pf::make<pf::PopUpButton>(pf::Rect(2, std::max(height - 26, 0.0), navWidth - 4, 24));
  m_navPopup->setIdentifier("PDFNavPopup");
  m_navPopup->setAutoresizingMask(pf::View::MinYMargin | pf::View::WidthSizable);
  for (std::size_t i = 0; i < std::size(kNavigationPages); ++i) {
    m_navPopup->addItemWithTitle(containerText(kNavigationPages[i]));
    // The tag is the index of the tab to show, which changePDFNavView reads back.
    m_navPopup->itemAtIndex(long(i))->setTag(long(i));
  }
  // Starts on "Annotations". The tab selected below has to be the same index, or the pop-up would
  // name another page than the one in sight.
  m_navPopup->selectItemAtIndex(2);
  m_navPopup->setTarget(this);
  m_navPopup->setAction(pf::Selector("changePDFNavView:"));
  m_navigation->addSubview(m_navPopup);
  const pf::Rect paneFrame(0, 0, navWidth, std::max(height - 28, 0.0));
  m_tabNavView = pf::make<pf::TabView>(paneFrame);
  m_tabNavView->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  m_navigation->addSubview(m_tabNavView);

  m_outline = pf::make<pf::OutlineView>(paneFrame);
  m_outline->setIdentifier("PDFOutline");
  m_outline->addTableColumn(pf::make<pf::TableColumn>("label", navWidth - 4));
  m_outline->setOutlineDataSource(this);
  m_outline->setTarget(this);
  m_outline->setAction(pf::Selector("outlineViewSelectionDidChange:"));
  m_thumbView = pf::make<PDFThumbnailView>(paneFrame);
  m_annotations = pf::make<PDFAnnotationTable>(paneFrame);
  m_annotations->setIdentifier("PDFNoteList");
  m_annotations->addTableColumn(pf::make<pf::TableColumn>("note", navWidth - 4));
  m_annotations->setRowHeight(44);
  // The order has to follow kNavigationPages, because the titles and the pop-up's tags are matched
  // to these views by index alone.
  pf::View* pages[] = {m_outline.get(), m_thumbView.get(), m_annotations.get()};
  for (std::size_t i = 0; i < std::size(pages); ++i) {
    // Each page gets its own scroll view, so the three scroll independently.
    auto scroll = pf::make<pf::ScrollView>(paneFrame);
    scroll->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
    scroll->setDocumentView(pf::Ref<pf::View>(pages[i]));
    m_tabNavView->addTabViewItem(pf::make<pf::TabViewItem>(kNavigationPages[i], scroll));
  }
  m_tabNavView->selectTabViewItemAtIndex(2);
  // The list controller takes its view before its table, so the view is already known when the
  // table first asks for rows.
  m_annotationList = pf::make<PDFAnnotationListController>();
  m_annotationList->setPDFView(m_displayView.get());
  m_annotationList->setTableView(m_annotations.get());

  // The message covers the same area as the display container and starts hidden.
  // hideDisplayView_onError shows one of the two and hides the other.
  m_messageEnclosingView = pf::make<pf::View>(pf::Rect(0, 0, frame.width(), height));
  m_messageEnclosingView->setIdentifier("PDFMessage");
  m_messageEnclosingView->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  m_messageView = pf::make<pf::TextField>(
      pf::Rect(20, std::max(height / 2 - 40, 0.0), std::max(frame.width() - 40, 0.0), 80));
  m_messageView->setEditable(false);
  m_messageView->setAutoresizingMask(pf::View::WidthSizable | pf::View::MinYMargin |
                                     pf::View::MaxYMargin);
  m_messageEnclosingView->addSubview(m_messageView);
  m_messageEnclosingView->setHidden(true);
  m_containerView->addSubview(m_messageEnclosingView);

  m_displayController = pf::make<PDFDisplayController>();
  m_displayController->setDisplayView(m_displayView.get());
  m_displayController->setContainer(this);

  // The toolbar follows the view however its page, scale, notes or selection change.
  m_observer = pf::make<pf::Object>();
  auto& center = pf::NotificationCenter::defaultCenter();
  // Passing the view as the object limits these callbacks to this pane's own view, so paging in
  // another window does not touch this toolbar.
  for (const char* name : {PDFDisplayView::PDFViewPageChangedNotification,
                           PDFDisplayView::PDFViewScaleChangedNotification,
                           PDFDisplayView::PDFDisplayViewDidAddAnnotationNotification,
                           PDFDisplayView::PDFDisplayViewDidRemoveAnnotationNotification,
                           PDFDisplayView::PDFDisplayViewSelectionChangedNotification})
    center.addObserver(m_observer.get(), name, pf::Value(pf::Ref<pf::Object>(m_displayView)),
                       [this](const pf::Notification&) {
                         m_annotations->reloadData();
                         updatePDFPage();
                         updateToolbarButtons();
                       });
  // Notes changed in another view of the same document are listed too.
  center.addObserver(m_observer.get(), PDFDisplayView::PDFAnnotationsChangedOPageNotification,
                     pf::Value(), [this](const pf::Notification&) { m_annotations->reloadData(); });
  updatePDFPage();
  updateToolbarButtons();
}

// Shows a document from its first page. The document is set before the page is chosen and before
// the navigation side reloads, since the outline and the notes are read from the view. A null
// document is allowed and leaves the outline's title as it was.
void PDFContainerBase::showDocument(const pf::Ref<OZPDFDocument>& document) {
  m_displayView->setDocument(document);
  m_displayView->goToFirstPage();
  reloadNavigation();
  if (m_outline->tableColumns().size() && document)
    m_outline->tableColumns().back()->setTitle(
        pf::String::fromWide(std::filesystem::path(document->path()).filename().wstring())
            .value_or(pf::String()));
  updatePDFPage();
  updateToolbarButtons();
}

// The outline reloads its items before its rows. The thumbnails are left alone while they have no
// view, which is their state while the message is shown.
void PDFContainerBase::reloadNavigation() {
  m_outline->reloadItems();
  m_outline->reloadData();
  m_annotations->reloadData();
  if (m_thumbView->PDFView()) m_thumbView->reloadData();
}

// --- the display and its message

void PDFContainerBase::setDisplayMessage(const pf::String& message) {
  if (m_messageView) m_messageView->setStringValue(message);
}

// Switches between the message and the pages. With error set, the text already given to
// setDisplayMessage stays; otherwise the standard text replaces it. Hiding also takes the document
// out of the view, so whoever shows the pane again has to set a document as well.
void PDFContainerBase::hideDisplayView_onError(bool hide, bool error) {
  if (hide) {
    if (!error) setDisplayMessage(containerText(kNoPDFsMessage));
    m_messageEnclosingView->setHidden(false);
    m_displayContainerView->setHidden(true);
    // The thumbnails let go of the view before its document is taken away, so they drop the old
    // images and show no rows.
    m_thumbView->setPDFView(nullptr);
    m_displayView->setDocument({});
    reloadNavigation();
    if (!m_outline->tableColumns().empty())
      m_outline->tableColumns().back()->setTitle(pf::String());
  } else {
    m_messageEnclosingView->setHidden(true);
    m_displayContainerView->setHidden(false);
    // Giving the view back also forgets the old images and reloads the rows.
    m_thumbView->setPDFView(m_displayView.get());
  }
  updatePDFPage();
  updateToolbarButtons();
}

// Copies the page number, page count and zoom from the display controller to the toolbar.
void PDFContainerBase::updatePDFPage() {
  int page = m_displayController->getCurrentPageNum();
  const int count = m_displayController->getPageCount();
  // Keeps the number within the count: with no pages, a page number of 1 is shown as 0.
  page = std::min(page, count);
  setAutoCurrentPage(page);
  setPageCount(count);
  setAutoZoom(m_displayController->actualZoom());
}

void PDFContainerBase::setZoom(double scaleFactor) {
  // The toolbar works in percent and the view in factors, so 1.25 becomes 125.
  toolbar()->setZoom(scaleFactor * 100);
}

void PDFContainerBase::setCurrentPage(int page) {
  toolbar()->setCurrentPage(page);
}

void PDFContainerBase::setPageCount(int count) {
  toolbar()->setEndPage(count);
}

void PDFContainerBase::setAutoCurrentPage(int page) {
  toolbar()->setAutoCurrentPage(page);
}

void PDFContainerBase::setAutoZoom(double scaleFactor) {
  toolbar()->setAutoZoom(scaleFactor * 100);
}

// --- commands

void PDFContainerBase::onPDFNextPage(pf::Object* sender) {
  m_displayController->OnViewNextPage(sender);
  // The number is read back after the move rather than counted up here, so the field shows the
  // page really reached, even if the view did not move.
  setCurrentPage(m_displayController->getCurrentPageNum());
}

void PDFContainerBase::onPDFPrevPage(pf::Object* sender) {
  m_displayController->OnViewPrevPage(sender);
  setCurrentPage(m_displayController->getCurrentPageNum());
}

// The sender decides how the page is asked for: a menu item opens the dialog, while a control
// hands over its own number. Another sender, or null, does nothing.
void PDFContainerBase::onPDFJumpPage(pf::Object* sender) {
  if (dynamic_cast<pf::MenuItem*>(sender)) {
    PDFGoToDialogController dialog;
    dialog.initDialog_startPage(m_displayController.get(),
                                m_displayController->getCurrentPageNum());
    (void)dialog.runModal();
    return;
  }
  if (auto* control = dynamic_cast<pf::Control*>(sender))
    m_displayController->onPDFJumpPage(static_cast<int>(control->integerValue()));
}

void PDFContainerBase::onPDFZoom(pf::Object* sender) {
  if (dynamic_cast<pf::MenuItem*>(sender)) {
    PDFZoomDialogController dialog;
    // The dialog starts from the zoom in percent, so a factor of 0.5 is given as 50.
    dialog.initDialog_zoom(m_displayController.get(), m_displayController->actualZoom() * 100);
    (void)dialog.runModal();
    return;
  }
  if (auto* control = dynamic_cast<pf::Control*>(sender))
    m_displayController->onPDFZoom(control->stringValue());
}

// From a menu the dialog does the searching, and its text is copied to the toolbar field
// afterwards. From the toolbar every match is highlighted and the search moves on to the next one.
void PDFContainerBase::onPDFFind(pf::Object* sender) {
  if (dynamic_cast<pf::MenuItem*>(sender)) {
    PDFFindDialogController dialog;
    dialog.initDialog_text(m_displayController.get(), m_displayController->searchString());
    (void)dialog.runModal();
    toolbar()->setFindTermStringValue(dialog.getSearchFieldStringValue());
    return;
  }
  OZPDFDocument* document = m_displayView->document();
  if (!document) return;
  const pf::String wanted = toolbar()->findTermField()->stringValue();
  // An empty field takes the highlights away and starts no search.
  if (wanted.empty()) {
    m_displayView->setHighlightedSelections({});
    return;
  }
  const unsigned options = pf::pdf::FindCaseInsensitive | pf::pdf::FindDiacriticInsensitive |
                           pf::pdf::FindWidthInsensitive;
  m_displayView->setHighlightedSelections(document->findAll(wanted, options));
  // A new text is searched from the start; the same one goes on from the match shown.
  if (!(wanted == m_displayController->searchString())) m_displayView->clearSelection();
  // This has to follow the comparison above, which needs the text of the previous search.
  m_displayController->onPDFFind(wanted);
  updateToolbarButtons();
}

// The toolbar picks the next smaller step. It counts in percent, so the factor is multiplied by
// 100 for the question and the answer divided by 100.
void PDFContainerBase::onPDFDecreaseMagnification(pf::Object*) {
  const double z = m_displayController->actualZoom() * 100;
  m_displayController->setZoomDisplay(toolbar()->prevZoom(z) / 100.0);
}

void PDFContainerBase::onPDFIncreaseMagnification(pf::Object*) {
  const double z = m_displayController->actualZoom() * 100;
  m_displayController->setZoomDisplay(toolbar()->nextZoom(z) / 100.0);
}

void PDFContainerBase::onPDFRotateClockwise(pf::Object* sender) {
  m_displayController->onViewRotatePagesClockwise(sender);
}

void PDFContainerBase::onPDFRotateCounterClockwise(pf::Object* sender) {
  m_displayController->onViewRotatePagesCounterClockwise(sender);
}

void PDFContainerBase::onPDFFindNext(pf::Object* sender) {
  m_displayController->onViewFindNext(sender);
}

void PDFContainerBase::onPDFFindPrev(pf::Object* sender) {
  m_displayController->onViewFindPrevious(sender);
}

void PDFContainerBase::onUpdateEditCopy(pf::Object* sender) {
  m_displayView->copy(sender);
}

// Tells whether notes may be added and, if the document refuses, shows the reason in a modal
// alert. Without a document it answers false silently. Because of the alert, callers test their
// other conditions first.
bool PDFContainerBase::checkEditable() {
  OZPDFDocument* document = m_displayView->document();
  if (!document) return false;
  if (document->allowsEditing()) return true;
  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(containerText("Notes cannot be added to this PDF."));
  alert->setInformativeText(containerText(document->whyNotEditable()));
  (void)alert->addButtonWithTitle(pf::String::literal("OK"));
  (void)alert->runModal();
  return false;
}

void PDFContainerBase::onAddHighlight(pf::Object*) {
  // The selection is tested first, so that no alert appears when there is nothing to highlight.
  if (!m_displayView->currentSelection() || !checkEditable()) return;
  // The selection is cleared only when the markup was made; after a failure it stays for another
  // try.
  if (m_displayView->markupWithSelection(pf::pdf::MarkupType::Highlight))
    m_displayView->clearSelection();
}

void PDFContainerBase::onAddNote(pf::Object* sender) {
  pf::pdf::Page* page = m_displayView->currentPage();
  if (!page || !checkEditable()) return;
  // Selected text gets its comment beside it.
  if (m_displayView->currentSelection() && hasCharacters(*m_displayView->currentSelection())) {
    m_displayView->noteAction(sender);
    return;
  }
  // Page coordinates grow upwards, so the top is maxY. The note goes 36 points in from the left
  // and from the top: on a crop box of 612 by 792 at the origin that is (36, 756).
  const pf::Rect crop = page->boundsForBox(pf::pdf::Box::Crop);
  (void)m_displayView->addAnnotationWithType_defaultPoint(
      StickyNoteAnnotationMode, pf::Point{crop.minX() + 36, crop.maxY() - 36});
}

void PDFContainerBase::onUpdateShowAnnotations(pf::Object*) {
  m_displayController->showAnnotations(true);
  // The list counts no rows for a page that does not display its annotations, so it has to be
  // reloaded after the switch.
  m_annotations->reloadData();
  pf::NotificationCenter::defaultCenter().post("ShowNoteNotification",
                                               pf::Value(pf::Ref<pf::Object>(this)));
  updateToolbarButtons();
}

void PDFContainerBase::onUpdateHideAnnotations(pf::Object*) {
  m_displayController->showAnnotations(false);
  m_annotations->reloadData();
  pf::NotificationCenter::defaultCenter().post("HideNoteNotification",
                                               pf::Value(pf::Ref<pf::Object>(this)));
  updateToolbarButtons();
}

void PDFContainerBase::onUpdateDeleteNote(pf::Object*) {
  m_displayController->deleteSelectedAnnotation();
  // The rows still hold the deleted note until the table counts them again.
  m_annotations->reloadData();
}

// Takes the reading bar away if there is one. Otherwise it makes one for the current page, moves
// it on by a line and only then hands it to the view.
void PDFContainerBase::onToggleReadingBar(pf::Object*) {
  if (m_displayView->readingBar()) {
    m_displayView->setReadingBar({});
    return;
  }
  pf::Ref<OZReadingBar> bar = OZReadingBar::initWithPage(m_displayView->currentPage());
  (void)bar->goToNextLine();
  m_displayView->setReadingBar(bar);
  // Makes the view first responder so that key presses go to it. A view outside a window has none
  // to ask.
  if (pf::Window* w = m_displayView->window()) (void)w->makeFirstResponder(m_displayView.get());
}

void PDFContainerBase::changePDFNavView(pf::Object*) {
  const long tag = m_navPopup->selectedTag();
  // The tag is tested for a negative value before the cast, which would otherwise turn -1 into a
  // huge index.
  if (tag >= 0 && std::size_t(tag) < m_tabNavView->numberOfTabViewItems())
    m_tabNavView->selectTabViewItemAtIndex(std::size_t(tag));
  pf::NotificationCenter::defaultCenter().post("ThumbnailSplitNotification",
                                               pf::Value(pf::Ref<pf::Object>(this)));
}

// --- validation

void PDFContainerBase::setLibraryDocument(PDFViewerHost* library) {
  // The host is kept twice: as a plain pointer and, if it is also an object, as a weak reference
  // that tells whether it is still alive.
  m_pLibraryDocument = library;
  auto* object = dynamic_cast<pf::Object*>(library);
  m_libraryObject = pf::Weak<pf::Object>(object);
  m_libraryTracked = object != nullptr;
}

bool PDFContainerBase::libraryIsReadOnly() const {
  // The lock holds the library for the length of the question. If it is gone, was never set or is
  // not an object, the pane counts as not read-only, and so does a library that gives no answer.
  pf::Ref<pf::Object> library = m_pLibraryDocument ? m_libraryObject.lock() : nullptr;
  if (!library) return false;
  return OZReadOnlyQuery::ask(library.get()).value_or(false);
}

// Decides by selector name whether a command is available now. The read-only test comes first, so
// it overrides the rules below for the commands it names. A name without a rule ends in false, so
// a new command stays disabled until it gets a line here.
bool PDFContainerBase::validateAction(const pf::Selector& action) const {
  const std::string& name = action.text();
  const PDFDisplayController& c = *m_displayController;
  if (libraryIsReadOnly() &&
      (name == "onPDFRemove:" || name == "onAttachPDF:" || name == "onAddHighlight:" ||
       name == "onAddNote:" || name == "onPDFSave:" || name == "onUpdateEditCopy:" ||
       name == "onUpdateDeleteNote:" || name == "onUpdateShowAnnotations:" ||
       name == "onUpdateHideAnnotations:"))
    return false;
  const bool shown = c.hasDocument();
  if (name == "onPDFZoom:" || name == "onPDFZoomDropdown:" || name == "onDisplayPDF:" ||
      name == "onPDFRotateClockwise:" || name == "onPDFRotateCounterClockwise:" ||
      name == "onPDFFind:" || name == "changePDFNavView:" || name == "onPDFJumpPage:" ||
      name == "onToggleReadingBar:")
    return shown;
  if (name == "onPDFPrint:") return c.canPrint();
  if (name == "onPDFNextPage:") return shown && !c.isLastPage();
  if (name == "onPDFPrevPage:") return shown && !c.isFirstPage();
  if (name == "onPDFDecreaseMagnification:") return shown && !c.zoomSmallestIncrement();
  if (name == "onPDFIncreaseMagnification:") return shown && !c.zoomLargestIncrement();
  if (name == "onPDFFindNext:" || name == "onPDFFindPrev:") return shown && c.hasMatches();
  if (name == "onAddHighlight:")
    return shown && c.isShowingAnnotations() && m_displayView->currentSelection();
  if (name == "onAddNote:") return shown && c.isShowingAnnotations();
  if (name == "onPDFSave:") return c.documentDirty();
  // Whatever the view's Copy takes: text, the select tool's rectangle or the active note.
  if (name == "onUpdateEditCopy:") return m_displayView->validateAction(pf::Selector("copy:"));
  if (name == "onUpdateShowAnnotations:") return shown && !c.isShowingAnnotations();
  if (name == "onUpdateHideAnnotations:") return c.isShowingAnnotations();
  if (name == "onUpdateDeleteNote:") return c.isShowingAnnotations() && c.hasSelectedAnnotation();
  return false;
}

// Sets the check mark and then answers whether the item is enabled. The marks are set for disabled
// items too, so of Show and Hide exactly one is marked at a time.
bool PDFContainerBase::validateMenuItem(pf::MenuItem& item) {
  const std::string& name = item.action().text();
  if (name == "onUpdateShowAnnotations:")
    item.setState(m_displayController->isShowingAnnotations() ? 1 : 0);
  if (name == "onUpdateHideAnnotations:")
    item.setState(m_displayController->isShowingAnnotations() ? 0 : 1);
  if (name == "changePDFNavView:" && m_displayController->hasDocument() && item.menu())
    item.setState(
        item.menu()->indexOfItem(&item) == m_tabNavView->indexOfSelectedTabViewItem() + 1 ? 1 : 0);
  return validateAction(item.action());
}

bool PDFContainerBase::validateUserInterfaceItem(const pf::Selector& action) {
  // Refreshes the page and zoom fields each time an item is validated, before the answer is worked
  // out.
  updatePDFPage();
  return validateAction(action);
}

// Buttons without an action keep the state they have.
void PDFContainerBase::updateToolbarButtons() {
  for (pf::Button* b : toolbar()->buttons())
    if (!b->action().text().empty()) b->setEnabled(validateAction(b->action()));
}

// --- the outline

namespace {

// Turns an outline view's item into an outline node. The view passes null for the top level, which
// stands for the document's root. The result is null without a document or without an outline.
pf::pdf::OutlineItem* outlineNode(PDFDisplayView& view, pf::Object* item) {
  if (auto* node = dynamic_cast<pf::pdf::OutlineItem*>(item)) return node;
  OZPDFDocument* document = view.document();
  return document ? document->outlineRoot().get() : nullptr;
}

}  // namespace

long PDFContainerBase::outlineView_numberOfChildrenOfItem(pf::OutlineView&, pf::Object* item) {
  pf::pdf::OutlineItem* node = outlineNode(*m_displayView, item);
  // No outline gives zero children, so the list stays empty.
  return node ? long(node->numberOfChildren()) : 0;
}

pf::Ref<pf::Object> PDFContainerBase::outlineView_child_ofItem(pf::OutlineView&, long index,
                                                               pf::Object* item) {
  pf::pdf::OutlineItem* node = outlineNode(*m_displayView, item);
  return pf::Ref<pf::Object>(node ? node->childAtIndex(std::size_t(index)) : nullptr);
}

bool PDFContainerBase::outlineView_isItemExpandable(pf::OutlineView&, pf::Object* item) {
  // The null item is the root, which has to count as expandable for its children to be asked for.
  if (!item) return true;
  auto* node = dynamic_cast<pf::pdf::OutlineItem*>(item);
  return node && node->numberOfChildren() > 0;
}

pf::String PDFContainerBase::outlineView_objectValueForTableColumn_byItem(pf::Object* item) const {
  auto* node = dynamic_cast<pf::pdf::OutlineItem*>(item);
  return node ? node->label() : pf::String();
}

void PDFContainerBase::outlineViewSelectionDidChange(pf::Object*) {
  auto* node = dynamic_cast<pf::pdf::OutlineItem*>(m_outline->itemAtRow(m_outline->selectedRow()));
  OZPDFDocument* document = m_displayView->document();
  // An entry may have no destination, as with a plain heading; selecting it leaves the page as it
  // is.
  if (!node || !document || !node->destination()) return;
  // Only the page index of the destination is used, so the view goes to the page and not to a
  // point on it. An index without a page is ignored.
  if (pf::pdf::Page* page = document->pageAtIndex(node->destination()->pageIndex))
    m_displayView->goToPage(page);
}

// Maps selector texts to methods, built once on first use on top of the base object's table. The
// texts have to match those given to setAction in layOut and those compared in validateAction: a
// command missing here cannot be reached by its selector, and one missing there is never enabled.
const pf::MethodTable& PDFContainerBase::classMethods() {
  static const auto t =
      pf::MethodTable::of<PDFContainerBase>(pf::Object::classMethods())
          .action("onPDFNextPage:", &PDFContainerBase::onPDFNextPage)
          .action("onPDFPrevPage:", &PDFContainerBase::onPDFPrevPage)
          .action("onPDFJumpPage:", &PDFContainerBase::onPDFJumpPage)
          .action("onPDFZoom:", &PDFContainerBase::onPDFZoom)
          .action("onPDFFind:", &PDFContainerBase::onPDFFind)
          .action("onPDFPrint:", &PDFContainerBase::onPDFPrint)
          .action("onPDFDecreaseMagnification:", &PDFContainerBase::onPDFDecreaseMagnification)
          .action("onPDFIncreaseMagnification:", &PDFContainerBase::onPDFIncreaseMagnification)
          .action("onPDFRotateClockwise:", &PDFContainerBase::onPDFRotateClockwise)
          .action("onPDFRotateCounterClockwise:", &PDFContainerBase::onPDFRotateCounterClockwise)
          .action("onPDFFindNext:", &PDFContainerBase::onPDFFindNext)
          .action("onPDFFindPrev:", &PDFContainerBase::onPDFFindPrev)
          .action("onUpdateEditCopy:", &PDFContainerBase::onUpdateEditCopy)
          .action("onAddHighlight:", &PDFContainerBase::onAddHighlight)
          .action("onPDFZoomDropdown:", &PDFContainerBase::onPDFZoomDropdown)
          .action("onPDFPaperclip:", &PDFContainerBase::onPDFPaperclip)
          .action("onDisplayPDF:", &PDFContainerBase::onDisplayPDF)
          .action("onAddNote:", &PDFContainerBase::onAddNote)
          .action("onUpdateShowAnnotations:", &PDFContainerBase::onUpdateShowAnnotations)
          .action("onUpdateHideAnnotations:", &PDFContainerBase::onUpdateHideAnnotations)
          .action("onUpdateDeleteNote:", &PDFContainerBase::onUpdateDeleteNote)
          .action("onToggleReadingBar:", &PDFContainerBase::onToggleReadingBar)
          .action("changePDFNavView:", &PDFContainerBase::changePDFNavView)
          .action("outlineViewSelectionDidChange:",
                  &PDFContainerBase::outlineViewSelectionDidChange)
          .action("onPDFSave:", &PDFContainerBase::onPDFSave)
          .method("validateMenuItem:", &PDFContainerBase::validateMenuItem);
  return t;
}

const pf::MethodTable& PDFContainerBase::methods() const {
  return classMethods();
}

}  // namespace Refloom
