/*
 * Carries the add-in's calls to the application and turns replies into results or MFC exceptions.
 * CAEDispatchDriver::Invoke finds the process, checks that the remote object still belongs to it,
 * sends the call and hands the reply to ProcessReply. The drivers share one remembered process, a
 * list of live drivers and the replaceable locator, transport and reporter. When the remembered
 * process turns out to be gone it is forgotten and looked for once more, so a restarted
 * application is found without the user noticing.
 */
#include "formats/link/CAEDispatchDriver.h"

#include <sys/stat.h>

#include <map>

#include "formats/link/LinkFormat.h"
#include "foundation/Common/CaughtFailure.h"
#include "mfc/AfxMessageBox.h"
#include "mfc/COleDispatchException.h"
#include "mfc/CUserException.h"
#include "pf/TextConversion.h"
#include "pf/ae/Manager.h"
#include "pf/ae/ProcessRegistry.h"
#include "pf/ae/SocketFolder.h"

namespace WT::Link {

namespace {

CAEDispatchDriver::Reporter& ReporterSlot() {
  // Created on first use, so it does not depend on the order in which static objects are set up.
  // While empty, Report shows a message box.
  static CAEDispatchDriver::Reporter reporter;
  return reporter;
}

// The drivers that hold a remote object; "OZSD" makes them forget it.
std::map<std::uint64_t, CAEDispatchDriver*>& LiveDrivers() {
  static std::map<std::uint64_t, CAEDispatchDriver*> drivers;
  return drivers;
}
std::uint64_t gNextDriver = 1;
// Set just before a call is sent, so it may name a process that then failed to answer.
pid_t gLastServerPid = 0;

bool IsPNWS(const pf::ae::Event& event) {
  return event.eventClass() == kEventClass;
}

CAEDispatchDriver::Locator& LocatorSlot() {
  // When set, it replaces both the registry scan and the remembered process.
  static CAEDispatchDriver::Locator locator;
  return locator;
}

CAEDispatchDriver::Transport& TransportSlot() {
  static CAEDispatchDriver::Transport transport;
  return transport;
}

// The application's process as the last registry scan found it. A scan connects to every
// registered process, so it is done again only when the process's socket is gone or is
// another file (a new process with the same id), or when a call finds nobody there. Each
// call's connection still checks the peer's credentials.
struct KnownServer {
  std::string bundleID;
  std::string executable;
  pid_t pid = 0;
  ino_t socket = 0;
};

std::optional<KnownServer>& KnownServerSlot() {
  static std::optional<KnownServer> known;
  return known;
}

ino_t SocketInode(pid_t pid) {
  const auto folder = pf::ae::SocketFolder::locate();
  if (!folder) return 0;
  struct stat st;
  // lstat does not follow links, so a symbolic link under the socket's name fails the type test. 0
  // means no usable socket, and LocateServer never remembers a process with that value.
  if (::lstat(pf::ae::SocketFolder::pidSocket(*folder, pid).c_str(), &st) != 0 ||
      !S_ISSOCK(st.st_mode))
    return 0;
  return st.st_ino;
}

std::optional<pid_t> LocateServer(const std::string& bundleID, const std::string& executable) {
  if (LocatorSlot()) return LocatorSlot()(bundleID, executable);
  auto& known = KnownServerSlot();
  // The bundle id, the executable and the socket file must all match. If pid 400 was remembered
  // with inode 71 and its socket now has inode 95, the entry is dropped and the registry is
  // scanned again.
  if (known && known->bundleID == bundleID && known->executable == executable &&
      SocketInode(known->pid) == known->socket)
    return known->pid;
  // One process is remembered at a time, so asking for another bundle id or executable displaces
  // it.
  known.reset();
  const auto pid = IsServerRunning(bundleID, executable);
  if (pid) {
    // A process without a socket is still returned, but the next call scans again.
    if (const ino_t socket = SocketInode(*pid))
      known = KnownServer{bundleID, executable, *pid, socket};
  }
  return pid;
}

// A call to pid found nobody: forgets pid when it is the process the drivers know. True when
// it was, so that looking again may find the application's new process.
bool ForgetServer(pid_t pid) {
  auto& known = KnownServerSlot();
  // With a locator set nothing is remembered here, so the answer is false and callers do not try a
  // second time.
  if (LocatorSlot() || !known || known->pid != pid) return false;
  known.reset();
  return true;
}

pf::ae::Status SendCall(const pf::ae::Event& event, pf::ae::Event* reply, bool waitReply) {
  if (TransportSlot()) return TransportSlot()(event, reply, waitReply);
  // Nobody waits for an answer, so there is no reply event and no timeout.
  if (!waitReply) {
    return pf::ae::Manager::shared().send(event, nullptr, pf::ae::SendMode::NoReply, 0);
  }
  return pf::ae::Manager::shared().send(event, reply, pf::ae::SendMode::WaitReply,
                                        pf::ae::kDefaultTimeout, &IsPNWS);
}

}  // namespace

namespace {

// Sends an event without reply to the application at pid; when nobody is there and pid was
// the known process, to the application's process found anew.
void SendToServer(pid_t pid, FourCC eventClass, FourCC eventID) {
  const pf::ae::Event event(eventClass, eventID, pf::ae::Descriptor::fromProcessID(pid));
  // The order matters: the process is forgotten only after a send that found nobody. Any other
  // status ends here and keeps it.
  if (SendCall(event, nullptr, false) != pf::ae::kErrProcessNotFound || !ForgetServer(pid)) return;
  // Sending again makes sense only to a different process. The second status is dropped, since
  // there is no further attempt.
  if (const auto again = LocateServer(kApplicationBundleID, ""); again && *again != pid)
    (void)SendCall(pf::ae::Event(eventClass, eventID, pf::ae::Descriptor::fromProcessID(*again)),
                   nullptr, false);
}

}  // namespace

void ActivateProcess(pid_t pid) {
  SendToServer(pid, pf::fourcc("misc"), pf::fourcc("actv"));
}

void RequestQuit(pid_t pid) {
  SendToServer(pid, pf::ae::kClassCore, pf::ae::kEventQuit);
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

// Setting empty functions brings back the registry lookup and the event manager.
void CAEDispatchDriver::SetTransport(Locator locator, Transport transport) {
  LocatorSlot() = std::move(locator);
  TransportSlot() = std::move(transport);
}

void ForgetRemoteObjects() {
  // The loop walks the live map, and a driver's destructor erases its entry there, so no driver
  // may be destroyed from inside this notification.
  for (auto& [id, driver] : LiveDrivers())
    driver->OnRefloomIsShuttingDown();
  // The process is about to leave, so the next lookup starts with a fresh scan.
  KnownServerSlot().reset();
}

// Returns the first match. An empty executable name accepts any, and nothing is remembered at this
// level.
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
  // The map holds a plain pointer, which the destructor takes out again under the same number.
  LiveDrivers()[observer_] = this;
}

// Releases the remote object, if there is one, with dispatch 0. Failures are swallowed because an
// exception leaving a destructor would end the program.
CAEDispatchDriver::~CAEDispatchDriver() {
  LiveDrivers().erase(observer_);
  if (remoteID_ == 0) return;
  auto pid = LocateServer(bundleID_, executable_);
  // An id means something only to the process that gave it out. If another process has taken its
  // place there is nothing to release.
  if (!pid || *pid != remotePeer_) return;
  try {
    Invoke(0, {});
  } catch (MacMFC::CException* e) {
    e->Delete();
  } catch (...) {
    Common::LogCaught();
  }
}

// The id and the process belong together: later calls compare the process with the one found then.
// An id of 0 means no remote object.
void CAEDispatchDriver::SetRemoteObject(std::uint64_t id, pid_t peer) {
  remoteID_ = id;
  remotePeer_ = peer;
}

namespace {

// The status is returned apart from the verdict so that Invoke can tell a process that is gone
// from one whose version does not fit.
pf::ae::Status AskServerVersion(pid_t pid, bool& compatible) {
  pf::ae::Event request(kEventClass, kVersionRequest, pf::ae::Descriptor::fromProcessID(pid));
  pf::ae::Event reply;
  const pf::ae::Status status = SendCall(request, &reply, true);
  compatible = status == pf::ae::kNoErr && ValidateCompatibleInterfaceVersion(reply);
  return status;
}

}  // namespace

bool CAEDispatchDriver::ValidateServerVersion(pid_t pid) {
  bool compatible = false;
  (void)AskServerVersion(pid, compatible);
  // A process that could not be asked counts as incompatible too.
  return compatible;
}

namespace {

// Used when the send itself fails for size; the text below it is for a reply that carries the same
// error.
constexpr const wchar_t* kRequestTooLarge =
    L"This request is too large to pass to Refloom: the link between Microsoft Word and Refloom "
    L"carries at most 128 MB at a time.";
constexpr const wchar_t* kAnswerTooLarge =
    L"Refloom's answer is too large to pass to Microsoft Word: the link between Microsoft Word "
    L"and Refloom carries at most 128 MB at a time.";

}  // namespace

// Returns normally only when the reply holds no failure. The error number is checked first, then
// the exception the application raised, then its missing permission.
void ProcessReply(const pf::ae::Event& reply) {
  const pf::ae::Status error = reply.errorNumber();
  if (error == pf::ae::kErrEventNotPermitted) {
    CAEDispatchDriver::Report(L"Microsoft Word does not have permission to interact with Refloom.");
    // The user has just been told, so this exception carries no text; FailureText recognises the
    // case by that.
    AfxThrowUserException();
  }
  if (error == pf::ae::kErrMessageTooLarge) {
    AfxThrowOleDispatchException(0, kAnswerTooLarge);
  }
  if (error != 0) {
    std::wstring text;
    if (auto errs = reply.param(pf::ae::kKeyErrorString)) {
      if (auto t = errs->toText()) text = pf::utf8ToWideReplacing(*t);
    }
    // The sender's own text is preferred. Without one, error -50 reads "... Error code: -50".
    if (text.empty()) {
      text = L"An error occurred while communicating with Refloom. Error code: " +
             std::to_wstring(error);
    }
    AfxThrowOleDispatchException(0, text.c_str());
  }
  if (const pf::ae::Descriptor* xcpt = reply.param(kException)) {
    std::wstring text;
    // List items count from 1, and the first holds the message. The parameter alone marks a
    // failure, so without readable text an exception with an empty message is still thrown.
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

// Gives the reply, an empty event for calls that have none, or nullopt after telling the user that
// the application is not running. Other failures are thrown.
std::optional<pf::ae::Event> CAEDispatchDriver::Invoke(std::int32_t dispatchID,
                                                       std::vector<pf::ae::Descriptor> args) {
  // The arguments move into the call, which is made once: an argument may be many megabytes.
  std::optional<pf::ae::Event> call;
  // A second pass only after the known process was not there: nothing reached it, so the
  // call goes to the application's new process (or is reported as not running).
  for (bool again = false;; again = true) {
    auto pid = LocateServer(bundleID_, executable_);
    if (!pid) {
      Report(L"Refloom 20 is not running. Start it and try again.");
      return std::nullopt;
    }
    // If the object came from process 400 and the lookup now finds 512, its id would mean nothing
    // there, or something else.
    if (remoteID_ != 0 && *pid != remotePeer_) {
      AfxThrowOleDispatchException(0, L"The search result is no longer available.");
    }
    // A record set exists only in the application, so without an id there is nothing to address.
    if (code_ == kRecordSet && remoteID_ == 0) {
      AfxThrowOleDispatchException(0, L"The search result is no longer available.");
    }
    if (dispatchID == 19 && code_ == kServer) {
      bool compatible = false;
      const pf::ae::Status asked = AskServerVersion(*pid, compatible);
      // Must come before the verdict is looked at: a query that reached nobody also leaves
      // compatible false and would be reported as a wrong version.
      if (asked == pf::ae::kErrProcessNotFound && !again && ForgetServer(*pid)) continue;
      if (!compatible) {
        Report(L"This version of the Refloom application is not compatible with Penwise.");
        AfxThrowUserException();
      }
    }
    gLastServerPid = *pid;
    // The first pass moves the arguments into the call and leaves args empty, so a second pass
    // must keep the call and change only its target.
    if (!call)
      call = MakeCall(*pid, code_, remoteID_, dispatchID, std::move(args));
    else
      call->setTarget(pf::ae::Descriptor::fromProcessID(*pid));
    // Calls to the two sink kinds are one-way.
    const bool waitReply = code_ != kServerSink && code_ != kClientSink;
    pf::ae::Event reply;
    const pf::ae::Status status = SendCall(*call, waitReply ? &reply : nullptr, waitReply);
    // If remembered process 400 is gone, the next pass may find 512. Should that one be missing
    // too, again is true and the error is thrown below, so there are at most two passes.
    if (status == pf::ae::kErrProcessNotFound && !again && ForgetServer(*pid)) continue;
    // After any other failure the call may have arrived, so it is not repeated; only the next call
    // looks for the process afresh.
    if (status != pf::ae::kNoErr) (void)ForgetServer(*pid);
    // One-way calls end here whatever the status, with an empty event that sets them apart from
    // nullopt.
    if (!waitReply) return pf::ae::Event();
    if (status == pf::ae::kErrMessageTooLarge) AfxThrowOleDispatchException(0, kRequestTooLarge);
    if (status != pf::ae::kNoErr) {
      const std::wstring text = L"Refloom is not responding. Error = " +
                                std::to_wstring(static_cast<std::int16_t>(status));
      AfxThrowOleDispatchException(0, text.c_str());
    }
    ProcessReply(reply);
    return reply;
  }
}

}  // namespace WT::Link
