#pragma once

#include <deque>
#include <string>

#include "pf/UserAgent.h"

// Answers the add-in's questions from a script, one answer a line, in the order the
// questions come:
//   - a response code, or "button TITLE" for the button of that title;
//   - "file PATH" for an open or save panel (the file chosen), "cancel" to cancel it;
//   - for a dialog, what the person does in it: the steps of pf::WindowSteps, one a line
//     ("type search nitrate", "select results 1,2", "click Insert"). A line "dialog NAME"
//     (the dialog's nib or title) begins a dialog's steps and checks that this dialog is
//     the one asking; its steps run up to the next "dialog" line or answer. A dialog that
//     another one's step opens takes the next block, so a dialog's block comes before those
//     of the dialogs it opens. The older codes still answer a dialog: 1001 OK, 1002 Cancel,
//     2000+N the Nth row of its list taken, 3000+N that row selected, 1000000+N the Nth
//     recent search.
// Each question, step and answer is written to the log; when the script runs out the
// question's default answer is taken.
class ScriptedAnswers : public pf::UserAgent {
 public:
  // scripted: the answers come from a file (a display then draws what they do).
  ScriptedAnswers(std::deque<std::string> lines, bool scripted)
      : lines_(std::move(lines)), scripted_(scripted) {}
  pf::Answer ask(const pf::Question& q) override;
  bool isScripted() const override { return scripted_; }
  int asked() const { return asked_; }
  // Steps that failed, and dialogs that were not the ones the script named.
  int failures() const { return failures_; }

 private:
  pf::Answer askWindow(const pf::Question& q);
  // The steps that follow, up to the next dialog or answer line.
  std::vector<std::string> takeSteps();

  std::deque<std::string> lines_;
  bool scripted_;
  int asked_ = 0;
  int failures_ = 0;
};
