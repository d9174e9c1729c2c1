// The SOAP library calls back the generated fault and header hooks and reads the default
// namespace table of whoever loaded it. A program exports them; the word processor loads
// this module privately and the copies in the linked archives stay hidden, so the module
// compiles its own and exports them. SoapRuntime::HooksVisible makes them global before
// the library is loaded; the archives' copies are then never linked in.
// The messages' serializers this module links leave the global part out; this is it.
#undef WITH_NOGLOBAL
#pragma GCC visibility push(default)
#include "envC.cpp"

SOAP_NMAC struct Namespace namespaces[] = {{nullptr, nullptr, nullptr, nullptr}};
#pragma GCC visibility pop
