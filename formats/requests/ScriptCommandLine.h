#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/requests/ScriptDictionary.h"
#include "pf/ae/Event.h"

// The command line of refloom-script: a command's name, its direct values and its
// --options, made into the event the program is sent; and the program's reply printed as
// JSON.
namespace Requests {

// The event for a command line (the arguments after the command's name), addressed to
// target; nothing, and why, when the arguments do not fit the command. A direct text of
// "-" is read with readStandardInput.
std::optional<pf::ae::Event> BuildScriptEvent(const ScriptCommandSpec& spec,
                                              const std::vector<std::string>& args,
                                              pf::ae::Descriptor target,
                                              const std::function<std::string()>& readStandardInput,
                                              std::string& why);

// What a reply prints: its result as JSON (a text as a string, a list as an array, a whole
// number as a number, no result as null), or for an error {"error": text, "number": n}.
struct ScriptOutput {
  std::string json;
  bool failed = false;
};
ScriptOutput ScriptReplyAsJson(const pf::ae::Event& reply);

// The usage of one command, or of all of them.
std::string ScriptUsage(const ScriptCommandSpec& spec);
std::string ScriptUsage();

}  // namespace Requests
