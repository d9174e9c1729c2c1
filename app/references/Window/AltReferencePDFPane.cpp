// The reference panel's PDF tab: the embedded PDF viewer and the selector of the
// reference's PDF files.
#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/pdfview/Window/PDFViewerWindow.h"
#include "app/pdfview/Window/PDFWindowContainerController.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/SharedRecords/LibraryRecord.h"
#include "app/references/SharedRecords/LibraryRecordProxy.h"
#include "app/references/Window/AltReferenceViewController.h"
#include "app/references/Window/OZQuickEditLibrary.h"
#include "pf/Value.h"
#include "pf/ui/Button.h"
#include "pf/ui/Document.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/View.h"

namespace {

// Keeps the PDF selector, the selected number and the viewer in step with the file-attachments
// field of the shared record. Two numberings are in use: m_selectedPDFViewAttachment counts PDF
// entries only, while attachmentIndex counts all attachments, both from 0. In the selector, rows 0
// and 1 are the attach entry and a separator, so PDF k sits at row k + 2. The viewer updates do
// nothing until loadPDFController has made the controller.
constexpr long kFirstPDFItem = 2;

// Null without a proxy, and also when the proxy's weakly held record has ended.
LibraryRecord* pdfPaneRecordOf(const LibraryRecordProxy* proxy) {
  return proxy ? proxy->libraryRecord() : nullptr;
}

// The attachments of the record's field, in the field's order.
std::vector<IAttachmentFieldHelper::LinkInfoRec> attachmentsOf(LibraryRecord* record) {
  std::vector<IAttachmentFieldHelper::LinkInfoRec> links;
  if (!record || !record->pdfFieldHelper()) return links;
  // The field text is parsed again on each call, so the list follows unsaved edits in the working
  // copy.
  record->pdfFieldHelper()->GetInfo(
      record->ozRecord()->GetField(HVServices::Fields::kFileAttachments).text, links);
  return links;
}

bool isPDFEntry(const IAttachmentFieldHelper::LinkInfoRec& link) {
  // The link's text decides first and its path only when the text has no extension: "Smith.PDF"
  // counts as a PDF, and so does "Smith" with a path ending in ".pdf".
  std::wstring ext = std::filesystem::path(link.text).extension().wstring();
  if (ext.empty()) ext = std::filesystem::path(link.path).extension().wstring();
  for (wchar_t& c : ext)
    c = static_cast<wchar_t>(std::towlower(c));
  return ext == L".pdf";
}

// The k-th PDF entry's attachment, or null.
const IAttachmentFieldHelper::LinkInfoRec* pdfEntry(
    const std::vector<IAttachmentFieldHelper::LinkInfoRec>& links, std::int64_t k) {
  // Only PDF entries advance the count: for a.pdf, b.doc, c.pdf and k = 1 the answer is c.pdf. A k
  // that is negative or too large gives null.
  std::int64_t seen = 0;
  for (const auto& link : links)
    if (isPDFEntry(link) && seen++ == k) return &link;
  return nullptr;
}

std::string utf8Path(const std::wstring& path) {
  return std::filesystem::path(path).string();
}

}  // namespace

void AltReferenceViewController::loadPDFController() {
  // A second call must not add another viewer to the tab. Without the tab's view nothing is made,
  // so a later call can still do it.
  if (m_pdfController) return;
  pf::View* root = tabView(kPdfTab);
  if (!root) return;
  m_pdfController = pf::make<Refloom::PDFWindowContainerController>(root->bounds());
  root->addSubview(pf::Ref<pf::View>(m_pdfController->view()));
  m_pdfController->view()->setFrame(root->bounds());
  m_pdfSelector = pf::Weak<pf::PopUpButton>(m_pdfController->attachPDFPopup());
  m_pdfAttacher = pf::Weak<pf::Button>(m_pdfController->attachPDFButton());
  m_pdfAttacher->setTarget(this);
  m_pdfAttacher->setAction(pf::Selector("attachPDF:"));
  m_pdfSelector->setTarget(this);
  m_pdfSelector->setAction(pf::Selector("selectPDF:"));
  m_pdfController->setEmbeddedToolbar();
}

void AltReferenceViewController::resetPDFView() {
  if (m_pdfController) m_pdfController->closeCurrentDoc();
}

void AltReferenceViewController::updatePDFView() {
  if (!m_pdfController) return;
  // Cleared only when there is a controller, so a call that comes too early leaves the PDF marked
  // as waiting.
  m_pdfStale = false;
  m_pdfController->closeCurrentDoc();
  LibraryRecord* record = pdfPaneRecordOf(m_libraryRecordProxy.get());
  if (!record || !record->pdfFieldHelper()) {
    m_pdfController->setCurrentDoc_libraryDoc_refID({}, nullptr, {});
    return;
  }
  updatePDFMenu();
  const auto links = attachmentsOf(record);
  // The entry points into links, which must outlive it. It is null when the selection lies past
  // the last PDF, and the viewer then gets an empty path.
  const auto* entry = pdfEntry(links, m_selectedPDFViewAttachment);
  auto* library =
      m_library ? dynamic_cast<Refloom::PDFViewerHost*>(m_library->document()) : nullptr;
  m_pdfController->setCurrentDoc_libraryDoc_refID(entry ? utf8Path(entry->path) : std::string(),
                                                  library, recordID());
}

void AltReferenceViewController::refreshPDFView() {
  if (!m_pdfController) return;
  // -1 means that nothing is shown or that the shown file is no longer attached, so the first PDF
  // takes over. Otherwise only the menu is rebuilt and the open document is left alone.
  if (attachmentIndex() == -1) {
    m_selectedPDFViewAttachment = 0;
    updatePDFView();
  } else {
    updatePDFMenu();
  }
}

std::int64_t AltReferenceViewController::attachmentIndex() const {
  if (!m_pdfController) return -1;
  const std::string shown = m_pdfController->getPath();
  if (shown.empty()) return -1;
  // Paths are compared as exact strings, converted as updatePDFView converts them. The result is a
  // place among all attachments: for b.doc, a.pdf with a.pdf shown it is 1, though the selected
  // PDF number is 0.
  const auto links = attachmentsOf(pdfPaneRecordOf(m_libraryRecordProxy.get()));
  for (std::size_t i = 0; i < links.size(); ++i)
    if (utf8Path(links[i].path) == shown) return static_cast<std::int64_t>(i);
  return -1;
}

void AltReferenceViewController::updatePDFMenu() {
  pf::PopUpButton* selector = m_pdfSelector.get();
  LibraryRecord* record = pdfPaneRecordOf(m_libraryRecordProxy.get());
  if (!selector || !record || !record->pdfFieldHelper()) return;
  const auto links = attachmentsOf(record);
  selector->removeAllItems();
  selector->addItemWithTitle(Common::localized("Attach PDF…"));
  selector->itemAtIndex(0)->setTarget(this);
  selector->itemAtIndex(0)->setAction(pf::Selector("attachPDF:"));
  // Attaching needs the panel's attach-file command.
  const bool canAttach = !m_readOnly && respondsTo(pf::Selector("attachFile:"));
  selector->itemAtIndex(0)->setEnabled(canAttach);
  selector->menu()->addItem(pf::MenuItem::separatorItem());
  for (const auto& link : links) {
    // The same test as in pdfEntry, so that row k + 2 and PDF k name the same file. A text that
    // cannot be converted still gets a row, with an empty title, or the later rows would shift.
    if (!isPDFEntry(link)) continue;
    selector->addItemWithTitle(pf::String::fromWide(link.text).value_or(pf::String()));
    selector->lastItem()->setTarget(this);
    selector->lastItem()->setAction(pf::Selector("selectPDF:"));
  }
  // Without PDFs the menu holds 2 items, fewer than 3; one PDF makes it 3. The attach button takes
  // the place of the selector when there is no PDF to choose.
  const bool none = selector->numberOfItems() < kFirstPDFItem + 1;
  if (!none) selector->selectItemAtIndex(long(m_selectedPDFViewAttachment) + kFirstPDFItem);
  selector->setHidden(none);
  if (pf::Button* attacher = m_pdfAttacher.get()) {
    attacher->setHidden(!none);
    attacher->setEnabled(canAttach);
  }
}

void AltReferenceViewController::selectPDF(pf::Object* sender) {
  pf::PopUpButton* selector = m_pdfSelector.get();
  // The sender is either the pop-up or one of its menu items, which is looked up by title. Any
  // other sender leaves -1, and the selection stays as it is.
  long index = -1;
  if (auto* popup = dynamic_cast<pf::PopUpButton*>(sender)) {
    index = popup->indexOfSelectedItem();
  } else if (auto* item = dynamic_cast<pf::MenuItem*>(sender); item && selector) {
    index = selector->indexOfItemWithTitle(item->title());
  }
  // The attach entry sends its own action; a chosen file shows that file.
  if (index > 1) m_selectedPDFViewAttachment = index - kFirstPDFItem;
  // Runs for rows 0 and 1 as well, showing the current selection again; row 3 would first have set
  // the selection to 1.
  updatePDFView();
}

void AltReferenceViewController::attachPDF(pf::Object* sender) {
  // The same test that enables the attach controls in updatePDFMenu; a panel without the command
  // ignores the click.
  if (respondsTo(pf::Selector("attachFile:")))
    (void)performAction(pf::Selector("attachFile:"), pf::Value(pf::Ref<pf::Object>(sender)));
}
