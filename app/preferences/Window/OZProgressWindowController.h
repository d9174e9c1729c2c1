#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/Application.h"
#include "pf/ui/WindowController.h"

namespace pf {
class Button;
}

// The progress window of long operations: a title (the prompt), a bar that is determinate
// (a range and a value) or not, and a Cancel button. It is shown only once the operation
// has run for a moment; from then on each step of the operation gives the user one turn
// of a modal session, in which Cancel may be pressed. While one is shown the application
// asks for no attention.
class OZProgressWindowController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "progressWindow";
  // How long an operation runs before its window shows, and how often the bar is redrawn.
  static constexpr double kShowDelay = 1.0;
  static constexpr double kRedrawInterval = 0.42;

  OZProgressWindowController();
  ~OZProgressWindowController() override;

  // True while a progress window is shown.
  static bool ignoreRequestUserAttention();

  void setPrompt(const pf::String& prompt);
  // The range; the bar goes back to the minimum.
  void setMin_max(std::int32_t min, std::int32_t max);
  void setIndeterminate(bool indeterminate) { m_indeterminate = indeterminate; }
  bool isIndeterminate() const { return m_indeterminate; }
  std::int32_t value() const { return m_value; }
  // The value the bar shows (redrawn at most every kRedrawInterval).
  std::int32_t shownValue() const { return m_shownValue; }
  bool hasCancelButton() const { return m_withCancel; }

  // Counts the window as shown from beginProgress to endProgress; the window itself
  // appears at the first step after kShowDelay.
  void beginProgress();
  void beginProgressNoCancel();
  void endProgress();
  // One step each: false once the user has confirmed Cancel.
  bool incrementProgress();
  bool updateProgress(std::int32_t value);
  bool checkProgress();
  // Sets the bar at once, without a turn.
  void setValue(std::int32_t value);
  // Cancel calls this instead of asking.
  void setCancelHandler(std::function<void()> handler) { m_cancelHandler = std::move(handler); }
  // Runs the window modally until endModalLoop; the code given there, or the abort
  // response when the user confirmed Cancel.
  long runModalLoop();
  void endModalLoop(long code);

  // The Cancel button's action.
  void cancelProgress(pf::Object* sender);

  const pf::MethodTable& methods() const override;

 private:
  void start(bool withCancel);
  bool step();

  bool m_shown = false;
  bool m_withCancel = true;
  bool m_indeterminate = false;
  bool m_cancelled = false;
  std::int32_t m_min = 0;
  std::int32_t m_max = 0;
  std::int32_t m_value = 0;
  std::int32_t m_shownValue = 0;
  double m_began = 0;
  double m_lastDraw = 0;
  pf::ModalSession m_session;
  bool m_inModalLoop = false;
  std::optional<long> m_pendingStop;
  std::function<void()> m_cancelHandler;
  pf::Ref<pf::Button> m_cancelButton;
};
