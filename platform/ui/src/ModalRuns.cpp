/*
 * Drives modal windows from a stack of entries, the innermost at the back. A blocking run loops in
 * runForWindow until its entry has a code, while a session is advanced one pass at a time by its
 * caller through runSession. Both ask the user agent once the window is shown, and applyAnswer
 * stores the reply as steps, a timed click or a click at a given pass. Handlers called on the way
 * may push, stop or pop entries, so code that calls out looks its entry up again by id afterwards.
 */
#include "platform/ui/src/ModalRuns.h"

#include <algorithm>

#include "pf/EventSource.h"
#include "pf/Runtime.h"
#include "pf/Timer.h"
#include "pf/UserAgent.h"
#include "pf/ui/Button.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowSteps.h"
#include "platform/ui/src/UiSupport.h"

namespace pf::ui_detail {

namespace {

std::string describeMissingButton(const std::string& title) {
  return "a scripted click on \"" + title + "\": the window has no enabled button with that title";
}

}  // namespace

ModalRuns::~ModalRuns() {
  for (auto& e : entries_)
    if (e->clickTimer) e->clickTimer->invalidate();
}

ModalRuns::Entry* ModalRuns::top() {
  return entries_.empty() ? nullptr : entries_.back().get();
}

// Returns null once the entry is popped. Entries sit behind unique_ptr, so a pointer survives
// growth of the vector but not a pop; hold the id, not the pointer, across a call that can run
// handlers.
ModalRuns::Entry* ModalRuns::find(long id) {
  for (auto& e : entries_)
    if (e->id == id) return e.get();
  return nullptr;
}

long ModalRuns::push(Window& w, Kind kind) {
  auto e = std::make_unique<Entry>();
  e->id = nextId_++;
  e->window = Weak<Window>(&w);
  e->kind = kind;
  long id = e->id;
  entries_.push_back(std::move(e));
  return id;
}

long ModalRuns::pushQuestion(Window& w) {
  return push(w, kQuestion);
}

// Removes the entry wherever it stands in the stack, not just at the top; an unknown id is
// ignored. Its timer is invalidated first so that it does not fire for a run that is over.
void ModalRuns::pop(long id) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const std::unique_ptr<Entry>& e) { return e->id == id; });
  if (it == entries_.end()) return;
  if ((*it)->clickTimer) (*it)->clickTimer->invalidate();
  entries_.erase(it);
}

Window* ModalRuns::modalWindow() const {
  return entries_.empty() ? nullptr : entries_.back()->window.get();
}

Window* ModalRuns::blockingWindow() const {
  // Only a question whose window is gone is passed over. A run or session whose window is gone
  // ends the search with null, so a window further down does not become the blocking one.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if ((*it)->kind != kQuestion || (*it)->window) return (*it)->window.get();
  return nullptr;
}

Question ModalRuns::question(Question::Kind kind, Window& w) const {
  Question q;
  q.kind = kind;
  q.windowTitle = utf8(w.title());
  q.nibName = w.nibName();
  for (Button* b : w.buttons()) {
    // Hidden buttons are left out, but disabled ones are listed with enabled set to false, so the
    // agent can see them.
    if (b->isHiddenOrHasHiddenAncestor()) continue;
    Question::Button qb;
    qb.title = utf8(b->title());
    qb.response = b->tag();
    qb.keyEquivalent = utf8(String(b->keyEquivalent()));
    qb.enabled = b->isEnabled();
    q.buttons.push_back(std::move(qb));
  }
  // A default response of 0 counts as unset and becomes ModalResponseContinue.
  q.defaultResponse = w.defaultResponse() != 0 ? w.defaultResponse() : ModalResponseContinue;
  q.cancelResponse = ModalResponseAbort;
  return q;
}

// An abort overrides the rest of the answer. Otherwise steps and a click may both be taken from
// one answer, and an empty click title schedules no click.
void ModalRuns::applyAnswer(Entry& entry, const Answer& a) {
  if (a.abort) {
    entry.code = ModalResponseAbort;
    return;
  }
  if (!a.steps.empty()) {
    entry.steps = a.steps;
    entry.nextStep = 0;
    entry.onStep = a.onStep;
    entry.askAgain = true;
  }
  if (a.clickTitle.empty()) return;
  entry.clickTitle = a.clickTitle;
  if (a.afterSeconds) {
    // The runs live as long as the application, and cancel their timers when they go.
    Weak<Application> app(&app_);
    // The timer captures the id because the entry may be gone when it fires; clickScheduled then
    // finds nothing and returns.
    long id = entry.id;
    entry.clickTimer = Timer::make(*a.afterSeconds, false, [this, app, id](Timer&) {
      if (app.get()) clickScheduled(id);
    });
    Runtime::current().mainRunLoop().addTimer(entry.clickTimer, {RunLoop::ModalPanel});
  } else {
    // Passes are counted from 1 and compared with <=. With the default of 1 the click comes in the
    // next pass to start; with 3 on a fresh run, passes 1 and 2 go by first.
    entry.atPass = a.atPass.value_or(1);
  }
}

// Reached from the timer or from a pass. The title marks a click as pending, so an entry whose
// title is empty has nothing left to click.
void ModalRuns::clickScheduled(long id) {
  Entry* e = find(id);
  if (!e || e->clickTitle.empty()) return;
  std::string title = std::move(e->clickTitle);
  // Cleared before the click, since the button's action may run further passes that would
  // otherwise click again.
  e->clickTitle.clear();
  e->atPass.reset();
  Ref<Window> w(e->window.get());
  if (w) {
    for (Button* b : w->buttons()) {
      if (utf8(b->title()) != title || !b->isEnabled()) continue;
      // The action may close the window and release the button; the entry is not touched after the
      // click either.
      Ref<Button> keep(b);
      b->performClick(nullptr);
      return;
    }
  }
  Runtime::current().reportFault(describeMissingButton(title));
}

void ModalRuns::takeStep(long id) {
  Entry* e = find(id);
  if (!e || e->nextStep >= e->steps.size()) return;
  // Step and callback are copied and nextStep is advanced before the step is performed: performing
  // it dispatches events, which may pop the entry or run a nested pass.
  const std::string step = e->steps[e->nextStep++];
  auto report = e->onStep;
  Ref<Window> w(e->window.get());
  const WindowSteps::Outcome outcome =
      w ? WindowSteps::perform(*w, step,
                               [this] {
                                 // What the display posted is due at once.
                                 (void)Runtime::current().eventSource().moveDue();
                                 app_.dispatchQueued();
                               })
        : WindowSteps::Outcome{false, "the window is gone", {}};
  if (report)
    report(outcome.shownStep.empty() ? step : outcome.shownStep, outcome.text, outcome.done);
  else if (!outcome.done)
    Runtime::current().log("pf: the step \"" + step + "\" failed: " + outcome.text);
  if (outcome.done) return;
  // The script is not where it thinks it is: nothing more of it runs in this window.
  if (Entry* after = find(id); after && !after->code) {
    after->steps.clear();
    after->askAgain = false;
    after->code = ModalResponseAbort;
  }
}

long ModalRuns::runForWindow(Window& w) {
  requireMainThread("Application::runModalForWindow");
  // Application and window are held for the whole run, as handlers may release them.
  Ref<Application> keepApp(&app_);
  Ref<Window> keep(&w);
  Runtime& rt = Runtime::current();
  RunLoop& loop = rt.mainRunLoop();
  // Pushed before the window is shown, so a stop called while it comes up lands on this run and
  // the loop below ends at its first check.
  long id = push(w, kRun);
  w.makeKeyAndOrderFront();
  if (!w.isVisible()) w.orderFront();
  Answer a = rt.userAgent().ask(question(Question::Kind::ModalWindow, w));
  if (Entry* e = find(id)) applyAnswer(*e, a);
  for (;;) {
    Entry* e = find(id);
    if (!e || e->code) break;
    // One pass does the due click, then queued events, then one script step or a new question,
    // then one turn of the run loop. The entry is looked up again after each part that can run
    // handlers.
    ++e->pass;
    if (e->atPass && *e->atPass <= e->pass) clickScheduled(id);
    app_.dispatchQueued();
    e = find(id);
    if (!e || e->code) break;
    if (e->nextStep < e->steps.size()) {
      takeStep(id);
      e = find(id);
      if (!e || e->code) break;
    } else if (e->askAgain) {
      // The script's steps are taken and the window still runs: what next?
      e->askAgain = false;
      Answer again = rt.userAgent().ask(question(Question::Kind::ModalWindow, w));
      if (Entry* asked = find(id)) applyAnswer(*asked, again);
      // Starts a new pass so that a click or step from the new answer is acted on before the loop
      // can wait.
      continue;
    }
    // With a step or question still to come the loop only polls, with a timeout of 0; otherwise it
    // may wait as long as it takes.
    const bool stepping = e->nextStep < e->steps.size() || e->askAgain;
    RunResult r = loop.runOnce(RunLoop::ModalPanel, stepping ? 0 : RunLoop::Forever, true);
    app_.dispatchQueued();
    e = find(id);
    if (!e || e->code) break;
    bool scheduled = e->atPass.has_value() || (e->clickTimer && e->clickTimer->isValid()) ||
                     e->nextStep < e->steps.size() || e->askAgain;
    // Stalled means that the loop has finished and no click, timer, step, question or pending
    // event remains that could bring a code.
    if (r == RunResult::Finished && !scheduled && !rt.eventSource().hasPending()) {
      // Nothing can end the run: the agent decides (a script fails, the default aborts).
      Answer s = rt.userAgent().ask(question(Question::Kind::Stalled, w));
      e = find(id);
      if (!e) break;
      // The first stall may be answered with a click, set for the next pass: a stall in pass 4
      // gives atPass 5. A second stall takes stalls to 2 and aborts, so a click that does not end
      // the run cannot repeat forever.
      if (s.abort || s.clickTitle.empty() || ++e->stalls > 1) {
        e->code = ModalResponseAbort;
      } else {
        e->clickTitle = s.clickTitle;
        e->atPass = e->pass + 1;
      }
    }
  }
  Entry* e = find(id);
  // An entry popped by someone else during the run also counts as aborted.
  long code = e && e->code ? *e->code : ModalResponseAbort;
  pop(id);
  return code;
}

void ModalRuns::stop(long code) {
  Entry* e = nullptr;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if ((*it)->kind != kQuestion) {
      e = it->get();
      break;
    }
  if (!e) {
    Runtime::current().log("pf: stopModal with no modal run; ignored");
    return;
  }
  // A later stop replaces an earlier code as long as the entry is on the stack.
  e->code = code;
  // A handled source ends the modal pass that is waiting.
  if (e->kind == kRun) Runtime::current().mainRunLoop().perform([] {}, 0, {RunLoop::ModalPanel});
}

ModalSession ModalRuns::beginSession(Window& w) {
  requireMainThread("Application::beginModalSessionForWindow");
  Ref<Window> keep(&w);
  long id = push(w, kSession);
  w.makeKeyAndOrderFront();
  if (!w.isVisible()) w.orderFront();
  Answer a = Runtime::current().userAgent().ask(question(Question::Kind::ModalSession, w));
  if (Entry* e = find(id)) applyAnswer(*e, a);
  return ModalSession{id};
}

// Handles a due click, then one step, then one poll of the loop. Once a code is set the remaining
// parts are skipped.
long ModalRuns::runSession(ModalSession session) {
  requireMainThread("Application::runModalSession");
  Ref<Application> keepApp(&app_);
  Entry* e = top();
  if (!e || e->id != session.id) {
    Runtime::current().reportFault("runModalSession: the session is not the innermost modal run");
    return ModalResponseAbort;
  }
  long id = e->id;
  ++e->pass;
  if (!e->code && e->atPass && *e->atPass <= e->pass) clickScheduled(id);
  // A script's steps in the session's window: one a pass.
  if (e = find(id); e && !e->code && e->nextStep < e->steps.size()) takeStep(id);
  if (e = find(id); e && !e->code) {
    (void)Runtime::current().mainRunLoop().runOnce(RunLoop::ModalPanel, 0, false);
    app_.dispatchQueued();
  }
  e = find(id);
  // After stop(5) one call returns 5 and later calls return ModalResponseContinue until
  // endSession. The lookup follows the dispatch, so a code set in this pass is returned by it.
  if (e && e->code && !e->codeReported) {
    e->codeReported = true;
    return *e->code;
  }
  return ModalResponseContinue;
}

void ModalRuns::endSession(ModalSession session) {
  // Sessions must end innermost first; an outer one is reported as a fault and stays on the stack.
  Entry* e = top();
  if (!e || e->id != session.id) {
    Runtime::current().reportFault("endModalSession: the session is not the innermost modal run");
    return;
  }
  pop(session.id);
}

void ModalRuns::abortAll() {
  for (auto& e : entries_)
    if (!e->code) e->code = ModalResponseAbort;
}

}  // namespace pf::ui_detail
