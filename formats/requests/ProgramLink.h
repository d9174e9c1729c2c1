#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "pf/ae/Event.h"
#include "pf/ae/Manager.h"

// How the clients of the program (refloom-script, refloom-service, the desktop search's
// provider) reach the running Refloom of their user: by its signature, over pf::ae, and
// start it when it is not running.
namespace Requests {

// Whether a Refloom of this user holds the signature.
bool IsRefloomRunning();

// The program a client starts: $REFLOOM_PROGRAM when set, else "refloom" beside the
// client, else "refloom" on the PATH; nothing when none is found.
std::optional<std::filesystem::path> RefloomProgram();

// Starts Refloom (headless with --headless, its own session and no terminal) and waits up
// to waitSeconds for it to answer; true when it runs afterwards (also when it ran before).
// why says what went wrong.
bool LaunchRefloom(bool headless, double waitSeconds, std::string& why);

// Sends an event to the program and waits for its reply.
[[nodiscard]] pf::ae::Status SendToRefloom(pf::ae::Manager& events, pf::ae::Event event,
                                           pf::ae::Event& reply, double timeoutSeconds);

}  // namespace Requests

namespace Requests {

// The libraries of this user that take part in the desktop search, by data folder, one a
// line: "SearchableLibraries" in the program's folder of the user's data
// ($XDG_DATA_HOME/Refloom, else ~/.local/share/Refloom). The program writes it, the desktop
// search's provider reads it.
std::filesystem::path SearchableLibrariesFile();

}  // namespace Requests
