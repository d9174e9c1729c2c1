#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "formats/link/AddinEventHandler.h"
#include "formats/wt/FormatResult.h"
#include "pf/Ref.h"
#include "pf/Timer.h"
#include "pf/word/Document.h"
#include "wordaddin/addin/src/CMDLSinkImp.h"

namespace pf::word {
class Application;
}

namespace WT {

// The add-in while the word processor has it loaded: the application's events it
// answers ("PNWS"), the word processor's application object, and the start and stop
// steps. The ribbon and the commands are another part's; a format result that
// arrives is handed to whoever takes it (SetFormatResultSink).
class PenwiseAddin {
 public:
  // The loaded add-in; null before MyAutoOpen and after MyAutoClose.
  static PenwiseAddin* Current();

  // The word processor's load: answers 1 when ready, 0 when the add-in declines.
  static short MyAutoOpen(short argument);
  // The word processor's unload.
  static void MyAutoClose();
  // The steps of the load and unload.
  static short DoAutoOpen(short argument);
  static void DoAutoRemove();
  static void DoCommonConnect();
  static void DoCommonDisconnect();
  static void DoCommonShutdown();

  pf::word::Application& WordApp() { return *wordApp_; }
  // The active document's sink, passed to the application for one call (its id, which
  // the application releases afterwards); -1 without an active document.
  std::int32_t PassActiveDocument();
  std::int32_t PassDocument(const pf::word::DocumentPtr& document);
  // How often the application asked to bring the word processor forward.
  int Activations() const { return activations_; }
  AddinEventHandler& Events() { return *events_; }

  // Where a formatted bibliography goes when it arrives.
  using FormatResultSink = std::function<void(FormatResult)>;
  void SetFormatResultSink(FormatResultSink sink) { formatResultSink_ = std::move(sink); }

  // The event handlers of the application's events, with the one for a format result
  // that a request installs and its first arrival removes.
  static bool mac_init_app();
  static void mac_terminate_app();
  void RegisterPNWSFormatBibAEHandler();
  void UnregisterPNWSFormatBibAEHandler();

 private:
  explicit PenwiseAddin(pf::word::Application& app);
  static void DoCommonStartup();
  void ScheduleLibraryChanged();

  pf::word::Application* wordApp_;
  std::unique_ptr<AddinEventHandler> events_;
  FormatResultSink formatResultSink_;
  std::vector<std::unique_ptr<CMDLSinkImp>> documents_;
  bool formatBibInstalled_ = false;
  int activations_ = 0;
  // Receives the coalesced call that posts the library's change.
  pf::Ref<pf::Object> libraryNotices_;
};

// Follows the word processor's activation and its windows: preferences the application may
// have changed are read anew when the word processor becomes active or resigns, a command
// deferred until activation runs, and changes of the front window reach the registry of
// open documents, coalesced.
class AppObserver {
 public:
  static AppObserver* createSharedInstance();
  static void destroySharedInstance();
  static AppObserver* sharedInstance();

  void applicationDidBecomeActive();
  void applicationDidResignActive();
  // A window became main or will close.
  void windowChanged();
  void coalescedWindowNotification();
  int WindowPasses() const { return windowPasses_; }

 private:
  AppObserver();
  // Receives the coalesced call that makes the pass over the documents.
  pf::Ref<pf::Object> windowNotices_;
  int windowPasses_ = 0;
};

}  // namespace WT
