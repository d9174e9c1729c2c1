#pragma once

#include <deque>
#include <iosfwd>
#include <string>

#include "pf/UserAgent.h"

// The headless installer's answers to its questions, one a line: a response code, "button
// TITLE" for an alert's button of that title, "file PATH" for an open panel's choice; an
// empty line, or no line left, takes the question's default (the first button; a panel is
// cancelled). A modal window gets its Return button clicked. Each question and its answer
// is written out.
class InstallerAnswers : public pf::UserAgent {
 public:
  InstallerAnswers(std::deque<std::string> lines, std::ostream& out)
      : lines_(std::move(lines)), out_(out) {}
  pf::Answer ask(const pf::Question& q) override;

 private:
  std::deque<std::string> lines_;
  std::ostream& out_;
};
