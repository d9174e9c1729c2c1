/*
 * Answers questions without a user: alerts take their default, panels and dialogs are cancelled,
 * windows and sheets get a button clicked, and a stall is aborted. Each answer is logged along
 * with how it was chosen.
 */
#include "pf/DefaultAnswerAgent.h"

#include "pf/Runtime.h"

namespace pf {

Answer DefaultAnswerAgent::ask(const Question& q) {
  Answer a;
  std::string how;
  switch (q.kind) {
    case Question::Kind::Alert:
      a.response = q.defaultResponse;
      how = "default button";
      break;
    case Question::Kind::OpenPanel:
    case Question::Kind::SavePanel:
    case Question::Kind::Print:
    case Question::Kind::WordDialog:
      a.response = q.cancelResponse;
      how = "cancel";
      break;
    case Question::Kind::ModalWindow:
    case Question::Kind::Sheet: {
      const Question::Button* b = q.returnButton();
      // If the Return button is missing or disabled, an enabled button with the default response
      // stands in, the last one if several fit. With none, the question is answered with
      // "continue".
      if (!b || !b->enabled)
        for (const Question::Button& button : q.buttons)
          if (button.response == q.defaultResponse && button.enabled) b = &button;
      if (b && b->enabled) {
        a.clickTitle = b->title;
        a.response = b->response;
        how = "click \"" + b->title + "\"";
      } else {
        a.response = ModalResponseContinue;
        how = "left to the program";
      }
      break;
    }
    case Question::Kind::ModalSession:
      a.response = ModalResponseContinue;
      how = "no action";
      break;
    case Question::Kind::Stalled:
      a.abort = true;
      a.response = ModalResponseAbort;
      how = "abort";
      break;
  }
  rt_.log("answer: " + q.describe() + " -> " + how);
  return a;
}

}  // namespace pf
