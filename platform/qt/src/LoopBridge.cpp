#include "platform/qt/src/LoopBridge.h"

#include <glib.h>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <vector>

#include "pf/RunLoop.h"
#include "pf/RunLoopObserver.h"
#include "pf/Runtime.h"
#include "pf/Timer.h"

namespace pf::qt {

namespace {
// Events served in one pump at most, so that a toolkit that keeps posting work cannot
// hold the run loop.
constexpr int kMaxIterationsPerPump = 200;
// How often a toolkit loop that is not on GLib is polled (seconds).
constexpr double kPollInterval = 0.01;
}  // namespace

LoopBridge::LoopBridge(Runtime& rt, std::function<void()> beforeWait)
    : rt_(rt), context_(g_main_context_default()), beforeWait_(std::move(beforeWait)) {
  // Debian's Qt dispatches on GLib; a build told not to (QT_NO_GLIB) is polled instead.
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  onGlib_ = dispatcher && dispatcher->inherits("QEventDispatcherGlib");
  g_main_context_acquire(context_);
  observer_ = make<RunLoopObserver>(RunLoopBeforeWaiting | RunLoopAfterWaiting | RunLoopExit, true,
                                    1000, [this](RunLoopObserver&, RunLoopActivity activity) {
                                      // A modal session's turn during a long operation never
                                      // waits: the display is brought up to date and its
                                      // input read as the turn ends, so that the operation's
                                      // window shows and its Cancel can be pressed.
                                      if (activity == RunLoopExit && !pumping_ &&
                                          rt_.mainRunLoop().currentMode() == RunLoop::ModalPanel) {
                                        if (beforeWait_) beforeWait_();
                                        pump();
                                        armed_ = false;
                                        return;
                                      }
                                      if (activity != RunLoopBeforeWaiting) {
                                        armed_ = false;
                                        return;
                                      }
                                      if (beforeWait_) beforeWait_();
                                      pump();
                                      if (beforeWait_) beforeWait_();
                                      arm();
                                      armed_ = true;
                                    });
  rt_.mainRunLoop().addObserver(observer_, {RunLoop::Common});
}

LoopBridge::~LoopBridge() {
  RunLoop& loop = rt_.mainRunLoop();
  observer_->invalidate();
  loop.removeObserver(observer_);
  if (timer_) timer_->invalidate();
  for (auto& [fd, w] : watched_)
    loop.removeDescriptor(w.id);
  watched_.clear();
  g_main_context_release(context_);
}

void LoopBridge::pump() {
  if (pumping_) return;
  pumping_ = true;
  if (onGlib_) {
    for (int i = 0; i < kMaxIterationsPerPump; ++i)
      if (!g_main_context_iteration(context_, FALSE)) break;
  } else {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  pumping_ = false;
}

void LoopBridge::pumpAndArm() {
  if (pumping_) return;
  pump();
  arm();
}

void LoopBridge::requestFrame() {
  if (!armed_) return;
  // Changes made after the drawing (by later observers or idle notifications) would
  // otherwise wait for the next input to be drawn.
  armed_ = false;
  rt_.mainRunLoop().wake();
}

void LoopBridge::arm() {
  RunLoop& loop = rt_.mainRunLoop();
  if (!onGlib_) {
    if (!timer_ || !timer_->isValid()) {
      timer_ = Timer::make(kPollInterval, true, [this](Timer&) { pump(); });
      loop.addTimer(timer_, {RunLoop::Common});
    }
    return;
  }
  gint priority = 0;
  (void)g_main_context_prepare(context_, &priority);
  std::vector<GPollFD> polls(16);
  gint timeout = -1;
  for (;;) {
    const gint n = g_main_context_query(context_, priority, &timeout, polls.data(),
                                        static_cast<gint>(polls.size()));
    if (n <= static_cast<gint>(polls.size())) {
      polls.resize(static_cast<std::size_t>(n));
      break;
    }
    polls.resize(static_cast<std::size_t>(n));
  }
  std::map<int, short> wanted;
  for (const GPollFD& p : polls)
    wanted[p.fd] = static_cast<short>(wanted[p.fd] | static_cast<short>(p.events));

  for (auto it = watched_.begin(); it != watched_.end();) {
    auto w = wanted.find(it->first);
    if (w == wanted.end() || w->second != it->second.events) {
      loop.removeDescriptor(it->second.id);
      it = watched_.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [fd, events] : wanted) {
    if (watched_.count(fd)) continue;
    const int id =
        loop.addDescriptor(fd, events, [this](short) { pumpAndArm(); }, {RunLoop::Common});
    watched_[fd] = Watched{events, id};
  }

  if (timer_) timer_->invalidate();
  timer_ = nullptr;
  if (timeout >= 0) {
    timer_ = Timer::make(timeout / 1000.0, false, [this](Timer&) { pumpAndArm(); });
    loop.addTimer(timer_, {RunLoop::Common});
  }
}

}  // namespace pf::qt
