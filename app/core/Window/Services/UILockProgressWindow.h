#pragma once

#include "pf/String.h"
#include "pf/UserAgent.h"
#include "pf/ui/Application.h"
#include "pf/ui/WindowController.h"

namespace Refloom {

// The progress window of a user-interface lock: an indeterminate progress window with a
// prompt and no cancel button, shown as a modal session for as long as the lock holds.
// While it is up the application serves nothing else (CanService answers false).
class UILockProgressWindow : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "UILockProgressWindow";

  // The window with the prompt, not shown yet.
  explicit UILockProgressWindow(const pf::String& prompt);
  ~UILockProgressWindow() override;

  // The lock of the current runtime, or null.
  static pf::Ref<UILockProgressWindow>& current();

  // Shows the window as a modal session.
  void beginProgressNoCancel();
  // Lets the window handle its pending events once; true while nothing ended its session.
  bool checkProgress();
  // Runs the session until a response other than continue (-1002) arrives; that response.
  long runModalLoop();
  // Ends the modal loop with the response.
  void endModalLoop(long response);
  // Ends the session (once the loop, if it runs, has returned) and closes the window.
  void endProgress();

  const pf::String& prompt() const { return m_prompt; }
  bool isShown() const { return static_cast<bool>(m_session); }

 private:
  void finish();

  pf::String m_prompt;
  pf::ModalSession m_session;
  long m_response = pf::ModalResponseContinue;
  bool m_inLoop = false;
  bool m_endRequested = false;
};

}  // namespace Refloom
