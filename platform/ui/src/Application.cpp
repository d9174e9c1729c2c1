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
#include "pf/Timer.h"
#include "pf/Url.h"
#include "pf/UserAgent.h"
#include "pf/UserDefaults.h"
#include "pf/Value.h"
#include "pf/Workspace.h"
#include "pf/ui/Button.h"
#include "pf/ui/Document.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/Menu.h"
#include "pf/ui/Panel.h"
#include "pf/ui/RenderHook.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"
#include "platform/ui/src/UiSupport.h"

namespace pf {

const std::string Application::WillFinishLaunchingNotification =
    "NSApplicationWillFinishLaunchingNotification";
const std::string Application::DidFinishLaunchingNotification =
    "NSApplicationDidFinishLaunchingNotification";
const std::string Application::WillTerminateNotification = "NSApplicationWillTerminateNotification";
const std::string Application::EffectiveAppearanceKey = "effectiveAppearance";

namespace {

struct ApplicationSlot {
  Ref<Application> app;
};

enum ModalKind { kModalRun = 0, kModalSession = 1, kModalQuestion = 2 };

// The write end is all the signal handler touches.
int gSignalPipe[2] = {-1, -1};
struct sigaction gPreviousTerm;

extern "C" void onTerminationSignal(int) {
  int saved = errno;
  char b = 1;
  ssize_t n = ::write(gSignalPipe[1], &b, 1);
  (void)n;
  errno = saved;
}

std::string describeMissingButton(const std::string& title) {
  return "a scripted click on \"" + title + "\": the window has no enabled button with that title";
}

}  // namespace

struct Application::ModalEntry {
  long id = 0;
  Weak<Window> window;
  int kind = kModalRun;
  std::optional<long> code;
  bool codeReported = false;
  int pass = 0;
  int stalls = 0;
  std::string clickTitle;
  std::optional<int> atPass;
  Ref<Timer> clickTimer;
};

Application& Application::shared() {
  auto& slot = Runtime::current().obtain<ApplicationSlot>(
      [] { return std::make_shared<ApplicationSlot>(); });
  if (!slot.app) slot.app = make<Application>();
  return *slot.app;
}

Application* Application::sharedIfAny() {
  Runtime* rt = Runtime::currentOrNull();
  if (!rt) return nullptr;
  auto* slot = rt->find<ApplicationSlot>();
  return slot ? slot->app.get() : nullptr;
}

bool Application::install(const Ref<Application>& app) {
  auto& slot = Runtime::current().obtain<ApplicationSlot>(
      [] { return std::make_shared<ApplicationSlot>(); });
  if (slot.app || !app) return false;
  slot.app = app;
  return true;
}

Application::Application() {
  Weak<Application> self(this);
  Runtime::current().eventSource().setDispatcher([self](const Event& e) {
    if (Application* app = self.get()) app->sendEvent(e);
  });
}

Application::~Application() {
  if (signalSource_) {
    ::sigaction(SIGTERM, &gPreviousTerm, nullptr);
    Runtime::current().mainRunLoop().removeDescriptor(signalSource_);
    ::close(gSignalPipe[0]);
    ::close(gSignalPipe[1]);
    gSignalPipe[0] = gSignalPipe[1] = -1;
  }
  for (auto& e : modal_)
    if (e->clickTimer) e->clickTimer->invalidate();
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

  launching_ = true;
  while (!pendingFiles_.empty()) {
    auto files = std::move(pendingFiles_);
    pendingFiles_.clear();
    openedAtLaunch_ = true;
    openFilesNow(files);
  }
  launching_ = false;
  launched_ = true;

  d = dynamic_cast<ApplicationDelegate*>(delegate());
  auto did = Notification::make(DidFinishLaunchingNotification, Value(Ref<Object>(this)));
  if (d) d->applicationDidFinishLaunching(*did);
  NotificationCenter::defaultCenter().post(did);

  if (openedAtLaunch_ || terminated_) return;
  d = dynamic_cast<ApplicationDelegate*>(delegate());
  std::optional<bool> should = d ? d->applicationShouldOpenUntitledFile(*this) : std::nullopt;
  if (!should.value_or(true)) return;
  std::optional<bool> opened = d ? d->applicationOpenUntitledFile(*this) : std::nullopt;
  if (!opened)
    if (DocumentController* dc = DocumentController::sharedIfAny()) dc->newDocument(nullptr);
}

void Application::openFiles(const std::vector<String>& paths) {
  if (paths.empty()) return;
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
    if (auto all = d->application_openFiles(*this, paths); all && *all) return;
  }
  for (const String& path : paths) {
    d = dynamic_cast<ApplicationDelegate*>(delegate());
    if (d) {
      if (auto one = d->application_openFile(*this, path); one && *one) continue;
    }
    DocumentController& dc = DocumentController::shared();
    auto url = Url::fromFilePath(ui_detail::utf8(path), false);
    if (!url) continue;
    std::string error;
    Ref<Document> doc = dc.openDocumentWithContentsOfURL_display_error(*url, true, &error);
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
    if (rt.eventSource().hasPending()) {
      dispatchQueued();
      continue;
    }
    RunResult r = loop.runOnce(RunLoop::Default, RunLoop::Forever, true);
    if (terminated_) break;
    dispatchQueued();
    if (r == RunResult::Finished && !rt.eventSource().hasPending()) break;
  }
  running_ = false;
  return 0;
}

void Application::handleTerminationSignals() {
  if (signalSource_ || gSignalPipe[0] >= 0) return;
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
  signalSource_ =
      Runtime::current().mainRunLoop().addDescriptor(gSignalPipe[0], POLLIN, [self](short) {
        char buf[64];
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
  auto pick = [&] { return dequeue ? es.take(mask) : es.peek(mask); };
  bool forever = std::isinf(timeoutSeconds);
  double deadline = forever ? 0 : rt.clock().monotonic() + std::max(0.0, timeoutSeconds);
  for (bool last = false;;) {
    if (auto e = pick()) return e;
    if (last) return std::nullopt;
    if (timeoutSeconds <= 0) {
      (void)loop.runOnce(mode, 0, false);
      last = true;
      continue;
    }
    double left = forever ? RunLoop::Forever : deadline - rt.clock().monotonic();
    if (left <= 0) return pick();
    RunResult r = loop.runOnce(mode, left, true);
    if (r == RunResult::HandledSource) continue;
    if (r == RunResult::Finished && forever && (mask & eventMaskOf(EventType::LeftMouseUp))) {
      if (auto e = pick()) return e;
      // A tracking loop would wait for ever: end it as a release would.
      rt.reportFault("nextEvent waits for input with nothing able to arrive");
      Event up;
      up.type = EventType::LeftMouseUp;
      up.timestamp = rt.clock().monotonic();
      if (Window* w = keyWindow()) up.windowNumber = w->windowNumber();
      return up;
    }
    last = true;
  }
}

void Application::dispatchQueued() {
  EventSource& es = Runtime::current().eventSource();
  while (auto e = es.take()) {
    es.dispatch(*e);
    updateWindows();
    if (terminated_) break;
  }
}

bool Application::refusedByModal(const Event& e) {
  ModalEntry* top = nullptr;
  for (auto it = modal_.rbegin(); it != modal_.rend(); ++it)
    if ((*it)->kind != kModalQuestion || (*it)->window) {
      top = it->get();
      break;
    }
  if (!top) return false;
  Window* modal = top->window.get();
  if (!modal) return false;
  Window* target = nullptr;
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
  if (!target || target == modal) return false;
  if (auto* p = dynamic_cast<Panel*>(target); p && p->worksWhenModal()) return false;
  return true;
}

void Application::sendEvent(const Event& e) {
  ui_detail::requireMainThread("Application::sendEvent");
  Ref<Application> keep(this);
  std::optional<Event> previous = current_;
  current_ = e;
  if (refusedByModal(e)) {
    if (e.type == EventType::KeyDown || e.type == EventType::LeftMouseDown ||
        e.type == EventType::RightMouseDown)
      beep();
    current_ = previous;
    return;
  }
  switch (e.type) {
    case EventType::KeyDown: {
      Ref<Window> kw(keyWindow());
      if (e.modifierFlags & (CommandKeyMask | ControlKeyMask)) {
        if (kw && kw->performKeyEquivalent(e)) break;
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
  all_.push_back(Weak<Window>(&w));
  return nextWindowNumber_++;
}

void Application::forgetWindow(Window& w) {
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
  Ref<Window> keep(&w);
  std::erase_if(ordered_, [&](const Ref<Window>& x) { return x.get() == &w; });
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
  w.setVisible(false);
  if (wasVisible) notifyChange(w, Change::WindowOrder);
  if (key_.refersTo(&w) || main_.refersTo(&w)) chooseNewKeyAndMain();
}

void Application::chooseNewKeyAndMain() {
  auto visible = [](Window* w) { return w && w->isVisible(); };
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
  Ref<Window> keepOld(old), keepNew(w);
  key_ = Weak<Window>(w);
  if (old) old->resignKeyWindow();
  if (w) w->becomeKeyWindow();
}

void Application::setMainWindow(Window* w) {
  Window* old = main_.get();
  if (old == w) return;
  Ref<Window> keepOld(old), keepNew(w);
  main_ = Weak<Window>(w);
  if (old) old->resignMainWindow();
  if (w) w->becomeMainWindow();
}

std::vector<Document*> Application::orderedDocuments() const {
  DocumentController* dc = DocumentController::sharedIfAny();
  return dc ? dc->orderedDocuments() : std::vector<Document*>{};
}

void Application::setEffectiveAppearance(Appearance appearance) {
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
  if (to) return to->respondsTo(action) ? to : nullptr;
  std::vector<const Object*> seen;
  auto offer = [&](Object* o) -> bool {
    if (!o || std::find(seen.begin(), seen.end(), o) != seen.end()) return false;
    seen.push_back(o);
    return o->respondsTo(action);
  };
  auto walk = [&](Window* w) -> Object* {
    if (!w) return nullptr;
    int guard = 0;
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
  Ref<Object> keepTarget(target);
  Value arg = from ? Value(Ref<Object>(from)) : Value();
  return target->performAction(action, arg);
}

// --- modal runs

Application::ModalEntry* Application::topEntry() {
  return modal_.empty() ? nullptr : modal_.back().get();
}

Application::ModalEntry* Application::findEntry(long id) {
  for (auto& e : modal_)
    if (e->id == id) return e.get();
  return nullptr;
}

long Application::pushModal(Window& w, int kind) {
  auto e = std::make_unique<ModalEntry>();
  e->id = nextModalId_++;
  e->window = Weak<Window>(&w);
  e->kind = kind;
  long id = e->id;
  modal_.push_back(std::move(e));
  return id;
}

void Application::popModal(long id) {
  auto it = std::find_if(modal_.begin(), modal_.end(),
                         [&](const std::unique_ptr<ModalEntry>& e) { return e->id == id; });
  if (it == modal_.end()) return;
  if ((*it)->clickTimer) (*it)->clickTimer->invalidate();
  modal_.erase(it);
}

Window* Application::modalWindow() const {
  return modal_.empty() ? nullptr : modal_.back()->window.get();
}

Application::ModalQuestion::ModalQuestion(Window& w)
    : id_(Application::shared().pushModal(w, kModalQuestion)) {}

Application::ModalQuestion::~ModalQuestion() {
  if (Application* app = Application::sharedIfAny()) app->popModal(id_);
}

Question Application::modalQuestion(Question::Kind kind, Window& w) const {
  Question q;
  q.kind = kind;
  q.windowTitle = ui_detail::utf8(w.title());
  q.nibName = w.nibName();
  for (Button* b : w.buttons()) {
    if (b->isHiddenOrHasHiddenAncestor()) continue;
    Question::Button qb;
    qb.title = ui_detail::utf8(b->title());
    qb.response = b->tag();
    qb.keyEquivalent = ui_detail::utf8(String(b->keyEquivalent()));
    qb.enabled = b->isEnabled();
    q.buttons.push_back(std::move(qb));
  }
  q.defaultResponse = ModalResponseContinue;
  q.cancelResponse = ModalResponseAbort;
  return q;
}

void Application::applyAnswer(ModalEntry& entry, const Answer& a) {
  if (a.abort) {
    entry.code = ModalResponseAbort;
    return;
  }
  if (a.clickTitle.empty()) return;
  entry.clickTitle = a.clickTitle;
  if (a.afterSeconds) {
    Weak<Application> self(this);
    long id = entry.id;
    entry.clickTimer = Timer::make(*a.afterSeconds, false, [self, id](Timer&) {
      if (Application* app = self.get()) app->clickScheduled(id);
    });
    Runtime::current().mainRunLoop().addTimer(entry.clickTimer, {RunLoop::ModalPanel});
  } else {
    entry.atPass = a.atPass.value_or(1);
  }
}

void Application::clickScheduled(long id) {
  ModalEntry* e = findEntry(id);
  if (!e || e->clickTitle.empty()) return;
  std::string title = std::move(e->clickTitle);
  e->clickTitle.clear();
  e->atPass.reset();
  Ref<Window> w(e->window.get());
  if (w) {
    for (Button* b : w->buttons()) {
      if (ui_detail::utf8(b->title()) != title || !b->isEnabled()) continue;
      Ref<Button> keep(b);
      b->performClick(nullptr);
      return;
    }
  }
  Runtime::current().reportFault(describeMissingButton(title));
}

long Application::runModalForWindow(Window& w) {
  ui_detail::requireMainThread("Application::runModalForWindow");
  Ref<Application> keepApp(this);
  Ref<Window> keep(&w);
  Runtime& rt = Runtime::current();
  RunLoop& loop = rt.mainRunLoop();
  long id = pushModal(w, kModalRun);
  w.makeKeyAndOrderFront();
  if (!w.isVisible()) w.orderFront();
  Answer a = rt.userAgent().ask(modalQuestion(Question::Kind::ModalWindow, w));
  if (ModalEntry* e = findEntry(id)) applyAnswer(*e, a);
  for (;;) {
    ModalEntry* e = findEntry(id);
    if (!e || e->code) break;
    ++e->pass;
    if (e->atPass && *e->atPass <= e->pass) clickScheduled(id);
    dispatchQueued();
    e = findEntry(id);
    if (!e || e->code) break;
    RunResult r = loop.runOnce(RunLoop::ModalPanel, RunLoop::Forever, true);
    dispatchQueued();
    e = findEntry(id);
    if (!e || e->code) break;
    bool scheduled = e->atPass.has_value() || (e->clickTimer && e->clickTimer->isValid());
    if (r == RunResult::Finished && !scheduled && !rt.eventSource().hasPending()) {
      // Nothing can end the run: the agent decides (a script fails, the default aborts).
      Answer s = rt.userAgent().ask(modalQuestion(Question::Kind::Stalled, w));
      e = findEntry(id);
      if (!e) break;
      if (s.abort || s.clickTitle.empty() || ++e->stalls > 1) {
        e->code = ModalResponseAbort;
      } else {
        e->clickTitle = s.clickTitle;
        e->atPass = e->pass + 1;
      }
    }
  }
  ModalEntry* e = findEntry(id);
  long code = e && e->code ? *e->code : ModalResponseAbort;
  popModal(id);
  return code;
}

void Application::markTop(long code) {
  ModalEntry* e = nullptr;
  for (auto it = modal_.rbegin(); it != modal_.rend(); ++it)
    if ((*it)->kind != kModalQuestion) {
      e = it->get();
      break;
    }
  if (!e) {
    Runtime::current().log("pf: stopModal with no modal run; ignored");
    return;
  }
  e->code = code;
  // A handled source ends the modal pass that is waiting.
  if (e->kind == kModalRun)
    Runtime::current().mainRunLoop().perform([] {}, 0, {RunLoop::ModalPanel});
}

void Application::stopModal() {
  markTop(ModalResponseStop);
}

void Application::stopModalWithCode(long code) {
  markTop(code);
}

void Application::abortModal() {
  markTop(ModalResponseAbort);
}

ModalSession Application::beginModalSessionForWindow(Window& w) {
  ui_detail::requireMainThread("Application::beginModalSessionForWindow");
  Ref<Window> keep(&w);
  long id = pushModal(w, kModalSession);
  w.makeKeyAndOrderFront();
  if (!w.isVisible()) w.orderFront();
  Answer a = Runtime::current().userAgent().ask(modalQuestion(Question::Kind::ModalSession, w));
  if (ModalEntry* e = findEntry(id)) applyAnswer(*e, a);
  return ModalSession{id};
}

long Application::runModalSession(ModalSession session) {
  ui_detail::requireMainThread("Application::runModalSession");
  Ref<Application> keepApp(this);
  ModalEntry* e = topEntry();
  if (!e || e->id != session.id) {
    Runtime::current().reportFault("runModalSession: the session is not the innermost modal run");
    return ModalResponseAbort;
  }
  long id = e->id;
  ++e->pass;
  if (!e->code && e->atPass && *e->atPass <= e->pass) clickScheduled(id);
  if (e = findEntry(id); e && !e->code) {
    (void)Runtime::current().mainRunLoop().runOnce(RunLoop::ModalPanel, 0, false);
    dispatchQueued();
  }
  e = findEntry(id);
  if (e && e->code && !e->codeReported) {
    e->codeReported = true;
    return *e->code;
  }
  return ModalResponseContinue;
}

void Application::endModalSession(ModalSession session) {
  ModalEntry* e = topEntry();
  if (!e || e->id != session.id) {
    Runtime::current().reportFault("endModalSession: the session is not the innermost modal run");
    return;
  }
  popModal(session.id);
}

// --- termination

void Application::terminate(Object*) {
  ui_detail::requireMainThread("Application::terminate");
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
    case TerminateReply::Later:
      awaitingTerminateReply_ = true;
      return;
    case TerminateReply::Now:
      finishTerminate();
      return;
  }
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate) {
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
  if (UserDefaults* defaults = UserDefaults::standardIfAny()) {
    if (auto s = defaults->synchronize(); !s)
      Runtime::current().log("pf: user defaults not saved at exit: " + s.message);
  }
  terminated_ = true;
  // Nested modal runs unwind, then the main loop ends.
  for (auto& e : modal_)
    if (!e->code) e->code = ModalResponseAbort;
  Runtime::current().mainRunLoop().perform([] {}, 0, {RunLoop::Common});
}

// --- other

void Application::beep() {
  ++beeps_;
}

long Application::requestUserAttention(int) {
  return ++attentionRequests_;
}

const MethodTable& Application::classMethods() {
  static const auto t = MethodTable::of<Application>(Responder::classMethods())
                            .action("terminate:", &Application::terminate);
  return t;
}

const MethodTable& Application::methods() const {
  return classMethods();
}

}  // namespace pf
