#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pf {

// The user agent's answer: a response code, chosen files for panels, and optionally an
// action on the question's window (click a button) at a pass number or after a time.
struct Answer {
  long response = 0;
  std::vector<std::string> urls;
  // Modal windows and sessions: the button to click, and when.
  std::string clickTitle;
  std::optional<int> atPass;
  std::optional<double> afterSeconds;
  // The run must end without an answer (response −1001, abort).
  bool abort = false;
  // Modal windows: what a script does in the window, one step a pass (pf/ui/WindowSteps.h
  // says each step's form). When the steps are done and the window still runs, the agent is
  // asked again. Each step's outcome goes to onStep: what it read or did, or why it failed.
  std::vector<std::string> steps;
  std::function<void(const std::string& step, const std::string& outcome, bool done)> onStep;
};

}  // namespace pf
