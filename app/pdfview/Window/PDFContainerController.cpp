/*
 * Picks the PDFs out of a record's attachments, opens one through the library's document registry
 * and hands it to the view set up by the base class. A change of record runs through refresh:
 * notes are saved, the held file is given back, the lists are rebuilt, and setCurrentDoc tries
 * entries through setDoc until one opens. Names, paths and field positions lie in parallel lists
 * indexed by m_currentDocIdx, while m_openPath separately remembers which path is held in the
 * registry. Saving has to precede closing, and closing has to precede clearing the lists, because
 * each step reads what the next one discards. Notifications bring in appended links, changed
 * preferences and closing windows.
 */
#include "app/pdfview/Window/PDFContainerController.h"

#include <algorithm>
#include <charconv>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <string>

#include "app/pdfview/Window/PDFViewerWindow.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/UserDefaults.h"
#include "pf/Workspace.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Window.h"

namespace Refloom {

namespace {

// Paths given to the registry and compared with m_openPath come from this one conversion, so the
// same file yields the same string.
std::string tabPath(const std::wstring& path) {
  return std::filesystem::path(path).string();
}

// Case does not matter: "Paper.PDF" is accepted, while "paper.pdf.bak" has the extension ".bak"
// and is not.
bool hasPDFExtension(const std::wstring& path) {
  std::wstring ext = std::filesystem::path(path).extension().wstring();
  for (wchar_t& c : ext)
    c = static_cast<wchar_t>(std::towlower(c));
  return ext == L".pdf";
}

}  // namespace

// The toolbar has to exist before layOut, which places the views under it. hideDisplayView comes
// last because it works on those views.
PDFContainerController::PDFContainerController(pf::Rect frame) {
  m_toolbarController = pf::make<PDFToolbarController>(this, frame.width());
  layOut(frame);
  // One plain object stands for all three registrations. Their lambdas capture this, so the
  // destructor must remove it from the notification center.
  m_appendObserver = pf::make<pf::Object>();
  pf::NotificationCenter::defaultCenter().addObserver(
      m_appendObserver.get(), AppendedPDFLinkNotification, pf::Value(),
      [this](const pf::Notification& n) { appendedPDF(n); });
  pf::NotificationCenter::defaultCenter().addObserver(
      m_appendObserver.get(), kPrefsChangeNotification, pf::Value(),
      [this](const pf::Notification& n) { onPrefsChange(n); });
  pf::NotificationCenter::defaultCenter().addObserver(
      m_appendObserver.get(), pf::Window::WillCloseNotification, pf::Value(),
      [this](const pf::Notification& n) { windowWillClose(n); });
  hideDisplayView();
}

void PDFContainerController::onPrefsChange(const pf::Notification&) {
  if (PDFSplitterDelegate* split = pdfAndQuickEditDelegate) {
    const std::optional<std::string> stored =
        pf::UserDefaults::standard().stringForKey(kPDFWidthKey);
    // Stays 0 when nothing is stored or the text does not start with a number that fits, and 0
    // leaves the split's size alone. "250" gives 250, and so does "250.5", as parsing stops at the
    // point.
    long width = 0;
    if (stored) {
      const char* first = stored->data();
      (void)std::from_chars(first, first + stored->size(), width);
    }
    split->unlock();
    split->openAutomaticView();
    // The limits are set before validAutomaticViewSize is asked about the stored width. They keep
    // at least 80 points for the tab and 310 for the fields, with no upper limit on either.
    split->setLimits(80, -1, 310, -1);
    if (width > 0 && split->validAutomaticViewSize(double(width)))
      split->setAutomaticViewSize(double(width));
  }
  updateTitle(currentDoc());
}

void PDFContainerController::windowWillClose(const pf::Notification& notification) {
  // Only this tab's window, and only a width there is: another window closing, or a tab
  // outside a split, leaves the stored width alone.
  pf::Window* own = view() ? view()->window() : nullptr;
  if (!own || notification.object().objectValue().get() != own || !pdfAndQuickEditDelegate) return;
  const double width = pdfAndQuickEditDelegate->automaticViewSize();
  // The pane reports 0 while it is not shown; storing that would lose the last useful width.
  if (!(width > 0)) return;
  // The width is stored as whole points in text, the form onPrefsChange parses: 312.8 is written
  // as "312".
  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  (void)defaults.setObject(kPDFWidthKey, pf::Value(std::to_string(static_cast<long>(width))));
  (void)defaults.synchronize();
}

// releaseDoc reaches the registry through the data source, so the source must still be alive here
// unless detachDataSource has already dropped it.
PDFContainerController::~PDFContainerController() {
  pf::NotificationCenter::defaultCenter().removeObserver(m_appendObserver.get());
  if (!m_openPath.empty()) releaseDoc(m_openPath);
}

void PDFContainerController::detachDataSource() {
  // Fetched while the source is still known. releaseDoc could not be used further down, since it
  // looks the host up through the pointer that is cleared next.
  PDFViewerHost* host = m_PDFRecordDataSource ? m_PDFRecordDataSource->libraryDocument() : nullptr;
  // Forgotten first: closing the document below tells observers, who may ask the library.
  m_PDFRecordDataSource = nullptr;
  setLibraryDocument(nullptr);
  m_displayView->setDocument({});
  if (!m_openPath.empty() && host) host->pdfDocumentRegistry().closePDFDoc_owner(m_openPath, this);
  m_openPath.clear();
}

std::string PDFContainerController::currentPath() const {
  // The index can outlive its list: update_filtered_PDF_list empties the lists without resetting
  // it. The range check then turns a left-over index into an empty path.
  if (m_currentDocIdx < 0 || m_currentDocIdx >= int(m_fullPath.size())) return {};
  return tabPath(m_fullPath[std::size_t(m_currentDocIdx)]);
}

// The path is taken by value because callers pass m_openPath itself; a reference would be emptied
// by the clear below before the registry got to see it.
void PDFContainerController::releaseDoc(std::string path) {
  PDFViewerHost* host = m_PDFRecordDataSource ? m_PDFRecordDataSource->libraryDocument() : nullptr;
  if (m_openPath == path) m_openPath.clear();
  if (host) host->pdfDocumentRegistry().closePDFDoc_owner(path, this);
}

// --- the record

void PDFContainerController::refresh() {
  // Asked for again on each refresh, as the source may name another library by now.
  setLibraryDocument(m_PDFRecordDataSource ? m_PDFRecordDataSource->libraryDocument() : nullptr);
  commitChanges();
  closeCurrentDoc();
  if (m_PDFRecordDataSource && m_PDFRecordDataSource->hasRecord()) {
    // Changed only after commitChanges, so the save above is still booked under the record that
    // was shown before.
    myRefID = m_PDFRecordDataSource->recordID();
    update_filtered_PDF_list();
    setCurrentDoc(-1);
    build_paperclip_menu();
    update_paperclip_menu();
    setAutoZoom(m_displayController->actualZoom());
  } else {
    myRefID.clear();
    hideDisplayView();
    update_filtered_PDF_list();
    build_paperclip_menu();
    update_paperclip_menu();
  }
}

void PDFContainerController::clearRecordInfo() {
  commitChanges();
  closeCurrentDoc();
  myRefID.clear();
  hideDisplayView();
  m_shortName.clear();
  m_fullPath.clear();
  m_linkIndex.clear();
  m_currentDocIdx = -1;
  build_paperclip_menu();
}

void PDFContainerController::saveIfChanged() {
  if (!m_PDFRecordDataSource) return;
  const bool inTrash = m_PDFRecordDataSource->isInTrash();
  const bool written = m_displayController->saveIfUpdated(inTrash);
  PDFViewerHost* host = m_PDFRecordDataSource->libraryDocument();
  // The remembered ID wins over the source's, which may already be on the next record while the
  // old one's notes are being saved.
  const std::string id = myRefID.empty() ? m_PDFRecordDataSource->recordID() : myRefID;
  if (written) {
    trackChangedPDF_recID(id);
    if (host) host->UpdatePDFTextCache(id);
  } else if (!inTrash && m_attachedPDF) {
    if (host) host->UpdatePDFTextCache(id);
    m_attachedPDF = false;
  }
  updateToolbarButtons();
}

void PDFContainerController::trackChangedPDF_recID(const std::string& refID) {
  const std::string path = currentPath();
  PDFViewerHost* host = m_PDFRecordDataSource ? m_PDFRecordDataSource->libraryDocument() : nullptr;
  if (path.empty() || !host) return;
  host->trackChangedPDF_recID(path, refID);
}

void PDFContainerController::closeCurrentDoc() {
  // An empty list counts as nothing open, so this must run before the lists are cleared or the
  // file would stay held in the registry.
  if (m_fullPath.empty()) return;
  m_displayView->setDocument({});
  if (!m_openPath.empty()) releaseDoc(m_openPath);
}

void PDFContainerController::revertCurrentDoc() {
  PDFViewerHost* host = m_PDFRecordDataSource ? m_PDFRecordDataSource->libraryDocument() : nullptr;
  const std::string path = currentPath();
  if (host && !path.empty()) (void)host->pdfDocumentRegistry().revertPDFDoc(path);
}

// --- the list

void PDFContainerController::update_filtered_PDF_list() {
  // The three lists are filled together and must keep equal lengths. For the attachments a.doc,
  // b.pdf, c.pdf the paths are b.pdf and c.pdf and m_linkIndex is 1, 2. Without a record they stay
  // empty.
  m_shortName.clear();
  m_fullPath.clear();
  m_linkIndex.clear();
  if (!m_PDFRecordDataSource || !m_PDFRecordDataSource->hasRecord()) return;
  const std::vector<PDFAttachmentLink> links = m_PDFRecordDataSource->attachmentLinks();
  if (!links.empty()) hideDisplayView(false);
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (!hasPDFExtension(links[i].path)) continue;
    m_fullPath.push_back(links[i].path);
    m_shortName.push_back(links[i].name);
    m_linkIndex.push_back(std::int64_t(i));
  }
}

bool PDFContainerController::setDoc(int index) {
  if (index < 0 || index >= int(m_fullPath.size())) return false;
  m_currentDocIdx = index;
  const std::string path = tabPath(m_fullPath[std::size_t(index)]);
  PDFViewerHost* host = m_PDFRecordDataSource ? m_PDFRecordDataSource->libraryDocument() : nullptr;
  pf::Ref<OZPDFDocument> document;
  // Without a host the document stays null and takes the same way out as a file that does not
  // open.
  if (host) document = host->pdfDocumentRegistry().getPDFDoc_owner(path, this);
  if (!document) {
    PDFContainerBase::setDisplayMessage(
        pf::String::fromUtf8(PDFCouldNotOpenMessage(tabPath(m_shortName[std::size_t(index)])))
            .value_or(pf::String()));
    return false;
  }
  // The tab holds one file of the registry at a time.
  if (!m_openPath.empty() && m_openPath != path) releaseDoc(m_openPath);
  // Recorded once the registry has handed the file over; closeCurrentDoc and the destructor rely
  // on it to give the file back.
  m_openPath = path;
  showDocument(document);
  updateTitle(pf::String::fromWide(m_shortName[std::size_t(index)]).value_or(pf::String()));
  return true;
}

void PDFContainerController::setCurrentDoc(int position) {
  const int count = int(m_fullPath.size());
  if (count == 0) {
    hideDisplayView();
    return;
  }
  if (position >= 0) {
    if (setDoc(position))
      hideDisplayView(false);
    else
      hideDisplayView_onError(true, true);
    return;
  }
  // With three files, -1 tries 0, 1, 2 and -2 tries 2, 1, 0, stopping at the first that opens.
  const bool forwards = position == -1;
  for (int i = forwards ? 0 : count - 1; forwards ? i < count : i >= 0; i += forwards ? 1 : -1)
    if (setDoc(i)) {
      hideDisplayView(false);
      return;
    }
  // Passing error as true keeps the message setDoc left about the last file tried, instead of the
  // one saying there are no PDFs.
  hideDisplayView_onError(true, true);
}

void PDFContainerController::selectPDFItem(int position) {
  if (!m_PDFRecordDataSource || !m_PDFRecordDataSource->hasRecord() ||
      position >= int(m_fullPath.size()))
    return;
  // Saved before switching, while the display and m_currentDocIdx still refer to the file the
  // notes belong to.
  commitChanges();
  setCurrentDoc(position);
  update_paperclip_menu();
}

pf::String PDFContainerController::currentDoc() const {
  if (m_currentDocIdx < 0 || m_currentDocIdx >= int(m_shortName.size())) return {};
  return pf::String::fromWide(m_shortName[std::size_t(m_currentDocIdx)]).value_or(pf::String());
}

void PDFContainerController::updateTitle(const pf::String& name) {
  pf::TabViewItem* tab = m_ContainingTab.get();
  if (!tab) return;
  // Gives for example "PDF & Quick Edit - Smith.pdf"; an empty name or an empty list leaves the
  // bare label.
  std::string label = kTabLabel;
  if (!m_fullPath.empty() && !name.empty()) label += " - " + name.displayUtf8();
  tab->setLabel(pf::String::fromUtf8(label).value_or(pf::String()));
}

void PDFContainerController::hideDisplayView_onError(bool hide, bool error) {
  updateTitle({});
  if (hide && !error) setDisplayMessage();
  // The base class is told of an error whenever the view is hidden, even for a record that simply
  // has no PDFs.
  PDFContainerBase::hideDisplayView_onError(hide, hide || error);
  if (hide) {
    pf::NotificationCenter::defaultCenter().post("REFLOOM_HIDE_THUMBNAILS", pf::Value());
    return;
  }
  // update_filtered_PDF_list unhides the view before a file is opened, and then there are no pages
  // to list yet.
  if (!m_displayView->document()) return;
  // Every version of the format draws its thumbnails here: the pages are drawn by the PDF
  // library, not by a system viewer that fails on newer files.
  m_thumbView->setPDFView(m_displayView.get());
  pf::NotificationCenter::defaultCenter().post("REFLOOM_RESTORE_THUMBNAILS", pf::Value());
}

void PDFContainerController::appendedPDF(const pf::Notification& notification) {
  auto* sender = dynamic_cast<pf::View*>(notification.object().objectValue().get());
  if (!sender) return;
  pf::Window* mine = m_displayView->window();
  // A sender in another window is ignored; one that is in no window at all is accepted.
  if (sender->window() && sender->window() != mine) return;
  refresh();
  selectPDFItem(-2);
  // Set last, because refresh and selectPDFItem both save on the way and would use the flag up
  // before the new PDF is settled.
  m_attachedPDF = true;
}

void PDFContainerController::build_paperclip_menu() {
  m_toolbarController->buildPaperclipMenu_withTips(m_shortName, m_fullPath);
}

// --- commands

void PDFContainerController::onAttachPDF(pf::Object* sender) {
  if (m_PDFRecordDataSource) m_PDFRecordDataSource->attachPDF(sender);
}

void PDFContainerController::onPDFRemove(pf::Object*) {
  if (!m_PDFRecordDataSource || m_currentDocIdx < 0 || m_currentDocIdx >= int(m_linkIndex.size()))
    return;
  // The field's own position of the shown PDF: other attachments may come before it.
  m_PDFRecordDataSource->removePDF(m_linkIndex[std::size_t(m_currentDocIdx)]);
  // The list has to be rebuilt, since removing an attachment shifts the field positions of those
  // after it.
  refresh();
}

void PDFContainerController::OnOpenLinkPDF(pf::Object*) {
  const std::string path = currentPath();
  if (path.empty()) return;
  if (pf::Workspace::shared().openFile(path) == pf::Workspace::OpenResult::Opened) return;
  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(pf::String::literal("Refloom"));
  alert->setInformativeText(
      pf::String::fromUtf8("Refloom could not open the link " + path + ".").value_or(pf::String()));
  (void)alert->addButtonWithTitle(pf::String::literal("OK"));
  (void)alert->runModal();
}

void PDFContainerController::onPDFEmail(pf::Object*) {
  if (!m_PDFRecordDataSource || !m_displayController->hasDocument()) return;
  (void)emailPDF(currentPath(), m_PDFRecordDataSource->recordID());
}

bool PDFContainerController::validateAction(const pf::Selector& action) const {
  // Commands are told apart by selector text, which must match the names registered in methods().
  // Attaching needs a record but no shown document, so that a first PDF can be added; names not
  // handled here go to the base class.
  const std::string& name = action.text();
  const PDFRecordDataSource* d = m_PDFRecordDataSource;
  if (name == "onPDFRemove:")
    return !libraryIsReadOnly() && m_displayController->hasDocument() && d;
  if (name == "onAttachPDF:")
    return !libraryIsReadOnly() && d && d->libraryDocument() && d->hasRecord() && !d->isInTrash();
  if (name == "OnOpenLinkPDF:") return m_displayController->hasDocument();
  if (name == "onPDFEmail:")
    return m_displayController->hasDocument() && d && d->libraryDocument() &&
           !d->recordID().empty();
  if (name == "onPDFPaperclip:") return d && d->hasRecord();
  return PDFContainerBase::validateAction(action);
}

void PDFContainerController::reloadPDFDocument(const std::string& path,
                                               const pf::Ref<OZPDFDocument>& document) {
  // A reload of a file other than the chosen one is ignored. The registry hold in m_openPath is
  // left as it is, since only the document object is replaced.
  if (path != currentPath()) return;
  showDocument(document);
  updateTitle(currentDoc());
}

const pf::MethodTable& PDFContainerController::methods() const {
  // Built once on first use and chained to the base class's table, so the shared commands are
  // still found.
  static const auto t =
      pf::MethodTable::of<PDFContainerController>(PDFContainerBase::classMethods())
          .action("onAttachPDF:", &PDFContainerController::onAttachPDF)
          .action("onPDFRemove:", &PDFContainerController::onPDFRemove)
          .action("OnOpenLinkPDF:", &PDFContainerController::OnOpenLinkPDF)
          .action("onPDFEmail:", &PDFContainerController::onPDFEmail)
          .method("validateMenuItem:", &PDFContainerController::validateMenuItem);
  return t;
}

}  // namespace Refloom
