#include "formats/webcall/SoapRuntime.h"

#include <stdsoap2.h>

// The library's default namespace table. Empty: each client installs its own per call.
SOAP_NMAC struct Namespace namespaces[] = {{nullptr, nullptr, nullptr, nullptr}};

namespace {

// The library reaches its generated hooks only through its own references, and it is
// loaded after the program is linked: this reference keeps them (env's serializers) in
// every program that makes a context, where the build exports them for the library.
__attribute__((used)) int (*const keepFaultHooks)(struct soap*) = &soap_putfault;

}  // namespace

namespace SoapRuntime {

struct soap* NewContext(int inputMode, int outputMode) {
  return soap_new2(inputMode, outputMode);
}

}  // namespace SoapRuntime
