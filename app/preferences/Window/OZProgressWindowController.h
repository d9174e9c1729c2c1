#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/UserAgent.h"
#include "pf/Weak.h"
#include "pf/ui/Application.h"
#include "pf/ui/WindowController.h"

namespace pf {
class Button;
class ProgressIndicator;
class TextField;
}  // namespace pf

// The progress window of long operations: the prompt as its title and above the bar, a bar
// that is determinate (a range and a value) or not, and a Cancel button right of the bar.
// Nothing shows for a short operation: the window appears at the first step after two
// seconds from its creation, or earlier when a determinate bar projects the whole to take
// longer than that. Each step gives the user one turn of the window's modal session (one
// pass of the main run loop while it is hidden) and tells whether the operation may go on.
class OZProgressWindowController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "progressWindow";
  // How long an operation runs before its window shows, and how often the bar is redrawn.
  static constexpr double kShowDelay = 2.0;
  static constexpr double kRedrawInterval = 0.42;

  OZProgressWindowController();
  ~OZProgressWindowController() override;

  // The three ways callers set the window up; false when it has no window.
  bool initWithPrompt_min_max(const pf::String& prompt, std::int32_t min, std::int32_t max);
  bool initIndeterminateWithPrompt(const pf::String& prompt);
  bool initIndeterminateWithPrompt_makeThreaded(const pf::String& prompt, bool threaded);

  // True while the window's modal session is being begun, and while a progress window
  // runs: the application asks for no attention then.
  static bool ignoreRequestUserAttention();

  void setPrompt(const pf::String& prompt);
  // The range; the bar and the value go back to the minimum.
  void setMin_max(std::int32_t min, std::int32_t max);
  void setIndeterminate(bool indeterminate);
  bool isIndeterminate() const;
  // The value last asked for.
  std::int32_t value() const { return m_interimValue; }
  // The value the bar shows (redrawn at most every kRedrawInterval).
  std::int32_t shownValue() const;
  bool hasCancelButton() const { return static_cast<bool>(m_cancelButton); }

  double startDate() const { return m_startDate; }
  void setStartDate(double date) { m_startDate = date; }
  double lastUpdateDate() const { return m_lastUpdateDate; }
  void setLastUpdateDate(double date) { m_lastUpdateDate = date; }
  pf::ProgressIndicator* progressIndicator() const { return m_progressIndicator.get(); }
  void setProgressIndicator(pf::ProgressIndicator* bar);
  pf::Button* cancelButton() const { return m_cancelButton.get(); }
  void setCancelButton(pf::Button* button);
  pf::TextField* promptField() const { return m_promptField.get(); }
  long preModalSessionResponseCode() const { return m_preModalSessionResponseCode; }
  void setPreModalSessionResponseCode(long code) { m_preModalSessionResponseCode = code; }
  bool isRunningModal() const { return m_isRunningModal; }
  void setIsRunningModal(bool running) { m_isRunningModal = running; }
  bool isShown() const { return static_cast<bool>(m_session); }

  // The window is not shown here; the bar starts to animate when it is indeterminate.
  void beginProgress();
  // Removes the Cancel button for good (the bar takes its room), then beginProgress.
  void beginProgressNoCancel();
  void endProgress();
  // One step each: false once the user has confirmed Cancel (or the session was stopped).
  bool incrementProgress();
  bool updateProgress(std::int32_t value);
  bool checkProgress();
  // Sets the bar at once, without a turn.
  void setValue(std::int32_t value);
  // Cancel calls this instead of asking.
  void setCancelHandler(std::function<void()> handler) { m_cancelHandler = std::move(handler); }
  std::function<void()> cancelHandler() const { return m_cancelHandler; }

  // One turn: shows the window when it is time, then one pass of its session (or of the
  // main run loop while hidden); the response, continue (-1002) to go on.
  long runModalSession();
  void autoShowWindow();
  bool shouldShowProgressDialog() const;
  static bool showWhenIndeterminate(double elapsed);
  bool showWhenDeterminate(double elapsed) const;
  bool shouldUpdateProgress() const;

  // Runs the window modally until endModalLoop; the code given there, or the abort
  // response when the user confirmed Cancel.
  long runModalLoop();
  void endModalLoop(long code);

  // The Cancel button's action.
  void cancelHit(pf::Object* sender);
  void cancelProgress(pf::Object* sender) { cancelHit(sender); }

  const pf::MethodTable& methods() const override;

 private:
  double now() const;
  bool goOn(long response);

  pf::ModalSession m_session;
  std::int32_t m_interimValue = 0;
  bool m_isRunningModal = false;
  double m_startDate = 0;
  double m_lastUpdateDate = 0;
  pf::Ref<pf::ProgressIndicator> m_progressIndicator;
  pf::Ref<pf::Button> m_cancelButton;
  pf::Ref<pf::TextField> m_promptField;
  long m_preModalSessionResponseCode = pf::ModalResponseContinue;
  std::function<void()> m_cancelHandler;
  bool m_running = false;
  bool m_cancelled = false;
};
