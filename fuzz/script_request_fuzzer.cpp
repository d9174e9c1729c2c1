// Decodes the input as the payload of an event on the program's socket and reads it as the
// program reads the requests of other programs: as a script command against the script
// dictionary, and for the values of the Services requests; then as the reply refloom-script
// prints, whose JSON must parse. A command that reads names the dictionary's entry for the
// event's class and ID; one that does not says why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "formats/requests/RequestCodes.h"
#include "formats/requests/ScriptCommandLine.h"
#include "formats/requests/ScriptDictionary.h"
#include "formats/requests/ServiceValues.h"
#include "pf/ae/Wire.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "script request: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  pf::ae::Event event;
  bool replyWanted = false;
  if (pf::ae::Wire::decodeEvent(payload, event, replyWanted) != pf::ae::kNoErr) return 0;

  std::string why;
  if (const auto request = Requests::ReadScriptRequest(event, why)) {
    if (!request->spec || request->spec->eventClass != event.eventClass() ||
        request->spec->eventID != event.eventID())
      Fail("a command read under another command's entry");
    for (const Requests::ScriptArgumentSpec& argument : request->spec->arguments)
      (void)request->text(argument.key);
    if (!request->spec->directKey.empty()) (void)request->text(request->spec->directKey);
    if (request->direct) (void)request->direct->toText();
  } else if (why.empty()) {
    Fail("a command refused without a reason");
  }

  const pf::ae::Descriptor& params = event.params();
  for (const pf::ae::Descriptor& value : params.items()) {
    (void)Requests::ReadServiceLong(&value);
    (void)Requests::ReadServiceBool(&value);
    (void)Requests::ReadServiceText(&value);
  }

  const Requests::ScriptOutput printed = Requests::ScriptReplyAsJson(event);
  if (!nlohmann::json::accept(printed.json)) Fail("a reply printed as JSON that does not parse");
  if (printed.failed != (event.errorNumber() != 0)) Fail("an error printed as a result");
  return 0;
}
