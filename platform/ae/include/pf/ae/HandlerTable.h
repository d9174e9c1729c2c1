#pragma once

#include <functional>
#include <vector>

#include "pf/ae/Constants.h"
#include "pf/ae/Event.h"

namespace pf::ae {

// The handlers of a process's events, by (class, id). A handler fills the reply and returns
// its status; a non-zero status becomes the reply's 'errn' unless the handler put one.
class HandlerTable {
 public:
  using Handler = std::function<Status(const Event& event, Event& reply)>;

  // Installs or replaces the handler of (eventClass, eventID); eventID may be '****'.
  void install(FourCC eventClass, FourCC eventID, Handler handler);
  // False when there was none.
  bool remove(FourCC eventClass, FourCC eventID);
  // The handler of (eventClass, eventID), else of (eventClass, '****'); null when none.
  const Handler* find(FourCC eventClass, FourCC eventID) const;

  // Runs the handler that find() gives, on a copy so that it may remove itself. An event with
  // no handler gets kErrEventNotHandled; a handler that throws gets kErrEventFailed. The
  // status also goes into the reply's 'errn' when the reply is not null and has none.
  Status dispatch(const Event& event, Event& reply) const;

 private:
  struct Entry {
    FourCC eventClass;
    FourCC eventID;
    Handler handler;
  };
  std::vector<Entry> entries_;
};

}  // namespace pf::ae
