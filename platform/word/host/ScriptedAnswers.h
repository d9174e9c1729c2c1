#pragma once

#include <deque>
#include <string>

#include "pf/UserAgent.h"

// Answers the questions of the add-in's dialogs from a script, one answer a line: a
// response code, or "button TITLE" for the button with that title. Each question is written
// to the log; when the script runs out the question's default answer is taken.
class ScriptedAnswers : public pf::UserAgent {
 public:
  explicit ScriptedAnswers(std::deque<std::string> lines) : lines_(std::move(lines)) {}
  pf::Answer ask(const pf::Question& q) override;
  int asked() const { return asked_; }

 private:
  std::deque<std::string> lines_;
  int asked_ = 0;
};
