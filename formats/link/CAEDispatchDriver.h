#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pf/FourCC.h"
#include "pf/ae/Descriptor.h"
#include "pf/ae/Event.h"

namespace WT::Link {

using pf::FourCC;
using pf::fourcc;

// The application the add-in talks to, found by its bundle identifier (its
// program's file name is not "Refloom 20" on every platform; the name is what
// the user is told).
inline constexpr const char* kApplicationBundleID = "com.PellhamOvalith.Refloom";
inline constexpr const char* kApplicationExecutable = "Refloom 20";

// The running application with the bundle identifier whose executable has the
// given name (any executable when name is empty), from a scan of the process
// registry.
std::optional<pid_t> IsServerRunning(const std::string& bundleID, const std::string& executable);

// One remote interface: each call is one "PNWS" event to the running
// application, whose reply gives the result, the by-reference values or an
// error. The application's process is looked up once and kept while its
// socket stands; a call that finds nobody there looks again, so calls reach
// the application after it restarts.
class CAEDispatchDriver {
 public:
  // How the driver tells the user that the application cannot be reached;
  // AfxMessageBox unless replaced (tests).
  using Reporter = std::function<void(const std::wstring& message)>;
  static void SetReporter(Reporter reporter);
  // How calls reach the application: by default the running application in
  // the process registry and pf::ae::Manager. Tests put a loopback in place.
  using Locator = std::function<std::optional<pid_t>(const std::string& bundleID,
                                                     const std::string& executable)>;
  using Transport =
      std::function<std::int32_t(const pf::ae::Event& event, pf::ae::Event* reply, bool waitReply)>;
  static void SetTransport(Locator locator, Transport transport);
  static void Report(const std::wstring& message);

  CAEDispatchDriver(std::string bundleID, std::string executable, FourCC code);
  // Sends the release call (dispatch id 0) for a remote object of a peer that
  // still runs and has not announced its shutdown; failures are absorbed.
  ~CAEDispatchDriver();
  CAEDispatchDriver(const CAEDispatchDriver&) = delete;
  CAEDispatchDriver& operator=(const CAEDispatchDriver&) = delete;

  FourCC Code() const { return code_; }
  // The remote object and the process that made it.
  void SetRemoteObject(std::uint64_t id, pid_t peer);
  std::uint64_t RemoteObject() const { return remoteID_; }
  // The application said it shuts down: the remote object is gone.
  void OnRefloomIsShuttingDown() { remoteID_ = 0; }

  // One call. Returns the reply; nullopt when the application does not run
  // (reported, and nothing sent). Throws COleDispatchException* for an error
  // of the peer or of the send, CUserException* after a reported refusal.
  // Calls on a remote object whose process is gone or shut down throw too:
  // the id would name another object.
  std::optional<pf::ae::Event> Invoke(std::int32_t dispatchID,
                                      std::vector<pf::ae::Descriptor> args);

  // Whether the application at pid answers "SVER" with this interface version.
  static bool ValidateServerVersion(pid_t pid);

 private:
  std::string bundleID_;
  std::string executable_;
  FourCC code_;
  std::uint64_t remoteID_ = 0;
  pid_t remotePeer_ = 0;
  std::uint64_t observer_ = 0;
};

// Brings the process to the front (the activate event, without reply).
void ActivateProcess(pid_t pid);
// Asks the process to quit (the quit event, without reply).
void RequestQuit(pid_t pid);

// Whether the application runs, as the drivers find it, and its process.
bool IsServerRunningForDrivers();
std::optional<pid_t> ServerPidForDrivers();
// The process the last call went to.
pid_t LastServerPid();

// Every driver forgets its remote object (the application announced its
// shutdown).
void ForgetRemoteObjects();

// Checks a reply as the driver does: error number, exception, permission.
void ProcessReply(const pf::ae::Event& reply);

}  // namespace WT::Link
