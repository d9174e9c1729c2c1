#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pf/Answer.h"
#include "pf/Question.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Application.h"

namespace pf {
class Timer;
class Window;
}  // namespace pf

namespace pf::ui_detail {

// The application's stack of modal runs: windows run modally, modal sessions, and the
// windows of modal questions (alerts and panels, which the user agent answers at once).
// The user agent is asked about each run and session as it begins; its answer may
// schedule a click on one of the window's buttons after some passes or seconds.
class ModalRuns {
 public:
  explicit ModalRuns(Application& app) : app_(app) {}
  // Scheduled clicks are cancelled.
  ~ModalRuns();
  ModalRuns(const ModalRuns&) = delete;
  ModalRuns& operator=(const ModalRuns&) = delete;

  // Runs w modally until stop or abortAll; returns the code.
  long runForWindow(Window& w);
  // Sets the code of the innermost run or session (questions are passed over).
  void stop(long code);
  // The window of the innermost run, session or question, or null.
  Window* modalWindow() const;
  // The window that alone takes input: that of the innermost run or session, or of a
  // question whose window is still there. Null when nothing is modal.
  Window* blockingWindow() const;

  ModalSession beginSession(Window& w);
  // One pass of the session: the stop code set in it (once), else continue.
  long runSession(ModalSession session);
  void endSession(ModalSession session);

  // A question's window held on the stack while the user agent answers; pop removes it.
  long pushQuestion(Window& w);
  void pop(long id);

  // Every run and session not yet stopped ends with abort.
  void abortAll();

 private:
  enum Kind { kRun = 0, kSession = 1, kQuestion = 2 };
  struct Entry {
    long id = 0;
    Weak<Window> window;
    Kind kind = kRun;
    std::optional<long> code;
    bool codeReported = false;
    int pass = 0;
    int stalls = 0;
    std::string clickTitle;
    std::optional<int> atPass;
    Ref<Timer> clickTimer;
    // A script's steps in the window, the next to take, and whom to tell how each went;
    // once they are taken the agent is asked again (while the window still runs).
    std::vector<std::string> steps;
    std::size_t nextStep = 0;
    std::function<void(const std::string&, const std::string&, bool)> onStep;
    bool askAgain = false;
  };

  Entry* top();
  Entry* find(long id);
  long push(Window& w, Kind kind);
  void applyAnswer(Entry& entry, const Answer& a);
  void clickScheduled(long id);
  // Takes the run's next step; a step that fails ends the run as aborted.
  void takeStep(long id);
  Question question(Question::Kind kind, Window& w) const;

  Application& app_;
  std::vector<std::unique_ptr<Entry>> entries_;
  long nextId_ = 1;
};

}  // namespace pf::ui_detail
