#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pf/Event.h"
#include "pf/Ref.h"
#include "pf/RunLoop.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/ApplicationDelegate.h"
#include "pf/ui/Color.h"
#include "pf/ui/Responder.h"

namespace pf {

class Window;
class Menu;
class Document;
namespace ui_detail {
class ModalRuns;
}

// A modal session begun with Application::beginModalSessionForWindow.
struct ModalSession {
  long id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const ModalSession&) const = default;
};

// The application: its windows in front-to-back order, the key and main windows, the main
// menu, action dispatch along the responder chain, the main event loop, launch and
// termination, and the stack of modal runs. One per runtime (Application::shared()).
//
// Input comes only through the runtime's EventSource; the application installs itself as
// its dispatcher. Modal questions go to the runtime's UserAgent.
class Application : public Responder {
 public:
  static const std::string WillFinishLaunchingNotification;
  static const std::string DidFinishLaunchingNotification;
  static const std::string WillTerminateNotification;
  // Posted (object: the application) when the key "effectiveAppearance" changes.
  static const std::string EffectiveAppearanceKey;

  // The current runtime's application, made on first use unless one was installed.
  static Application& shared();
  static Application* sharedIfAny();
  // Makes app the current runtime's application (a subclass, before anything asks for
  // shared()); false when one exists already.
  [[nodiscard]] static bool install(const Ref<Application>& app);

  Application();
  ~Application() override;

  Object* delegate() const { return delegate_.get(); }
  void setDelegate(Object* delegate) { delegate_ = Weak<Object>(delegate); }

  // --- launch and the main loop
  // Will finish launching, the files asked for so far, did finish launching, and the
  // untitled document when no file was opened. Once.
  void finishLaunching();
  bool isLaunched() const { return launched_; }
  // Opens files as the system asks: kept until launch is under way, then handed to the
  // delegate (or the document controller).
  void openFiles(const std::vector<String>& paths);
  // Launches, then takes and dispatches events until terminated or until nothing can
  // arrive any more. Termination signals end it through terminate().
  int run();
  bool isRunning() const { return running_; }
  // A termination signal (SIGTERM) calls terminate() from the run loop, never from the
  // signal handler.
  void handleTerminationSignals();

  // --- events
  // The next event matching mask, running the loop in mode until one comes or timeout
  // seconds pass (0: what is queued now). Nothing on time-out or when nothing can arrive.
  std::optional<Event> nextEvent(std::uint64_t mask, double timeoutSeconds,
                                 const std::string& mode = RunLoop::Default, bool dequeue = true);
  // Dispatches one event: key equivalents, then the key window; clicks to their window.
  // While a modal window is up, input for other windows is refused with a beep.
  virtual void sendEvent(const Event& e);
  // The event being dispatched, if any.
  const Event* currentEvent() const { return current_ ? &*current_ : nullptr; }
  void postEvent(const Event& e, bool atStart);
  // Window::update for every visible window.
  void updateWindows();

  // --- windows
  // Every window alive, in the order made.
  std::vector<Window*> windows() const;
  // The visible windows, front to back.
  std::vector<Window*> orderedWindows() const;
  Window* keyWindow() const { return key_.get(); }
  Window* mainWindow() const { return main_.get(); }
  Window* windowWithWindowNumber(long number) const;

  // The document controller's open documents, front to back (none without one).
  std::vector<Document*> orderedDocuments() const;

  Menu* mainMenu() const { return mainMenu_.get(); }
  void setMainMenu(const Ref<Menu>& menu);

  // Light or dark; a renderer sets what the desktop says. A change is announced by a
  // notification named after the key, EffectiveAppearanceKey.
  Appearance effectiveAppearance() const { return appearance_; }
  void setEffectiveAppearance(Appearance appearance);

  // --- actions
  // The object that would get action: `to` when it responds (null when it doesn't),
  // else the first along the key window's chain, the main window's, then the application,
  // its delegate and the document controller.
  Object* targetForAction(const Selector& action, Object* to = nullptr, Object* from = nullptr);
  // Sends action with from as its argument; false when nobody got it.
  bool sendAction(const Selector& action, Object* to, Object* from);

  // --- modal runs
  // Runs w modally until stopModal, stopModalWithCode or abortModal; returns the code.
  long runModalForWindow(Window& w);
  void stopModal();
  void stopModalWithCode(long code);
  void abortModal();
  // The window of the innermost modal run, session or modal question, or null.
  Window* modalWindow() const;
  ModalSession beginModalSessionForWindow(Window& w);
  // One pass of the session: the stop code set in it (once), else continue (-1002).
  long runModalSession(ModalSession session);
  void endModalSession(ModalSession session);

  // Holds a window on the modal stack while its question is put to the user agent (alerts
  // and panels answer at once, without running the loop).
  class ModalQuestion {
   public:
    explicit ModalQuestion(Window& w);
    ~ModalQuestion();
    ModalQuestion(const ModalQuestion&) = delete;
    ModalQuestion& operator=(const ModalQuestion&) = delete;

   private:
    long id_;
  };

  // --- termination
  // Asks the delegate; on "now" posts "will terminate", tells the delegate, saves the user
  // defaults and ends run().
  void terminate(Object* sender = nullptr);
  void replyToApplicationShouldTerminate(bool shouldTerminate);
  bool isTerminated() const { return terminated_; }

  // --- other
  // The system beep, counted.
  void beep();
  long beepCount() const { return beeps_; }
  // Asks for the user's attention (bounces the icon); answers the request's id.
  virtual long requestUserAttention(int type);
  long attentionRequests() const { return attentionRequests_; }

  const MethodTable& methods() const override;
  static const MethodTable& classMethods();

 private:
  friend class Window;
  friend class ui_detail::ModalRuns;

  long registerWindow(Window& w);
  void forgetWindow(Window& w);
  void orderWindow(Window& w, bool front);
  void removeFromOrder(Window& w);
  void setKeyWindow(Window* w);
  void setMainWindow(Window* w);
  void chooseNewKeyAndMain();

  void dispatchQueued();
  bool refusedByModal(const Event& e);
  void finishTerminate();
  void openFilesNow(const std::vector<String>& paths);

  Weak<Object> delegate_;
  std::vector<Weak<Window>> all_;
  std::vector<Ref<Window>> ordered_;
  Weak<Window> key_;
  Weak<Window> main_;
  long nextWindowNumber_ = 1;
  Ref<Menu> mainMenu_;
  Appearance appearance_ = Appearance::Light;
  std::optional<Event> current_;

  std::unique_ptr<ui_detail::ModalRuns> modal_;

  bool launching_ = false;
  bool launched_ = false;
  bool openedAtLaunch_ = false;
  std::vector<String> pendingFiles_;
  bool running_ = false;
  int runDepth_ = -1;  // the run loop's depth inside run()'s passes
  bool terminating_ = false;
  bool awaitingTerminateReply_ = false;
  bool terminated_ = false;
  long beeps_ = 0;
  long attentionRequests_ = 0;
  int signalSource_ = 0;  // the run loop's id of the signal pipe, 0 when none
};

}  // namespace pf
