#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "pf/DefaultAnswerAgent.h"
#include "pf/UserAgent.h"

namespace pf {
class Runtime;
class SavePanel;
class Window;
}  // namespace pf

namespace pf::qt {

class WindowCanvas;

// The user agent of a display: alerts and open and save panels are real dialogs, shown
// without a nested toolkit loop while the run loop turns in the modal-panel mode, and
// their answer is what the person chose. Modal windows and sheets are the model's own
// windows on the screen, answered by the person's clicks there; sessions, print and
// word-processor questions and stalled runs are answered as the headless program does.
// A panel's accessory view is drawn inside its dialog, on a canvas of the panel's window,
// and takes the person's clicks and keys there.
class DialogAgent final : public UserAgent {
 public:
  explicit DialogAgent(Runtime& rt);
  Answer ask(const Question& q) override;

  // The dialog up now, if any.
  QWidget* currentDialog() const { return current_.data(); }
  // The canvas drawing the accessory of the panel up now, and that panel's window.
  WindowCanvas* accessoryCanvas() const { return accessory_.data(); }
  Window* accessoryWindow() const;
  // Tells whether the toolkit's own events are being served right now, where the run
  // loop cannot serve them again: a question asked from there waits in the toolkit.
  void setServingToolkit(std::function<bool()> serving) { servingToolkit_ = std::move(serving); }
  // Brings the screen up to the model before a dialog takes the active window as its
  // parent: a window closed just before is gone then, and cannot take the dialog with it.
  void setBeforeAsking(std::function<void()> before) { beforeAsking_ = std::move(before); }
  // Whether a question is being put up: its window is the dialog to come, not a window.
  bool isPreparing() const { return preparing_; }

 private:
  void prepareToAsk();
  Answer askAlert(const Question& q);
  Answer askPanel(const Question& q);
  // Turns the run loop until the dialog has been answered (or has gone away); each turn
  // runs step, when given.
  void runUntilAnswered(QWidget& dialog, const bool& answered,
                        const std::function<void()>& step = {});
  // Puts the asking panel's accessory view into dialog; null when it has none.
  SavePanel* embedAccessory(QWidget& dialog);

  Runtime& rt_;
  DefaultAnswerAgent defaults_;
  QPointer<QWidget> current_;
  QPointer<WindowCanvas> accessory_;
  std::function<bool()> servingToolkit_;
  std::function<void()> beforeAsking_;
  bool preparing_ = false;
};

}  // namespace pf::qt
