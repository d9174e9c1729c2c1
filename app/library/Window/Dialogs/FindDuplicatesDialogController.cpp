/*
 * Shows two records side by side in a modal window and hands back the user's choice as a number.
 * resolve makes a controller, stores the pair and the progress text, then runs it through doModal.
 * Loading the nib connects the outlets and awakeFromNib fills them, so the pair must be stored
 * before the load. The button actions settle m_ret first and then call closeWindow, which ends the
 * modal run; doModal returns m_ret.
 */
#include "app/library/Window/Dialogs/FindDuplicatesDialogController.h"

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Records/OZRecord.h"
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

}  // namespace

FindDuplicatesDialogController::FindDuplicatesDialogController() = default;

// awakeFromNib ties each table to the other, so both ties are cut before the controller goes. The
// outlets are weak, hence the test that each table still exists.
FindDuplicatesDialogController::~FindDuplicatesDialogController() {
  if (OZRefItemTable* left = leftRefItemTable.get()) left->stopSynchronizing();
  if (OZRefItemTable* right = rightRefItemTable.get()) right->stopSynchronizing();
}

// Must run before doModal, since awakeFromNib reads both the text and the record list while the
// window loads.
void FindDuplicatesDialogController::init_text_document_list(
    HVServices::IRecordList* records, const pf::String& text, LibraryDocument* document,
    const std::vector<HVServices::FieldID>& differing) {
  m_count = text;
  init_document_list(records, document, differing);
}

// The modal run's own code is dropped, because the actions leave the answer in m_ret. It starts at
// 0, so a failed load gives the same answer as a stopped run.
std::int64_t FindDuplicatesDialogController::doModal() {
  // A builder that succeeds without setting a window would leave nothing to run, so both results
  // are tested.
  if (!pf::NibRegistry::shared().load(kNibName, *this) || !isWindowLoaded()) {
    pf::Runtime::current().log("Unable to load FindDuplicatesDialog");
    return m_ret;
  }
  (void)pf::Application::shared().runModalForWindow(*window());
  return m_ret;
}

// A new controller for each pair means m_ret starts at 0 again and no earlier choice leaks in. The
// local reference keeps the controller alive until the modal run is over.
std::int64_t FindDuplicatesDialogController::resolve(
    LibraryDocument* document, HVServices::IRecordList* pair, const pf::String& title,
    const std::vector<HVServices::FieldID>& differing) {
  auto dialog = pf::make<FindDuplicatesDialogController>();
  dialog->init_text_document_list(pair, title, document, differing);
  return dialog->doModal();
}

void FindDuplicatesDialogController::awakeFromNib() {
  if (pf::TextField* field = comparingTextField.get()) duplicateSetCount(*field);
  // The members are references to the outlets themselves, so one loop body serves both sides. The
  // index is the record's place in the list: 0 left, 1 right.
  struct Side {
    long index;
    pf::Weak<pf::TextField>& header;
    pf::Weak<OZRefItemTable>& table;
    pf::Weak<pf::TextField>& type;
    pf::Weak<pf::TextField>& stamp;
  };
  for (Side side :
       {Side{0, leftCitationHeader, leftRefItemTable, leftRefType, leftTimeStamp},
        Side{1, rightCitationHeader, rightRefItemTable, rightReftype, rightTimeStamp}}) {
    // The try is inside the loop, so a failure on the left still lets the right side be filled.
    // Fields set before the failure keep their new text.
    try {
      OZRecord record;
      if (m_recordList) LoadXML(m_recordList.get(), side.index, record);
      if (pf::TextField* header = side.header.get())
        setCitationHeader_textField(side.index, *header);
      if (OZRefItemTable* table = side.table.get()) _init_view_view(record, *table);
      if (pf::TextField* type = side.type.get()) setReferenceTypeField_textField(record, *type);
      if (pf::TextField* stamp = side.stamp.get()) setTimestamps_textField(record, *stamp);
    } catch (...) {
      // Reported where it failed; the side stays as loaded.
      Common::LogCaught();
    }
  }
  // The two tables scroll together.
  if (leftRefItemTable && rightRefItemTable) {
    // The tie is made in both directions and only when both tables exist; the destructor undoes
    // each direction separately.
    leftRefItemTable->setSynchronizedScrollView(rightRefItemTable.get());
    rightRefItemTable->setSynchronizedScrollView(leftRefItemTable.get());
  }
  DualRefItemViewsDialogBase::awakeFromNib();
}

// 2 stands for the left side. The save comes first because it settles m_ret, which closeWindow
// then passes on.
void FindDuplicatesDialogController::onClickKeepOrigRecord(pf::Object*) {
  _save_record(2);
  closeWindow();
}

// 3 stands for the right side; the order of save and close matters as for the left.
void FindDuplicatesDialogController::onClickKeepDupeRecord(pf::Object*) {
  _save_record(3);
  closeWindow();
}

// Nothing is saved here; 1 is the answer for a skipped pair.
void FindDuplicatesDialogController::onSkip(pf::Object*) {
  m_ret = 1;
  closeWindow();
}

// Callers set m_ret beforehand, as its value at this moment becomes the code of the modal run.
void FindDuplicatesDialogController::closeWindow() {
  if (pf::Window* w = window()) w->orderOut(nullptr);
  pf::Application::shared().stopModalWithCode(m_ret);
}

// m_count holds the finished progress text, not a number, so it is shown as it is.
void FindDuplicatesDialogController::duplicateSetCount(pf::TextField& field) {
  field.setStringValue(m_count);
}

// The side is the list index, 0 or 1, not the 2 or 3 that _save_record takes.
void FindDuplicatesDialogController::setCitationHeader_textField(long side, pf::TextField& field) {
  field.setStringValue(_get_citation_header(side));
}

// A type that cannot be had leaves the label alone in the field instead of failing the whole side.
void FindDuplicatesDialogController::setReferenceTypeField_textField(const OZRecord& record,
                                                                     pf::TextField& field) {
  field.setStringValue(localized("Ref Type: ") + pf::String(u" ") +
                       _get_ref_type(record).value_or(pf::String()));
}

void FindDuplicatesDialogController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<FindDuplicatesDialogController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 760, 560));
    window->setTitle(localized("Find Duplicates"));
    pf::View* content = window->contentView();
    // Labels are 20 high and read-only. The columns are 350 wide: the left runs from 20 to 370,
    // the right from 390 to 740, which leaves a margin of 20 in the 760 wide window.
    auto label = [&](double x, double y, double w) {
      auto field = nib.make<pf::TextField>(pf::Rect(x, y, w, 20));
      field->setEditable(false);
      content->addSubview(field);
      return field;
    };
    auto comparing = label(20, 528, 720);
    auto leftHeader = label(20, 500, 350), rightHeader = label(390, 500, 350);
    auto leftType = label(20, 476, 350), rightType = label(390, 476, 350);
    auto leftStamp = label(20, 452, 350), rightStamp = label(390, 452, 350);
    // The tables reach from 60 up to 440, just under the date labels at 452.
    auto leftTable = makeSideTable(nib, *content, pf::Rect(20, 60, 350, 380));
    auto rightTable = makeSideTable(nib, *content, pf::Rect(390, 60, 350, 380));
    const DialogButtons button = DialogButtons(nib, owner, content).inRow(16, 28, 130);
    (void)button(20, localized("Help"), "onHelpButton:");
    auto cancel = button(330, localized("Cancel"), "onCancel:");
    auto skip = button(470, localized("Skip"), "onSkip:");
    // 20 + 140 puts this button at 160, one step of 140 to the right of Help.
    auto keepLeft = button(20 + 140, localized("Keep Left"), "onClickKeepOrigRecord:");
    auto keepRight = button(610, localized("Keep Right"), "onClickKeepDupeRecord:");
    // The outlets are set together once every control exists. They are weak and do not own the
    // controls.
    nib.connect([&owner, window, comparing, leftHeader, rightHeader, leftType, rightType, leftStamp,
                 rightStamp, leftTable, rightTable, cancel, skip, keepLeft, keepRight] {
      owner.setWindow(window);
      owner.comparingTextField = comparing;
      owner.leftCitationHeader = leftHeader;
      owner.rightCitationHeader = rightHeader;
      owner.leftRefType = leftType;
      owner.rightReftype = rightType;
      owner.leftTimeStamp = leftStamp;
      owner.rightTimeStamp = rightStamp;
      owner.leftRefItemTable = leftTable;
      owner.rightRefItemTable = rightTable;
      owner.cancelButton = cancel;
      owner.skipButton = skip;
      owner.keepLeftRecordButton = keepLeft;
      owner.keepRightRecordButton = keepRight;
    });
    return true;
  });
}

// The names must match the action strings given to the buttons in registerNibs. The base table is
// passed in because the Help and Cancel actions are not listed here.
const pf::MethodTable& FindDuplicatesDialogController::classMethods() {
  static const auto t =
      pf::MethodTable::of<FindDuplicatesDialogController>(
          DualRefItemViewsDialogBase::classMethods())
          .action("onClickKeepOrigRecord:", &FindDuplicatesDialogController::onClickKeepOrigRecord)
          .action("onClickKeepDupeRecord:", &FindDuplicatesDialogController::onClickKeepDupeRecord)
          .action("onSkip:", &FindDuplicatesDialogController::onSkip);
  return t;
}

const pf::MethodTable& FindDuplicatesDialogController::methods() const {
  return classMethods();
}
