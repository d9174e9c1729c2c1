#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "pf/Event.h"
#include "pf/Object.h"

namespace pf {

// A local event monitor: sees each event the application dispatches that matches its
// mask, and passes it on (possibly changed) or swallows it by returning nothing.
class EventMonitor : public Object {
 public:
  using Handler = std::function<std::optional<Event>(const Event&)>;
  EventMonitor(std::uint64_t mask, Handler h) : mask_(mask), handler_(std::move(h)) {}
  std::uint64_t mask() const { return mask_; }

 private:
  friend class EventSource;
  std::uint64_t mask_;
  Handler handler_;
};

}  // namespace pf
