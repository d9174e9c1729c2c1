/*
 * Sends a one-way event to Word's add-in, looking the process up anew for each send so that a
 * restarted Word is still reached.
 */
#include "app/core/Penwise/SendAE2Addin.h"

#include "app/core/Penwise/PenwiseLink.h"
#include "pf/ae/Descriptor.h"
#include "pf/ae/Event.h"
#include "pf/ae/Manager.h"

void SendAE2Addin(std::uint32_t eventID) {
  auto word = FindWordProcess();
  if (!word) return;
  pf::ae::Event event(kPNWSEventClass, eventID, pf::ae::Descriptor::fromProcessID(*word));
  (void)pf::ae::Manager::shared().send(event, nullptr, pf::ae::SendMode::NoReply,
                                       pf::ae::kDefaultTimeout);
}
