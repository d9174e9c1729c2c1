// The reference window's commands that reach the library: e-mail, renaming the attached
// files after fields, Find Full Text and the URLs it finds.
#include <algorithm>
#include <optional>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Application/MessageWords.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/Window/Document/OZReferenceWindow.h"
#include "app/references/Window/Document/OZReferenceWindowLibrary.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "foundation/Common/TextRule.h"
#include "pf/ui/AttributedString.h"

namespace {

using Common::localized;
using HVServices::Fields;

// The library renamed stored files and stored the reference with their links: the rows,
// the helper's frame and the revert frame take the links, or a later save would write the
// old names back.
void refWindowReloadAttachments(ReferenceWindowController& c) {
  OZRecord stored;
  LoadXML(c.myDatabase().get(), c.recordID().c_str(), stored);
  const CStyledString links = stored.GetField(Fields::kFileAttachments);
  if (OZRefItemTable* table = c.masterView()) {
    table->commitRecordViews();
    table->getRecord().SetField(Fields::kFileAttachments, links);
    table->createRecordViews();
  }
  if (CPdfFieldHelper* helper = c.pdfFieldHelper()) helper->SetRevertFrame(links.text);
  c.attachmentsReloaded(links.text);
  c.updateLibrary();
}

// Marks the window as writing while the library works on its reference, so the library
// does not refresh it from under the reload that follows.
class StRefWindowWriting {
 public:
  explicit StRefWindowWriting(bool& flag) : m_flag(flag) { m_flag = true; }
  ~StRefWindowWriting() { m_flag = false; }
  StRefWindowWriting(const StRefWindowWriting&) = delete;
  StRefWindowWriting& operator=(const StRefWindowWriting&) = delete;

 private:
  bool& m_flag;
};

}  // namespace

// --- e-mail

pf::MailMessage ReferenceWindowController::mailForReference() const {
  pf::MailMessage message;
  OZRefItemTable* table = masterView();
  for (std::int32_t row = 0; table && row < table->countRows(); ++row) {
    const pf::AttributedString* value = table->getAttributedContentsForRow(row);
    if (!value || value->length() == 0 || table->FIDforRow(row) == Fields::kRating) continue;
    std::string text = value->string().utf8().value_or(std::string());
    std::replace(text.begin(), text.end(), '\r', '\n');
    message.body += table->getTitleForRow(row).value_or(pf::String()).utf8().value_or("") + ":\n" +
                    text + "\n\n";
  }
  if (OZReferenceWindow* w = referenceWindow())
    message.subject = w->title().utf8().value_or(std::string());
  return message;
}

void ReferenceWindowController::OnReferencesEmail(pf::Object*) {
  try {
    if (!saveIfChanged_withCancel(false, false)) return;
  } catch (std::int16_t) {
    // The store failed and said why; nothing is sent of a reference the library lacks.
    return;
  }
  const std::string id = recordID();
  if (id.empty()) return;
  if (OZReferenceWindowLibrary* host = library(); host && host->emailReference(id.c_str())) return;
  if (pf::XdgMailer().compose(mailForReference()) == pf::Workspace::OpenResult::Opened) return;
  (void)OZBasicAlert(localized("IDS_EMAIL_REFERENCE_TITLE"),
                     localized("IDS_EMAIL_REFERENCE_NO_MAILER"), std::nullopt, std::nullopt,
                     std::nullopt);
}

// --- renaming the attached files after fields

bool ReferenceWindowController::canRenamePdfs() const {
  OZRefItemTable* table = masterView();
  if (!table || !m_pdfFieldHelper || isLibraryReadOnly() || recordID().empty() ||
      table->pdfFieldIsAt() < 0)
    return false;
  const pf::AttributedString* text =
      table->getAttributedContentsForRow(static_cast<std::int32_t>(table->pdfFieldIsAt()));
  if (!text) return false;
  std::vector<IAttachmentFieldHelper::LinkInfoRec> links;
  m_pdfFieldHelper->GetInfo(Common::WideText(text->string()), links);
  // Only a file the library stores in its data folder takes a new name.
  return std::any_of(links.begin(), links.end(), [](const auto& link) { return link.flag; });
}

void ReferenceWindowController::OnRenamePDFs(pf::Object*) {
  OZReferenceWindowLibrary* host = library();
  if (!host || !canRenamePdfs()) return;
  const std::optional<std::wstring> fields = host->chooseRenameFields(window());
  if (!fields) return;
  std::int64_t renamed = 0, empty = 0, failed = 0;
  bool cancelled = false;
  (void)doRenamePDFs(*fields, renamed, empty, failed, cancelled, true);
  if (cancelled) return;
  (void)OZBasicAlert(localized("IDS_RENAMEPDFS_TITLE"),
                     buildRenamePdfsResultMsg(renamed, empty, failed), localized("OK"),
                     std::nullopt, std::nullopt);
}

bool ReferenceWindowController::doRenamePDFs(const std::wstring& fields, std::int64_t& renamed,
                                             std::int64_t& empty, std::int64_t& failed,
                                             bool& cancelled, bool useSelection) {
  cancelled = false;
  renamed = empty = failed = 0;
  OZReferenceWindowLibrary* host = library();
  if (!host || fields.empty() || !canRenamePdfs()) return false;
  // The files chosen in the attachments row, read before the save builds the rows again.
  std::vector<std::int64_t> selected;
  OZRefItemTable* table = masterView();
  if (useSelection && table && table->pdfFieldIsAt() >= 0 &&
      !table->canRenameRelativePdfs_useSelection_indexList(table->pdfFieldIsAt(), true, &selected))
    return false;
  const std::vector<std::int32_t> indexes(selected.begin(), selected.end());
  // The library renames what it stores: the edits go in first, or the engine would name
  // the files after the old fields and the next save would write the old links back.
  try {
    if (!saveIfChanged(false)) {
      cancelled = true;
      return false;
    }
  } catch (std::int16_t) {
    cancelled = true;  // the store failed and said why; the edits stay
    return false;
  }
  const std::string id = recordID();
  HVServices::HVResult code = HVServices::kErrGeneric;
  {
    StRefWindowWriting writing(m_isSaving);
    code = host->renameAttachedFiles(id.c_str(), fields, renamed, empty, failed,
                                     indexes.empty() ? nullptr : &indexes);
  }
  if (renamed > 0) {
    try {
      refWindowReloadAttachments(*this);
    } catch (std::int16_t) {
      // The engine's message is queued; the rows keep what they showed.
    }
  }
  return code == 0;
}

pf::String ReferenceWindowController::buildRenamePdfsResultMsg(std::int64_t renamed,
                                                               std::int64_t empty,
                                                               std::int64_t failed) {
  pf::String text = renamed > 0
                        ? pf::String::format(localized(empty != 0 || failed != 0
                                                           ? "IDS_RENAMEPDFS_REF_PARTIAL_SUCCESS"
                                                           : "IDS_RENAMEPDFS_REF_SUCCESS"),
                                             static_cast<long long>(renamed),
                                             getPluralStr(renamed, false), getWasWereStr(renamed))
                        : localized("IDS_RENAMEPDFS_FAILURE");
  if (empty > 0 && failed > 0)
    text.append(localized("IDS_RENAMEPDFS_FAILURE_MIXED"));
  else if (empty > 0)
    text.append(localized("IDS_RENAMEPDFS_FAILURE_EMPTY"));
  else if (failed > 0)
    text.append(localized("IDS_RENAMEPDFS_FAILURE_ERROR"));
  return text;
}

// --- Find Full Text

bool ReferenceWindowController::canFindFullText() const {
  return !isLibraryReadOnly() && m_myRecordIndex != -1 && !recordID().empty() &&
         CFindFullTextTasks::CanUseFindFullText();
}

void ReferenceWindowController::OnFindFullText(pf::Object*) {
  if (!canFindFullText()) return;
  if (CFindFullTextTasks::CheckAuthentication(true)) doFindFullText();
}

void ReferenceWindowController::doFindFullText() {
  OZReferenceWindowLibrary* host = library();
  Ovalith::CBasePtr<HVServices::IRecordList> records = listOfThisRecord();
  if (host && records) (void)host->findFullText(records.get());
}

void ReferenceWindowController::OnFindFullTextAuthenticate(pf::Object*) {
  (void)CFindFullTextTasks::Authenticate(false);
}

bool ReferenceWindowController::doAttachUrl_skipIfAlreadyAttached(const std::wstring& url,
                                                                  bool skip) {
  OZRefItemTable* table = masterView();
  if (url.empty() || !table) return false;
  const std::int64_t row = table->urlFieldIsAt();
  if (row < 0) {
    loadNewRecordFromRIVs(m_currentRecord);
    if (!CFindFullTextTasks::UpdateUrlField(m_currentRecord, url, skip)) return true;
    renderRecordViewsWith(m_currentRecord);
    if (table->urlFieldIsAt() >= 0) table->setRowChanged(table->urlFieldIsAt());
  } else {
    const pf::AttributedString* text =
        table->getAttributedContentsForRow(static_cast<std::int32_t>(row));
    if (!text) return false;
    std::wstring urls = Common::WideText(text->string());
    if (!CFindFullTextTasks::UpdateUrlField(urls, url, skip, true)) return true;
    table->setRowText(row, pf::String::fromWide(urls).value_or(pf::String()));
    table->setRowChanged(row);
  }
  // Stored with the next save, as any edit.
  m_rememberRecordChanged = true;
  if (pf::Window* w = window()) w->setDocumentEdited(true);
  return true;
}
