/*
 * Runs a small modal dialog that turns a field pattern into three pop-up choices and back. run
 * makes the dialog, initWithFieldSpec stores the pattern and loads the window, and awakeFromNib
 * fills the pop-ups before selecting the pattern's fields in them. A change in a pop-up re-checks
 * whether OK may be pressed. OK stores the new pattern in m_strOutputFieldSpec and ends the modal
 * loop, after which the completion reads it. Parsing, building and judging patterns is left to
 * PdfRenameFieldSpec.
 */
#include "app/library/Window/Dialogs/PdfRenameOptionsDialogController.h"

#include "HVServices/ResultCodes.h"
#include "app/core/Application/RefTypeLookup.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/DialogButtons.h"
#include "app/core/Window/GUIPopupLoaders.h"
#include "app/library/PdfRenameFieldSpec.h"
#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

PdfRenameOptionsDialogController::PdfRenameOptionsDialogController() = default;

PdfRenameOptionsDialogController::~PdfRenameOptionsDialogController() = default;

bool PdfRenameOptionsDialogController::initWithFieldSpec(const std::wstring& spec) {
  // Stored before the load, because loading leads to awakeFromNib, whose reloadData reads it.
  m_strInputFieldSpec = spec;
  m_strOutputFieldSpec.clear();
  return pf::NibRegistry::shared().load(kNibName, *this) && isWindowLoaded();
}

// The order here is the order of the fields in the pattern. An outlet that is gone stays in the
// list as null, so the others keep their positions; callers must test each entry.
std::vector<pf::PopUpButton*> PdfRenameOptionsDialogController::popups() const {
  return {sortField1.get(), sortField2.get(), sortField3.get()};
}

// The items must exist before reloadData, which can only select what a pop-up already holds.
void PdfRenameOptionsDialogController::awakeFromNib() {
  loadPopups();
  reloadData();
}

void PdfRenameOptionsDialogController::loadPopups() {
  for (pf::PopUpButton* popup : popups())
    if (popup) loadFieldsIntoPopup(*popup);
}

void PdfRenameOptionsDialogController::loadFieldsIntoPopup(pf::PopUpButton& popup) {
  popup.removeAllItems();
  // "None" gets no represented object, which is how getFieldfromPopup comes to answer 0 for it.
  popup.addItemWithTitle(Common::localized("None"));
  (void)LoadSpecialFieldsIntoPopup(popup, kFieldList, true, -1);
  popup.selectItemAtIndex(0);
}

// Pairs ids with pop-ups by position and stops at the shorter list: with two ids the third pop-up
// stays on "None", and a fourth id would be dropped.
void PdfRenameOptionsDialogController::reloadData() {
  std::vector<HVServices::FieldID> ids;
  parseFieldSpecString_idList(m_strInputFieldSpec, ids);
  const std::vector<pf::PopUpButton*> all = popups();
  for (std::size_t i = 0; i < all.size() && i < ids.size(); ++i)
    if (all[i]) setPopup_fromField(*all[i], ids[i]);
  // Sets the first state of OK; later changes reach it through onPopupButton.
  checkOkButtonState();
}

HVServices::FieldID PdfRenameOptionsDialogController::getFieldfromPopup(
    const pf::PopUpButton& popup) {
  const pf::MenuItem* item = popup.selectedItem();
  if (!item || !item->representedObject().isInteger()) return 0;
  return static_cast<HVServices::FieldID>(item->representedObject().integerValue(0));
}

void PdfRenameOptionsDialogController::setPopup_fromField(pf::PopUpButton& popup,
                                                          HVServices::FieldID field) {
  // A field that is not among the items gives a negative index, and the pop-up keeps its present
  // selection.
  const long index = popup.indexOfItemWithRepresentedObject(pf::Value(field));
  if (index >= 0) popup.selectItemAtIndex(index);
}

// Collects one id per pop-up, 0 for "None" or a missing outlet, and lets CanAccept decide.
// onOKButton collects them the same way, so what was judged is what gets built.
void PdfRenameOptionsDialogController::checkOkButtonState() {
  std::vector<HVServices::FieldID> chosen;
  for (pf::PopUpButton* popup : popups())
    chosen.push_back(popup ? getFieldfromPopup(*popup) : 0);
  if (pf::Button* ok = okButton.get()) ok->setEnabled(PdfRenameFieldSpec::CanAccept(chosen));
}

void PdfRenameOptionsDialogController::onPopupButton(pf::Object*) {
  checkOkButtonState();
}

void PdfRenameOptionsDialogController::onOKButton(pf::Object*) {
  std::vector<HVServices::FieldID> chosen;
  for (pf::PopUpButton* popup : popups())
    chosen.push_back(popup ? getFieldfromPopup(*popup) : 0);
  // Must be set before endSheet, since the completion reads it as soon as the modal loop returns.
  m_strOutputFieldSpec = PdfRenameFieldSpec::FromPopups(chosen);
  endSheet(1);
}

void PdfRenameOptionsDialogController::onCancelButton(pf::Object*) {
  m_strOutputFieldSpec.clear();
  endSheet(0);
}

// The code given here becomes the result of runModalForWindow in beginSheetModalForWindow.
void PdfRenameOptionsDialogController::endSheet(long code) {
  if (pf::Window* w = window()) w->orderOut(nullptr);
  pf::Application::shared().stopModalWithCode(code);
}

// Blocks until endSheet is called, and calls the completion before returning. Without a window it
// returns at once and the completion is not called.
void PdfRenameOptionsDialogController::beginSheetModalForWindow(
    pf::Window*, const std::function<void(long)>& completion) {
  pf::Window* sheet = window();
  if (!sheet) return;
  // Holds a reference to the dialog, so it outlives the modal loop and the completion even if
  // another owner lets go of it meanwhile.
  pf::Ref<pf::Object> keep(this);
  const long code = pf::Application::shared().runModalForWindow(*sheet);
  if (completion) completion(code == 1 ? 1 : 0);
}

std::optional<std::wstring> PdfRenameOptionsDialogController::run(pf::Window* parent,
                                                                  const std::wstring& spec) {
  auto dialog = pf::make<PdfRenameOptionsDialogController>();
  if (!dialog->initWithFieldSpec(spec)) {
    pf::Runtime::current().log(kNibError);
    return std::nullopt;
  }
  std::optional<std::wstring> chosen;
  // Capturing locals by reference works because the completion runs before this call returns.
  dialog->beginSheetModalForWindow(parent, [&](long code) {
    if (code == 1) chosen = dialog->getFieldSpec();
  });
  return chosen;
}

void PdfRenameOptionsDialogController::parseFieldSpecString_idList(
    const std::wstring& spec, std::vector<HVServices::FieldID>& ids) {
  ids = PdfRenameFieldSpec::Parse(spec);
}

void PdfRenameOptionsDialogController::buildFieldSpecString_specString(
    const std::vector<HVServices::FieldID>& ids, std::wstring& spec) {
  spec = PdfRenameFieldSpec::Build(ids);
}

void PdfRenameOptionsDialogController::buildFieldSpecDisplayText_displayText(
    const std::wstring& spec, std::wstring& text) {
  const std::optional<std::wstring> shown =
      PdfRenameFieldSpec::DisplayText(spec, [](HVServices::FieldID id) {
        const pf::String name = GetFieldName(id, kFieldList);
        return name.empty() ? std::nullopt : name.wide();
      });
  // FailOnError throws here, so the line below is reached only with a value, and text is left
  // untouched on failure.
  if (!shown) HVServices::FailOnError(HVServices::kErrNoProperty);
  text = *shown;
}

void PdfRenameOptionsDialogController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<PdfRenameOptionsDialogController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 360, 200));
    window->setTitle(Common::localized("Rename PDFs"));
    pf::View* content = window->contentView();
    // Builds one pop-up at the given height, wired to onPopupButton. The three heights are 34
    // apart and a pop-up is 26 high, which leaves gaps of 8.
    auto popup = [&](double y) {
      auto p = nib.make<pf::PopUpButton>(pf::Rect(20, y, 320, 26));
      p->setTarget(&owner);
      p->setAction(pf::Selector("onPopupButton:"));
      content->addSubview(p);
      return p;
    };
    auto first = popup(150), second = popup(116), third = popup(82);
    const DialogButtons button = DialogButtons(nib, owner, content).inRow(16, 28, 100);
    (void)button(130, Common::localized("Cancel"), "onCancelButton:");
    auto ok = button(240, Common::localized("OK"), "onOKButton:");
    // The outlets are weak and are filled here, once all the controls exist.
    nib.connect([&owner, window, first, second, third, ok] {
      owner.setWindow(window);
      owner.sortField1 = first;
      owner.sortField2 = second;
      owner.sortField3 = third;
      owner.okButton = ok;
    });
    return true;
  });
}

// Built once, on top of the base class's table. The selector strings must match those given to the
// controls in registerNibs, or a click finds no method.
const pf::MethodTable& PdfRenameOptionsDialogController::classMethods() {
  static const auto t =
      pf::MethodTable::of<PdfRenameOptionsDialogController>(pf::WindowController::classMethods())
          .action("onPopupButton:", &PdfRenameOptionsDialogController::onPopupButton)
          .action("onOKButton:", &PdfRenameOptionsDialogController::onOKButton)
          .action("onCancelButton:", &PdfRenameOptionsDialogController::onCancelButton);
  return t;
}

const pf::MethodTable& PdfRenameOptionsDialogController::methods() const {
  return classMethods();
}
