#include "formats/webcall/SoapRuntime.h"

#include <dlfcn.h>
#include <stdsoap2.h>

namespace {

// The library reaches its generated hooks only through its own references, and it is
// loaded after the program is linked: this reference keeps them (env's serializers) in
// every program that makes a context, where the build exports them for the library.
__attribute__((used)) int (*const keepFaultHooks)(struct soap*) = &soap_putfault;
__attribute__((used)) struct Namespace* const keepNamespaces = namespaces;

}  // namespace

namespace SoapRuntime {

bool HooksVisible() {
  static const bool visible = [] {
    // The names the library will see: the global ones (a lookup from here would also see
    // this code's own, which the library does not).
    void* global = ::dlopen(nullptr, RTLD_NOW);
    const auto reached = [global] {
      return global && ::dlsym(global, "namespaces") && ::dlsym(global, "_Z13soap_putfaultP4soap");
    };
    if (reached()) return true;
    // Code loaded privately (the add-in inside the word processor): its object makes its
    // names global, among them the hooks it exports. It stays loaded from then on, as the
    // library that calls it does.
    Dl_info info{};
    if (::dladdr(static_cast<const void*>(namespaces), &info) && info.dli_fname)
      (void)::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
    return reached();
  }();
  return visible;
}

struct soap* NewContext(int inputMode, int outputMode) {
  // Without its hooks the library could not be loaded: no context rather than an abort.
  if (!HooksVisible()) return nullptr;
  return soap_new2(inputMode, outputMode);
}

}  // namespace SoapRuntime
