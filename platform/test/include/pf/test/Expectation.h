#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pf/Answer.h"
#include "pf/test/Ask.h"

namespace pf::test {

// The scripted answer to one expected question.
class Expectation {
 public:
  explicit Expectation(Ask ask) : ask_(std::move(ask)) {}

  // A response code (alert buttons 1000, 1001, ...; panels 1 OK, 0 Cancel).
  Expectation& reply(long response);
  // Clicks the button with that title (its response, for alerts).
  Expectation& click(std::string_view title);
  Expectation& click(std::u16string_view title) { return click(Ask::utf8(title)); }
  // Panels: chooses a file (response 1).
  Expectation& choose(const std::filesystem::path& path);
  Expectation& cancel();
  // When to act on a modal window or session.
  Expectation& afterSeconds(double s);
  Expectation& atPass(int pass);
  // Runs while the question is up, before the answer is given (report a failure, post
  // input, advance the clock).
  Expectation& during(std::function<void()> fn);
  // Modal windows: what a person does in the window, as steps (pf/ui/WindowSteps.h); a step
  // that fails fails the test. `read` hears each step's outcome (what a "show" step read).
  Expectation& steps(
      std::vector<std::string> steps,
      std::function<void(const std::string& step, const std::string& outcome)> read = {});

 private:
  friend class ScriptedUserAgent;
  Ask ask_;
  pf::Answer answer_;
  std::string clickTitle_;
  bool replied_ = false;
  std::function<void()> during_;
};

}  // namespace pf::test
