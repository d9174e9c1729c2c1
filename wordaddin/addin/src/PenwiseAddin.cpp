#include "wordaddin/addin/src/PenwiseAddin.h"

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "formats/link/DeferredCommand.h"
#include "formats/link/LinkFormat.h"
#include "formats/link/WTServer.h"
#include "formats/wt/AddinPrefs.h"
#include "foundation/Common/CaughtFailure.h"
#include "mfc/CAddinStringTable.h"
#include "mfc/CException.h"
#include "pf/AppPreferences.h"
#include "pf/MainQueue.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Perform.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/StringTable.h"
#include "pf/Timer.h"
#include "pf/ae/Manager.h"
#include "pf/word/Application.h"
#include "pf/word/Host.h"
#include "wordaddin/addin/src/commands/BackgroundScan.h"
#include "wordaddin/addin/src/commands/CVenuefit.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/commands/Dialogs.h"
#include "wordaddin/addin/src/commands/Ribbon.h"
#include "wordaddin/addin/src/dialogs/AddinDialogs.h"
#include "wordaddin/dialogs/PlatformExtensions.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/document/IFormatResult.h"
#include "wordaddin/online/OnlineSession.h"

namespace WT {

namespace {

// Supported: major versions below 15, and 16. The major version is the leading decimal
// number, truncated; a host that gives no version, or none that reads as a number, is
// supported.
bool HostVersionSupported(const std::optional<std::string>& version) {
  if (!version) return true;
  double value = 0;
  const char* first = version->data();
  const char* last = first + version->size();
  while (first != last && *first == ' ')
    ++first;
  if (std::from_chars(first, last, value).ec != std::errc() || !std::isfinite(value)) return true;
  // Truncated, a value below 15 stays below it, and 16 is what lies in [16, 17).
  return value < 15 || (value >= 16 && value < 17);
}

std::unique_ptr<PenwiseAddin>& CurrentAddin() {
  static std::unique_ptr<PenwiseAddin> addin;
  return addin;
}

// The events of the application that the add-in answers, in the order they are installed.
constexpr pf::FourCC kPenwiseEventIDs[] = {
    pf::fourcc("PING"), pf::fourcc("ACTW"), pf::fourcc("INCI"), pf::fourcc("FMTB"),
    pf::fourcc("DAIP"), pf::fourcc("ITLB"), pf::fourcc("GKBB"), pf::fourcc("CSID"),
    pf::fourcc("MSID"), pf::fourcc("NLBC"), pf::fourcc("OZSD"), pf::fourcc("SVER")};

constexpr const char* kAddinBundleID = "com.pellhamovalith.penwise";

void TellApplicationChanged() {
  if (auto sink = IServerSinkImp::GetActiveInstance()) sink->OnApplicationChanged();
}

// The add-in's string table: Localizable.strings among the resources of its bundle, the
// folder that holds its module.
void InstallAddinStrings() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&InstallAddinStrings), &info) == 0 || !info.dli_fname)
    return;
  const std::filesystem::path file =
      std::filesystem::path(info.dli_fname).parent_path() / "Resources" / "Localizable.strings";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return;
  if (auto table = pf::StringTable::load(file)) CAddinStringTable::Install(std::move(*table));
}

}  // namespace

PenwiseAddin* PenwiseAddin::Current() {
  return CurrentAddin().get();
}

PenwiseAddin::PenwiseAddin(pf::word::Application& app) : wordApp_(&app) {
  AddinEventHandler::Commands commands;
  commands.formatResult = [this](FormatResult result) {
    if (formatResultSink_)
      formatResultSink_(std::move(result));
    else
      OnFormatResultArrived(std::move(result));
  };
  commands.autoBringToFront = [] { return static_cast<bool>(OZPrefs().AutoBringToFront); };
  // What the application's events run: the add-in's commands.
  commands.insertCitations = [](std::vector<Citation> citations,
                                std::vector<RetractedReference> retracted) {
    DoInsertSelectedCitationsFromOZ(citations, retracted);
  };
  commands.showBibliographySettings = [] { DoShowBibliographySettingsDlg(); };
  commands.showPreferences = [] { DoPreferences(); };
  commands.activateWord = [this] {
    if (auto active = wordApp_->activeDocumentOrNull()) wordApp_->activate(*active);
    ++activations_;
  };
  // The stand-in word processor is the front application whenever a document is open.
  commands.isWordActive = [this] { return wordApp_->activeDocumentOrNull() != nullptr; };
  commands.libraryChanged = [this] { ScheduleLibraryChanged(); };
  commands.shuttingDown = [] {
    pf::Runtime::current().notificationCenter().post("PNWSOZShuttingDownSearchDlgNotification");
  };
  commands.notifyChangedStyles = [] { DoNotifyChangedStyles(); };
  commands.importEmbeddedLibrary = [] { DoImportEmbeddedLibrary(); };
  commands.notifyChangedRecord = [](std::vector<std::wstring> texts) {
    texts.resize(4);
    RunGuarded([&] {
      DoNotifyChangedRecord(CString(std::wstring_view(texts[0])),
                            CString(std::wstring_view(texts[1])),
                            CString(std::wstring_view(texts[2])),
                            CString(std::wstring_view(texts[3])), 0, CString(), CString());
    });
  };
  commands.alertSound = [] { PlayAlertSound(); };
  events_ = std::make_unique<AddinEventHandler>(std::move(commands));
}

namespace {

// The targets of the coalesced calls: a burst of notices or window changes makes one call.
class CoalescedNotices : public pf::Object {
 public:
  void postLibraryDidChange(pf::Object*) {
    pf::Runtime::current().notificationCenter().post("PNWSLibraryDidChangeNotification");
  }
  void windowNotification(pf::Object*) {
    if (AppObserver* observer = AppObserver::sharedInstance())
      observer->coalescedWindowNotification();
  }
  const pf::MethodTable& methods() const override {
    static const auto table =
        pf::MethodTable::of<CoalescedNotices>(pf::Object::classMethods())
            .action("postLibraryDidChange:", &CoalescedNotices::postLibraryDidChange)
            .action("coalescedWindowNotification:", &CoalescedNotices::windowNotification);
    return table;
  }
};

}  // namespace

void PenwiseAddin::ScheduleLibraryChanged() {
  // A burst of notices makes one notification, half a second after the last, in the common
  // modes (a dialog's modal run included).
  if (!libraryNotices_) libraryNotices_ = pf::make<CoalescedNotices>();
  CocoaDialogs::coalescedPerformSelector_withObject_afterDelay_inModes(
      *libraryNotices_, pf::Selector("postLibraryDidChange:"), pf::Value(), 0.5,
      {pf::RunLoop::Common});
}

bool PenwiseAddin::mac_init_app() {
  PenwiseAddin* addin = Current();
  if (addin == nullptr) return false;
  auto& manager = pf::ae::Manager::shared();
  for (pf::FourCC id : kPenwiseEventIDs) {
    manager.installHandler(Link::kEventClass, id,
                           [addin](const pf::ae::Event& event, pf::ae::Event& reply) {
                             return addin->Events().Handle(event, reply);
                           });
  }
  TellApplicationChanged();
  return true;
}

void PenwiseAddin::mac_terminate_app() {
  auto& manager = pf::ae::Manager::shared();
  for (pf::FourCC id : kPenwiseEventIDs)
    (void)manager.removeHandler(Link::kEventClass, id);
  if (PenwiseAddin* addin = Current()) addin->UnregisterPNWSFormatBibAEHandler();
  TellApplicationChanged();
}

void PenwiseAddin::RegisterPNWSFormatBibAEHandler() {
  events_->ExpectFormatResult();
  if (formatBibInstalled_) return;
  formatBibInstalled_ = true;
  pf::ae::Manager::shared().installHandler(
      Link::kEventClass, Link::kFormattedBibliography,
      [this](const pf::ae::Event& event, pf::ae::Event& reply) {
        const pf::ae::Status status = events_->Handle(event, reply);
        // Removed after the first result, applied or not; the next request installs it.
        if (status != pf::ae::kErrEventNotPermitted)
          pf::Runtime::current().mainQueue().async([] {
            if (PenwiseAddin* addin = Current()) addin->UnregisterPNWSFormatBibAEHandler();
          });
        return status;
      });
}

void PenwiseAddin::UnregisterPNWSFormatBibAEHandler() {
  if (!formatBibInstalled_) return;
  formatBibInstalled_ = false;
  (void)pf::ae::Manager::shared().removeHandler(Link::kEventClass, Link::kFormattedBibliography);
}

std::int32_t PenwiseAddin::PassActiveDocument() {
  return PassDocument(wordApp_->activeDocumentOrNull());
}

std::int32_t PenwiseAddin::PassDocument(const pf::word::DocumentPtr& active) {
  if (!active) return -1;
  // Documents that closed are no longer offered.
  std::erase_if(documents_, [this](const std::unique_ptr<CMDLSinkImp>& sink) {
    const bool open = sink->Document()->valid();
    if (!open) events_->RevokeSink(sink.get());
    return !open;
  });
  auto it = std::find_if(documents_.begin(), documents_.end(),
                         [&](const auto& sink) { return sink->Document() == active; });
  if (it == documents_.end()) {
    documents_.push_back(std::make_unique<CMDLSinkImp>(active));
    it = std::prev(documents_.end());
  }
  return events_->PassSink(it->get());
}

void PenwiseAddin::DoCommonStartup() {
  try {
    if (OZPrefs().AutoStart) WTServer().Connect();
  } catch (MacMFC::CException* e) {
    e->Delete();
  } catch (...) {
    Common::LogCaught();
  }
}

void PenwiseAddin::DoCommonConnect() {
  gAddinState = new WTAddinState;
  ConnectInstantFormatting();
  IDocument::OnDocumentChange();
}

void PenwiseAddin::DoCommonDisconnect() {
  DisconnectInstantFormatting();
  delete gAddinState;
  gAddinState = nullptr;
  IDocument::OnAppQuit();
}

void PenwiseAddin::DoCommonShutdown() {
  try {
    // A quit the user asked for: the application comes forward, then is asked to quit.
    if (OZPrefs().ShutDownRefloom) {
      if (auto sink = IServerSinkImp::GetActiveInstance()) {
        WTServer().ActivateApp();
        sink->OnRequestExit();
      }
    }
  } catch (...) {
    ReportCurrentException();
  }
}

short PenwiseAddin::DoAutoOpen(short /*argument*/) {
  pf::word::Host* host = pf::word::Host::current();
  mac_init_app();
  // The commands' view of the word processor.
  gWordApp = &host->application();
  SetDocumentSinkPasser([](IDocument* document) -> std::int32_t {
    PenwiseAddin* addin = Current();
    return addin != nullptr && document != nullptr
               ? addin->PassDocument(document->GetWordDocument())
               : -1;
  });
  SetFormatResultQueue([](IDocument* document, IFormatResult* result) {
    if (document != nullptr && result != nullptr)
      RunGuarded([&] { ApplyFormatResult(document, result->GetResult()); });
  });
  ShowActiveApplicationUI();
  SetBindCommandKeys(&BindKeysInNormalTemplate);
  DoCommonConnect();
  SetFormatBibliographyHandlerInstaller([] {
    if (PenwiseAddin* addin = Current()) addin->RegisterPNWSFormatBibAEHandler();
  });
  // The start-up work waits until the word processor has finished loading.
  DeferredCommand::QueueCommand(&PenwiseAddin::DoCommonStartup);
  return 1;
}

void PenwiseAddin::DoAutoRemove() {
  DoCommonDisconnect();
  DoCommonShutdown();
  try {
    mac_terminate_app();
  } catch (...) {
    Common::LogCaught();
  }
}

short PenwiseAddin::MyAutoOpen(short argument) {
  pf::word::Host* host = pf::word::Host::current();
  if (host == nullptr || CurrentAddin()) return 0;
  // An unsupported host is declined without a word.
  if (!HostVersionSupported(host->bundleVersion())) return 0;
  try {
    // Inside the word processor the add-in's settings live in a domain of its own.
    Refloom::UseAddinPreferenceDomain(true);
    CurrentAddin().reset(new PenwiseAddin(host->application()));
    InstallAddinStrings();
    CocoaDialogs::InstallAddinDialogs(true);
    CocoaDialogs::InstallLoginDialog(true);
    if (DoAutoOpen(argument) == 0) {
      CocoaDialogs::InstallLoginDialog(false);
      CocoaDialogs::InstallAddinDialogs(false);
      CurrentAddin().reset();
      return 0;
    }
    AppObserver::createSharedInstance();
    // The ribbon is the commands' part; whether it loads does not decide the load.
    (void)host->loadCustomUI(kAddinBundleID, "PenwiseWord", "dotm");
    return 1;
  } catch (...) {
    ReportCurrentException();
  }
  CurrentAddin().reset();
  return 0;
}

void PenwiseAddin::MyAutoClose() {
  if (!CurrentAddin()) return;
  DoAutoRemove();
  AppObserver::destroySharedInstance();
  SetFormatBibliographyHandlerInstaller(nullptr);
  for (const auto& sink : CurrentAddin()->documents_)
    CurrentAddin()->events_->RevokeSink(sink.get());
  if (CurrentAddin()->libraryNotices_) pf::cancelPerforms(CurrentAddin()->libraryNotices_.get());
  SetDocumentSinkPasser(nullptr);
  SetBindCommandKeys(nullptr);
  SetFormatResultQueue(nullptr);
  IServer::SetFactory(nullptr);
  // The online connection ends with the add-in.
  CSoapServer::Terminate();
  CVenuefit::Release();
  CocoaDialogs::InstallLoginDialog(false);
  CocoaDialogs::InstallAddinDialogs(false);
  gWordApp = nullptr;
  CurrentAddin().reset();
  Refloom::UseAddinPreferenceDomain(false);
}

// ---- The application observer.

namespace {
std::unique_ptr<AppObserver>& SharedObserver() {
  static std::unique_ptr<AppObserver> observer;
  return observer;
}
}  // namespace

AppObserver* AppObserver::createSharedInstance() {
  if (!SharedObserver()) SharedObserver().reset(new AppObserver);
  return SharedObserver().get();
}

AppObserver::AppObserver() : windowNotices_(pf::make<CoalescedNotices>()) {}

void AppObserver::destroySharedInstance() {
  if (SharedObserver()) pf::cancelPerforms(SharedObserver()->windowNotices_.get());
  SharedObserver().reset();
}

AppObserver* AppObserver::sharedInstance() {
  return SharedObserver().get();
}

void AppObserver::applicationDidBecomeActive() {
  // Preferences the application changed meanwhile are read anew.
  (void)pf::Runtime::current().appPreferences()->appSynchronize(Link::kApplicationBundleID);
  // A command the application deferred until now runs.
  if (PenwiseAddin* addin = PenwiseAddin::Current()) addin->Events().OnWordActivated();
}

void AppObserver::applicationDidResignActive() {
  (void)pf::Runtime::current().appPreferences()->appSynchronize(Link::kApplicationBundleID);
}

void AppObserver::windowChanged() {
  // A burst of window changes makes one pass over the documents, 0.1 s after the last.
  CocoaDialogs::coalescedPerformSelector_withObject_afterDelay(
      *windowNotices_, pf::Selector("coalescedWindowNotification:"), pf::Value(), 0.1);
}

void AppObserver::coalescedWindowNotification() {
  ++windowPasses_;
  if (gWordApp != nullptr) IDocument::OnDocumentChange();
}

}  // namespace WT
