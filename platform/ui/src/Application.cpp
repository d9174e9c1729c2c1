/*
 * Runs the application of a runtime: launch, main loop, event routing, window order, action
 * dispatch and termination. Queued input passes through the event source's dispatcher to
 * sendEvent, which drops what a modal window blocks and hands the rest to the key window, the menu
 * or the window the event names. The visible windows are held strongly in front-to-back order,
 * while the list of all windows and the key and main windows are weak. Hiding a window may
 * therefore release it, and leads to a new choice of key and main. Termination sets a flag that
 * the main loop tests after each wait, then wakes that loop.
 */
#include "pf/ui/Application.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "pf/Clock.h"
#include "pf/EventSource.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/Url.h"
#include "pf/UserAgent.h"
#include "pf/UserDefaults.h"
#include "pf/Value.h"
#include "pf/Workspace.h"
#include "pf/ui/Document.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/Menu.h"
#include "pf/ui/Panel.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/RenderHook.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"
#include "platform/ui/src/ModalRuns.h"
#include "platform/ui/src/UiSupport.h"

namespace pf {

const std::string Application::WillFinishLaunchingNotification =
    "NSApplicationWillFinishLaunchingNotification";
const std::string Application::DidFinishLaunchingNotification =
    "NSApplicationDidFinishLaunchingNotification";
const std::string Application::WillTerminateNotification = "NSApplicationWillTerminateNotification";
const std::string Application::EffectiveAppearanceKey = "effectiveAppearance";

namespace {

// Lives in the Runtime, so each runtime has an application of its own.
struct ApplicationSlot {
  Ref<Application> app;
};

// The write end is all the signal handler touches.
int gSignalPipe[2] = {-1, -1};
// What SIGTERM did before; the destructor puts it back.
struct sigaction gPreviousTerm;

// A handler may call only async-signal-safe functions, so it writes one byte and leaves the work
// to the run loop. errno is restored because the interrupted code may be about to read it. The
// result of the write is ignored: when the pipe is full, bytes already waiting will wake the loop.
extern "C" void onTerminationSignal(int) {
  int saved = errno;
  char b = 1;
  ssize_t n = ::write(gSignalPipe[1], &b, 1);
  (void)n;
  errno = saved;
}

}  // namespace

// Makes a plain Application when none is there, so one of a derived class has to be installed
// before the first call.
Application& Application::shared() {
  auto& slot = Runtime::current().obtain<ApplicationSlot>(
      [] { return std::make_shared<ApplicationSlot>(); });
  if (!slot.app) slot.app = make<Application>();
  return *slot.app;
}

// Creates neither a runtime nor an application, which suits code that may run during teardown.
Application* Application::sharedIfAny() {
  Runtime* rt = Runtime::currentOrNull();
  if (!rt) return nullptr;
  auto* slot = rt->find<ApplicationSlot>();
  return slot ? slot->app.get() : nullptr;
}

// Never replaces an application: false when one exists already or app is null.
bool Application::install(const Ref<Application>& app) {
  auto& slot = Runtime::current().obtain<ApplicationSlot>(
      [] { return std::make_shared<ApplicationSlot>(); });
  if (slot.app || !app) return false;
  slot.app = app;
  return true;
}

// The dispatcher holds the application weakly: it doesn't keep it alive, and events dispatched
// after its end are dropped.
Application::Application() : modal_(std::make_unique<ui_detail::ModalRuns>(*this)) {
  Weak<Application> self(this);
  Runtime::current().eventSource().setDispatcher([self](const Event& e) {
    if (Application* app = self.get()) app->sendEvent(e);
  });
}

Application::~Application() {
  // The old signal action comes back before the pipe closes; otherwise a late signal would write
  // to a closed descriptor, or to one reused for something else. The run loop likewise lets go of
  // the read end first.
  if (signalSource_) {
    ::sigaction(SIGTERM, &gPreviousTerm, nullptr);
    Runtime::current().mainRunLoop().removeDescriptor(signalSource_);
    ::close(gSignalPipe[0]);
    ::close(gSignalPipe[1]);
    // -1 lets a later application set up the pipe again.
    gSignalPipe[0] = gSignalPipe[1] = -1;
  }
  // Releases the windows while the other members still exist, not in the midst of their
  // destruction.
  ordered_.clear();
}

// --- launch and the main loop

void Application::finishLaunching() {
  if (launched_ || launching_) return;
  Ref<Application> keep(this);
  auto* d = dynamic_cast<ApplicationDelegate*>(delegate());
  auto will = Notification::make(WillFinishLaunchingNotification, Value(Ref<Object>(this)));
  if (d) d->applicationWillFinishLaunching(*will);
  NotificationCenter::defaultCenter().post(will);

  // From here openFiles opens at once instead of queueing. Files that came earlier, also during
  // the "will finish" calls, are opened below, between the two notifications.
  launching_ = true;
  while (!pendingFiles_.empty()) {
    auto files = std::move(pendingFiles_);
    pendingFiles_.clear();
    openedAtLaunch_ = true;
    openFilesNow(files);
  }
  launching_ = false;
  launched_ = true;

  // Looked up afresh, as the handlers and the opened files may have changed the delegate.
  d = dynamic_cast<ApplicationDelegate*>(delegate());
  auto did = Notification::make(DidFinishLaunchingNotification, Value(Ref<Object>(this)));
  if (d) d->applicationDidFinishLaunching(*did);
  NotificationCenter::defaultCenter().post(did);

  // An untitled document is only for a launch that had no queued files and wasn't ended by a
  // handler.
  if (openedAtLaunch_ || terminated_) return;
  d = dynamic_cast<ApplicationDelegate*>(delegate());
  std::optional<bool> should = d ? d->applicationShouldOpenUntitledFile(*this) : std::nullopt;
  if (!should.value_or(true)) return;
  // Tests whether the delegate answered, not what: only nullopt, or no delegate, leaves the new
  // document to the document controller.
  std::optional<bool> opened = d ? d->applicationOpenUntitledFile(*this) : std::nullopt;
  if (!opened)
    if (DocumentController* dc = DocumentController::sharedIfAny()) dc->newDocument(nullptr);
}

void Application::openFiles(const std::vector<String>& paths) {
  if (paths.empty()) return;
  // Before launch the paths wait in pendingFiles_ for finishLaunching.
  if (!launched_ && !launching_) {
    pendingFiles_.insert(pendingFiles_.end(), paths.begin(), paths.end());
    return;
  }
  openFilesNow(paths);
}

void Application::openFilesNow(const std::vector<String>& paths) {
  Ref<Application> keep(this);
  auto* d = dynamic_cast<ApplicationDelegate*>(delegate());
  if (d) {
    // The delegate is offered the whole list first, then each file by itself. Both false and
    // nullopt pass the files on, in the end to the document controller.
    if (auto all = d->application_openFiles(*this, paths); all && *all) return;
  }
  for (const String& path : paths) {
    // Opening the previous file may have changed the delegate.
    d = dynamic_cast<ApplicationDelegate*>(delegate());
    if (d) {
      if (auto one = d->application_openFile(*this, path); one && *one) continue;
    }
    DocumentController& dc = DocumentController::shared();
    auto url = Url::fromFilePath(ui_detail::utf8(path), false);
    if (!url) continue;
    std::string error;
    Ref<Document> doc = dc.openDocumentWithContentsOfURL_display_error(*url, true, &error);
    // A failure that comes without a text is passed over in silence, and the next file is tried.
    if (!doc && !error.empty()) dc.presentError(error);
  }
}

int Application::run() {
  ui_detail::requireMainThread("Application::run");
  Ref<Application> keep(this);
  finishLaunching();
  Runtime& rt = Runtime::current();
  RunLoop& loop = rt.mainRunLoop();
  running_ = true;
  while (!terminated_) {
    // Waits only with an empty queue; events already there would otherwise sit until some other
    // source woke the loop.
    if (rt.eventSource().hasPending()) {
      dispatchQueued();
      continue;
    }
    RunResult r = loop.runOnce(RunLoop::Default, RunLoop::Forever, true);
    if (terminated_) break;
    dispatchQueued();
    // Finished with an empty queue means nothing is left that could bring input, so the loop ends
    // rather than spin.
    if (r == RunResult::Finished && !rt.eventSource().hasPending()) break;
  }
  running_ = false;
  return 0;
}

void Application::handleTerminationSignals() {
  // The pipe belongs to the process, not to one application: while it is open, another call
  // changes nothing.
  if (signalSource_ || gSignalPipe[0] >= 0) return;
  // Non-blocking at both ends: the handler can't hang on a full pipe, and the draining read below
  // stops when the pipe is empty.
  if (::pipe2(gSignalPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    Runtime::current().log("pf: no pipe for termination signals");
    return;
  }
  struct sigaction sa = {};
  sa.sa_handler = onTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, &gPreviousTerm);
  Weak<Application> self(this);
  // Brings the signal onto the main run loop, where terminate can ask the delegate and post
  // notifications as for any other quit.
  signalSource_ =
      Runtime::current().mainRunLoop().addDescriptor(gSignalPipe[0], POLLIN, [self](short) {
        char buf[64];
        // Empties the pipe, or the descriptor would stay readable and fire again. Several signals
        // in quick succession thus make one terminate call.
        while (::read(gSignalPipe[0], buf, sizeof buf) > 0) {
        }
        if (Application* app = self.get()) app->terminate(nullptr);
      });
}

// --- events

std::optional<Event> Application::nextEvent(std::uint64_t mask, double timeoutSeconds,
                                            const std::string& mode, bool dequeue) {
  ui_detail::requireMainThread("Application::nextEvent");
  Runtime& rt = Runtime::current();
  EventSource& es = rt.eventSource();
  RunLoop& loop = rt.mainRunLoop();
  // Peeking leaves the event queued, so the next call finds it again.
  auto pick = [&] { return dequeue ? es.take(mask) : es.peek(mask); };
  bool forever = std::isinf(timeoutSeconds);
  // A negative timeout counts as 0. Infinity has no deadline and is tested through forever.
  double deadline = forever ? 0 : rt.clock().monotonic() + std::max(0.0, timeoutSeconds);
  // last grants one more look at the queue after the final turn of the run loop. With timeout 0
  // that means: look, turn once without waiting, look again, then nullopt.
  for (bool last = false;;) {
    if (auto e = pick()) return e;
    if (last) return std::nullopt;
    if (timeoutSeconds <= 0) {
      (void)loop.runOnce(mode, 0, false);
      last = true;
      continue;
    }
    // Computed anew each round, so sources that bring no matching event don't lengthen the wait:
    // with 0.5 seconds, one handled after 0.2 leaves 0.3.
    double left = forever ? RunLoop::Forever : deadline - rt.clock().monotonic();
    if (left <= 0) return pick();
    RunResult r = loop.runOnce(mode, left, true);
    if (r == RunResult::HandledSource) continue;
    // Applies only to an endless wait whose mask takes the left button's release, as in a drag.
    // Other waits that find the loop finished get one last look and nullopt.
    if (r == RunResult::Finished && forever && (mask & eventMaskOf(EventType::LeftMouseUp))) {
      if (auto e = pick()) return e;
      // A tracking loop would wait for ever: end it as a release would.
      rt.reportFault("nextEvent waits for input with nothing able to arrive");
      Event up;
      up.type = EventType::LeftMouseUp;
      up.timestamp = rt.clock().monotonic();
      // Aimed at the key window, as the loop's own window isn't known here.
      if (Window* w = keyWindow()) up.windowNumber = w->windowNumber();
      return up;
    }
    last = true;
  }
}

void Application::dispatchQueued() {
  EventSource& es = Runtime::current().eventSource();
  while (auto e = es.take()) {
    // Goes through the dispatcher set in the constructor, and so to sendEvent.
    es.dispatch(*e);
    updateWindows();
    // Events still queued stay there once the application has terminated.
    if (terminated_) break;
  }
}

bool Application::refusedByModal(const Event& e) {
  Window* modal = modal_->blockingWindow();
  if (!modal) return false;
  Window* target = nullptr;
  // The target must be found as sendEvent finds it: keys go to the key window whatever number they
  // carry, the rest by window number. Application-defined and periodic events aim at no window and
  // pass.
  switch (e.type) {
    case EventType::KeyDown:
    case EventType::KeyUp:
    case EventType::FlagsChanged:
      target = keyWindow();
      break;
    case EventType::ApplicationDefined:
    case EventType::Periodic:
      return false;
    default:
      target = windowWithWindowNumber(e.windowNumber);
      break;
  }
  // An event without a target isn't refused; sendEvent deals with it.
  if (!target || target == modal) return false;
  if (auto* p = dynamic_cast<Panel*>(target); p && p->worksWhenModal()) return false;
  return true;
}

void Application::sendEvent(const Event& e) {
  ui_detail::requireMainThread("Application::sendEvent");
  Ref<Application> keep(this);
  // A handler may run a nested loop that sends further events. Putting the old value back gives
  // the outer handler its own current event again.
  std::optional<Event> previous = current_;
  current_ = e;
  if (refusedByModal(e)) {
    // Only presses beep; releases, moves and the like are dropped quietly.
    if (e.type == EventType::KeyDown || e.type == EventType::LeftMouseDown ||
        e.type == EventType::RightMouseDown)
      beep();
    current_ = previous;
    return;
  }
  switch (e.type) {
    case EventType::KeyDown: {
      // Held for the whole case, since a key equivalent may close the window and the key may still
      // go to it below.
      Ref<Window> kw(keyWindow());
      // With Command or Control the window is asked before the main menu, so its own shortcuts
      // win. A key neither takes goes on as an ordinary key press.
      if (e.modifierFlags & (CommandKeyMask | ControlKeyMask)) {
        if (kw && kw->performKeyEquivalent(e)) break;
        // A reference of its own, because the chosen item's action may replace the main menu.
        Ref<Menu> menu = mainMenu_;
        if (menu && menu->performKeyEquivalent(e)) break;
      }
      if (kw) {
        kw->sendEvent(e);
      } else {
        noResponderFor(EventType::KeyDown);
      }
      break;
    }
    case EventType::KeyUp:
      if (Window* kw = keyWindow()) kw->sendEvent(e);
      break;
    case EventType::ApplicationDefined:
    case EventType::Periodic:
      break;
    default:
      // Looks among all registered windows, not just the visible ones. An event with an unknown
      // number is dropped.
      if (Window* w = windowWithWindowNumber(e.windowNumber)) w->sendEvent(e);
      break;
  }
  current_ = previous;
}

void Application::postEvent(const Event& e, bool atStart) {
  Runtime::current().eventSource().postQueued(e, atStart);
}

void Application::updateWindows() {
  for (Window* w : orderedWindows()) {
    Ref<Window> keep(w);
    w->update();
  }
}

// --- windows

long Application::registerWindow(Window& w) {
  // Weak, so being listed doesn't keep a window alive. Numbers only count up, so a stale event
  // can't reach a newer window under an old number.
  all_.push_back(Weak<Window>(&w));
  return nextWindowNumber_++;
}

void Application::forgetWindow(Window& w) {
  // Also clears out entries whose windows are already gone.
  std::erase_if(all_, [&](const Weak<Window>& x) { return x.refersTo(&w) || !x; });
  if (key_.refersTo(&w)) key_.reset();
  if (main_.refersTo(&w)) main_.reset();
  std::erase_if(ordered_, [&](const Ref<Window>& x) { return x.get() == &w; });
}

std::vector<Window*> Application::windows() const {
  std::vector<Window*> out;
  for (auto& w : all_)
    if (Window* p = w.get()) out.push_back(p);
  return out;
}

std::vector<Window*> Application::orderedWindows() const {
  std::vector<Window*> out;
  for (auto& w : ordered_)
    out.push_back(w.get());
  return out;
}

Window* Application::windowWithWindowNumber(long number) const {
  for (auto& w : all_)
    if (Window* p = w.get(); p && p->windowNumber() == number) return p;
  return nullptr;
}

void Application::orderWindow(Window& w, bool front) {
  // ordered_ may hold the last reference, which the erase below drops.
  Ref<Window> keep(&w);
  std::erase_if(ordered_, [&](const Ref<Window>& x) { return x.get() == &w; });
  // In front means first of its own level, behind means last of it. With levels 8, 3, 0 on screen,
  // a new level 3 window goes to index 1 in front and index 2 behind; in both cases it stays
  // between 8 and 0.
  auto pos = ordered_.begin();
  if (front) {
    while (pos != ordered_.end() && (*pos)->level() > w.level())
      ++pos;
  } else {
    while (pos != ordered_.end() && (*pos)->level() >= w.level())
      ++pos;
  }
  ordered_.insert(pos, keep);
  w.setVisible(true);
  notifyChange(w, Change::WindowOrder);
}

void Application::removeFromOrder(Window& w) {
  Ref<Window> keep(&w);
  bool wasVisible = w.isVisible();
  std::erase_if(ordered_, [&](const Ref<Window>& x) { return x.get() == &w; });
  // Must precede the new choice below, which keeps any key or main window that is still visible.
  w.setVisible(false);
  // A window already out of sight causes no change notice.
  if (wasVisible) notifyChange(w, Change::WindowOrder);
  if (key_.refersTo(&w) || main_.refersTo(&w)) chooseNewKeyAndMain();
}

void Application::chooseNewKeyAndMain() {
  auto visible = [](Window* w) { return w && w->isVisible(); };
  // Main is settled first because the key choice prefers it. A current one that is still visible
  // keeps its status.
  if (!visible(main_.get())) {
    Window* next = nullptr;
    for (auto& w : ordered_)
      if (w->canBecomeMainWindow()) {
        next = w.get();
        break;
      }
    setMainWindow(next);
  }
  if (!visible(key_.get())) {
    // The main window if it can be key, else the frontmost that can; null when none can, and then
    // there is no key window.
    Window* next = nullptr;
    if (Window* m = main_.get(); visible(m) && m->canBecomeKeyWindow()) next = m;
    for (auto it = ordered_.begin(); !next && it != ordered_.end(); ++it)
      if ((*it)->canBecomeKeyWindow()) next = it->get();
    setKeyWindow(next);
  }
}

void Application::setKeyWindow(Window* w) {
  Window* old = key_.get();
  if (old == w) return;
  // The handlers called below may close either window.
  Ref<Window> keepOld(old), keepNew(w);
  // Changed before the calls, so handlers already see the new key window; the old one resigns
  // before the new one takes over.
  key_ = Weak<Window>(w);
  if (old) old->resignKeyWindow();
  if (w) w->becomeKeyWindow();
}

void Application::setMainWindow(Window* w) {
  Window* old = main_.get();
  if (old == w) return;
  Ref<Window> keepOld(old), keepNew(w);
  // The same order as for the key window: state first, then resign, then become.
  main_ = Weak<Window>(w);
  if (old) old->resignMainWindow();
  if (w) w->becomeMainWindow();
}

std::vector<Document*> Application::orderedDocuments() const {
  DocumentController* dc = DocumentController::sharedIfAny();
  return dc ? dc->orderedDocuments() : std::vector<Document*>{};
}

void Application::setEffectiveAppearance(Appearance appearance) {
  // Only a real change is announced.
  if (appearance == appearance_) return;
  appearance_ = appearance;
  NotificationCenter::defaultCenter().post(EffectiveAppearanceKey, Value(Ref<Object>(this)));
}

void Application::setMainMenu(const Ref<Menu>& menu) {
  mainMenu_ = menu;
  notifyChange(*this, Change::Menu);
}

// --- actions

Object* Application::targetForAction(const Selector& action, Object* to, Object* from) {
  if (!action) return nullptr;
  // A given target is final: if it doesn't respond, the action isn't offered to anyone else.
  if (to) return to->respondsTo(action) ? to : nullptr;
  // The chains can overlap, such as a window that is also in its responder chain. Each object is
  // asked once.
  std::vector<const Object*> seen;
  auto offer = [&](Object* o) -> bool {
    if (!o || std::find(seen.begin(), seen.end(), o) != seen.end()) return false;
    seen.push_back(o);
    return o->respondsTo(action);
  };
  // Asks from the innermost outwards: first responder and its successors, window, delegate,
  // controller, and the controller's document.
  auto walk = [&](Window* w) -> Object* {
    if (!w) return nullptr;
    int guard = 0;
    // The count ends the walk even if the responder chain forms a ring.
    for (Responder* r = w->firstResponder(); r && guard < 1000; r = r->nextResponder(), ++guard)
      if (offer(r)) return r;
    if (offer(w)) return w;
    if (offer(w->delegate())) return w->delegate();
    WindowController* wc = w->windowController();
    if (offer(wc)) return wc;
    if (wc && offer(wc->document())) return wc->document();
    return nullptr;
  };
  if (Object* t = walk(keyWindow())) return t;
  // The main window's chain comes second, so a panel that is key can still send actions to the
  // document window behind it.
  if (mainWindow() != keyWindow())
    if (Object* t = walk(mainWindow())) return t;
  if (offer(this)) return this;
  if (offer(delegate())) return delegate();
  if (DocumentController* dc = DocumentController::sharedIfAny(); offer(dc)) return dc;
  return nullptr;
}

bool Application::sendAction(const Selector& action, Object* to, Object* from) {
  ui_detail::requireMainThread("Application::sendAction");
  Object* target = targetForAction(action, to, from);
  if (!target) return false;
  // The action may release its target, for instance by closing it.
  Ref<Object> keepTarget(target);
  Value arg = from ? Value(Ref<Object>(from)) : Value();
  return target->performAction(action, arg);
}

// --- modal runs

long Application::runModalForWindow(Window& w) {
  return modal_->runForWindow(w);
}

void Application::stopModal() {
  modal_->stop(ModalResponseStop);
}

void Application::stopModalWithCode(long code) {
  modal_->stop(code);
}

void Application::abortModal() {
  modal_->stop(ModalResponseAbort);
}

Window* Application::modalWindow() const {
  return modal_->modalWindow();
}

ModalSession Application::beginModalSessionForWindow(Window& w) {
  return modal_->beginSession(w);
}

long Application::runModalSession(ModalSession session) {
  return modal_->runSession(session);
}

void Application::endModalSession(ModalSession session) {
  modal_->endSession(session);
}

// Goes through shared(), so a question asked before there is an application creates one.
Application::ModalQuestion::ModalQuestion(Window& w)
    : id_(Application::shared().modal_->pushQuestion(w)) {}

// Removes its own entry by id. If the application has gone meanwhile, nothing is done and no new
// one is made.
Application::ModalQuestion::~ModalQuestion() {
  if (Application* app = Application::sharedIfAny()) app->modal_->pop(id_);
}

// --- termination

void Application::terminate(Object*) {
  ui_detail::requireMainThread("Application::terminate");
  // A second request is ignored while the delegate is being asked, while its later reply is
  // awaited, and after the end.
  if (terminated_ || terminating_ || awaitingTerminateReply_) return;
  Ref<Application> keep(this);
  terminating_ = true;
  TerminateReply reply = TerminateReply::Now;
  if (auto* d = dynamic_cast<ApplicationDelegate*>(delegate()))
    reply = d->applicationShouldTerminate(*this);
  terminating_ = false;
  switch (reply) {
    case TerminateReply::Cancel:
      return;
    // The main loop keeps running until replyToApplicationShouldTerminate brings the decision.
    case TerminateReply::Later:
      awaitingTerminateReply_ = true;
      return;
    case TerminateReply::Now:
      finishTerminate();
      return;
  }
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate) {
  // Only a reply that is awaited counts. Clearing the flag first lets terminate ask again after a
  // refusal.
  if (!awaitingTerminateReply_) return;
  awaitingTerminateReply_ = false;
  if (shouldTerminate) finishTerminate();
}

void Application::finishTerminate() {
  if (terminated_) return;
  Ref<Application> keep(this);
  auto n = Notification::make(WillTerminateNotification, Value(Ref<Object>(this)));
  if (auto* d = dynamic_cast<ApplicationDelegate*>(delegate())) d->applicationWillTerminate(*n);
  NotificationCenter::defaultCenter().post(n);
  // Saved after the delegate and observers have run, so settings they change at the end are
  // included. A failed save is logged and doesn't stop the exit.
  if (UserDefaults* defaults = UserDefaults::standardIfAny()) {
    if (auto s = defaults->synchronize(); !s)
      Runtime::current().log("pf: user defaults not saved at exit: " + s.message);
  }
  // Data promised on a pasteboard must not die with the objects that promised it.
  Pasteboard::resolveAllPromises();
  // Set only now, so the calls above still run in a live application.
  terminated_ = true;
  // Nested modal runs unwind, then the main loop ends.
  modal_->abortAll();
  // An empty task that wakes a run loop waiting without limit; run() then sees terminated_ and
  // returns.
  Runtime::current().mainRunLoop().perform([] {}, 0, {RunLoop::Common});
}

// --- other

void Application::beep() {
  // Makes no sound itself, only counts.
  ++beeps_;
}

long Application::requestUserAttention(int) {
  return ++attentionRequests_;
}

const MethodTable& Application::classMethods() {
  // Built once, on top of the responder's table. The entry lets sendAction reach terminate by
  // name, as a menu item without a target does.
  static const auto t = MethodTable::of<Application>(Responder::classMethods())
                            .action("terminate:", &Application::terminate);
  return t;
}

const MethodTable& Application::methods() const {
  return classMethods();
}

}  // namespace pf
