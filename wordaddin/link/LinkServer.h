#pragma once

#include <sys/types.h>

#include <functional>

#include "pf/ae/Constants.h"
#include "pf/ae/Event.h"
#include "wordaddin/link/ILinkServer.h"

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

  explicit LinkServer(ILinkServer& server);
  void SetSender(Sender sender) { sender_ = std::move(sender); }
  void SetDefer(Defer defer) { defer_ = std::move(defer); }

  pf::ae::Status Handle(const pf::ae::Event& event, pf::ae::Event& reply);

 private:
  pf::ae::Status HandleServer(std::int32_t dispatchID, const pf::ae::Event& event,
                              pf::ae::Event& reply);
  pf::ae::Status HandleRecordSet(std::uint64_t set, std::int32_t dispatchID,
                                 const pf::ae::Event& event, pf::ae::Event& reply);
  void SendLater(pf::ae::Event event);

  ILinkServer& server_;
  Sender sender_;
  Defer defer_;
};

}  // namespace WT::Link
