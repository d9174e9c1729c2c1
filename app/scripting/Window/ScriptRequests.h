#pragma once

#include "pf/ae/Constants.h"
#include "pf/ae/Event.h"

// The program's handler of the script commands (class 'OZsc', any id) and of the quit
// command, installed with the Services handler when launching has finished.
namespace Refloom::Scripting {

void RegisterScriptCommands();
void UnRegisterScriptCommands();

// Runs one script command: the reply holds its result ('----'), nothing for no result, or
// the error ('errn', 'errs') of a command that could not do its work; the status is the
// error's number, 0 otherwise.
pf::ae::Status HandleScriptCommand(const pf::ae::Event& event, pf::ae::Event& reply);

}  // namespace Refloom::Scripting
