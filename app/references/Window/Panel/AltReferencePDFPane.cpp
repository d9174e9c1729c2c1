// The reference panel's PDF tab: the embedded PDF viewer and the selector of the
// reference's PDF files.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZLinkOpener.h"
#include "app/pdfview/Window/PDFViewerWindow.h"
#include "app/pdfview/Window/PDFWindowContainerController.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/SharedRecords/LibraryRecord.h"
#include "app/references/SharedRecords/LibraryRecordProxy.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Fields/OZRefPdfLinksCell.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZQuickEditLibrary.h"
#include "app/references/Window/Panel/ReferenceSummaryTable.h"
#include "pf/Value.h"
#include "pf/Workspace.h"
#include "pf/ui/Button.h"
#include "pf/ui/Document.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/StackView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace {

// Keeps the embedded viewer, its file menu and the Summary tab's attachment strip in step with the
// attachment field of the current record. Lists are read afresh from that field instead of being
// cached, and two kinds of index run through the code: a position among all attachments, used by
// the commands, and a position among the PDFs alone, held in m_selectedPDFViewAttachment. Changes
// go through the field table, are committed to the record, and end in attachmentsChanged, which
// refreshes both tabs. Rows must be bound and pending edits committed before a change, or the
// table would work on outdated contents. Menu item 0 is the attach entry and item 1 a separator,
// so the PDF at position k sits at item k + 2.
constexpr long kFirstPDFItem = 2;

LibraryRecord* pdfPaneRecordOf(const LibraryRecordProxy* proxy) {
  return proxy ? proxy->libraryRecord() : nullptr;
}

// The attachments of the record's field, in the field's order.
std::vector<IAttachmentFieldHelper::LinkInfoRec> attachmentsOf(LibraryRecord* record) {
  std::vector<IAttachmentFieldHelper::LinkInfoRec> links;
  // A missing record, or one without a helper, gives an empty list, so callers that just count or
  // search need no check of their own.
  if (!record || !record->pdfFieldHelper()) return links;
  record->pdfFieldHelper()->GetInfo(
      record->ozRecord()->GetField(HVServices::Fields::kFileAttachments).text, links);
  return links;
}

// A file's name; a web link as it is written.
std::wstring attachmentName(const IAttachmentFieldHelper::LinkInfoRec& link) {
  return link.path.empty() ? link.text : std::filesystem::path(link.path).filename().wstring();
}

// The link text decides if it has an extension; the path is asked only when it has none.
// "Report.PDF" matches after lowering the case, while a text ending in ".txt" is no PDF even if
// its path ends in ".pdf".
bool isPDFEntry(const IAttachmentFieldHelper::LinkInfoRec& link) {
  std::wstring ext = std::filesystem::path(link.text).extension().wstring();
  if (ext.empty()) ext = std::filesystem::path(link.path).extension().wstring();
  for (wchar_t& c : ext)
    c = static_cast<wchar_t>(std::towlower(c));
  return ext == L".pdf";
}

// The k-th PDF entry's attachment, or null.
const IAttachmentFieldHelper::LinkInfoRec* pdfEntry(
    const std::vector<IAttachmentFieldHelper::LinkInfoRec>& links, std::int64_t k) {
  // Counts PDFs only, since the increment is reached after isPDFEntry has said yes. For a.pdf,
  // b.docx, c.pdf, k = 1 gives c.pdf. A k that is negative or too large gives null.
  std::int64_t seen = 0;
  for (const auto& link : links)
    if (isPDFEntry(link) && seen++ == k) return &link;
  return nullptr;
}

std::string utf8Path(const std::wstring& path) {
  return std::filesystem::path(path).string();
}

}  // namespace

// Builds the viewer once, and not before the tab's view exists. The selector and the attach button
// belong to the viewer's controller and are held weakly here, so they are fetched again through
// get() and checked where the menu is built.
void AltReferenceViewController::loadPDFController() {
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

// Closes the document but keeps the chosen position and the menu, so a following updatePDFView can
// open the same position again.
void AltReferenceViewController::resetPDFView() {
  if (m_pdfController) m_pdfController->closeCurrentDoc();
}

// Reloads the viewer from the record. The stale flag is cleared only once a viewer exists; before
// that the call leaves it as it is.
void AltReferenceViewController::updatePDFView() {
  if (!m_pdfController) return;
  m_pdfStale = false;
  m_pdfController->closeCurrentDoc();
  LibraryRecord* record = pdfPaneRecordOf(m_libraryRecordProxy.get());
  if (!record || !record->pdfFieldHelper()) {
    m_pdfController->setCurrentDoc_libraryDoc_refID({}, nullptr, {});
    return;
  }
  updatePDFMenu();
  const auto links = attachmentsOf(record);
  const auto* entry = pdfEntry(links, m_selectedPDFViewAttachment);
  auto* library =
      m_library ? dynamic_cast<Refloom::PDFViewerHost*>(m_library->document()) : nullptr;
  // Without a matching PDF the path is empty, yet the library and record ID are still passed, so
  // the viewer knows which reference it stands for.
  m_pdfController->setCurrentDoc_libraryDoc_refID(entry ? utf8Path(entry->path) : std::string(),
                                                  library, recordID());
}

// Reloads only when the file on show is no longer among the attachments, or nothing is shown.
// Otherwise just the menu is rebuilt and the open document stays undisturbed.
void AltReferenceViewController::refreshPDFView() {
  if (!m_pdfController) return;
  if (attachmentIndex() == -1) {
    m_selectedPDFViewAttachment = 0;
    updatePDFView();
  } else {
    updatePDFMenu();
  }
}

// The result counts all attachments, not just PDFs, and must not be mixed with
// m_selectedPDFViewAttachment: for a.pdf, b.docx, c.pdf with c.pdf on show this gives 2, while the
// PDF position is 1.
std::int64_t AltReferenceViewController::attachmentIndex() const {
  if (!m_pdfController) return -1;
  const std::string shown = m_pdfController->getPath();
  if (shown.empty()) return -1;
  const auto links = attachmentsOf(pdfPaneRecordOf(m_libraryRecordProxy.get()));
  // The paths go through the same utf8Path conversion that updatePDFView used when opening the
  // file, so the two strings can be compared directly.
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
  const bool canAttach = canChangeAttachments();
  selector->itemAtIndex(0)->setEnabled(canAttach);
  selector->menu()->addItem(pf::MenuItem::separatorItem());
  for (const auto& link : links) {
    if (!isPDFEntry(link)) continue;
    // The file's name as the user knows it, never the field's link text.
    selector->menu()->addItemWithTitle(
        pf::String::fromWide(attachmentName(link)).value_or(pf::String()));
    selector->lastItem()->setTarget(this);
    selector->lastItem()->setAction(pf::Selector("selectPDF:"));
  }
  // The attach entry and the separator make two items, so fewer than three means no PDF was added.
  // The pop-up then gives way to the plain attach button; exactly one of the two is visible.
  const bool none = selector->numberOfItems() < kFirstPDFItem + 1;
  if (!none) selector->selectItemAtIndex(long(m_selectedPDFViewAttachment) + kFirstPDFItem);
  selector->setHidden(none);
  if (pf::Button* attacher = m_pdfAttacher.get()) {
    attacher->setHidden(!none);
    attacher->setEnabled(canAttach);
  }
}

// Accepts either the pop-up or one of its menu items as sender. Item 3 becomes PDF position 1;
// items 0 and 1 leave the position unchanged, and the view is refreshed in either case.
void AltReferenceViewController::selectPDF(pf::Object* sender) {
  pf::PopUpButton* selector = m_pdfSelector.get();
  long index = -1;
  if (auto* popup = dynamic_cast<pf::PopUpButton*>(sender)) {
    index = popup->indexOfSelectedItem();
  } else if (auto* item = dynamic_cast<pf::MenuItem*>(sender); item && selector) {
    index = selector->indexOfItemWithTitle(item->title());
  }
  // The attach entry sends its own action; a chosen file shows that file.
  if (index > 1) m_selectedPDFViewAttachment = index - kFirstPDFItem;
  updatePDFView();
}

void AltReferenceViewController::attachPDF(pf::Object* sender) {
  attachFile(sender);
}

// --- the attachment commands

bool AltReferenceViewController::canChangeAttachments() const {
  // A relative link copies the file into the library's data folder at once, so even the
  // paths that other parts call refuse here.
  LibraryRecord* record = pdfPaneRecordOf(m_libraryRecordProxy.get());
  return hasRecord() && !m_readOnly && !isInTrash() && m_refsDetail && record &&
         record->pdfFieldHelper();
}

void AltReferenceViewController::configureAttachments_attachFile(pf::StackView* strip,
                                                                 pf::Button* attachFile) {
  if (!strip) return;
  // The list is asked for again on each pass, because removing a view changes it.
  while (!strip->arrangedSubviews().empty())
    strip->removeArrangedSubview(*strip->arrangedSubviews().back());
  LibraryRecord* record = pdfPaneRecordOf(m_libraryRecordProxy.get());
  if (!record || !record->pdfFieldHelper()) return;
  // The commands of one attachment; the index travels as each item's represented object.
  struct Command {
    const char* title;
    const char* action;
  };
  static constexpr Command kCommands[] = {
      {"Open", "openAttachment:"},
      {"Open with Default Application", "openInPreview:"},
      {"Save a Copy...", "saveAttachmentAs:"},
      {"Rename Attachment...", "renameAttachment:"},
      {"Remove Attachment", "deleteAttachment:"},
  };
  const auto links = attachmentsOf(record);
  for (std::size_t i = 0; i < links.size(); ++i) {
    auto item = pf::make<PDFAttachmentCollectionItem>();
    pf::PopUpButton* menu = item->view() ? item->attachmentMenu() : nullptr;
    if (!menu) continue;
    // The first item carries the file's name and has no action; the commands follow below it.
    menu->addItemWithTitle(pf::String::fromWide(attachmentName(links[i])).value_or(pf::String()));
    for (const Command& command : kCommands) {
      menu->addItemWithTitle(Common::localized(command.title));
      pf::MenuItem* entry = menu->lastItem();
      entry->setTarget(this);
      entry->setAction(pf::Selector(command.action));
      // This index counts all attachments, the same numbering that attachmentOfSender reads back
      // and removePDF expects.
      entry->setRepresentedObject(pf::Value(static_cast<std::int64_t>(i)));
    }
    strip->addArrangedSubview(pf::Ref<pf::View>(item->view()));
  }
  // The button must stay last: selectedPDFIndex leaves out the strip's final view when it looks
  // for the focused attachment.
  if (attachFile) strip->addArrangedSubview(pf::Ref<pf::View>(attachFile));
}

std::int64_t AltReferenceViewController::selectedPDFIndex() const {
  if (m_selectedTab == kSummaryTab) {
    // The strip's entry with the focus; the attach button last in it is none.
    SummaryPDFLinksCell* cell = summaryPDFLinksCell();
    pf::StackView* strip = cell ? cell->attachments() : nullptr;
    pf::Window* w = strip ? strip->window() : nullptr;
    if (!w) return -1;
    const auto& entries = strip->arrangedSubviews();
    // With two attachments and the button there are three views, and i runs over 0 and 1. Writing
    // i + 1 on the left also keeps an empty strip from wrapping the unsigned size below zero.
    for (std::size_t i = 0; i + 1 < entries.size(); ++i)
      if (w->firstResponder() == entries[i].get()) return static_cast<std::int64_t>(i);
    return -1;
  }
  // On the Reference tab the selection comes from the grid in the attachments row. A missing row,
  // cell or grid counts as nothing selected.
  if (!referenceTabIsActive() || !m_refsDetail) return -1;
  const std::int64_t row = rowForFID(HVServices::Fields::kFileAttachments);
  auto* cell = row >= 0 ? dynamic_cast<OZRefPdfLinksCell*>(m_refsDetail->cellAt(row)) : nullptr;
  if (!cell || !cell->grid()) return -1;
  const std::optional<std::size_t> selected = cell->grid()->selectedIndex();
  return selected ? static_cast<std::int64_t>(*selected) : -1;
}

std::int64_t AltReferenceViewController::attachmentOfSender(pf::Object* sender) const {
  if (auto* item = dynamic_cast<pf::MenuItem*>(sender);
      item && item->representedObject().isInteger())
    return item->representedObject().integerValue(-1);
  // A key or a button means the selected attachment, never silently the first one.
  return selectedPDFIndex();
}

// The common end of every attachment change. The commit must come first, since the list read below
// and both refreshed views take their links from the record.
void AltReferenceViewController::attachmentsChanged() {
  commitRecordViews();
  setRecordEdited(true);
  // A removal can leave the shown position past the remaining PDFs.
  const auto links = attachmentsOf(pdfPaneRecordOf(m_libraryRecordProxy.get()));
  std::int64_t pdfs = 0;
  for (const auto& link : links)
    pdfs += isPDFEntry(link) ? 1 : 0;
  // With three PDFs and position 2 on show, removing one leaves two, and the position drops to 1.
  // With none left it becomes 0, not -1.
  if (m_selectedPDFViewAttachment >= pdfs)
    m_selectedPDFViewAttachment = std::max<std::int64_t>(0, pdfs - 1);
  updateSummaryView();
  updatePDFView();
}

// The rows are bound before the permission check, and pending edits are committed before the field
// is read, so the comparison below sees only what linking a file has changed.
void AltReferenceViewController::attachFile(pf::Object* sender) {
  bindRowsIfStale();
  if (!canChangeAttachments()) return;
  commitRecordViews();
  const CStyledString before =
      m_refsDetail->getRecord().GetField(HVServices::Fields::kFileAttachments);
  // The number of PDFs before the change is the position of a PDF added at the end: with a.pdf,
  // b.docx and c.pdf it is 2, and a new d.pdf becomes PDF number 2 counting from zero.
  std::int64_t pdfsBefore = 0;
  for (const auto& link : attachmentsOf(pdfPaneRecordOf(m_libraryRecordProxy.get())))
    pdfsBefore += isPDFEntry(link) ? 1 : 0;
  m_refsDetail->OnLinkToPDF(sender);
  // An unchanged field means no link was added, for instance after a cancelled choice. Returning
  // here keeps the record from being marked as edited.
  if (m_refsDetail->getRecord().GetField(HVServices::Fields::kFileAttachments) == before) return;
  commitRecordViews();
  // The new file is the last link: when it is a PDF, the PDF tab shows it.
  const auto now = attachmentsOf(pdfPaneRecordOf(m_libraryRecordProxy.get()));
  if (!now.empty() && isPDFEntry(now.back())) m_selectedPDFViewAttachment = pdfsBefore;
  attachmentsChanged();
}

// Nothing is removed when no attachment is selected. The open commands differ here: they fall back
// to the first attachment.
void AltReferenceViewController::deleteAttachment(pf::Object* sender) {
  const std::int64_t index = attachmentOfSender(sender);
  if (index >= 0) (void)removePDF(index);
}

// The index counts all attachments. False means the change was refused or the table removed
// nothing, and in both cases the views are not refreshed.
bool AltReferenceViewController::removePDF(std::int64_t index) {
  bindRowsIfStale();
  if (!canChangeAttachments() || index < 0) return false;
  commitRecordViews();
  if (!m_refsDetail->removePdfLink(index)) return false;
  attachmentsChanged();
  return true;
}

// PDFs with an absolute path go to the library's own viewer; other files and web links pass on to
// openInPreview, which works out the attachment again from the same sender.
void AltReferenceViewController::openAttachment(pf::Object* sender) {
  LibraryRecord* record = pdfPaneRecordOf(m_libraryRecordProxy.get());
  if (!record || !record->pdfFieldHelper()) return;
  std::int64_t index = attachmentOfSender(sender);
  if (index < 0) index = 0;
  const auto links = attachmentsOf(record);
  if (index >= static_cast<std::int64_t>(links.size())) return;
  const auto& link = links[std::size_t(index)];
  auto* host = m_library ? dynamic_cast<Refloom::PDFViewerHost*>(m_library->document()) : nullptr;
  if (host && isPDFEntry(link) && std::filesystem::path(link.path).is_absolute()) {
    // A window that already shows the file comes to the front.
    (void)host->showPDFViewer_refID(utf8Path(link.path), recordID());
    return;
  }
  openInPreview(sender);
}

// A read-only panel hands nothing to the desktop from here, though openAttachment can still show a
// PDF in the viewer.
void AltReferenceViewController::openInPreview(pf::Object* sender) {
  if (m_readOnly) return;
  LibraryRecord* record = pdfPaneRecordOf(m_libraryRecordProxy.get());
  if (!record || !record->pdfFieldHelper()) return;
  std::int64_t index = attachmentOfSender(sender);
  if (index < 0) index = 0;
  const auto links = attachmentsOf(record);
  if (index >= static_cast<std::int64_t>(links.size())) return;
  const auto& link = links[std::size_t(index)];
  const std::filesystem::path path(link.path);
  // Field text comes from imports and sync: the opener checks what it hands the desktop.
  const std::string target =
      path.is_absolute()
          ? pf::Workspace::fileURL(path)
          : pf::String::fromWide(link.text).value_or(pf::String()).utf8().value_or(std::string());
  if (!target.empty())
    (void)OZLinkOpener::openLink(
        target, m_refsDetail ? m_refsDetail->dataFolder() : std::filesystem::path());
}

void AltReferenceViewController::OnOpenLinkPDF(pf::Object*) {
  // A null sender means the selected attachment, or the first one if none is selected.
  openInPreview(nullptr);
}

void AltReferenceViewController::convertToRelative(pf::Object*) {
  std::int64_t converted = 0, unconverted = 0;
  (void)doConvertPDFLinks_unconverted(&converted, &unconverted);
}

// The two counts are written only if the conversion was allowed to run, so callers set them
// beforehand. The result tells whether the field changed, not whether every link was converted.
bool AltReferenceViewController::doConvertPDFLinks_unconverted(std::int64_t* converted,
                                                               std::int64_t* unconverted) {
  bindRowsIfStale();
  if (!canChangeAttachments()) return false;
  commitRecordViews();
  std::int64_t done = 0, left = 0;
  const bool changed = m_refsDetail->doConvertPDFLinks(done, left);
  if (converted) *converted = done;
  if (unconverted) *unconverted = left;
  if (changed) attachmentsChanged();
  return changed;
}
