#pragma once

#include "pf/ae/Constants.h"
#include "pf/ae/Event.h"

// The handler of the Spotlight metadata requests (class 'OZsp', any event id) that the
// document controller installs: 'SPOT' goes to the Spotlight data handler, which the
// Spotlight subsystem supplies (until then the request is not handled); any other id is
// answered with the status of reading it, 0.
pf::ae::Status HandleServiceRequest(const pf::ae::Event& event, pf::ae::Event& reply);
