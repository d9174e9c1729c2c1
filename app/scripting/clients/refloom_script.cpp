// refloom-script: runs one script command in the running Refloom of this user (started
// headless when none runs) and prints its result as JSON.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "formats/requests/ProgramLink.h"
#include "formats/requests/RequestCodes.h"
#include "formats/requests/ScriptCommandLine.h"
#include "formats/requests/ScriptDictionary.h"
#include "pf/Runtime.h"
#include "pf/ae/Manager.h"

namespace {

// Seconds that LaunchRefloom may take; the --timeout option does not change it.
constexpr double kLaunchWait = 60;
constexpr double kDefaultTimeout = 600;  // an import or a bibliography of a large library

// The stream is a parameter because asked-for help goes to the standard output, while a missing
// command prints the same text as an error.
void Usage(std::ostream& out) {
  out << "usage: refloom-script [--no-launch] [--timeout SECONDS] COMMAND [VALUE...] "
         "[--OPTION VALUE...]\n"
         "       refloom-script --help [COMMAND]\n"
         "Runs a command in the running Refloom of this user, starting it without windows\n"
         "when none runs (not with --no-launch), and prints the result as JSON: a text as a\n"
         "string, a list as an array, no result as null. A command that fails prints\n"
         "{\"error\": ..., \"number\": ...} and exits with 1; wrong arguments exit with 2.\n"
         "Records are named by the identifiers commands answer with, libraries by their\n"
         "file's path or name. A value of - is read from the standard input.\n"
         "Commands:\n"
      << Requests::ScriptUsage();
}

}  // namespace

// Reads its own options, builds the event, makes sure the program runs, sends the event and prints
// the reply. Failures after the arguments are accepted are printed as JSON on the standard output,
// so a calling script can parse them; argument errors go to the standard error.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool launch = true;
  double timeout = kDefaultTimeout;
  std::size_t at = 0;
  // Only options ahead of the command are read here; the first other word ends the loop. In
  // "--timeout 30 NAME --timeout 5" the wait is 30 and the second pair belongs to the command.
  for (; at < args.size(); ++at) {
    if (args[at] == "--no-launch") {
      launch = false;
    } else if (args[at] == "--timeout" && at + 1 < args.size()) {
      // atof gives 0 for text that is no number, so such a value, like 0 or a negative one, falls
      // back to 600.
      timeout = std::atof(args[++at].c_str());
      if (timeout <= 0) timeout = kDefaultTimeout;
    } else if (args[at] == "--help" || args[at] == "-h") {
      // A name after --help that is no command falls through to the general usage, still with exit
      // code 0.
      if (at + 1 < args.size())
        if (const Requests::ScriptCommandSpec* spec = Requests::FindScriptCommand(args[at + 1])) {
          std::cout << Requests::ScriptUsage(*spec);
          return 0;
        }
      Usage(std::cout);
      return 0;
    } else {
      break;
    }
  }
  if (at >= args.size()) {
    Usage(std::cerr);
    return 2;
  }
  const Requests::ScriptCommandSpec* spec = Requests::FindScriptCommand(args[at]);
  if (!spec) {
    std::cerr << "refloom-script: no command \"" << args[at] << "\" (--help lists them)\n";
    return 2;
  }
  const std::vector<std::string> rest(args.begin() + static_cast<long>(at) + 1, args.end());
  std::string why;
  // The event is built before the program is looked for, so wrong arguments end with 2 and start
  // nothing. The lambda reads the standard input to its end, and only if BuildScriptEvent calls
  // it.
  std::optional<pf::ae::Event> event = Requests::BuildScriptEvent(
      *spec, rest, pf::ae::Descriptor::fromSignature(Requests::kApplicationSignature),
      [] { return std::string(std::istreambuf_iterator<char>(std::cin), {}); }, why);
  if (!event) {
    std::cerr << "refloom-script: " << why << "\n" << Requests::ScriptUsage(*spec);
    return 2;
  }

  // Quitting a program that does not run is already done: it counts as success, and none is
  // started just to be ended.
  const bool quitting = spec->eventID == pf::ae::kEventQuit;
  if (!Requests::IsRefloomRunning()) {
    if (quitting) {
      std::cout << "null\n";
      return 0;
    }
    if (!launch || !Requests::LaunchRefloom(true, kLaunchWait, why)) {
      std::cout << "{\"error\":\"" << (launch ? why : "Refloom is not running")
                << "\",\"number\":" << pf::ae::kErrProcessNotFound << "}\n";
      return 1;
    }
  }
  pf::Runtime runtime;
  pf::ae::Manager& events = pf::ae::Manager::shared();
  pf::ae::Event reply;
  pf::ae::Status sent = Requests::SendToRefloom(events, *event, reply, timeout);
  // A program that has only just started answers once its launch is over.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Sends again only while the event is reported as not handled without an error text; a reply
  // with a text is the command's real answer and ends the loop.
  while (sent == pf::ae::kNoErr && reply.errorNumber() == pf::ae::kErrEventNotHandled &&
         !reply.param(pf::ae::kKeyErrorString) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A fresh reply keeps the error number of the last attempt from being read as the result of
    // the next.
    reply = pf::ae::Event();
    // Each attempt may use the full timeout, as the 30 seconds are checked only between attempts.
    sent = Requests::SendToRefloom(events, *event, reply, timeout);
  }
  // A failed delivery is reported here; an error the command itself answered is in the reply and
  // goes through ScriptReplyAsJson.
  if (sent != pf::ae::kNoErr) {
    std::cout << "{\"error\":\"Refloom did not answer\",\"number\":" << sent << "}\n";
    return 1;
  }
  const Requests::ScriptOutput output = Requests::ScriptReplyAsJson(reply);
  std::cout << output.json << "\n";
  return output.failed ? 1 : 0;
}
