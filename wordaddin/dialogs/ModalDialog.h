#pragma once

#include <functional>
#include <optional>
#include <string>

#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

namespace pf {
class Notification;
class NotificationObservation;
}  // namespace pf

// The add-in's modal dialogs. Each is two objects: a data object (a CModalDialog) that the
// command fills, runs and reads back, and its window controller (a ModalDialogController)
// that the data object makes for each run, which shows the data in the window built by the
// dialog's nib and writes it back when the person confirms. The dialog runs as the
// application's modal loop on the main thread; with a display it is drawn there.
namespace CocoaDialogs {

// What DoModal answers; a dialog may end with codes of its own besides.
enum DialogResult : int {
  kDialogOK = 1001,
  kDialogCancel = 1002,
  kDialogYes = 1006,
  kDialogNo = 1007,
};

// Posted when the person asks for help on what is in front (F1 or the Help key in a
// dialog): the dialog up shows its help topic.
inline constexpr const char* kContextHelpModeDidActivateNotification =
    "NSContextHelpModeDidActivateNotification";

// Shows a help topic of the active reference source (the commands install it).
void SetDialogHelp(std::function<void(int helpID)> help);

// The window of an add-in dialog: F1 and the Help key ask for context help.
class DialogWindow : public pf::Window {
 public:
  using pf::Window::Window;
  void sendEvent(const pf::Event& e) override;
};

class ModalDialogController : public pf::WindowController {
 public:
  explicit ModalDialogController(std::string nibName);
  ~ModalDialogController() override;

  // Runs the window modally; the code the loop ended with, 1002 when there is no window.
  virtual int DoModal();
  void windowDidLoad() override;

  // The buttons' actions: OK only once SaveDialogData agrees.
  void OnOK(pf::Object* sender);
  void OnCancel(pf::Object* sender);
  void OnYes(pf::Object* sender);
  void OnNo(pf::Object* sender);
  void OnHelp(pf::Object* sender);
  void OnHelpKey(const pf::Notification& notification);

  // The hooks of a dialog: fill the controls from the data; check the controls and write
  // them into the data (false keeps the dialog open, having told the person why); the
  // dialog's help topic.
  virtual void LoadDialogData() {}
  virtual bool SaveDialogData() { return true; }
  virtual int GetHelpID() { return 0; }

  // Ends the modal loop with the code.
  void EndModal(long code);

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  pf::Ref<pf::NotificationObservation> m_helpObservation;
  // A code the dialog ended with before its loop began (as the window loaded).
  std::optional<long> m_endedWith;
};

// The data object of a dialog.
class CModalDialog {
 public:
  CModalDialog() = default;
  virtual ~CModalDialog();
  CModalDialog(const CModalDialog&) = delete;
  CModalDialog& operator=(const CModalDialog&) = delete;

  // Makes a fresh controller (releasing the last run's) and runs it.
  virtual int DoModal();
  // The controller of this dialog, loading its nib with the data object as its data.
  virtual pf::Ref<ModalDialogController> CreateController() = 0;

 protected:
  pf::Ref<ModalDialogController> m_controller;
};

}  // namespace CocoaDialogs
