#pragma once

#include <functional>
#include <map>

#include "pf/Ref.h"

typedef struct _GMainContext GMainContext;

namespace pf {
class Runtime;
class RunLoopObserver;
class Timer;
}  // namespace pf

namespace pf::qt {

// Makes the run loop and the toolkit's loop one: the toolkit's event dispatcher runs on
// the default GLib context, whose descriptors and next time-out are handed to the run
// loop each time it is about to wait, so the toolkit's input, timers, posted events and
// sockets wake the run loop, and the run loop's own timers and sources keep running while
// the toolkit has work. It serves the toolkit in every common mode (modal panels and
// tracking included).
class LoopBridge {
 public:
  // beforeWait runs each time the loop is about to wait, before and after the toolkit's
  // pending events are served (the renderer brings the screen up to date there).
  LoopBridge(Runtime& rt, std::function<void()> beforeWait);
  ~LoopBridge();
  LoopBridge(const LoopBridge&) = delete;
  LoopBridge& operator=(const LoopBridge&) = delete;

  // Serves the toolkit's pending events without blocking; a call from inside one of them
  // does nothing.
  void pump();
  // Whether the toolkit's events are being served now (inside pump).
  bool isPumping() const { return pumping_; }
  // Something changed that must be drawn: when the loop has already brought the screen up
  // to date and is about to wait (or waiting), it goes round once more, so the change is
  // drawn before it sleeps. Elsewhere the next wait draws it anyway.
  void requestFrame();

 private:
  // Hands the context's descriptors and time-out to the run loop for its next wait.
  void arm();
  // Serves the toolkit, then hands the run loop what the toolkit waits for now: a source it
  // dropped while serving (a closed descriptor) must not stay in the wait.
  void pumpAndArm();

  Runtime& rt_;
  GMainContext* context_;
  std::function<void()> beforeWait_;
  Ref<RunLoopObserver> observer_;
  Ref<Timer> timer_;
  struct Watched {
    short events;
    int id;
  };
  std::map<int, Watched> watched_;
  bool pumping_ = false;
  // Between the last drawing before a wait and the wait's end.
  bool armed_ = false;
  bool onGlib_ = true;
};

}  // namespace pf::qt
