/*
 * Builds the small modal dialogs for finding text, choosing a zoom and going to a page. A shared
 * base makes the window and its buttons, whose actions are found by name in each dialog's method
 * table. A caller hands over the pane controller and a start value through an initDialog method
 * and then runs the dialog; its buttons pass the field's or menu's value to that controller. A
 * search leaves the window open, while OK, Cancel and Close end in finish.
 */
#include "app/pdfview/Window/PDFToolbarDialogs.h"

#include <string>

#include "pf/MethodTable.h"
#include "pf/ui/Application.h"

namespace Refloom {

namespace {

constexpr int kDialogZoomSteps[] = {10,  25,  50,  75,   100,  125,  150,
                                    200, 400, 800, 1600, 2400, 3200, 6400};

// Bytes that are not valid UTF-8 give an empty string instead of a failure.
pf::String dialogText(const std::string& s) {
  return pf::String::fromUtf8(s).value_or(pf::String());
}

}  // namespace

PDFToolbarDialog::PDFToolbarDialog(const char* title, double width) {
  m_window = pf::make<pf::Window>(pf::Rect(0, 0, width, 96));
  m_window->setTitle(dialogText(title));
}

PDFToolbarDialog::~PDFToolbarDialog() = default;

// The action is looked up by name on this dialog, so the name must stand in the subclass's
// methods() table. Buttons are 84 wide, which the x values must allow for: in the find dialog 64,
// 152 and 244 end at 148, 236 and 328, inside its width of 340.
pf::Ref<pf::Button> PDFToolbarDialog::addButton(const char* title, const char* action, double x) {
  auto button = pf::make<pf::Button>(pf::Rect(x, 12, 84, 26), dialogText(title));
  button->setTarget(this);
  button->setAction(pf::Selector(action));
  m_window->contentView()->addSubview(button);
  return button;
}

long PDFToolbarDialog::runModal() {
  return pf::Application::shared().runModalForWindow(*m_window);
}

void PDFToolbarDialog::finish() {
  m_window->close();
  // The application may be absent, in which case there is no modal run to stop and closing the
  // window is enough.
  if (pf::Application* app = pf::Application::sharedIfAny()) app->stopModal();
}

void PDFToolbarDialog::OnClose(pf::Object*) {
  finish();
}

// --- find

PDFFindDialogController::PDFFindDialogController() : PDFToolbarDialog("Find", 340) {
  m_searchField = pf::make<pf::TextField>(pf::Rect(12, 56, 316, 24));
  m_searchField->setIdentifier("PDFFindDialogField");
  m_searchField->setTarget(this);
  m_searchField->setAction(pf::Selector("textDidChange:"));
  m_window->contentView()->addSubview(m_searchField);
  m_prevButton = addButton("Previous", "onPrevButton:", 64);
  m_nextButton = addButton("Next", "onNextButton:", 152);
  (void)addButton("Close", "OnClose:", 244);
  // Comes last because it sets the state of both buttons, which must exist by then; without text
  // both start disabled.
  textDidChange();
}

void PDFFindDialogController::initDialog_text(PDFDisplayController* controller,
                                              const pf::String& value) {
  m_displayController = pf::Ref<PDFDisplayController>(controller);
  // An empty value leaves the field as it is, so a term from an earlier use stays. The buttons are
  // then matched to whatever text the field holds.
  if (!value.empty()) m_searchField->setStringValue(value);
  textDidChange();
}

void PDFFindDialogController::textDidChange() {
  const bool any = !m_searchField->stringValue().empty();
  m_nextButton->setEnabled(any);
  m_prevButton->setEnabled(any);
}

void PDFFindDialogController::onNextButton(pf::Object*) {
  const pf::String wanted = m_searchField->stringValue();
  // Checked here as well as through the button's state, since the controller is null until
  // initDialog_text supplies one.
  if (m_displayController && !wanted.empty())
    (void)m_displayController->doViewFind_backwards(wanted, false);
}

void PDFFindDialogController::onPrevButton(pf::Object*) {
  const pf::String wanted = m_searchField->stringValue();
  if (m_displayController && !wanted.empty())
    (void)m_displayController->doViewFind_backwards(wanted, true);
}

const pf::MethodTable& PDFFindDialogController::methods() const {
  // The table extends pf::Object's and not one of the dialog base, so OnClose, though inherited,
  // has to be listed in each dialog's own table.
  static const auto t = pf::MethodTable::of<PDFFindDialogController>(pf::Object::classMethods())
                            .action("onNextButton:", &PDFFindDialogController::onNextButton)
                            .action("onPrevButton:", &PDFFindDialogController::onPrevButton)
                            .action("textDidChange:", &PDFFindDialogController::textDidChange)
                            .action("OnClose:", &PDFFindDialogController::OnClose);
  return t;
}

// --- zoom

PDFZoomDialogController::PDFZoomDialogController() : PDFToolbarDialog("Zoom", 260) {
  m_zoomMenu = pf::make<pf::PopUpButton>(pf::Rect(12, 56, 236, 26));
  m_zoomMenu->setIdentifier("PDFZoomDialogMenu");
  m_window->contentView()->addSubview(m_zoomMenu);
  (void)addButton("Cancel", "OnClose:", 72);
  (void)addButton("OK", "OnOK:", 164);
  loadZoomMenu();
}

void PDFZoomDialogController::setZoomVector() {
  m_vZoom.assign(std::begin(kDialogZoomSteps), std::end(kDialogZoomSteps));
}

void PDFZoomDialogController::loadZoomMenu() {
  // Steps and items are both replaced, so a repeated call adds no duplicates and drops an item
  // that initDialog_zoom appended.
  setZoomVector();
  m_zoomMenu->removeAllItems();
  for (int step : m_vZoom)
    m_zoomMenu->addItemWithTitle(dialogText(std::to_string(step) + "%"));
}

void PDFZoomDialogController::initDialog_zoom(PDFDisplayController* controller, double percent) {
  m_displayController = pf::Ref<PDFDisplayController>(controller);
  m_actualZoom = static_cast<int>(percent);
  const pf::String title = dialogText(std::to_string(m_actualZoom) + "%");
  // A zoom that is no step gets an item of its own at the end. For example 137.8 is cut to 137,
  // "137%" is not among the 14 steps, so it is added and selected at index 14.
  if (!m_zoomMenu->selectItemWithTitle(title)) {
    m_zoomMenu->addItemWithTitle(title);
    m_zoomMenu->selectItemAtIndex(m_zoomMenu->numberOfItems() - 1);
  }
}

void PDFZoomDialogController::OnOK(pf::Object*) {
  // The title goes over as text, such as "125%", so an appended zoom is applied in the same way as
  // a listed step.
  if (m_displayController) m_displayController->onPDFZoom(m_zoomMenu->titleOfSelectedItem());
  finish();
}

const pf::MethodTable& PDFZoomDialogController::methods() const {
  static const auto t = pf::MethodTable::of<PDFZoomDialogController>(pf::Object::classMethods())
                            .action("OnOK:", &PDFZoomDialogController::OnOK)
                            .action("OnClose:", &PDFZoomDialogController::OnClose);
  return t;
}

// --- go to page

PDFGoToDialogController::PDFGoToDialogController() : PDFToolbarDialog("Go to Page", 240) {
  m_gotoField = pf::make<pf::TextField>(pf::Rect(12, 56, 216, 24));
  m_gotoField->setIdentifier("PDFGoToDialogField");
  m_window->contentView()->addSubview(m_gotoField);
  (void)addButton("Cancel", "OnClose:", 52);
  (void)addButton("OK", "OnOK:", 144);
}

void PDFGoToDialogController::initDialog_startPage(PDFDisplayController* controller, int page) {
  m_displayController = pf::Ref<PDFDisplayController>(controller);
  m_gotoField->setStringValue(dialogText(std::to_string(page)));
}

void PDFGoToDialogController::OnOK(pf::Object*) {
  // The page is handed over before the window closes; without a controller OK only closes the
  // dialog.
  if (m_displayController)
    m_displayController->onPDFJumpPage(static_cast<int>(m_gotoField->integerValue()));
  finish();
}

const pf::MethodTable& PDFGoToDialogController::methods() const {
  static const auto t = pf::MethodTable::of<PDFGoToDialogController>(pf::Object::classMethods())
                            .action("OnOK:", &PDFGoToDialogController::OnOK)
                            .action("OnClose:", &PDFGoToDialogController::OnClose);
  return t;
}

}  // namespace Refloom
