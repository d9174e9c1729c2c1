#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "pf/DefaultAnswerAgent.h"
#include "pf/UserAgent.h"

namespace pf {
class Runtime;
}

namespace pf::qt {

// The user agent of a display: alerts and open and save panels are real dialogs, shown
// without a nested toolkit loop while the run loop turns in the modal-panel mode, and
// their answer is what the person chose. Modal windows and sheets are the model's own
// windows on the screen, answered by the person's clicks there; sessions, print and
// word-processor questions and stalled runs are answered as the headless program does.
class DialogAgent final : public UserAgent {
 public:
  explicit DialogAgent(Runtime& rt);
  Answer ask(const Question& q) override;

  // The dialog up now, if any.
  QWidget* currentDialog() const { return current_.data(); }
  // Tells whether the toolkit's own events are being served right now, where the run
  // loop cannot serve them again: a question asked from there waits in the toolkit.
  void setServingToolkit(std::function<bool()> serving) { servingToolkit_ = std::move(serving); }

 private:
  Answer askAlert(const Question& q);
  Answer askPanel(const Question& q);
  // Turns the run loop until the dialog has been answered (or has gone away).
  void runUntilAnswered(QWidget& dialog, const bool& answered);

  Runtime& rt_;
  DefaultAnswerAgent defaults_;
  QPointer<QWidget> current_;
  std::function<bool()> servingToolkit_;
};

}  // namespace pf::qt
