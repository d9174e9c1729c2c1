#pragma once

struct soap;

// The parts of the SOAP library's run time that a program holds once, whatever clients
// it has: the library's global fault and element hooks and its default namespace table
// (empty: every call sets the table of its own messages).
namespace SoapRuntime {

// Whether the library, once loaded, can reach the hooks: a program exports them; code
// loaded privately by a host makes its own exported hooks global first.
bool HooksVisible();

// A new context with the given input and output modes; null when there is no memory or the
// hooks cannot be reached.
// Every web client makes its contexts here, so that a program holds exactly one copy of
// the library's hooks.
struct soap* NewContext(int inputMode, int outputMode);

}  // namespace SoapRuntime
