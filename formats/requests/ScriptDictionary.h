#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/requests/RequestCodes.h"
#include "pf/ae/Descriptor.h"
#include "pf/ae/Event.h"

// The script commands: each one's outward name, its event, the class that carries it out in
// the program, its direct parameter and its arguments. The program reads the commands it is
// sent with this table; refloom-script builds them with it. A script names records by the
// identifiers the program hands out (find, get, import...), libraries by their file's path
// or name.
namespace Requests {

// What a value of a command is.
enum class ScriptValueKind {
  kNone,
  kText,         // one text
  kIdentifiers,  // one record identifier (text) or several (a list of texts)
  kPath,         // a file's path (made absolute by the client)
  kPaths,        // several paths
  kLibrary,      // an open library, by its file's path or its name
  kInteger,      // a whole number
};

struct ScriptArgumentSpec {
  std::string_view option;  // on the command line: --option
  std::string_view key;     // the key the program's command reads it under
  FourCC code;              // its parameter in the event
  ScriptValueKind kind;
  bool required = false;
  std::string_view help;
};

struct ScriptCommandSpec {
  std::string_view name;  // on the command line
  FourCC eventClass = kScriptClass;
  FourCC eventID;
  std::string_view className;  // the class of the program that carries it out
  ScriptValueKind direct = ScriptValueKind::kNone;
  bool directRequired = false;
  // The direct parameter's key: '----', or an argument key where the command reads its
  // main value as an argument (the library's own commands).
  FourCC directCode = pf::ae::kKeyDirectObject;
  std::string_view directKey;  // for directCode other than '----'
  std::string_view directHelp;
  std::vector<ScriptArgumentSpec> arguments;
  std::string_view help;
};

std::span<const ScriptCommandSpec> ScriptCommands();
const ScriptCommandSpec* FindScriptCommand(std::string_view name);
const ScriptCommandSpec* FindScriptCommand(FourCC eventClass, FourCC eventID);

// A script command as the program reads it from an event: the direct parameter and the
// arguments by their keys, each checked against the table. Values are texts, lists of texts
// or whole numbers; a list nests at most two deep and holds at most kMaxScriptItems items.
inline constexpr std::size_t kMaxScriptItems = 1u << 20;
inline constexpr std::size_t kMaxScriptTextBytes = std::size_t{8} << 20;

struct ScriptRequest {
  const ScriptCommandSpec* spec = nullptr;
  std::optional<pf::ae::Descriptor> direct;
  std::map<std::string, pf::ae::Descriptor, std::less<>> arguments;

  const pf::ae::Descriptor* argument(std::string_view key) const;
  // The argument as text; nothing when it is absent or not text.
  std::optional<std::string> text(std::string_view key) const;
};

// Reads a script command; nothing, and why, for an event the table does not know, a
// parameter it does not know, or a value past the bounds above (a record, a list nested
// deeper). A value of another type or a missing one is the command's to answer: each
// command says what it does then.
std::optional<ScriptRequest> ReadScriptRequest(const pf::ae::Event& event, std::string& why);

// The error a command answers when it cannot do what it was asked (an engine failure, a
// file that cannot be written, a library no open library answers to): put into a reply, it
// is the reply's error number and text. "Nothing found" is not an error: it is an empty
// list, an empty text or no result.
inline constexpr int kScriptFailed = -10000;
inline constexpr int kScriptNoSuchObject = -1728;
void PutScriptError(pf::ae::Event& reply, int number, std::string_view message);

}  // namespace Requests
