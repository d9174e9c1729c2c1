/*
 * Declines 'SPOT' requests as not handled and answers other ids with 0.
 */
#include "app/services/HandleServiceRequest.h"

#include "pf/FourCC.h"

pf::ae::Status HandleServiceRequest(const pf::ae::Event& event, pf::ae::Event&) {
  if (event.eventID() == pf::fourcc("SPOT")) return pf::ae::kErrEventNotHandled;
  return 0;
}
