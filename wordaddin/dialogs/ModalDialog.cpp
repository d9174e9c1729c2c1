/*
 * Runs the add-in's dialogs as application-modal loops and turns button actions into result codes.
 * A CModalDialog makes a controller, whose DoModal loads the window, runs the loop and returns the
 * code that an action passed to EndModal. Help takes another path: a DialogWindow turns the help
 * keys into a notification, the controllers with loaded windows observe it, and the one whose
 * window is modal calls the handler installed through SetDialogHelp.
 */
#include "wordaddin/dialogs/ModalDialog.h"

#include <utility>

#include "foundation/Common/CaughtFailure.h"
#include "mfc/CMemoryException.h"
#include "pf/Event.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Application.h"
#include "wordaddin/dialogs/DialogDisplay.h"

namespace CocoaDialogs {

namespace {

// A function-local static is built on first use, so a handler can be installed even during static
// initialization.
std::function<void(int)>& DialogHelpHandler() {
  static std::function<void(int)> help;
  return help;
}

// Whether the person asked for context help; the dialog answering it turns it off again.
bool g_contextHelpMode = false;

}  // namespace

void SetDialogHelp(std::function<void(int helpID)> help) {
  DialogHelpHandler() = std::move(help);
}

void DialogWindow::sendEvent(const pf::Event& e) {
  // F1 (key code 0x7A) and the Help key (0x72).
  if (e.type == pf::EventType::KeyDown && (e.keyCode == 0x7A || e.keyCode == 0x72) &&
      (e.modifierFlags & pf::DeviceIndependentModifierMask) == 0) {
    // The flag goes up before the post, so that the dialog answering the notification can clear
    // it.
    g_contextHelpMode = true;
    pf::NotificationCenter::defaultCenter().post(kContextHelpModeDidActivateNotification);
    return;
  }
  pf::Window::sendEvent(e);
}

ModalDialogController::ModalDialogController(std::string nibName)
    : pf::WindowController(std::move(nibName)) {}

ModalDialogController::~ModalDialogController() = default;

int ModalDialogController::DoModal() {
  OpenDialogDisplay();
  // Holds the controller through the loop, in case its owner drops m_controller while the dialog
  // is up.
  pf::Ref<ModalDialogController> keep(this);
  pf::Window* window = this->window();
  if (!window) return kDialogCancel;
  pf::Ref<pf::Window> hold(window);
  window->center();
  // If loading already ended the dialog, say with EndModal(1002) from LoadDialogData, that code is
  // taken and the loop never starts; starting it would leave up a dialog that had already
  // finished.
  long code = m_endedWith ? *m_endedWith : pf::Application::shared().runModalForWindow(*window);
  m_endedWith.reset();
  window->orderOut(nullptr);
  window->close();
  // A loop ended otherwise than by the dialog's actions (aborted) is a cancel.
  if (code < 0) code = kDialogCancel;
  return static_cast<int>(code);
}

void ModalDialogController::windowDidLoad() {
  pf::WindowController::windowDidLoad();
  // The controller owns the observation, so a strong reference captured here would form a cycle
  // and keep the controller alive.
  pf::Weak<ModalDialogController> self(this);
  m_helpObservation = pf::NotificationCenter::defaultCenter().observe(
      kContextHelpModeDidActivateNotification, {}, [self](const pf::Notification& n) {
        if (ModalDialogController* me = self.get()) me->OnHelpKey(n);
      });
  LoadDialogData();
}

void ModalDialogController::OnOK(pf::Object*) {
  if (SaveDialogData()) EndModal(kDialogOK);
}

void ModalDialogController::OnCancel(pf::Object*) {
  EndModal(kDialogCancel);
}

void ModalDialogController::OnYes(pf::Object*) {
  EndModal(kDialogYes);
}

void ModalDialogController::OnNo(pf::Object*) {
  EndModal(kDialogNo);
}

void ModalDialogController::OnHelp(pf::Object*) {
  const int id = GetHelpID();
  if (DialogHelpHandler()) DialogHelpHandler()(id);
}

void ModalDialogController::OnHelpKey(const pf::Notification&) {
  // Only the dialog in front answers.
  pf::Window* window = isWindowLoaded() ? this->window() : nullptr;
  if (!window || pf::Application::shared().modalWindow() != window) return;
  g_contextHelpMode = false;
  OnHelp(nullptr);
}

void ModalDialogController::EndModal(long code) {
  // Asks isWindowLoaded first, so that ending a dialog does not itself load the window. When the
  // window is not the modal one, the code waits in m_endedWith for DoModal, and the first such
  // code wins.
  pf::Window* window = isWindowLoaded() ? this->window() : nullptr;
  if (window && pf::Application::shared().modalWindow() == window)
    pf::Application::shared().stopModalWithCode(code);
  else if (!m_endedWith)
    m_endedWith = code;
}

const pf::MethodTable& ModalDialogController::classMethods() {
  static const auto table =
      pf::MethodTable::of<ModalDialogController>(pf::WindowController::classMethods())
          .action("OnOK:", &ModalDialogController::OnOK)
          .action("OnCancel:", &ModalDialogController::OnCancel)
          .action("OnYes:", &ModalDialogController::OnYes)
          .action("OnNo:", &ModalDialogController::OnNo)
          .action("OnHelp:", &ModalDialogController::OnHelp);
  return table;
}

const pf::MethodTable& ModalDialogController::methods() const {
  return classMethods();
}

CModalDialog::~CModalDialog() = default;

int CModalDialog::DoModal() {
  pf::Ref<ModalDialogController> controller = CreateController();
  // Replaces the previous run's controller but keeps this one after the run, until the next run or
  // destruction.
  m_controller = controller;
  if (!m_controller) AfxThrowMemoryException();
  return m_controller->DoModal();
}

}  // namespace CocoaDialogs
