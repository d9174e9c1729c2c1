/*
 * Keeps one handler per pair of event class and id and runs the one that fits an event. dispatch
 * finds it, turns exceptions into a status and writes a failure into the reply, so callers need
 * not catch anything a handler throws.
 */
#include "pf/ae/HandlerTable.h"

#include <exception>

#include "pf/Runtime.h"

namespace pf::ae {

void HandlerTable::install(FourCC eventClass, FourCC eventID, Handler handler) {
  for (auto& e : entries_)
    if (e.eventClass == eventClass && e.eventID == eventID) {
      e.handler = std::move(handler);
      return;
    }
  entries_.push_back({eventClass, eventID, std::move(handler)});
}

bool HandlerTable::remove(FourCC eventClass, FourCC eventID) {
  return std::erase_if(entries_, [&](const Entry& e) {
           return e.eventClass == eventClass && e.eventID == eventID;
         }) > 0;
}

// An exact match wins wherever it stands in the table; the second pass tries the wildcard id of
// the same class. Entries with an empty handler are passed over, so an empty exact entry lets the
// wildcard one run.
const HandlerTable::Handler* HandlerTable::find(FourCC eventClass, FourCC eventID) const {
  for (auto& e : entries_)
    if (e.eventClass == eventClass && e.eventID == eventID && e.handler) return &e.handler;
  for (auto& e : entries_)
    if (e.eventClass == eventClass && e.eventID == kTypeWildcard && e.handler) return &e.handler;
  return nullptr;
}

Status HandlerTable::dispatch(const Event& event, Event& reply) const {
  Status status = kErrEventNotHandled;
  if (const Handler* found = find(event.eventClass(), event.eventID())) {
    // Runs a copy, because the handler may replace or remove its own entry while it runs.
    Handler handler = *found;
    try {
      status = handler(event, reply);
    } catch (const std::exception& e) {
      Runtime::current().log(std::string("event handler of '") + fourccDisplay(event.eventClass()) +
                             "'/'" + fourccDisplay(event.eventID()) + "' failed: " + e.what());
      status = kErrEventFailed;
    } catch (...) {
      Runtime::current().log(std::string("event handler of '") + fourccDisplay(event.eventClass()) +
                             "'/'" + fourccDisplay(event.eventID()) + "' failed");
      status = kErrEventFailed;
    }
  }
  // An error number the handler put in the reply itself is kept. A null reply, as for an event
  // that wants no answer, stays null.
  if (status != kNoErr && !reply.isNull() && !reply.hasParam(kKeyErrorNumber))
    reply.putParam(kKeyErrorNumber, Descriptor::fromLong(status));
  return status;
}

}  // namespace pf::ae
