// The reference window's layouts and its PDF tab.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IString.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/pdfview/Window/PDFViewerWindow.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Document/ReferenceWindowLayout.h"
#include "app/references/Window/Fields/OZLinkToPdfItemView.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Fields/OZRefPdfLinksCell.h"
#include "foundation/Common/TextRule.h"
#include "pf/NotificationCenter.h"
#include "pf/PlistCodec.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Toolbar.h"
#include "pf/ui/ToolbarItem.h"
#include "pf/ui/Window.h"

namespace {

// Looks only at the last extension of the name, lower-cased character by character, and never
// opens the file: "Paper.PDF" passes, "paper.pdf.txt" does not.
bool refWindowIsPdf(const std::wstring& path) {
  std::wstring ext = std::filesystem::path(path).extension().wstring();
  for (wchar_t& c : ext)
    c = static_cast<wchar_t>(std::towlower(c));
  return ext == L".pdf";
}

// The layout index the library kept: a decimal number of a layout; nullopt for anything
// else (the text comes from the library file, which another program may have written).
std::optional<long> refWindowLayoutIndex(const char* text) {
  // strtol gives 0 for an empty text and leaves end on the terminator, so without this test an
  // empty property would look like a complete number.
  if (!text || !*text) return std::nullopt;
  // strtol sets errno on overflow but does not clear it on success, so an older error would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // The whole text must be the number: "2x" stops at the x and is refused, and a number too large
  // for long is refused through errno. Both ends of the layout range are allowed.
  if (errno != 0 || *end != '\0' || value < ReferenceWindowLayout::kReferenceOnly ||
      value > ReferenceWindowLayout::kPDFOnly)
    return std::nullopt;
  return value;
}

}  // namespace

// Builds the layout around the fields view and puts its segments into the toolbar. The controller
// gets the layout only when the function handed to nib.connect runs; until then m_layout is null,
// which is why the methods below test it.
void ReferenceWindowController::installLayout(pf::NibContext& nib, ReferenceWindowController& owner,
                                              pf::View& fields, pf::Toolbar& toolbar) {
  auto layout = nib.make<ReferenceWindowLayout>(fields);
  pf::SegmentedControl* segments = layout->segments();
  segments->setTarget(&owner);
  segments->setAction(pf::Selector("OnLayoutSegment:"));
  auto item = nib.make<pf::ToolbarItem>("Layout");
  item->setView(pf::Ref<pf::View>(segments));
  item->setLabel(Common::localized("Layout"));
  // The index equals the present number of items, so the layout item goes last: with three items
  // it is inserted at 3.
  toolbar.insertItem(item, static_cast<long>(toolbar.items().size()));
  nib.connect([&owner, layout] {
    owner.m_layout = layout;
    layout->connectPDF(owner);
    auto& nc = pf::NotificationCenter::defaultCenter();
    // Both observers keep this plain pointer, so they must not be called once the controller is
    // gone.
    ReferenceWindowController* self = &owner;
    // A file attached through the rows is shown; a file selected in the row is shown.
    nc.addObserver(self, OZRefItemTable::kAppendedPdfLink, pf::Value(),
                   [self](const pf::Notification& n) {
                     // The observer names no particular table, so the sender is compared with this
                     // window's own table, and files attached in another reference window are
                     // ignored. The true asks for the last PDF, where an appended file is
                     // expected.
                     auto* table = dynamic_cast<OZRefItemTable*>(n.object().objectValue().get());
                     if (table && table == self->masterView()) self->showPdfAttachment(true);
                   });
    nc.addObserver(self, OZLinkToPdfItemView::kSelectionDidChange, pf::Value(),
                   [self](const pf::Notification& n) {
                     auto* grid =
                         dynamic_cast<OZLinkToPdfItemView*>(n.object().objectValue().get());
                     // A grid is matched by its window. The null test comes first because a grid
                     // in no window would otherwise equal a controller that has none.
                     if (grid && grid->window() && grid->window() == self->window())
                       self->showPdfAttachment(false);
                   });
  });
}

Refloom::PDFContainerController* ReferenceWindowController::pdfController() const {
  return m_layout ? m_layout->pdfPane() : nullptr;
}

// Gives null both without a parent document and for a document that does not implement the host
// interface.
Refloom::PDFViewerHost* ReferenceWindowController::pdfViewerHost() const {
  return dynamic_cast<Refloom::PDFViewerHost*>(m_myParentDocument.get());
}

std::vector<Refloom::PDFAttachmentLink> ReferenceWindowController::pdfAttachmentLinks() const {
  std::vector<IAttachmentFieldHelper::LinkInfoRec> links;
  OZRefItemTable* table = masterView();
  // A negative row means the attachments field is not shown, and a cell of another kind gives
  // null; both lead to the stored field below.
  auto* cell = table && table->pdfFieldIsAt() >= 0
                   ? dynamic_cast<OZRefPdfLinksCell*>(table->cellAt(table->pdfFieldIsAt()))
                   : nullptr;
  // A grid that is present wins even when it is empty, so attachments the user has just removed do
  // not come back from the stored record.
  if (cell && cell->grid())
    links = cell->grid()->items();
  else if (m_pdfFieldHelper)
    m_pdfFieldHelper->GetInfo(m_currentRecord.GetField(HVServices::Fields::kFileAttachments).text,
                              links);
  std::vector<Refloom::PDFAttachmentLink> out;
  out.reserve(links.size());
  // A link without a text is listed under its file name: "a/b.pdf" becomes "b.pdf".
  for (const auto& link : links)
    out.push_back(
        {link.text.empty() ? std::filesystem::path(link.path).filename().wstring() : link.text,
         link.path});
  return out;
}

// --- what the PDF tab asks of the window

bool ReferenceWindowPDFSource::hasRecord() const {
  return m_controller.hasRecord();
}

bool ReferenceWindowPDFSource::isInTrash() const {
  return m_controller.isInTrash();
}

void ReferenceWindowPDFSource::attachPDF(pf::Object* sender) {
  m_controller.attachPDF(sender);
}

void ReferenceWindowPDFSource::removePDF(std::int64_t position) {
  (void)m_controller.removePDF(position);
}

std::optional<std::wstring> ReferenceWindowPDFSource::currentPDFField() const {
  return m_controller.currentPDFField();
}

std::string ReferenceWindowPDFSource::recordID() const {
  return m_controller.recordID();
}

// Without a library document that hosts PDFs this source acts as the host itself, so the result is
// never null. The cast is needed because the method is const while the returned pointer is not.
Refloom::PDFViewerHost* ReferenceWindowPDFSource::libraryDocument() const {
  if (Refloom::PDFViewerHost* host = m_controller.pdfViewerHost()) return host;
  return const_cast<ReferenceWindowPDFSource*>(this);
}

std::vector<Refloom::PDFAttachmentLink> ReferenceWindowPDFSource::attachmentLinks() const {
  return m_controller.pdfAttachmentLinks();
}

pf::SegmentedControl* ReferenceWindowController::layoutConfigurationSegments() const {
  return m_layout ? m_layout->segments() : nullptr;
}

std::int64_t ReferenceWindowController::layoutConfiguration() const {
  return m_layout ? m_layout->activeConfiguration() : 0;
}

pf::Value ReferenceWindowController::layoutSizes() const {
  return m_layout ? m_layout->layoutSizes() : pf::Value();
}

// Goes through the segments instead of setting the layout directly, so that the control and the
// layout stay in step. The layout constant is passed as the segment to click, so the order of the
// segments has to agree with the constants.
void ReferenceWindowController::OnActivateReference(pf::Object*) {
  if (pf::SegmentedControl* segments = layoutConfigurationSegments())
    segments->clickSegment(ReferenceWindowLayout::kReferenceOnly);
}

void ReferenceWindowController::OnActivatePDF(pf::Object*) {
  if (pf::SegmentedControl* segments = layoutConfigurationSegments())
    segments->clickSegment(ReferenceWindowLayout::kPDFOnly);
}

void ReferenceWindowController::OnPDFCloseRef(pf::Object*) {
  if (pf::Window* w = window()) w->performClose(nullptr);
}

void ReferenceWindowController::OnLayoutSegment(pf::Object* sender) {
  auto* segments = dynamic_cast<pf::SegmentedControl*>(sender);
  // A negative selection has to be turned away before the cast below, which would make a huge
  // index of it.
  if (!m_layout || !segments || segments->selectedSegment() < 0) return;
  m_layout->setConfigurationAtIndex(
      segments->tagForSegment(static_cast<std::size_t>(segments->selectedSegment())));
  showPdfAttachment(false);
}

// The layout is set first and its sizes after it. Each property is read on its own, so a missing
// or unusable layout index gives the default layout and the kept sizes are still tried.
void ReferenceWindowController::restoreLayout(HVServices::IDatabase* db) {
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!m_layout || !db || !extension) return;
  Ovalith::CBasePtr<HVServices::IString> value;
  std::optional<long> index;
  if (extension->GetDatabaseProperty(db, kLayoutProperty, value.Out()) == 0 && value)
    index = refWindowLayoutIndex(value->c_str());
  m_layout->setConfigurationAtIndex(index.value_or(ReferenceWindowLayout::kDefaultConfiguration));
  // Emptied before it is used again, so that the layout index cannot be taken for the sizes.
  value = nullptr;
  if (extension->GetDatabaseProperty(db, kLayoutSizesProperty, value.Out()) == 0 && value &&
      value->c_str())
    if (std::optional<pf::Value> sizes = pf::PlistCodec::decode(value->c_str()))
      m_layout->setLayoutSizes(*sizes);
}

void ReferenceWindowController::saveLayout() {
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!m_layout || !m_myDatabase || !extension) return;
  const pf::Value sizes = m_layout->layoutSizes();
  // Without sizes nothing is written, and those the library already holds stay as they are.
  if (sizes.isNull()) return;
  if (std::optional<std::string> text = pf::PlistCodec::encode(sizes))
    (void)extension->SetDatabaseProperty(m_myDatabase.get(), kLayoutSizesProperty, text->c_str());
}

void ReferenceWindowController::refreshPdfPane() {
  // Another reference: the tab lists its PDFs afresh.
  if (Refloom::PDFContainerController* pane = pdfController()) pane->refresh();
  showPdfAttachment(false);
}

// Only lists the files again; unlike showPdfAttachment it does not choose which one to show.
void ReferenceWindowController::attachmentsRowEdited() {
  if (Refloom::PDFContainerController* pane = pdfController()) pane->refresh();
}

void ReferenceWindowController::onAttachPDF(pf::Object* sender) {
  if (OZRefItemTable* table = masterView()) table->OnLinkToPDF(sender);
}

std::optional<std::wstring> ReferenceWindowController::currentPDFField() const {
  OZRefItemTable* table = masterView();
  if (!table || table->pdfFieldIsAt() < 0) return std::nullopt;
  const pf::AttributedString* text =
      table->getAttributedContentsForRow(static_cast<std::int32_t>(table->pdfFieldIsAt()));
  // A shown row without a text gives an empty string, which callers can tell from nullopt, the
  // answer when there is no such row.
  return text ? Common::WideText(text->string()) : std::wstring();
}

void ReferenceWindowController::clearRecord() {
  if (Refloom::PDFContainerController* pane = pdfController()) pane->clearRecordInfo();
}

// Brings the tab's list up to date first, then picks the file. With last set it goes to the final
// PDF whatever the row's selection is; otherwise it follows the selection and leaves the tab alone
// when there is none.
void ReferenceWindowController::showPdfAttachment(bool last) {
  Refloom::PDFContainerController* pane = pdfController();
  if (!pane) return;
  // The tab lists the PDFs again when the attachments changed (saving its notes first).
  std::vector<std::wstring> pdfs;
  for (const Refloom::PDFAttachmentLink& link : pdfAttachmentLinks())
    if (refWindowIsPdf(link.path)) pdfs.push_back(link.path);
  // The comparison includes the order, so moving an attachment counts as a change too.
  const bool changed = pdfs != pane->fullPaths();
  // Comes before the return for an empty list, so that the tab also drops the last PDF when it is
  // removed, and before any position in the new list is used.
  if (changed) pane->refresh();
  if (pdfs.empty()) return;
  if (last) {
    if (pane->currentDocIdx() != int(pdfs.size()) - 1) pane->selectPDFItem(-2);
    return;
  }
  // The file selected in the row, when it is a PDF the tab does not show already.
  OZRefItemTable* table = masterView();
  auto* cell = table && table->pdfFieldIsAt() >= 0
                   ? dynamic_cast<OZRefPdfLinksCell*>(table->cellAt(table->pdfFieldIsAt()))
                   : nullptr;
  const std::optional<std::size_t> selected =
      cell && cell->grid() ? cell->grid()->selectedIndex() : std::nullopt;
  // A selection exists only when the cell and its grid do, so the first test also guards the
  // access to the grid. An index past the items is ignored.
  if (!selected || *selected >= cell->grid()->items().size()) return;
  const std::wstring& path = cell->grid()->items()[*selected].path;
  // The grid counts every attachment, the tab only PDFs, so the path translates between them: with
  // a.pdf, b.png and c.pdf, selecting c.pdf is item 2 in the grid but position 1 here. A selected
  // file that is no PDF is not found, and the tab keeps what it shows.
  const auto at = std::find(pdfs.begin(), pdfs.end(), path);
  if (at == pdfs.end()) return;
  const int position = int(at - pdfs.begin());
  // The same position is selected again when the pane's display is not shown, for instance after a
  // change of layout.
  if (position != pane->currentDocIdx() || !pane->displayShown()) pane->selectPDFItem(position);
}
