#include "formats/link/CAEDispatchDriver.h"

#include <map>

#include "formats/link/LinkFormat.h"
#include "mfc/AfxMessageBox.h"
#include "mfc/COleDispatchException.h"
#include "mfc/CUserException.h"
#include "pf/TextConversion.h"
#include "pf/ae/Manager.h"
#include "pf/ae/ProcessRegistry.h"

namespace WT::Link {

namespace {

CAEDispatchDriver::Reporter& ReporterSlot() {
  static CAEDispatchDriver::Reporter reporter;
  return reporter;
}

// The drivers that hold a remote object; "OZSD" makes them forget it.
std::map<std::uint64_t, CAEDispatchDriver*>& LiveDrivers() {
  static std::map<std::uint64_t, CAEDispatchDriver*> drivers;
  return drivers;
}
std::uint64_t gNextDriver = 1;
pid_t gLastServerPid = 0;

bool IsPNWS(const pf::ae::Event& event) {
  return event.eventClass() == kEventClass;
}

CAEDispatchDriver::Locator& LocatorSlot() {
  static CAEDispatchDriver::Locator locator;
  return locator;
}

CAEDispatchDriver::Transport& TransportSlot() {
  static CAEDispatchDriver::Transport transport;
  return transport;
}

std::optional<pid_t> LocateServer(const std::string& bundleID, const std::string& executable) {
  if (LocatorSlot()) return LocatorSlot()(bundleID, executable);
  return IsServerRunning(bundleID, executable);
}

pf::ae::Status SendCall(const pf::ae::Event& event, pf::ae::Event* reply, bool waitReply) {
  if (TransportSlot()) return TransportSlot()(event, reply, waitReply);
  if (!waitReply) {
    return pf::ae::Manager::shared().send(event, nullptr, pf::ae::SendMode::NoReply, 0);
  }
  return pf::ae::Manager::shared().send(event, reply, pf::ae::SendMode::WaitReply,
                                        pf::ae::kDefaultTimeout, &IsPNWS);
}

}  // namespace

void ActivateProcess(pid_t pid) {
  const pf::ae::Event activate(pf::fourcc("misc"), pf::fourcc("actv"),
                               pf::ae::Descriptor::fromProcessID(pid));
  (void)SendCall(activate, nullptr, false);
}

void RequestQuit(pid_t pid) {
  const pf::ae::Event quit(pf::ae::kClassCore, pf::ae::kEventQuit,
                           pf::ae::Descriptor::fromProcessID(pid));
  (void)SendCall(quit, nullptr, false);
}

std::optional<pid_t> ServerPidForDrivers() {
  return LocateServer(kApplicationBundleID, "");
}

bool IsServerRunningForDrivers() {
  return LocateServer(kApplicationBundleID, "").has_value();
}

pid_t LastServerPid() {
  return gLastServerPid;
}

void CAEDispatchDriver::SetTransport(Locator locator, Transport transport) {
  LocatorSlot() = std::move(locator);
  TransportSlot() = std::move(transport);
}

void ForgetRemoteObjects() {
  for (auto& [id, driver] : LiveDrivers())
    driver->OnRefloomIsShuttingDown();
}

std::optional<pid_t> IsServerRunning(const std::string& bundleID, const std::string& executable) {
  for (const auto& app :
       pf::ae::ProcessRegistry::runningApplicationsWithBundleIdentifier(bundleID)) {
    if (executable.empty() || app.executableName() == executable) return app.pid;
  }
  return std::nullopt;
}

void CAEDispatchDriver::SetReporter(Reporter reporter) {
  ReporterSlot() = std::move(reporter);
}

void CAEDispatchDriver::Report(const std::wstring& message) {
  if (ReporterSlot()) {
    ReporterSlot()(message);
  } else {
    AfxMessageBox(message.c_str());
  }
}

CAEDispatchDriver::CAEDispatchDriver(std::string bundleID, std::string executable, FourCC code)
    : bundleID_(std::move(bundleID)), executable_(std::move(executable)), code_(code) {
  observer_ = gNextDriver++;
  LiveDrivers()[observer_] = this;
}

CAEDispatchDriver::~CAEDispatchDriver() {
  LiveDrivers().erase(observer_);
  if (remoteID_ == 0) return;
  auto pid = LocateServer(bundleID_, executable_);
  if (!pid || *pid != remotePeer_) return;
  try {
    Invoke(0, {});
  } catch (MacMFC::CException* e) {
    e->Delete();
  } catch (...) {
  }
}

void CAEDispatchDriver::SetRemoteObject(std::uint64_t id, pid_t peer) {
  remoteID_ = id;
  remotePeer_ = peer;
}

bool CAEDispatchDriver::ValidateServerVersion(pid_t pid) {
  pf::ae::Event request(kEventClass, kVersionRequest, pf::ae::Descriptor::fromProcessID(pid));
  pf::ae::Event reply;
  const pf::ae::Status status = SendCall(request, &reply, true);
  return status == pf::ae::kNoErr && ValidateCompatibleInterfaceVersion(reply);
}

void ProcessReply(const pf::ae::Event& reply) {
  const pf::ae::Status error = reply.errorNumber();
  if (error == pf::ae::kErrEventNotPermitted) {
    CAEDispatchDriver::Report(L"Microsoft Word does not have permission to interact with Refloom.");
    AfxThrowUserException();
  }
  if (error != 0) {
    std::wstring text;
    if (auto errs = reply.param(pf::ae::kKeyErrorString)) {
      if (auto t = errs->toText()) text = pf::utf8ToWideReplacing(*t);
    }
    if (text.empty()) {
      text = L"An error occurred while communicating with Refloom. Error code: " +
             std::to_wstring(error);
    }
    AfxThrowOleDispatchException(0, text.c_str());
  }
  if (const pf::ae::Descriptor* xcpt = reply.param(kException)) {
    std::wstring text;
    if (xcpt->isList() && xcpt->count() >= 1) {
      if (auto t = xcpt->nth(1)->toText()) text = pf::utf8ToWideReplacing(*t);
    }
    AfxThrowOleDispatchException(0, text.c_str());
  }
  if (reply.hasParam(kNeedsPermission)) {
    CAEDispatchDriver::Report(L"Refloom does not have permission to interact with Microsoft Word.");
    AfxThrowUserException();
  }
}

std::optional<pf::ae::Event> CAEDispatchDriver::Invoke(
    std::int32_t dispatchID, const std::vector<pf::ae::Descriptor>& args) {
  auto pid = LocateServer(bundleID_, executable_);
  if (!pid) {
    Report(L"Refloom 20 is not running. Start it and try again.");
    return std::nullopt;
  }
  if (remoteID_ != 0 && *pid != remotePeer_) {
    AfxThrowOleDispatchException(0, L"The search result is no longer available.");
  }
  if (code_ == kRecordSet && remoteID_ == 0) {
    AfxThrowOleDispatchException(0, L"The search result is no longer available.");
  }
  if (dispatchID == 19 && code_ == kServer && !ValidateServerVersion(*pid)) {
    Report(L"This version of the Refloom application is not compatible with Penwise.");
    AfxThrowUserException();
  }
  gLastServerPid = *pid;
  const pf::ae::Event call = MakeCall(*pid, code_, remoteID_, dispatchID, args);
  if (code_ == kServerSink || code_ == kClientSink) {
    (void)SendCall(call, nullptr, false);
    return pf::ae::Event();
  }
  pf::ae::Event reply;
  const pf::ae::Status status = SendCall(call, &reply, true);
  if (status != pf::ae::kNoErr) {
    const std::wstring text =
        L"Refloom is not responding. Error = " + std::to_wstring(static_cast<std::int16_t>(status));
    AfxThrowOleDispatchException(0, text.c_str());
  }
  ProcessReply(reply);
  return reply;
}

}  // namespace WT::Link
