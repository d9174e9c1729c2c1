#pragma once

#include "pf/UserAgent.h"

namespace pf {

class Runtime;

// The headless program's agent: alerts get their default button; panels and print
// dialogs are cancelled; modal windows and sheets get a click on their enabled Return
// button when they have one; sessions get no action; a run waiting with nothing able to
// arrive is aborted. One log line per question.
class DefaultAnswerAgent final : public UserAgent {
 public:
  explicit DefaultAnswerAgent(Runtime& rt) : rt_(rt) {}
  Answer ask(const Question& q) override;

 private:
  Runtime& rt_;
};

}  // namespace pf
