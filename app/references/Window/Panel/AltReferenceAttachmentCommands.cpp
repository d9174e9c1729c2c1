// The reference panel's commands of one attachment (save a copy, rename) and of all of them
// (rename after a pattern), and what the library's batch commands ask of the panel as the
// open editor of its reference.

#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/references/RenameAttachmentChecks.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/SharedRecords/LibraryRecord.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Fields/RenameAttachmentController.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZQuickEditLibrary.h"
#include "pf/Runtime.h"
#include "pf/Url.h"
#include "pf/UserAgent.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/SavePanel.h"
#include "pf/ui/View.h"

namespace {

// Takes a missing proxy as a missing record, so callers have one pointer to test.
LibraryRecord* editorRecordOf(const LibraryRecordProxy* proxy) {
  return proxy ? proxy->libraryRecord() : nullptr;
}

// Reads the links from the attachments field of the record, not from the rows on screen. A link's
// position in the result is the attachment index the commands below work with. Without a record or
// its helper the list is empty, so an index check against its size fails.
std::vector<IAttachmentFieldHelper::LinkInfoRec> linksOfRecord(LibraryRecord* record) {
  std::vector<IAttachmentFieldHelper::LinkInfoRec> links;
  if (record && record->pdfFieldHelper())
    record->pdfFieldHelper()->GetInfo(
        record->ozRecord()->GetField(HVServices::Fields::kFileAttachments).text, links);
  return links;
}

// The rename sheet's checks of a new name against the reference's other attachments.
class PanelRenameQuestions final : public RenameAttachmentFieldTable {
 public:
  explicit PanelRenameQuestions(OZRefItemTable& table) : m_table(table) {}
  bool isDuplicateAttachmentName(const std::wstring& name) override {
    return m_table.isDuplicateAttachmentName(name);
  }
  std::size_t maxNewAttachmentNameLength() override { return RenameAttachmentChecks::kNameBytes; }

 private:
  // Borrowed, not owned: the table has to outlive this object, which renameAttachment keeps on its
  // stack while the sheet runs.
  OZRefItemTable& m_table;
};

}  // namespace

// A menu item carries the attachment's index as its represented object. Any other sender leaves
// m_selectedAttachment alone, and the command then works on the attachment chosen before.
void AltReferenceViewController::rememberSenderAttachment(pf::Object* sender) {
  if (auto* item = dynamic_cast<pf::MenuItem*>(sender);
      item && item->representedObject().isInteger())
    m_selectedAttachment = item->representedObject().integerValue(-1);
}

// --- save a copy

void AltReferenceViewController::saveAttachmentAs(pf::Object* sender) {
  rememberSenderAttachment(sender);
  const auto links = linksOfRecord(editorRecordOf(m_libraryRecordProxy.get()));
  // The remembered index may be older than the list: with two links only 0 and 1 pass, and -1
  // stands for no choice.
  if (m_selectedAttachment < 0 || m_selectedAttachment >= std::int64_t(links.size())) return;
  const std::filesystem::path source(links[std::size_t(m_selectedAttachment)].path);
  std::error_code error;
  // The overload with an error code returns false for a file that cannot be reached instead of
  // throwing; the command then ends before a panel is shown.
  if (!std::filesystem::is_regular_file(source, error)) return;
  auto panel = pf::make<pf::SavePanel>();
  panel->setNameFieldStringValue(
      pf::String::fromWide(source.filename().wstring()).value_or(pf::String()));
  saveAttachmentAsDidEnd_returnCode_contextInfo(*panel, panel->runModal(), nullptr);
}

void AltReferenceViewController::saveAttachmentAsDidEnd_returnCode_contextInfo(pf::SavePanel& panel,
                                                                               long code, void*) {
  // Goes on only when the panel was confirmed, and the table that makes the copy has to exist.
  if (code != pf::PanelOK || !m_refsDetail) return;
  const std::optional<pf::Url> url = panel.URL();
  const std::optional<std::string> path = url ? url->filePath() : std::nullopt;
  // The table is asked by attachment index, so its rows are brought up to date before the index is
  // used.
  bindRowsIfStale();
  if (path && m_selectedAttachment >= 0)
    (void)m_refsDetail->saveAttachmentAs(std::size_t(m_selectedAttachment), *path);
}

// --- renaming one attachment

bool AltReferenceViewController::canRenameRelativeAttachment_linkName(std::int64_t index,
                                                                      std::wstring& name) const {
  // Emptied first and filled once the index proves valid, even if the link's flag then makes the
  // answer false; canRenameAttachment_linkName empties it again in that case.
  name.clear();
  LibraryRecord* record = editorRecordOf(m_libraryRecordProxy.get());
  CPdfFieldHelper* helper = record ? record->pdfFieldHelper() : nullptr;
  if (!helper) return false;
  const std::wstring text = record->ozRecord()->GetField(HVServices::Fields::kFileAttachments).text;
  if (!helper->CanRenameRelativePdfs(text, nullptr)) return false;
  const auto links = linksOfRecord(record);
  if (index < 0 || std::uint64_t(index) >= links.size()) return false;
  const IAttachmentFieldHelper::LinkInfoRec& link = links[std::size_t(index)];
  // The path /a/b/paper.pdf gives paper.pdf; a link without a path gives its text.
  name = link.path.empty() ? link.text : std::filesystem::path(link.path).filename().wstring();
  return link.flag;
}

bool AltReferenceViewController::canRenameAttachment_linkName(std::int64_t* index,
                                                              std::wstring& name) const {
  name.clear();
  // The order matters: index and m_library are tested before they are dereferenced, and the link
  // itself is looked at last. A read-only library, a new record or one in the trash rules renaming
  // out.
  const bool allowed = index && m_library && !m_library->IsReadOnly() && !m_newRecord &&
                       hasRecord() && !isInTrash() &&
                       canRenameRelativeAttachment_linkName(*index, name);
  if (allowed) return true;
  // A refusal leaves the caller with -1 and an empty name, so neither can be mistaken for a usable
  // answer.
  if (index) *index = -1;
  name.clear();
  return false;
}

void AltReferenceViewController::renameAttachment(pf::Object* sender) {
  rememberSenderAttachment(sender);
  // A copy, because a refusal writes -1 into the index it is given and m_selectedAttachment should
  // keep the choice.
  std::int64_t index = m_selectedAttachment;
  std::wstring name;
  if (!canRenameAttachment_linkName(&index, name)) return;
  bindRowsIfStale();
  // The sheet checks the name against the reference's other attachments and its length
  // before the library renames anything.
  PanelRenameQuestions questions(*m_refsDetail);
  auto dialog = pf::make<RenameAttachmentController>();
  if (!dialog->initWithFilename_linkIndex_refItemTable(name, static_cast<long>(index),
                                                       &questions)) {
    pf::Runtime::current().log(RenameAttachmentController::kNibError);
    return;
  }
  // Stays 0, which counts as cancelled, unless the sheet hands over another code. It is read right
  // after the call, so the sheet has to be finished when beginSheetModalForWindow returns.
  long response = 0;
  dialog->beginSheetModalForWindow(isViewLoaded() ? view()->window() : nullptr,
                                   [&response](long code) { response = code; });
  renameAttachmentDidEnd_returnCode(*dialog, response);
}

void AltReferenceViewController::renameAttachmentDidEnd_returnCode(
    RenameAttachmentController& dialog, std::int64_t response) {
  std::wstring chosen;
  long index = -1;
  // The name and index are read while the dialog is still open; a cancelled one leaves them empty
  // and -1, which the check below refuses.
  if (response != 0) dialog.getNewFilename_linkIndex(chosen, index);
  dialog.close();
  if (response == 0 || chosen.empty() || index < 0 || !m_refsDetail) return;
  // Edits have to be stored before the file is renamed. save gives no result, so a record still
  // edited afterwards means that it failed, and the rename is given up.
  if (recordEdited()) {
    save(nullptr);
    if (recordEdited()) return;
  }
  // The save may have left the rows out of date, and the rename goes through them by index.
  bindRowsIfStale();
  // The table stores nothing more (the record is saved), asks the library to rename the
  // stored file and shows the failure itself.
  if (!hasRecord() || !m_refsDetail->renameAttachment(index, chosen)) return;
  rebindRenamedRecord();
}

// --- renaming all attachments

void AltReferenceViewController::renamePDFs(pf::Object*) {
  if (!m_library) return;
  // No value means that the user cancelled; it is passed on as response 0, which ends the command
  // without a message.
  const std::optional<std::wstring> pattern =
      m_library->chooseRenameFields(isViewLoaded() ? view()->window() : nullptr);
  renamePDFsDidEnd_returnCode(pattern.value_or(std::wstring()), pattern ? 1 : 0);
}

void AltReferenceViewController::renamePDFsDidEnd_returnCode(const std::wstring& pattern,
                                                             std::int64_t response) {
  if (response == 0 || pattern.empty()) return;
  HVServices::IRecordAttachments::RenameOptions options;
  options.kind = 5;
  // Only points into pattern, which has to live as long as options is used; here both last until
  // this method returns.
  options.pattern = pattern.c_str();
  // They start at 0 because the call below adds to them instead of setting them.
  std::int64_t renamed = 0, empty = 0, errors = 0;
  bool cancelled = false;
  (void)doRenamePDFs_renamedCount_emptyCount_errorCount_cancelled_useSelection(
      options, &renamed, &empty, &errors, &cancelled, true);
  if (cancelled) return;
  // One renamed file is enough to make the shown names stale, even if others failed.
  if (renamed > 0) rebindRenamedRecord();
  (void)OZBasicAlert(Common::localized("IDS_RENAMEPDFS_TITLE"),
                     buildRenamePdfsResultMsg_emptyCount_errorCount(renamed, empty, errors),
                     Common::localized("OK"), std::nullopt, std::nullopt);
}

bool AltReferenceViewController::
    doRenamePDFs_renamedCount_emptyCount_errorCount_cancelled_useSelection(
        const HVServices::IRecordAttachments::RenameOptions& options, std::int64_t* renamed,
        std::int64_t* empty, std::int64_t* errors, bool* cancelled, bool useSelection) {
  // Counts into locals and adds them to the caller's counters at the end, so one set of counters
  // can run over several calls; each pointer may be null. False comes back when nothing could be
  // started, when the save failed or when the library returns a code other than 0.
  std::int64_t done = 0, none = 0, failed = 0;
  if (cancelled) *cancelled = false;
  const std::wstring pattern = options.pattern ? options.pattern : L"";
  if (!m_library || !hasRecord() || m_newRecord || pattern.empty()) return false;
  // The files chosen in the attachments row, read before a save builds the rows again; a
  // choice on a tab not in sight is none the user made for this command.
  std::vector<std::int64_t> selected;
  if (useSelection && referenceTabIsActive() && m_refsDetail && m_refsDetail->pdfFieldIsAt() >= 0 &&
      !m_refsDetail->canRenameRelativePdfs_useSelection_indexList(m_refsDetail->pdfFieldIsAt(),
                                                                  true, &selected))
    return false;
  // The library takes 32-bit indexes. Without a selection it gets a null pointer further down, not
  // an empty list.
  const std::vector<std::int32_t> indexes(selected.begin(), selected.end());
  // The library renames what it stores: the edits go in first, or the next save would write
  // the old links back.
  if (recordEdited()) {
    save(nullptr);
    if (recordEdited()) {
      // A failed save counts as cancelled, so renamePDFsDidEnd_returnCode shows no result for a
      // rename that did not start.
      if (cancelled) *cancelled = true;
      return false;
    }
  }
  const HVServices::HVResult code = m_library->renameAttachedFiles(
      recordID().c_str(), pattern, done, none, failed, indexes.empty() ? nullptr : &indexes);
  // Added whatever the result code, so files renamed before a failure are still counted.
  if (renamed) *renamed += done;
  if (empty) *empty += none;
  if (errors) *errors += failed;
  return code == 0;
}

pf::String AltReferenceViewController::buildRenamePdfsResultMsg_emptyCount_errorCount(
    std::int64_t renamed, std::int64_t empty, std::int64_t errors) {
  return ReferenceWindowController::buildRenamePdfsResultMsg(renamed, empty, errors);
}

void AltReferenceViewController::rebindRenamedRecord() {
  // The stored record has the new names: the shared record (saved, so without edits) takes
  // them and every view of it follows.
  if (LibraryRecord* record = editorRecordOf(m_libraryRecordProxy.get()))
    (void)record->refreshRecord();
  // The id and library stay the same; the call is made to bind the panel to the refreshed record.
  setRecordId_library(recordID(), m_library);
}

// --- the open editor of its reference

bool AltReferenceViewController::doAppendPdfLink_useRelative_suppressErrorMsg(
    const std::wstring& path, bool relative, bool quiet) {
  if (!canChangeAttachments()) return false;
  bindRowsIfStale();
  // Pending edits of the views are committed before the link is added. attachmentsChanged follows
  // only when the table accepted it, so a refused file reports no change.
  commitRecordViews();
  if (!m_refsDetail->doAppendPdfLink_useRelative_suppressErrorMsg(path, relative, quiet))
    return false;
  attachmentsChanged();
  return true;
}

bool AltReferenceViewController::appendPdfLink_useRelative(const std::wstring& path,
                                                           bool relative) {
  // The last argument leaves error messages on.
  return doAppendPdfLink_useRelative_suppressErrorMsg(path, relative, false);
}

// Neither flag is looked at. True means that nothing is left unsaved, either because there were no
// edits or because save stored them; edits that remain after save give false.
bool AltReferenceViewController::saveIfChanged_withCancel(bool, bool) {
  if (!recordEdited()) return true;
  save(nullptr);
  return !recordEdited();
}
