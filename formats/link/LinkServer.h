#pragma once

#include <sys/types.h>

#include <functional>

#include "formats/link/ILinkServer.h"
#include "pf/ae/Constants.h"
#include "pf/ae/Event.h"

namespace WT::Link {

// The application's side of the link: answers the add-in's "PNWS" calls
// ("SVER", "IWTS", "RSSE", "SSID") with an ILinkServer. A formatted
// bibliography goes back later as the event "FBIB" to the process that asked.
// Install Handle as the handler of class "PNWS" on a pf::ae::Manager: the event
// link only delivers events of processes of the same user.
class LinkServer {
 public:
  // Sends an event to the add-in without waiting (pf::ae::Manager by default).
  using Sender = std::function<void(const pf::ae::Event& event)>;
  // Runs a block after the current event has been answered (the main queue by default).
  using Defer = std::function<void(std::function<void()> block)>;
  // Sends an event to the add-in and waits for its reply (pf::ae::Manager by default,
  // letting no other event through meanwhile).
  using Caller = std::function<pf::ae::Status(const pf::ae::Event& event, pf::ae::Event& reply)>;

  // How long the application waits for the add-in to answer a question about its document.
  static constexpr double kDocumentTimeoutSeconds = 30;

  explicit LinkServer(ILinkServer& server);
  void SetSender(Sender sender) { sender_ = std::move(sender); }
  void SetDefer(Defer defer) { defer_ = std::move(defer); }
  void SetCaller(Caller caller) { caller_ = std::move(caller); }

  pf::ae::Status Handle(const pf::ae::Event& event, pf::ae::Event& reply);

 private:
  pf::ae::Status HandleServer(std::int32_t dispatchID, const pf::ae::Event& event,
                              pf::ae::Event& reply);
  pf::ae::Status SearchLibrary(const pf::ae::Event& event, pf::ae::Event& reply);
  pf::ae::Status ResolveUnformatted(const pf::ae::Event& event, pf::ae::Event& reply);
  pf::ae::Status HandleRecordSet(std::uint64_t set, std::int32_t dispatchID,
                                 const pf::ae::Event& event, pf::ae::Event& reply);
  void SendLater(pf::ae::Event event);
  // Serves a call that passed the add-in's document (argument 3): the server may ask it
  // back meanwhile; afterwards the application's reference to it is released ("MSID" 0).
  pf::ae::Status WithDocument(const pf::ae::Event& event,
                              const std::function<pf::ae::Status()>& serve);

  ILinkServer& server_;
  Sender sender_;
  Defer defer_;
  Caller caller_;
};

}  // namespace WT::Link
