#pragma once

#include "pf/Answer.h"
#include "pf/Question.h"

namespace pf {

// The one seam through which alerts, panels, sheets and modal sessions get their
// answers, so that no modal call ever blocks a test. Tests script one
// (pf::test::ScriptedUserAgent); the headless program answers with defaults.
class UserAgent {
 public:
  virtual ~UserAgent() = default;
  [[nodiscard]] virtual Answer ask(const Question& q) = 0;
  // Whether the answers come from a script: a display that opens keeps such an agent,
  // drawing what the script does, instead of asking the person.
  virtual bool isScripted() const { return false; }

  // The current runtime's agent.
  static UserAgent& current();
};

// Modal response codes.
enum ModalResponse : long {
  ModalResponseStop = -1000,
  ModalResponseAbort = -1001,
  ModalResponseContinue = -1002,
  AlertFirstButtonReturn = 1000,
  AlertSecondButtonReturn = 1001,
  AlertThirdButtonReturn = 1002,
  PanelOK = 1,
  PanelCancel = 0,
};

}  // namespace pf
