// The library's default namespace table, in a unit of its own: a module that loads the
// library privately defines the hooks itself, with this table among them, and exports them.
#include <stdsoap2.h>

// Empty: each client installs its own per call.
SOAP_NMAC struct Namespace namespaces[] = {{nullptr, nullptr, nullptr, nullptr}};
