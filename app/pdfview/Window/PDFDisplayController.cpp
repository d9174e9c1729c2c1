/*
 * Carries out the commands given to a PDF pane by calling the view it shows, and answers questions
 * about that view's state. Page numbers are 1-based for the user and the container and become
 * 0-based at setCurrentPage. A new zoom goes to the view first, and the container is told what the
 * view kept. A search starts at the view's selection, and m_searchText holds the last text found.
 * Saving passes the dirty flag, the trash and the user's consent before it writes, then announces
 * the path so that other views of the file can follow.
 */
#include "app/pdfview/Window/PDFDisplayController.h"

#include <cmath>
#include <cstdlib>

#include "pf/NotificationCenter.h"
#include "pf/Value.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Button.h"

namespace Refloom {

namespace {

void simpleAlert(const char* message, const char* informative = nullptr) {
  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(pf::String::fromUtf8(message).value_or(pf::String()));
  if (informative)
    alert->setInformativeText(pf::String::fromUtf8(informative).value_or(pf::String()));
  (void)alert->addButtonWithTitle(pf::String::literal("OK"));
  (void)alert->runModal();
}

}  // namespace

bool PDFDisplayController::hasDocument() const {
  return m_displayView && m_displayView->document();
}

void PDFDisplayController::onPDFPrint(pf::Object* sender) {
  if (canPrint()) m_displayView->print(sender);
}

// Without a view, or with no document in it, both this and isLastPage answer true, so there is no
// page to move to in either direction.
bool PDFDisplayController::isFirstPage() const {
  return !m_displayView || !m_displayView->canGoToPreviousPage();
}

bool PDFDisplayController::isLastPage() const {
  return !m_displayView || !m_displayView->canGoToNextPage();
}

bool PDFDisplayController::hasSelection() const {
  return m_displayView && m_displayView->currentSelection();
}

bool PDFDisplayController::documentDirty() const {
  return m_displayView && m_displayView->documentDirty();
}

bool PDFDisplayController::hasSelectedAnnotation() const {
  return m_displayView && m_displayView->hasSelectedAnnotation();
}

bool PDFDisplayController::isShowingAnnotations() const {
  pf::pdf::Page* page = m_displayView ? m_displayView->currentPage() : nullptr;
  return page && page->displaysAnnotations();
}

// 0 means that no page is shown, since real page numbers start at 1.
int PDFDisplayController::getCurrentPageNum() const {
  return m_displayView && m_displayView->currentPage() ? m_displayView->currentPageIndex() + 1 : 0;
}

int PDFDisplayController::getPageCount() const {
  return hasDocument() ? m_displayView->document()->pageCount() : 0;
}

// The added 0.005 lifts a scale just below a whole percent over it, so that cutting off the
// decimals gives the expected figure: 1.0 becomes 1.005 and cuts to 100%, while 1.4999 becomes
// 1.5049 and cuts to 150%, not 149%.
double PDFDisplayController::actualZoom() const {
  if (!m_displayView) return 1.0;
  return static_cast<double>(static_cast<float>(m_displayView->scaleFactor() + 0.005));
}

void PDFDisplayController::OnViewNextPage(pf::Object* sender) {
  if (m_displayView) m_displayView->goToNextPage(sender);
}

void PDFDisplayController::OnViewPrevPage(pf::Object* sender) {
  if (m_displayView) m_displayView->goToPreviousPage(sender);
}

void PDFDisplayController::OnViewFirstPage(pf::Object* sender) {
  if (m_displayView) m_displayView->goToFirstPage(sender);
}

void PDFDisplayController::OnViewLastPage(pf::Object* sender) {
  if (m_displayView) m_displayView->goToLastPage(sender);
}

void PDFDisplayController::deleteSelectedAnnotation() {
  if (m_displayView) m_displayView->deleteSelectedAnnotation();
}

bool PDFDisplayController::setCurrentPage(int index) {
  if (!hasDocument()) return false;
  pf::pdf::Page* page = m_displayView->document()->pageAtIndex(index);
  if (!page) return false;
  m_displayView->goToPage(page);
  return true;
}

// Page 1 is index 0. Without a document the count is 0, so no number passes the test.
void PDFDisplayController::onPDFJumpPage(int page) {
  if (page >= 1 && page <= getPageCount()) (void)setCurrentPage(page - 1);
}

void PDFDisplayController::onPDFZoom(const pf::String& text) {
  // The leading digits count, as a control's integer value reads them ("150%" is 150).
  const std::string utf8 = text.displayUtf8();
  // strtol stops at the first character that is no digit and gives 0 when it finds no number, so
  // "abc", "0" and "-5" all end in the alert, while "75x" counts as 75.
  const long value = std::strtol(utf8.c_str(), nullptr, 10);
  if (value < 1) {
    auto alert = pf::make<pf::Alert>();
    alert->setMessageText(pf::String::literal("Refloom"));
    alert->setInformativeText(
        pf::String::literal("Unacceptable Character\nYou can only type a number here"));
    (void)alert->addButtonWithTitle(pf::String::literal("OK"));
    (void)alert->runModal();
    return;
  }
  setZoomDisplay(static_cast<double>(value) / 100.0);
}

// The view limits the scale to its own range, so the container is given the value read back from
// the view, not the one asked for. Too large a typed percentage therefore shows as the view's
// maximum.
void PDFDisplayController::setZoomDisplay(double scaleFactor) {
  if (!m_displayView) return;
  m_displayView->setScaleFactor(scaleFactor);
  if (m_container) m_container->setZoom(m_displayView->scaleFactor());
}

// Turns the current page alone by a quarter. The sum is not wrapped here, so a page at 270 is
// passed 360. The layout follows the rotation because the page's width and height change places.
void PDFDisplayController::onViewRotatePagesClockwise(pf::Object*) {
  pf::pdf::Page* page = m_displayView ? m_displayView->currentPage() : nullptr;
  if (!page) return;
  page->setRotation(page->rotation() + 90);
  m_displayView->layoutDocumentView();
  m_displayView->goToPage(page);
}

void PDFDisplayController::onViewRotatePagesCounterClockwise(pf::Object*) {
  pf::pdf::Page* page = m_displayView ? m_displayView->currentPage() : nullptr;
  if (!page) return;
  page->setRotation(page->rotation() - 90);
  m_displayView->layoutDocumentView();
  m_displayView->goToPage(page);
}

void PDFDisplayController::showAnnotations(bool show) {
  if (!hasDocument()) return;
  // Showing or hiding is no edit: the dirty flag stays as it was.
  const bool dirty = m_displayView->documentDirty();
  // The sense turns round here: show is the opposite of the view's hide flag.
  m_displayView->setHideNotes(!show);
  if (!show) m_displayView->closePopups();
  m_displayView->setDocumentDirty(dirty);
  m_displayView->layoutDocumentView();
}

void PDFDisplayController::onPDFFind(const pf::String& text) {
  if (!(text == m_searchText)) m_searchText = pf::String();
  if (!text.empty()) (void)doViewFind(text);
}

bool PDFDisplayController::doViewFind_backwards(const pf::String& text, bool backwards) {
  if (!hasDocument() || text.empty()) return false;
  unsigned options = pf::pdf::FindCaseInsensitive | pf::pdf::FindDiacriticInsensitive |
                     pf::pdf::FindWidthInsensitive;
  if (backwards) options |= pf::pdf::FindBackwards;
  // A match becomes the view's selection below, so the next search goes on from it, forwards or
  // backwards.
  pf::Ref<pf::pdf::Selection> found =
      m_displayView->document()->findString(text, m_displayView->currentSelection(), options);
  if (!found) {
    auto alert = pf::make<pf::Alert>();
    alert->setMessageText(pf::String::literal("Refloom"));
    // m_searchText is still empty when this text has not been found before, because onPDFFind
    // clears it for a new text and only a match fills it. That tells "no matches" from "no more
    // matches".
    alert->setInformativeText(pf::String::literal(
        m_searchText.empty()
            ? "Refloom has finished searching the document. No matches were found."
            : "Refloom has finished searching the document. No more matches were found."));
    (void)alert->addButtonWithTitle(pf::String::literal("OK"));
    (void)alert->runModal();
    return false;
  }
  m_searchText = text;
  // The selection is set before the scroll, which reads it from the view.
  m_displayView->setCurrentSelection(found, false);
  m_displayView->scrollSelectionToVisible();
  return true;
}

bool PDFDisplayController::saveIfUpdated_suppressConfirmationDialog(bool inTrash, bool suppress) {
  if (!documentDirty()) return false;
  if (inTrash) {
    simpleAlert("Refloom", "This Record is in the Trash and cannot be saved.");
    return false;
  }
  if (!suppress) {
    auto alert = pf::make<pf::Alert>();
    alert->setMessageText(pf::String::literal("Save changes to the PDF?"));
    alert->setInformativeText(pf::String::literal("If you don't save, your changes will be lost."));
    (void)alert->addButtonWithTitle(pf::String::literal("Save"));
    (void)alert->addButtonWithTitle(pf::String::literal("Don't Save"));
    // Save is the first button, and 1000 is the only answer taken as consent. Any other answer has
    // the container read the file again, which drops the changes.
    if (alert->runModal() != 1000) {
      if (m_container) m_container->revertCurrentDoc();
      return false;
    }
  }
  OZPDFDocument* document = m_displayView->document();
  // A document without a path has no file to write to; the dirty flag stays set.
  if (!document || document->path().empty()) return false;
  // The file is written through a new file renamed over it; a failure keeps both the file
  // and the changes, and the user hears of it.
  std::string error;
  if (!document->writeToFile(document->path(), &error)) {
    simpleAlert("The PDF could not be saved.", error.c_str());
    return false;
  }
  // The flag is cleared only after a successful write. The post carries the path under "message",
  // which each PDFDisplayView compares with the path of its own document to clear its flag too.
  m_displayView->setDocumentDirty(false);
  pf::NotificationCenter::defaultCenter().post(
      PDFDocumentSavedNotification, pf::Value(),
      pf::Value::dictionary({{"message", pf::Value(document->path())}}));
  return true;
}

void PDFDisplayController::update_current_page() {
  if (!m_container) return;
  m_container->setCurrentPage(getCurrentPageNum());
  m_container->setPageCount(getPageCount());
  m_container->setZoom(actualZoom());
}

// Both step lists must stay in ascending order, because nextZoom and prevZoom take the first step
// that fits from one end.
const std::vector<int>& toolbarZoomSteps() {
  static const std::vector<int> steps = {25, 50, 75, 100, 125, 150, 200, 400, 800, 1600, 2000};
  return steps;
}

const std::vector<int>& dialogZoomSteps() {
  static const std::vector<int> steps = {10,  25,  50,  75,   100,  125,  150,
                                         200, 400, 800, 1600, 2400, 3200, 6400};
  return steps;
}

// With the toolbar steps 100 gives 125 and 110 gives 125 as well. From the last step upwards the
// answer stays the last step, 2000.
int nextZoom(const std::vector<int>& steps, double percent) {
  if (steps.empty()) return static_cast<int>(percent);
  for (int step : steps)
    if (step > percent) return step;
  return steps.back();
}

// A step less than one percent below the zoom, or exactly one, counts as the current one. For
// 100.5, which actualZoom's nudge makes of 100%, the limit is 99.5 and the answer is 75; without
// the subtraction it would be 100 again and the zoom would stick. At or below the first step the
// first step is returned.
int prevZoom(const std::vector<int>& steps, double percent) {
  if (steps.empty()) return static_cast<int>(percent);
  for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    if (*it < percent - 1) return *it;
  return steps.front();
}

}  // namespace Refloom
