/*
 * Shows two records side by side, lets the user copy differing fields from the left table into the
 * right one, and reports the decision as a number. review passes the pair, the differing fields
 * and the position to a new dialog, and doModal loads the window and runs it. awakeFromNib fills
 * both tables, locks them and starts watching text edits. The right table's read-only flag doubles
 * as the dialog's mode: locked means merging and editing are on offer, unlocked means the user is
 * editing. The button handlers leave their answer in m_ret and stop the modal loop through
 * closeWindow.
 */
#include "app/library/Window/Dialogs/RecordUpdateDialogController.h"

#include <string>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Window/DialogButtons.h"
#include "app/core/Window/TextEditWatch.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Application.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"

namespace {

using Common::localized;

// Fills a localized format's "%d" and "%@" placeholders in order; "%%" is a per-cent sign.
std::u16string fillReviewFormat(const std::u16string& format,
                                const std::vector<std::u16string>& values) {
  // One pass over the format, so a per-cent sign inside an inserted value is not expanded again.
  // With the values 2, 5 and "Smith", "Reference %d of %d - [%@]" becomes "Reference 2 of 5 -
  // [Smith]".
  std::u16string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size()) {
      const char16_t kind = format[i + 1];
      if (kind == u'%') {
        out += u'%';
        ++i;
        continue;
      }
      if (kind == u'd' || kind == u'@') {
        // A placeholder with no value left is dropped from the text; values beyond the last
        // placeholder are ignored.
        if (next < values.size()) out += values[next++];
        ++i;
        continue;
      }
    }
    // Reached by ordinary characters, by a lone "%" at the end and by a "%" before an unlisted
    // letter, all of which are kept as they are.
    out += format[i];
  }
  return out;
}

// The text holds just digits and perhaps a minus sign, so widening it character by character is
// enough.
std::u16string reviewDecimal(long value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// A missing row content and an empty one both count as no text.
bool reviewRowHasText(const pf::AttributedString* contents) {
  return contents && contents->length() > 0;
}

}  // namespace

RecordUpdateDialogController::RecordUpdateDialogController() = default;

// The edit watch stops first because its callback holds a bare this. The tables are then unlinked,
// as each was given a pointer to the other in awakeFromNib.
RecordUpdateDialogController::~RecordUpdateDialogController() {
  m_textEdits.stop();
  if (OZRefItemTable* left = leftRefItemTable.get()) left->stopSynchronizing();
  if (OZRefItemTable* right = rightRefItemTable.get()) right->stopSynchronizing();
}

// Must run before doModal: the window title and the state of Skip are taken from these two numbers
// while the window loads.
void RecordUpdateDialogController::init_document_list_current_totalRecords(
    HVServices::IRecordList* records, LibraryDocument* document,
    const std::vector<HVServices::FieldID>& differing, long current, long total) {
  m_nCurrentRecord = current;
  m_nTotalRecords = total;
  init_document_list(records, document, differing);
}

// Answers m_ret and ignores the code the modal loop ended with, so a handler may still set m_ret
// after closeWindow, as the merge paths do.
std::int64_t RecordUpdateDialogController::doModal() {
  if (!pf::NibRegistry::shared().load(kNibName, *this) || !isWindowLoaded()) {
    pf::Runtime::current().log("Unable to load RecordUpdateDialog.xib");
    return m_ret;
  }
  (void)pf::Application::shared().runModalForWindow(*window());
  m_textEdits.stop();
  return m_ret;
}

std::int64_t RecordUpdateDialogController::review(LibraryDocument* document,
                                                  HVServices::IRecordList* pair,
                                                  const std::vector<HVServices::FieldID>& differing,
                                                  long current, long total) {
  auto dialog = pf::make<RecordUpdateDialogController>();
  dialog->init_document_list_current_totalRecords(pair, document, differing, current, total);
  return dialog->doModal();
}

// Side 0 is the found record on the left, side 1 the user's reference on the right. The right
// record is kept beyond the loop because the reference type line is made from it.
void RecordUpdateDialogController::awakeFromNib() {
  OZRecord right;
  for (long side : {0L, 1L}) {
    OZRefItemTable* table = (side == 0 ? leftRefItemTable : rightRefItemTable).get();
    // The try block is inside the loop, so a failure on one side does not keep the other from
    // being loaded.
    try {
      OZRecord record;
      if (m_recordList) LoadXML(m_recordList.get(), side, record);
      if (side == 1) right = record;
      if (table) _init_view_view(record, *table);
    } catch (...) {
      // Reported where it failed; the side stays as loaded.
      Common::LogCaught();
    }
    // Outside the try block, so a side that failed to load is locked as well.
    if (table) table->setReadOnly(true);
  }
  if (pf::Window* w = window()) {
    const std::u16string format =
        localized("Review Available Updates for Reference %d of %d Selected - [%@]").units();
    w->setTitle(pf::String(
        fillReviewFormat(format, {reviewDecimal(m_nCurrentRecord), reviewDecimal(m_nTotalRecords),
                                  _get_citation_header(1).units()})));
    w->setDelegate(this);
  }
  if (pf::TextField* type = refTypeTextField.get())
    type->setStringValue(pf::String(
        fillReviewFormat(u"%@: %@", {localized("Reference Type").units(),
                                     _get_ref_type(right).value_or(pf::String()).units()})));
  _updateButtonState();
  // The callback refreshes the buttons on each edit, so Save Updates follows the typing. Its bare
  // this is why the ways out of the dialog call stop.
  m_textEdits.watch(nullptr, [this](const pf::Notification& n) { onTextChange(n); });
  // Linked in both directions, so scrolling either table moves the other; this needs both tables.
  if (leftRefItemTable && rightRefItemTable) {
    leftRefItemTable->setSynchronizedScrollView(rightRefItemTable.get());
    rightRefItemTable->setSynchronizedScrollView(leftRefItemTable.get());
  }
  DualRefItemViewsDialogBase::awakeFromNib();
}

// Derives the button states from the right table and the position, so it must be called after each
// change to the lock or the contents. Without a right table, saving, merging and editing are all
// off.
void RecordUpdateDialogController::_updateButtonState() {
  OZRefItemTable* right = rightRefItemTable.get();
  const bool readOnly = right && right->readOnly();
  // Looks for one differing field that has a row but no text on the right; the first one found
  // settles it. Fields without a row are passed over, as _merge_fields does.
  bool anyEmpty = false;
  if (right && readOnly)
    for (HVServices::FieldID field : m_diffList) {
      const std::int64_t row = right->RowIDforFieldID(field);
      if (row >= 0 &&
          !reviewRowHasText(right->getAttributedContentsForRow(static_cast<std::int32_t>(row)))) {
        anyEmpty = true;
        break;
      }
    }
  if (pf::Button* b = saveUpdatesButton.get()) b->setEnabled(right && right->recordChanged());
  if (pf::Button* b = mergeAllButton.get()) b->setEnabled(readOnly);
  if (pf::Button* b = editReferenceButton.get()) b->setEnabled(readOnly);
  if (pf::Button* b = mergeEmptyButton.get()) b->setEnabled(readOnly && anyEmpty);
  // Off on the last reference: at 3 of 3 there is no next one to skip to.
  if (pf::Button* b = skipButton.get()) b->setEnabled(m_nCurrentRecord != m_nTotalRecords);
}

// Leaves the right table unlocked. _show_global_edit_option locks it again when the dialog stays
// open; the other paths close the window.
void RecordUpdateDialogController::_merge_fields(bool emptyOnly) {
  OZRefItemTable* left = leftRefItemTable.get();
  OZRefItemTable* right = rightRefItemTable.get();
  if (!left || !right) return;
  right->setReadOnly(false);
  for (HVServices::FieldID field : m_diffList) {
    const std::int64_t from = left->RowIDforFieldID(field);
    const std::int64_t to = right->RowIDforFieldID(field);
    // A field must have a row in both tables to be copied.
    if (from < 0 || to < 0) continue;
    const pf::AttributedString* found =
        left->getAttributedContentsForRow(static_cast<std::int32_t>(from));
    // An empty found field is passed over in both modes, so merging does not wipe text the user
    // has.
    if (!reviewRowHasText(found)) continue;
    if (emptyOnly &&
        reviewRowHasText(right->getAttributedContentsForRow(static_cast<std::int32_t>(to))))
      continue;
    right->setAttributedContents_forRow(*found, static_cast<std::int32_t>(to));
    // Marks the row as changed explicitly, because this edit comes from code and not from typing.
    right->setRowChanged(to);
  }
}

// The last reference has nothing after it, so the question is left out there. Elsewhere the
// question comes first, and nothing is merged until it is answered.
void RecordUpdateDialogController::mergeAndMaybeApplyToAll(bool emptyOnly) {
  if (m_nCurrentRecord == m_nTotalRecords) {
    _merge_fields(emptyOnly);
    _save_record(3);
    closeWindow();
    // Replaces whatever m_ret held after saving, so the caller learns that the choice covers the
    // remaining references and not merely that this one was saved.
    m_ret = emptyOnly ? kUpdateEmpty : kUpdateAll;
    return;
  }
  auto alert = pf::make<pf::Alert>();
  alert->setAlertStyle(pf::AlertStyle::Warning);
  alert->setMessageText(
      localized("Would you like to do this for all remaining references with updates?"));
  alert->setInformativeText(localized("Select No to review reference updates individually."));
  (void)alert->addButtonWithTitle(localized("No"));
  (void)alert->addButtonWithTitle(localized("Yes"));
  // The platform's sheets complete at once; the answer is handled as their completion is.
  const long answer = alert->runModal();
  // Alert buttons are numbered from 1000 in the order they were added: "No" is 1000 and "Yes" is
  // 1001.
  _show_global_edit_option(answer == 1001 ? 1 : 0, emptyOnly);
}

// The merge happens for both answers; the answer decides only whether it is saved and the dialog
// closed at once.
void RecordUpdateDialogController::_show_global_edit_option(long answer, bool emptyOnly) {
  _merge_fields(emptyOnly);
  if (answer == 1) {
    _save_record(3);
    closeWindow();
    m_ret = emptyOnly ? kUpdateEmpty : kUpdateAll;
    return;
  }
  // Reviewed one by one: the merged values wait for Save Updates, Skip or Cancel.
  if (OZRefItemTable* right = rightRefItemTable.get()) right->setReadOnly(true);
  _updateButtonState();
}

void RecordUpdateDialogController::onClickMergeAllButton(pf::Object*) {
  mergeAndMaybeApplyToAll(false);
}

void RecordUpdateDialogController::onClickMergeEmptyButton(pf::Object*) {
  mergeAndMaybeApplyToAll(true);
}

// Unlocking the right table turns off both merge buttons and this one through _updateButtonState.
void RecordUpdateDialogController::onClickEditReferenceButton(pf::Object*) {
  if (OZRefItemTable* right = rightRefItemTable.get()) right->setReadOnly(false);
  _updateButtonState();
}

// Sets no answer itself: closeWindow passes on what m_ret holds after _save_record.
void RecordUpdateDialogController::onClickSaveUpdatesButton(pf::Object*) {
  _save_record(3);
  closeWindow();
}

void RecordUpdateDialogController::onClickSkipButton(pf::Object*) {
  m_ret = kSkip;
  closeWindow();
}

void RecordUpdateDialogController::onCancel(pf::Object*) {
  m_ret = kCancelled;
  closeWindow();
}

void RecordUpdateDialogController::onTextChange(const pf::Notification&) {
  _updateButtonState();
}

// Does not call closeWindow, since returning true lets the window close by itself. The modal loop
// still has to be stopped here, or doModal would not return.
std::optional<bool> RecordUpdateDialogController::windowShouldClose(pf::Window&) {
  m_ret = kCancelled;
  m_textEdits.stop();
  pf::Application::shared().stopModalWithCode(m_ret);
  return true;
}

// Hides the window and ends the modal loop. The handler that called it runs on to its end before
// doModal reads m_ret.
void RecordUpdateDialogController::closeWindow() {
  m_textEdits.stop();
  if (pf::Window* w = window()) w->orderOut(nullptr);
  pf::Application::shared().stopModalWithCode(m_ret);
}

void RecordUpdateDialogController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<RecordUpdateDialogController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 780, 580),
                                       pf::WindowStyleTitled | pf::WindowStyleClosable);
    pf::View* content = window->contentView();
    auto refType = nib.make<pf::TextField>(pf::Rect(390, 540, 370, 20));
    refType->setEditable(false);
    auto foundLabel = nib.make<pf::TextField>(pf::Rect(20, 540, 350, 20));
    foundLabel->setEditable(false);
    foundLabel->setStringValue(localized("Available Updates"));
    content->addSubviews({refType, foundLabel});
    auto leftTable = makeSideTable(nib, *content, pf::Rect(20, 60, 360, 470));
    auto rightTable = makeSideTable(nib, *content, pf::Rect(400, 60, 360, 470));
    // Each button is given its x and its width. The row ends at 655 + 105 = 760, the right edge of
    // the right table (400 + 360).
    const DialogButtons button = DialogButtons(nib, owner, content).inRow(16, 28, 0);
    (void)button(20, 60, localized("Help"), "onHelpButton:");
    auto mergeAll = button(90, 130, localized("Update All Fields"), "onClickMergeAllButton:");
    auto mergeEmpty =
        button(225, 140, localized("Update Empty Fields"), "onClickMergeEmptyButton:");
    auto edit = button(370, 110, localized("Edit Reference"), "onClickEditReferenceButton:");
    // The last argument is the Escape character, so that key presses Cancel.
    auto cancel = button(485, 80, localized("Cancel"), "onCancel:", u"\x1b");
    auto skip = button(570, 80, localized("Skip"), "onClickSkipButton:");
    auto save = button(655, 105, localized("Save Updates"), "onClickSaveUpdatesButton:");
    // Fills the outlets, some of them declared in the base class, once all the controls exist.
    nib.connect([&owner, window, refType, leftTable, rightTable, mergeAll, mergeEmpty, edit, cancel,
                 skip, save] {
      owner.setWindow(window);
      owner.refTypeTextField = refType;
      owner.leftRefItemTable = leftTable;
      owner.rightRefItemTable = rightTable;
      owner.mergeAllButton = mergeAll;
      owner.mergeEmptyButton = mergeEmpty;
      owner.editReferenceButton = edit;
      owner.cancelButton = cancel;
      owner.skipButton = skip;
      owner.saveUpdatesButton = save;
    });
    return true;
  });
}

// Extends the base's table; "onCancel:" is listed so that the Cancel button reaches this class's
// handler, which answers 4.
const pf::MethodTable& RecordUpdateDialogController::classMethods() {
  using C = RecordUpdateDialogController;
  static const auto t = pf::MethodTable::of<C>(DualRefItemViewsDialogBase::classMethods())
                            .action("onClickMergeAllButton:", &C::onClickMergeAllButton)
                            .action("onClickMergeEmptyButton:", &C::onClickMergeEmptyButton)
                            .action("onClickEditReferenceButton:", &C::onClickEditReferenceButton)
                            .action("onClickSaveUpdatesButton:", &C::onClickSaveUpdatesButton)
                            .action("onClickSkipButton:", &C::onClickSkipButton)
                            .action("onCancel:", &C::onCancel);
  return t;
}

const pf::MethodTable& RecordUpdateDialogController::methods() const {
  return classMethods();
}
