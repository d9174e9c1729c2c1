#include "formats/webcall/SoapRuntime.h"

#include <stdsoap2.h>

// The library's default namespace table. Empty: each client installs its own per call.
SOAP_NMAC struct Namespace namespaces[] = {{nullptr, nullptr, nullptr, nullptr}};

namespace SoapRuntime {

struct soap* NewContext(int inputMode, int outputMode) {
  // The library reaches its generated fault hooks only through its own references, which
  // an archive does not answer: this one keeps them in every program that makes a context.
  static int (*const keepFaultHooks)(struct soap*) = &soap_putfault;
  (void)keepFaultHooks;
  return soap_new2(inputMode, outputMode);
}

}  // namespace SoapRuntime
