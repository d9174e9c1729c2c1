/*
 * Walks the user through a list of conflicting references, showing the desktop version on the left
 * and the web version on the right, both editable. display_conflict loads the versions of the
 * record at m_nthConflict, and the Keep and Skip actions work on what it left in the members. The
 * chosen version goes to the controller as messages, after edits in its table have been stored in
 * the parsed record. next() then moves on, or closes the dialog after the last conflict. The list
 * and the controller must be set before the window is loaded, because loading it displays the
 * first conflict.
 */
#include "app/library/Window/Sync/ResolveSyncConflictsDlg.h"

#include <string>

#include "HVServices/IDatabase.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/RefTypeIds.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/CBaseController.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/DialogButtons.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace {

using Common::localized;
using HVServices::FieldID;

// Fills a format's "%d" and "%@" placeholders in order.
std::u16string fillConflictFormat(const std::u16string& format,
                                  const std::vector<std::u16string>& values) {
  // With the format "Resolve Sync Conflicts (%d of %d)" and the values 2 and 5 the result is
  // "Resolve Sync Conflicts (2 of 5)". A placeholder with no value left is removed, surplus values
  // are ignored, and any other '%' is copied as it stands.
  std::u16string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size() &&
        (format[i + 1] == u'd' || format[i + 1] == u'@')) {
      if (next < values.size()) out += values[next++];
      ++i;
      continue;
    }
    out += format[i];
  }
  return out;
}

std::u16string conflictDecimal(std::int64_t value) {
  // to_string gives only ASCII digits and a possible minus sign, so each char widens directly to
  // one UTF-16 unit.
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// Returns false and leaves text alone when there is no record or the field cannot be read. A
// successful read without a value gives empty text.
bool conflictText(Refloom::IParsedRecord* record, FieldID field, std::wstring& text) {
  Ovalith::CBasePtr<HVServices::IWideString> value;
  if (!record || record->GetFieldText(field, value.Out()) != 0) return false;
  text = value ? value->c_str() : L"";
  return true;
}

// These two fields are passed over in the comparison, so a difference in them alone does not enter
// the list.
constexpr FieldID kConflictFileAttachments = 34;
constexpr FieldID kConflictFigure = 55;

}  // namespace

ResolveSyncConflictsDlg::ResolveSyncConflictsDlg() = default;

ResolveSyncConflictsDlg::~ResolveSyncConflictsDlg() {
  // display_conflict made each table follow the other's scrolling, so both are detached before the
  // dialog goes.
  if (OZRefItemTable* left = leftRefItemTable.get()) left->stopSynchronizing();
  if (OZRefItemTable* right = rightRefItemTable.get()) right->stopSynchronizing();
}

void ResolveSyncConflictsDlg::init_document_recordList(Controller::CBaseController* controller,
                                                       LibraryDocument* document,
                                                       HVServices::IRecordList* records) {
  init_document_list(records, document, {});
  m_pController = controller;
  // The index counts from 0; the title shows it plus one.
  m_nthConflict = 0;
}

// Returns 0 when the window could not be loaded, otherwise the code the modal loop was stopped
// with, which is 1 from closeWindow.
std::int64_t ResolveSyncConflictsDlg::doModal() {
  if (!pf::NibRegistry::shared().load(kNibName, *this) || !isWindowLoaded()) {
    pf::Runtime::current().log("Unable to load ResolveSyncConflictsDlg.xib");
    return 0;
  }
  return pf::Application::shared().runModalForWindow(*window());
}

std::int64_t ResolveSyncConflictsDlg::resolve(LibraryDocument* document,
                                              Controller::CBaseController* controller,
                                              HVServices::IRecordList* records) {
  // Without a controller or a list no dialog is made, and the result is 0, as for a window that
  // failed to load.
  if (!controller || !records) return 0;
  auto dialog = pf::make<ResolveSyncConflictsDlg>();
  dialog->init_document_recordList(controller, document, records);
  return dialog->doModal();
}

void ResolveSyncConflictsDlg::awakeFromNib() {
  // The title and the label still hold their placeholders at this point. They have to be saved
  // before display_conflict writes the filled texts over them, or later conflicts would have no
  // format left to fill.
  if (pf::Window* w = window()) m_strTitleBarFormat = w->title();
  if (pf::TextField* label = desktopReferenceLabel.get())
    m_strDesktopReferenceLabelFormat = label->stringValue();
  // Both sides can be edited, so the keep methods check recordChanged before they send a version.
  for (OZRefItemTable* table : {leftRefItemTable.get(), rightRefItemTable.get()})
    if (table) table->setReadOnly(false);
  display_conflict();
  DualRefItemViewsDialogBase::awakeFromNib();
}

// Finds the key and the number of the record at an index. It returns false when there is no key,
// no database or no number for the key, and recordId may already be set by then. An engine error
// on reading the key goes to FailOnError.
bool ResolveSyncConflictsDlg::recordAt(long index, std::string& recordId,
                                       std::int64_t& recordNumber) {
  Ovalith::CBasePtr<HVServices::IString> key;
  HVServices::FailOnError(static_cast<std::int16_t>(m_recordList->GetRecordKey(index, key.Out())));
  if (!key) return false;
  recordId = key->c_str();
  Ovalith::CBasePtr<HVServices::IDatabase> database =
      m_document ? m_document->getDatabase() : Ovalith::CBasePtr<HVServices::IDatabase>();
  recordNumber = 0;
  return database && database->GetRecordNumber(recordId.c_str(), &recordNumber) == 0;
}

// Parses the record from the document's own database; null when the parser or the database is
// missing or the record cannot be opened.
ResolveSyncConflictsDlg::ParsedPtr ResolveSyncConflictsDlg::desktopVersion(
    const std::string& recordId) {
  ParsedPtr record;
  Refloom::IRecordParser* parser = GetRecordParser();
  Ovalith::CBasePtr<HVServices::IDatabase> database =
      m_document ? m_document->getDatabase() : Ovalith::CBasePtr<HVServices::IDatabase>();
  if (!parser || !database ||
      parser->OpenRecord(database.get(), recordId.c_str(), record.Out()) != 0)
    return nullptr;
  return record;
}

// Asks the controller for the other version of the record. The vector goes out with the number
// alone and has to come back with at least three values; a zero answer or a shorter vector gives
// null.
ResolveSyncConflictsDlg::ParsedPtr ResolveSyncConflictsDlg::webVersion(std::int64_t recordNumber) {
  Controller::ParameterVector v{recordNumber};
  ParsedPtr record;
  if (!m_pController ||
      m_pController->Message(Controller::BusMsg::kRequestConflictRecord, &v, false) == 0 ||
      v.size() < 3)
    return nullptr;
  // The record comes after the number and the sender, with a reference that is ours.
  record.Attach(Controller::Wire::Pointer<Refloom::IParsedRecord>(v[2]));
  return record;
}

// The values are taken by copy because Message needs a vector it can write to. Without a
// controller the answer is 0.
std::int64_t ResolveSyncConflictsDlg::tell(std::int64_t code, std::vector<std::int64_t> values) {
  return m_pController ? m_pController->Message(code, &values, false) : 0;
}

// Loads both versions of the current conflict, lists the fields that differ, fills the two sides
// and sets the buttons and the title. The members it fills are what the keep actions send
// afterwards.
void ResolveSyncConflictsDlg::display_conflict() {
  try {
    std::string recordId;
    std::int64_t recordNumber = 0;
    // When the record cannot be found, the method leaves before it touches a member, so the
    // previous conflict stays on show.
    if (!m_recordList || !recordAt(m_nthConflict, recordId, recordNumber)) return;
    // The comparison only appends, so the fields of the previous conflict have to be removed
    // first, before the tables are filled.
    m_diffList.clear();
    m_recordNumber = recordNumber;
    m_pParsedDesktopRecord = desktopVersion(recordId);
    m_pParsedWebRecord = webVersion(recordNumber);
    // With one version missing there is nothing to compare or choose. Its side is shown empty and
    // all four keep buttons are disabled, which leaves skipping or cancelling.
    const bool both = m_pParsedDesktopRecord && m_pParsedWebRecord;
    if (both)
      calc_record_field_differences_webRecord_diffList(m_pParsedDesktopRecord.get(),
                                                       m_pParsedWebRecord.get(), m_diffList);
    display_reference_recordID_parsedRecord(true, recordNumber, m_pParsedDesktopRecord.get());
    display_reference_recordID_parsedRecord(false, recordNumber, m_pParsedWebRecord.get());
    if (leftRefItemTable && rightRefItemTable) {
      // Each table is tied to the other, so scrolling either one moves both.
      leftRefItemTable->setSynchronizedScrollView(rightRefItemTable.get());
      rightRefItemTable->setSynchronizedScrollView(leftRefItemTable.get());
    }
    // This counts the whole list, not the conflicts still ahead. The two Keep All buttons are
    // disabled for a single conflict.
    const bool several = m_recordList->GetCount() > 1;
    if (pf::Button* b = keepDesktopReferenceButton.get()) b->setEnabled(both);
    if (pf::Button* b = keepWebReferenceButton.get()) b->setEnabled(both);
    if (pf::Button* b = keepAllReferencesButton.get()) b->setEnabled(both && several);
    if (pf::Button* b = keepAllWebReferencesButton.get()) b->setEnabled(both && several);
    // The saved format is filled anew for each conflict: index 0 of 3 records gives "(1 of 3)".
    if (pf::Window* w = window())
      w->setTitle(pf::String(fillConflictFormat(
          m_strTitleBarFormat.units(),
          {conflictDecimal(m_nthConflict + 1), conflictDecimal(m_recordList->GetCount())})));
  } catch (...) {
    // An engine failure has queued its message; the dialog keeps what it showed.
    Common::LogCaught();
  }
}

// Goes through the fields of the generic reference type and appends those whose texts differ. If
// the type cannot be had, the list stays as it was and no field counts as different.
void ResolveSyncConflictsDlg::calc_record_field_differences_webRecord_diffList(
    Refloom::IParsedRecord* desktop, Refloom::IParsedRecord* web, std::vector<FieldID>& differing) {
  auto types = GetReferenceTypeTable();
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> generic;
  if (!types || types->GetTypeByID(HVServices::RefTypes::kGeneric, generic.Out()) != 0 || !generic)
    return;
  FieldID field = 0;
  if (generic->GetFirstField(&field) != 0) return;
  // The walk ends at field 0 or when the next field cannot be read.
  while (field != 0) {
    if (field != kConflictFileAttachments && field != kConflictFigure) {
      // Both texts are new and empty for each field, so one that cannot be read compares as empty
      // and counts as different only if the other side has text.
      std::wstring left, right;
      (void)conflictText(desktop, field, left);
      (void)conflictText(web, field, right);
      if (left != right) differing.push_back(field);
    }
    FieldID next = 0;
    if (generic->GetNextField(field, &next) != 0) break;
    field = next;
  }
}

// Fills one side: table, timestamp and type, and on the left also the label with the record
// number. The tables highlight against m_diffList, so the comparison has to be done first.
void ResolveSyncConflictsDlg::display_reference_recordID_parsedRecord(
    bool left, std::int64_t recordNumber, Refloom::IParsedRecord* parsed) {
  // Without a parsed version the record stays empty, which clears what the side showed for the
  // previous conflict.
  OZRecord record;
  if (parsed) LoadParsedRecord(parsed, record);
  if (OZRefItemTable* table = (left ? leftRefItemTable : rightRefItemTable).get())
    _init_view_view(record, *table);
  if (left)
    if (pf::TextField* label = desktopReferenceLabel.get())
      label->setStringValue(pf::String(fillConflictFormat(m_strDesktopReferenceLabelFormat.units(),
                                                          {conflictDecimal(recordNumber)})));
  if (pf::TextField* stamp = (left ? desktopReferenceTimestamp : webReferenceTimestamp).get())
    setTimestamps_textField(record, *stamp);
  if (pf::TextField* type = (left ? desktopReferenceType : webReferenceType).get())
    type->setStringValue(
        pf::String(fillConflictFormat(localized("Reference Type: %@").units(),
                                      {_get_ref_type(record).value_or(pf::String()).units()})));
}

// Sends the desktop version as the chosen one. The update message goes out only after an edit, and
// before the post message. The desktop record must not be null here; the action methods check it
// beforehand.
bool ResolveSyncConflictsDlg::keep_displayed_desktop_reference() {
  OZRefItemTable* left = leftRefItemTable.get();
  if (left && left->recordChanged()) {
    // An edited desktop version is stored as the web version would be: with the web
    // version's sync state, which the controller keeps.
    left->commitRecordViews();
    // The commit has to come first, so that getRecord includes what was typed in the views. The
    // parsed record is then changed in place, and both messages below carry that same record.
    StoreParsedRecord(m_pParsedDesktopRecord.get(), left->getRecord());
    (void)tell(Controller::BusMsg::kUpdateConflictRecord,
               {Controller::Wire::Word(m_pParsedDesktopRecord.get())});
  }
  (void)tell(Controller::BusMsg::kPostConflictRecord,
             {m_recordNumber, Controller::Wire::Word(m_pParsedDesktopRecord.get())});
  return true;
}

// Sends the web version, with the user's edits if there are any. Unlike the desktop side, the
// update message goes out whether or not the record was edited, and it follows the post message.
bool ResolveSyncConflictsDlg::keep_displayed_web_reference() {
  OZRefItemTable* right = rightRefItemTable.get();
  if (right && right->recordChanged()) {
    right->commitRecordViews();
    StoreParsedRecord(m_pParsedWebRecord.get(), right->getRecord());
  }
  (void)tell(Controller::BusMsg::kPostConflictRecord,
             {m_recordNumber, Controller::Wire::Word(m_pParsedWebRecord.get())});
  (void)tell(Controller::BusMsg::kUpdateConflictRecord,
             {Controller::Wire::Word(m_pParsedWebRecord.get())});
  return true;
}

// With 3 records the step from index 1 leads to 2; from index 2 the test 3 < 3 fails and the
// dialog closes.
void ResolveSyncConflictsDlg::next() {
  if (m_recordList && m_nthConflict + 1 < m_recordList->GetCount()) {
    ++m_nthConflict;
    display_conflict();
  } else {
    closeWindow();
  }
}

// Resolves the displayed conflict and moves on. If sending throws, next() is not reached and the
// dialog stays on the same conflict.
void ResolveSyncConflictsDlg::OnKeepDesktopReference(pf::Object*) {
  try {
    // Both versions are required even though one is sent, the same condition that enables the
    // button.
    if (!m_pParsedDesktopRecord || !m_pParsedWebRecord) return;
    (void)keep_displayed_desktop_reference();
    next();
  } catch (...) {
    Common::LogCaught();
  }
}

void ResolveSyncConflictsDlg::OnKeepWebReference(pf::Object*) {
  try {
    if (!m_pParsedDesktopRecord || !m_pParsedWebRecord) return;
    (void)keep_displayed_web_reference();
    next();
  } catch (...) {
    Common::LogCaught();
  }
}

// Keeps the displayed version first, with its edits, then the desktop version of every later
// record as it stands in the database. Records that were skipped earlier are not visited again.
void ResolveSyncConflictsDlg::OnKeepAllDesktopReferences(pf::Object*) {
  try {
    if (!m_pParsedDesktopRecord || !m_pParsedWebRecord) return;
    (void)keep_displayed_desktop_reference();
    // From index 1 of 4 records, the displayed one is already sent and the loop takes 2 and 3.
    for (long i = m_nthConflict + 1; m_recordList && i < m_recordList->GetCount(); ++i) {
      // The current index moves along with the loop, so if a version is missing display_conflict
      // shows the record where it stopped.
      m_nthConflict = static_cast<int>(i);
      std::string recordId;
      std::int64_t recordNumber = 0;
      if (!recordAt(i, recordId, recordNumber)) break;
      ParsedPtr desktop = desktopVersion(recordId);
      ParsedPtr web = webVersion(recordNumber);
      // A reference whose web version cannot be had stays in conflict, and so do the rest.
      if (!desktop || !web) {
        display_conflict();
        return;
      }
      (void)tell(Controller::BusMsg::kPostConflictRecord,
                 {recordNumber, Controller::Wire::Word(desktop.get())});
    }
    closeWindow();
  } catch (...) {
    Common::LogCaught();
  }
}

// Works like its desktop counterpart, but each later record needs only its web version and is sent
// with both messages, post before update, as for the displayed one.
void ResolveSyncConflictsDlg::OnKeepAllWebReferences(pf::Object*) {
  try {
    if (!m_pParsedDesktopRecord || !m_pParsedWebRecord) return;
    (void)keep_displayed_web_reference();
    for (long i = m_nthConflict + 1; m_recordList && i < m_recordList->GetCount(); ++i) {
      m_nthConflict = static_cast<int>(i);
      std::string recordId;
      std::int64_t recordNumber = 0;
      if (!recordAt(i, recordId, recordNumber)) break;
      ParsedPtr web = webVersion(recordNumber);
      // A missing web version stops the run and shows that conflict; the records sent before it
      // stay resolved.
      if (!web) {
        display_conflict();
        return;
      }
      (void)tell(Controller::BusMsg::kPostConflictRecord,
                 {recordNumber, Controller::Wire::Word(web.get())});
      (void)tell(Controller::BusMsg::kUpdateConflictRecord, {Controller::Wire::Word(web.get())});
    }
    closeWindow();
  } catch (...) {
    Common::LogCaught();
  }
}

// Sends nothing to the controller, so the conflict is left as it was.
void ResolveSyncConflictsDlg::OnSkipReference(pf::Object*) {
  next();
}

// Hides the window and then ends the modal loop; the 1 is what doModal and resolve return.
void ResolveSyncConflictsDlg::closeWindow() {
  if (pf::Window* w = window()) w->orderOut(nullptr);
  pf::Application::shared().stopModalWithCode(1);
}

// Describes how to build the window in code under kNibName. doModal loads it by that name, so
// registration has to come first.
void ResolveSyncConflictsDlg::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<ResolveSyncConflictsDlg>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 800, 600),
                                       pf::WindowStyleTitled | pf::WindowStyleClosable);
    // The placeholders are kept on purpose: awakeFromNib saves this title as the format for every
    // conflict.
    window->setTitle(localized("Resolve Sync Conflicts (%d of %d)"));
    pf::View* content = window->contentView();
    // Adds a read-only text at a given place. The two columns start at 20 and 420 and are 360 wide
    // each, which leaves 20 at both edges of the 800 wide window.
    auto text = [&](double x, double y, double width, const pf::String& value) {
      auto field = nib.make<pf::TextField>(pf::Rect(x, y, width, 20));
      field->setEditable(false);
      field->setStringValue(value);
      content->addSubview(field);
      return field;
    };
    auto desktopLabel = text(20, 564, 360, localized("Desktop Reference #%d"));
    (void)text(420, 564, 360, localized("Web Reference"));
    auto desktopType = text(20, 540, 360, pf::String());
    auto webType = text(420, 540, 360, pf::String());
    auto desktopStamp = text(20, 80, 360, pf::String());
    auto webStamp = text(420, 80, 360, pf::String());
    auto leftTable = makeSideTable(nib, *content, pf::Rect(20, 110, 360, 420));
    auto rightTable = makeSideTable(nib, *content, pf::Rect(420, 110, 360, 420));
    // Each button takes its left edge and its width, with gaps of 5 between neighbours: Help
    // covers 20 to 80 and Cancel starts at 85. The last one ends at 645 + 135 = 780, in line with
    // the right column.
    const DialogButtons button = DialogButtons(nib, owner, content).inRow(16, 28, 0);
    (void)button(20, 60, localized("Help"), "onHelpButton:");
    // The escape character makes the Esc key press Cancel.
    auto cancel = button(85, 70, localized("Cancel"), "onCancel:", u"\x1b");
    auto skip = button(160, 70, localized("Skip"), "OnSkipReference:");
    auto keepAllDesktop =
        button(235, 135, localized("Keep All Desktop"), "OnKeepAllDesktopReferences:");
    auto keepAllWeb = button(375, 120, localized("Keep All Web"), "OnKeepAllWebReferences:");
    auto keepDesktop = button(500, 140, localized("Keep Desktop"), "OnKeepDesktopReference:");
    auto keepWeb = button(645, 135, localized("Keep Web"), "OnKeepWebReference:");
    // The controls are captured by value and handed to the dialog's outlets in one place. An
    // outlet left out here would stay empty, and the methods above would pass over it, since they
    // test each one.
    nib.connect([&owner, window, desktopLabel, desktopType, webType, desktopStamp, webStamp,
                 leftTable, rightTable, cancel, skip, keepAllDesktop, keepAllWeb, keepDesktop,
                 keepWeb] {
      owner.setWindow(window);
      owner.desktopReferenceLabel = desktopLabel;
      owner.desktopReferenceType = desktopType;
      owner.webReferenceType = webType;
      owner.desktopReferenceTimestamp = desktopStamp;
      owner.webReferenceTimestamp = webStamp;
      owner.leftRefItemTable = leftTable;
      owner.rightRefItemTable = rightTable;
      owner.cancelButton = cancel;
      owner.skipReferenceButton = skip;
      // This outlet is the Keep All Desktop button, despite its general name.
      owner.keepAllReferencesButton = keepAllDesktop;
      owner.keepAllWebReferencesButton = keepAllWeb;
      owner.keepDesktopReferenceButton = keepDesktop;
      owner.keepWebReferenceButton = keepWeb;
    });
    return true;
  });
}

const pf::MethodTable& ResolveSyncConflictsDlg::classMethods() {
  using C = ResolveSyncConflictsDlg;
  // The names must match the action strings given to the buttons above. "onHelpButton:" and
  // "onCancel:" are not listed here and are left to the base class's table.
  static const auto t = pf::MethodTable::of<C>(DualRefItemViewsDialogBase::classMethods())
                            .action("OnKeepDesktopReference:", &C::OnKeepDesktopReference)
                            .action("OnKeepWebReference:", &C::OnKeepWebReference)
                            .action("OnKeepAllDesktopReferences:", &C::OnKeepAllDesktopReferences)
                            .action("OnKeepAllWebReferences:", &C::OnKeepAllWebReferences)
                            .action("OnSkipReference:", &C::OnSkipReference);
  return t;
}

const pf::MethodTable& ResolveSyncConflictsDlg::methods() const {
  return classMethods();
}
