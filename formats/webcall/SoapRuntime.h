#pragma once

struct soap;

// The parts of the SOAP library's run time that a program holds once, whatever clients
// it has: the library's global fault and element hooks and its default namespace table
// (empty: every call sets the table of its own messages).
namespace SoapRuntime {

// A new context with the given input and output modes; null when there is no memory.
// Every web client makes its contexts here, so that a program holds exactly one copy of
// the library's hooks.
struct soap* NewContext(int inputMode, int outputMode);

}  // namespace SoapRuntime
