/*
 * Passes a reference window's questions and requests on to the library document, and builds such a
 * window for a new reference. The host holds both the document and the window through weak
 * handles, so each method first fetches the document and gives a neutral answer, such as null,
 * false or an error code, when it is gone. Requests that change records end with the document or
 * its list refreshing what shows them. OpenNewReferenceWindow joins controller, host and window in
 * an order that matters, and loads the new reference last.
 */
#include "app/library/Window/Document/LibraryReferenceWindows.h"

#include <string>
#include <vector>

#include "HVServices/IRecordAttachments.h"
#include "HVServices/IString.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/Window/Dialogs/PdfRenameOptionsDialogController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryReferenceWindowAdapter.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/references/Window/Document/OZReferenceWindow.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "foundation/Common/CStyledString.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"

LibraryReferenceWindowHost::LibraryReferenceWindowHost(LibraryDocument& document)
    : m_document(&document) {}

HVServices::IDatabaseList* LibraryReferenceWindowHost::dbList() const {
  LibraryDocument* d = m_document.get();
  return d ? d->dbList() : nullptr;
}

// With the document gone this answers false, so false alone does not tell a caller that the
// library is there and writable.
bool LibraryReferenceWindowHost::IsReadOnly() const {
  LibraryDocument* d = m_document.get();
  return d && std::as_const(*d).IsReadOnly();
}

bool LibraryReferenceWindowHost::recordInTrash(const char* recordID) {
  LibraryDocument* d = m_document.get();
  return d && d->recordInTrash(recordID);
}

Ovalith::CBasePtr<HVServices::IRecordList> LibraryReferenceWindowHost::currentRecordList() {
  LibraryDocument* d = m_document.get();
  return d ? d->currentRecordList() : Ovalith::CBasePtr<HVServices::IRecordList>();
}

void LibraryReferenceWindowHost::reloadData() {
  if (LibraryDocument* d = m_document.get()) d->reloadData();
}

// Selects one record in the shown list. The second argument is ignored: the selection is built
// afresh and holds just this id.
void LibraryReferenceWindowHost::selectRefID_byExtendingSelection(const char* recordID, bool) {
  LibraryDocument* d = m_document.get();
  LibraryRecordList* list = d ? d->libraryRecordList() : nullptr;
  HVServices::IDatabaseList* databases = dbList();
  if (!list || !databases || !recordID || !*recordID) return;
  Ovalith::CBasePtr<HVServices::IRecordList> selection;
  // A list that can't be created or won't take the key ends the request here, before the list on
  // screen is touched.
  if (databases->CreateRecordList(selection.Out()) != 0 || !selection ||
      selection->AddRecordKey(recordID) != 0)
    return;
  // The list is handed back the records it already shows, so the selection is the part that
  // changes.
  list->displayRecordList_recordSelection_selectedRecordList(
      list->currentRecordList(), LibraryRecordList::kSelectGiven, selection.get());
}

void LibraryReferenceWindowHost::notifyRecordsAdded(HVServices::IRecordList* records) {
  LibraryDocument* d = m_document.get();
  if (!d) return;
  // The groups count the new reference; the list, to which the window added it, puts it
  // in its place in the list's order.
  d->notifyRecordsAdded(records);
  if (LibraryRecordList* list = d->libraryRecordList()) list->reloadRecordList();
}

// Writes one field of each listed record: the record is loaded, changed and stored under its own
// key. The document is told once, after the loop, with the ids gathered on the way, instead of
// once per record.
void LibraryReferenceWindowHost::recordsChangedInGrid_field_value(HVServices::IRecordList* records,
                                                                  std::int32_t field,
                                                                  const char* value) {
  LibraryDocument* d = m_document.get();
  Ovalith::CBasePtr<HVServices::IDatabase> database = d ? d->getDatabase() : nullptr;
  if (!records || !database || !value) return;
  const std::wstring text(value, value + std::char_traits<char>::length(value));
  std::vector<std::string> changed;
  for (std::int64_t i = 0; i < records->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    // A position without a key is passed over, and the records after it still get the value.
    if (records->GetRecordKey(i, key.Out()) != 0 || !key) continue;
    OZRecord record;
    LoadXML(database.get(), key->c_str(), record);
    record.SetField(field, CStyledString(text.c_str()));
    (void)StoreXML(database.get(), key->c_str(), record, false);
    changed.emplace_back(key->c_str());
  }
  d->refreshRecords(changed);
}

void LibraryReferenceWindowHost::UpdateQuickEdit(bool force) {
  if (LibraryDocument* d = m_document.get()) d->UpdateQuickEdit(force);
}

// The controller argument is unused; the window to drop is the one given to setWindow. Without
// that window, or once it is gone, nothing happens.
void LibraryReferenceWindowHost::removeReferenceWindow(ReferenceWindowController&) {
  LibraryDocument* d = m_document.get();
  if (LibraryReferenceWindow* window = m_window.get(); d && window)
    d->removeReferenceWindow(window);
}

// True means the request was handed to the document, not that a message was sent.
bool LibraryReferenceWindowHost::emailReference(const char* recordID) {
  LibraryDocument* d = m_document.get();
  if (!d || !recordID || !*recordID) return false;
  d->emailReference(recordID);
  return true;
}

// The dialog starts from the last remembered choice. Cancelling and choosing nothing both come
// back as nullopt, and neither replaces what is remembered.
std::optional<std::wstring> LibraryReferenceWindowHost::chooseRenameFields(pf::Window* parent) {
  const wchar_t* last = Common::Preferences::strPdfManualRenameFields;
  std::optional<std::wstring> chosen =
      PdfRenameOptionsDialogController::run(parent, last ? last : L"");
  if (!chosen || chosen->empty()) return std::nullopt;
  (void)(Common::Preferences::strPdfManualRenameFields = *chosen);
  return chosen;
}

HVServices::HVResult LibraryReferenceWindowHost::renameAttachedFiles(
    const char* recordID, const std::wstring& fields, std::int64_t& renamed, std::int64_t& empty,
    std::int64_t& failed, const std::vector<std::int32_t>* indexes) {
  // Zeroed before the checks, so the caller can read the three counts after an early error too.
  renamed = empty = failed = 0;
  LibraryDocument* d = m_document.get();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<HVServices::IDatabase> database = d ? d->getDatabase() : nullptr;
  if (!d || !extension || !database || !recordID || !*recordID || fields.empty())
    return HVServices::kErrGeneric;
  Ovalith::CBasePtr<HVServices::IRecordList> records;
  try {
    records = d->recordListFromRecordID(recordID);
  } catch (...) {
    Common::LogCaught();
    return HVServices::kErrGeneric;  // the engine's message is queued
  }
  if (!records) return HVServices::kErrGeneric;
  HVServices::IRecordAttachments::RenameOptions options;
  options.kind = 5;
  options.pattern = fields.c_str();
  std::int64_t written = 0;
  Refloom::IDatabaseExtension::LinkIndexes only;
  // The indexes are lent, not copied, so the caller's vector has to stay as it is during the call.
  // A null vector is passed on as null, which keeps it distinct from an empty one.
  if (indexes) {
    only.items = indexes->data();
    only.count = static_cast<std::int32_t>(indexes->size());
  }
  const HVServices::HVResult code =
      extension->RenameAttachments(database.get(), records.get(), nullptr, &options, &written,
                                   &renamed, &empty, &failed, indexes ? &only : nullptr);
  // What was renamed shows, also after a failure part way; the window that asked reloads
  // itself, any other one open on the reference takes the names.
  d->refreshReferenceWindows(records.get());
  return code;
}

bool LibraryReferenceWindowHost::findFullText(HVServices::IRecordList* records) {
  LibraryDocument* d = m_document.get();
  // The start call reports success as 0; a missing document or list counts as not started.
  return d && records && d->startFindFullText_bFailIfSessionExists(records, true) == 0;
}

pf::Ref<LibraryReferenceWindowAdapter> OpenNewReferenceWindow(LibraryDocument& document) {
  auto controller = pf::make<ReferenceWindowController>();
  if (!controller->window()) return {};
  auto host = std::make_shared<LibraryReferenceWindowHost>(document);
  auto window = pf::make<LibraryReferenceWindowAdapter>(controller);
  // The host must know its window before the controller gets the host: removeReferenceWindow does
  // nothing without it, so the closing window would not leave the document's list this way.
  host->setWindow(window.get());
  controller->setLibrary(host);
  controller->setWindowFrame(document.getDatabase());
  controller->setParentLibraryDocument_recordCount_database_recList(
      &document, -1, document.getDatabase(), document.currentRecordList());
  // The reference is loaded last, when the library, frame and record list are in place. A refusal
  // returns null, and the local handles let go of what was built.
  if (!controller->setRecordInfo_itsID(-1, {})) return {};
  return window;
}
