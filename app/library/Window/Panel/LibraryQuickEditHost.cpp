#include "app/library/Window/Panel/LibraryQuickEditHost.h"

#include <optional>
#include <sstream>
#include <vector>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/IString.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/content/Window/ContentManagerFactory.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryReferenceWindows.h"
#include "app/library/Window/Document/RecordListOutput.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/styles/RecordListFormatting.h"
#include "app/styles/StyleMgrFactory.h"
#include "formats/papers/RtfReader.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextRule.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TableView.h"

LibraryQuickEditHost::LibraryQuickEditHost(LibraryDocument* document) : m_document(document) {}

LibraryRecordManager* LibraryQuickEditHost::libraryRecordManager() const {
  LibraryDocument* d = m_document.get();
  return d ? d->libraryRecordManager() : nullptr;
}

HVServices::IDatabaseList* LibraryQuickEditHost::dbList() const {
  LibraryDocument* d = m_document.get();
  return d ? d->dbList() : nullptr;
}

Ovalith::CBasePtr<HVServices::IDatabase> LibraryQuickEditHost::getDatabase() const {
  LibraryDocument* d = m_document.get();
  return d ? d->getDatabase() : nullptr;
}

pf::Document* LibraryQuickEditHost::document() const {
  return m_document.get();
}

pf::Window* LibraryQuickEditHost::window() const {
  LibraryDocument* d = m_document.get();
  return d ? d->windowForSheet() : nullptr;
}

bool LibraryQuickEditHost::IsReadOnly() const {
  LibraryDocument* d = m_document.get();
  return !d || d->IsReadOnly();
}

bool LibraryQuickEditHost::recordInTrash(const char* recordID) {
  LibraryDocument* d = m_document.get();
  return d && d->recordInTrash(recordID);
}

OZQuickEditLibrary::RetractionData LibraryQuickEditHost::retractionData(
    const std::string& recordID) {
  RetractionData data;
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  const Ovalith::CBasePtr<HVServices::IDatabase> database = getDatabase();
  Ovalith::CBasePtr<HVServices::IString> reasons, link;
  bool retracted = false;
  if (!extension || !database ||
      extension->GetRetractionNotice(database.get(), recordID.c_str(), &retracted, reasons.Out(),
                                     link.Out()) != 0 ||
      !retracted)
    return data;
  data.retracted = true;
  const auto text = [](HVServices::IString* s) {
    return pf::String::fromUtf8(s && s->c_str() ? s->c_str() : "").value_or(pf::String());
  };
  data.reasons = text(reasons.get());
  data.link = text(link.get());
  return data;
}

bool LibraryQuickEditHost::hasOpenReferenceWindow(const char* recordID) {
  LibraryDocument* d = m_document.get();
  return d && recordID && d->getOpenRefWinCon(recordID) != nullptr;
}

void LibraryQuickEditHost::notifyRecordsAdded(HVServices::IRecordList* records) {
  if (LibraryDocument* d = m_document.get()) d->notifyRecordsAdded(records);
}

void LibraryQuickEditHost::updateLibrary() {
  pf::Ref<LibraryDocument> d = m_document.lock();
  if (!d) return;
  d->reloadData();
  d->UpdateQuickEdit(false);
}

OZQuickEditLibrary::PreviewOutcome LibraryQuickEditHost::formatReferencePreview(
    const std::string& recordID, const pf::String& style, pf::Ref<pf::AttributedString>& text) {
  LibraryDocument* d = m_document.get();
  if (!d || !d->dbList()) return PreviewOutcome::kUnchanged;
  // The engine's messages of this attempt are not shown (the preview says it failed);
  // what other work queued before stays queued.
  FailureReporter& reporter = FailureReporter::shared();
  const std::size_t queued = reporter.reportedErrors().size();
  auto withdrawOwnAlerts = [&] {
    while (reporter.reportedErrors().size() > queued)
      reporter.clearLastError();
  };
  try {
    Ovalith::CBasePtr<HVServices::IRecordList> records =
        d->recordListFromRecordID(recordID.c_str());
    if (!records || records->GetCount() == 0) {
      withdrawOwnAlerts();
      return PreviewOutcome::kFailed;
    }
    Refloom::Styles::RecordListFormatRequest request;
    const pf::String chosen = style.empty() ? currentStyle() : style;
    request.style = Common::WideText(chosen);
    std::vector<FormattedParagraph> paragraphs;
    if (Refloom::Styles::FormatRecordList(records.get(), request, paragraphs) != 0) {
      withdrawOwnAlerts();
      return PreviewOutcome::kFailed;
    }
    text = pf::make<pf::AttributedString>();
    const pf::Ref<pf::Font> font = referenceTextFont();
    for (const FormattedParagraph& paragraph : paragraphs)
      if (pf::Ref<pf::AttributedString> part =
              attributedStringFromStyledString(paragraph.text, font))
        text->append(*part);
    changeRtoN(*text);
    return text->length() == 0 ? PreviewOutcome::kEmpty : PreviewOutcome::kFormatted;
  } catch (...) {
    Common::LogCaught();
    withdrawOwnAlerts();
    return PreviewOutcome::kFailed;
  }
}

OZQuickEditLibrary::PreviewOutcome LibraryQuickEditHost::formatReferenceSummary(
    const std::string& recordID, pf::Ref<pf::AttributedString>& text) {
  LibraryDocument* d = m_document.get();
  if (!d || !d->dbList()) return PreviewOutcome::kUnchanged;
  FailureReporter& reporter = FailureReporter::shared();
  const std::size_t queued = reporter.reportedErrors().size();
  try {
    Ovalith::CBasePtr<HVServices::IRecordList> records =
        d->recordListFromRecordID(recordID.c_str());
    std::ostringstream rtf;
    if (records && records->GetCount() > 0)
      (void)RecordListOutput::FormatSummary(records.get(), rtf);
    const std::optional<CStyledString> styled =
        rtf.str().empty() ? std::nullopt : ReadRtf(rtf.str());
    if (!styled || styled->IsEmpty()) return PreviewOutcome::kEmpty;
    text = attributedStringFromStyledString(*styled, referenceTextFont());
    if (!text) return PreviewOutcome::kEmpty;
    changeRtoN(*text);
    return PreviewOutcome::kFormatted;
  } catch (...) {
    Common::LogCaught();
    // The summary says the style failed; the engine's own messages are not shown too.
    while (reporter.reportedErrors().size() > queued)
      reporter.clearLastError();
    return PreviewOutcome::kFailed;
  }
}

void LibraryQuickEditHost::populateStylePopup(pf::PopUpButton& popup, long leaving) {
  fillStylePopup(popup, leaving);
}

void LibraryQuickEditHost::fillStylePopup(pf::PopUpButton& popup, long leaving) {
  while (popup.numberOfItems() > leaving)
    popup.removeItemAtIndex(popup.numberOfItems() - 1);
  const StyleMgrFactory& manager = StyleMgrFactory::shared();
  for (const StyleMgrFactory::MenuEntry& entry : manager.favoritesMenu())
    popup.addItemWithTitle(entry.title);
  if (!manager.currentStyle().empty()) (void)popup.selectItemWithTitle(manager.currentStyle());
}

bool LibraryQuickEditHost::canShowStylePicker() const {
  return ContentManagerFactory::shared().hasStylePicker();
}

void LibraryQuickEditHost::showStylePicker(pf::Object* client) {
  ContentManagerFactory::shared().showStylePicker(client);
}

pf::String LibraryQuickEditHost::currentStyle() const {
  return StyleMgrFactory::shared().currentStyle();
}

bool LibraryQuickEditHost::validatesLibraryCommand(const char* action) const {
  LibraryDocument* d = m_document.get();
  if (!d || !action) return false;
  pf::MenuItem item{pf::String(), pf::Selector(action)};
  return d->respondsTo(item.action()) && d->validateMenuItem(item);
}

bool LibraryQuickEditHost::performLibraryCommand(const char* action) {
  LibraryDocument* d = m_document.get();
  if (!validatesLibraryCommand(action)) return false;
  d->performAction(pf::Selector(action), pf::Value());
  return true;
}

bool LibraryQuickEditHost::selectNextReferenceInList() {
  LibraryDocument* d = m_document.get();
  LibraryRecordList* list = d ? d->libraryRecordList() : nullptr;
  if (!list) return false;
  const std::vector<std::int64_t> selected = list->selectedRows();
  if (selected.empty()) return false;
  const std::int64_t next = selected.back() + 1;
  if (next >= list->table()->numberOfRows()) return false;
  list->selectRows({next});
  return true;
}

// The same sheet and renaming as a reference window's.
std::optional<std::wstring> LibraryQuickEditHost::chooseRenameFields(pf::Window* parent) {
  LibraryDocument* d = m_document.get();
  return d ? LibraryReferenceWindowHost(*d).chooseRenameFields(parent) : std::nullopt;
}

HVServices::HVResult LibraryQuickEditHost::renameAttachedFiles(
    const char* recordID, const std::wstring& fields, std::int64_t& renamed, std::int64_t& empty,
    std::int64_t& failed, const std::vector<std::int32_t>* indexes) {
  LibraryDocument* d = m_document.get();
  if (!d) return HVServices::kErrGeneric;
  return LibraryReferenceWindowHost(*d).renameAttachedFiles(recordID, fields, renamed, empty,
                                                            failed, indexes);
}
