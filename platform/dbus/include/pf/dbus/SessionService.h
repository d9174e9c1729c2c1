#pragma once

#include <functional>
#include <string>

#include "pf/Value.h"

namespace pf::dbus {

// What a method call answers: its values in the order of the method's out arguments (an
// array of strings, a dictionary of texts, a tuple as an array...), or an error.
struct Reply {
  Value::Array values;
  std::string errorName;  // "org.freedesktop.DBus.Error.Failed" and the like; empty: none
  std::string errorMessage;
};

// A call's interface and method, its in arguments as values (strings, whole numbers, truth
// values, arrays, dictionaries; a tuple as an array, a variant as what it holds).
using MethodHandler = std::function<Reply(const std::string& interfaceName,
                                          const std::string& method, const Value::Array& args)>;

struct ServiceOptions {
  std::string busName;
  std::string objectPath;
  std::string introspectionXml;  // the interfaces served, as D-Bus introspection XML
  // Ends the service when no call came for this long; 0: never.
  double idleExitSeconds = 0;
};

// Owns the name on the session bus, serves the object's interfaces and answers each call
// through the handler until the name is lost, the idle time passes or a handler asks to
// quit (quitSessionService). 0 on a clean end; otherwise why says what failed.
int RunSessionService(const ServiceOptions& options, const MethodHandler& handler,
                      std::string& why);
// Ends the service that runs, after the current call.
void QuitSessionService();

}  // namespace pf::dbus
