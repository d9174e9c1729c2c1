/*
 * Holds the table of script commands and reads incoming events against it. The command line looks
 * a command up by name and builds an event from its spec; on the receiving side ReadScriptRequest
 * finds the same spec by event class and ID, checks each parameter's size and code, and files the
 * values under the spec's keys. Handlers then take them from the ScriptRequest by key, and
 * PutScriptError writes a failure into the reply. The table is built once and not changed
 * afterwards, so pointers to its specs stay good.
 */
#include "formats/requests/ScriptDictionary.h"

#include <algorithm>

namespace Requests {

namespace {

using K = ScriptValueKind;
using pf::ae::Descriptor;

// The open command goes out in the core event class, as quit does, and not in the script class.
constexpr FourCC kOpenDocuments = fourcc("odoc");

// The fields of an argument are the option typed after "--", the key its value is filed under in
// ScriptRequest, its code in the event, the kind of value, whether it is required, and the help
// text. The kind kLibrary lets the command line send either a path or a library's name.
const ScriptArgumentSpec kWindow{"window",    "window", fourcc("wind"),
                                 K::kLibrary, false,    "the library whose window it is"};
// The optional form, used by query; commands that cannot do without a library take
// requiredDocument in MakeCommands.
const ScriptArgumentSpec kDocument{"document",  "document", fourcc("docu"),
                                   K::kLibrary, false,      "the library"};
// Shared by get-group and get-groups. The post command has a type argument of its own with the
// same key and code, because its help names just two of these values. The words are not checked
// against the list here.
const ScriptArgumentSpec kGroupType{"type",         "type",
                                    fourcc("type"), K::kText,
                                    false,          "AUTOMATIC, CUSTOM, SMART, ONLINE, WEB or ALL"};

// Each entry gives, in order: the command's name, event class, event ID, a handler name, the kind
// of the direct value, whether that value is required, its code, its key, its placeholder in the
// usage, the further arguments and the help text. Names must differ from each other, and so must
// the pairs of class and ID, since FindScriptCommand returns the first match.
std::vector<ScriptCommandSpec> MakeCommands() {
  // Same option, key and code as kDocument, so handlers read both alike; being required, it makes
  // BuildScriptEvent refuse a command line without --document.
  const ScriptArgumentSpec requiredDocument{"document",  "document", fourcc("docu"),
                                            K::kLibrary, true,       "the library"};
  // An entry whose direct code is not kKeyDirectObject must also give a direct key, as
  // ReadScriptRequest files the value under it: library-select sends its records as 'rcIn' and
  // they are read as "recordsIn". Codes are four characters long, padded with spaces where needed,
  // as in "get " and "in  ". Keys are spelled per command: --rec-id is "RecID" in write-record and
  // "recID" in get-groups.
  return {
      // Records and fields.
      {"record-xml",
       kScriptClass,
       fourcc("rxml"),
       "OZRecordXMLFromIDCommand",
       K::kIdentifiers,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "IDENTIFIER...",
       {},
       "each record's XML"},
      {"field-list",
       kScriptClass,
       fourcc("flds"),
       "OZFieldListCommand",
       K::kIdentifiers,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "IDENTIFIER...",
       {},
       "each record's field names"},
      {"field",
       kScriptClass,
       fourcc("fred"),
       "OZFieldReadCommand",
       K::kText,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "FIELD-NAME",
       {{"record-id", "recordId", fourcc("rcid"), K::kText, true, "the record"}},
       "a field's text (\"Reference Type\": the record's type)"},
      {"set-field",
       kScriptClass,
       fourcc("fwrt"),
       "OZFieldWriteCommand",
       K::kText,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "FIELD-NAME",
       {{"record-id", "recordId", fourcc("rcid"), K::kText, true, "the record"},
        {"contents", "contents", fourcc("cont"), K::kText, true, "the field's new text"}},
       "stores a field's text and answers it"},
      {"write-record",
       kScriptClass,
       fourcc("wrec"),
       "OZWriteRecordWithID",
       K::kText,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "RECORD-XML",
       {{"rec-id", "RecID", fourcc("rcid"), K::kText, true, "the record"}},
       "rewrites a record from its XML"},
      {"create-record",
       kScriptClass,
       fourcc("crec"),
       "OZCreateRecordWithDocument",
       K::kNone,
       false,
       pf::ae::kKeyDirectObject,
       {},
       {},
       {{"with", "with", fourcc("with"), K::kText, false, "the new record's XML"},
        {"in", "in", fourcc("in  "), K::kLibrary, true, "the library"}},
       "adds a record and selects it"},
      {"delete",
       kScriptClass,
       fourcc("dele"),
       "OZDeleteRecordWithID",
       K::kIdentifiers,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "IDENTIFIER...",
       {},
       "deletes records"},
      // Searching, selecting, importing, groups.
      {"find",
       kScriptClass,
       fourcc("find"),
       "OZFindCommand",
       K::kText,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "TEXT",
       {{"field", "field", fourcc("fild"), K::kText, false, "the field searched (Any Field)"},
        {"constraint", "constraint", fourcc("cnst"), K::kText, false,
         "selected, highlighted, shown or hidden"}},
       "the records of every open library whose field contains the text"},
      {"query",
       kScriptClass,
       fourcc("qury"),
       "OZQueryCommand",
       K::kText,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "QUERY",
       {kDocument},
       "the records a query in the engine's query language finds"},
      {"get",
       kScriptClass,
       fourcc("get "),
       "OZGetCommand",
       K::kText,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "all|selected|highlighted|shown|hidden",
       {requiredDocument},
       "the records of a library's set"},
      {"show",
       kScriptClass,
       fourcc("show"),
       "OZShowCommand",
       K::kIdentifiers,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "IDENTIFIER...",
       {kWindow},
       "the window's list shows exactly these records"},
      {"highlight",
       kScriptClass,
       fourcc("hilt"),
       "OZHighlightCommand",
       K::kIdentifiers,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "IDENTIFIER...",
       {kWindow},
       "selects these records in the window's list"},
      {"import",
       kScriptClass,
       fourcc("impt"),
       "OZImportCommand",
       K::kPath,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "FILE",
       {requiredDocument},
       "imports a file; the imported records"},
      {"post",
       kScriptClass,
       fourcc("post"),
       "OZPostCommand",
       K::kIdentifiers,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "IDENTIFIER...",
       {kWindow,
        {"group", "group", fourcc("grup"), K::kText, false, "the group's name (AppleScript Group)"},
        {"type", "type", fourcc("type"), K::kText, false, "AUTOMATIC or CUSTOM"}},
       "posts the records as a group"},
      {"get-group",
       kScriptClass,
       fourcc("ggrp"),
       "OZGetGroupCommand",
       K::kText,
       false,
       pf::ae::kKeyDirectObject,
       {},
       "[GROUP-NAME]",
       {kGroupType, kWindow},
       "the records of the groups of that name"},
      {"get-groups",
       kScriptClass,
       fourcc("ggrs"),
       "OZGetGroupsCommand",
       K::kNone,
       false,
       pf::ae::kKeyDirectObject,
       {},
       {},
       {kGroupType,
        {"rec-id", "recID", fourcc("rcid"), K::kText, false, "only groups holding this record"},
        kWindow},
       "the names of a library's groups"},
      // Formatting and export.
      {"unformatted",
       kScriptClass,
       fourcc("unfm"),
       "OZUnformatedRecordFromID",
       K::kIdentifiers,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "IDENTIFIER...",
       {},
       "the records' temporary citations"},
      {"formatted",
       kScriptClass,
       fourcc("frmt"),
       "OZFormatedRecordFromID",
       K::kIdentifiers,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "IDENTIFIER...",
       {},
       "the records in the current output style, as RTF"},
      {"export",
       kScriptClass,
       fourcc("expt"),
       "OZExportCommand",
       K::kIdentifiers,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "IDENTIFIER...",
       {},
       "the records as XML"},
      {"format-bibliography",
       kScriptClass,
       fourcc("fbib"),
       "OZFormatBibliographyCommand",
       K::kIdentifiers,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "IDENTIFIER...",
       {{"style", "style", fourcc("styl"), K::kText, false, "the output style (the current one)"},
        {"file", "file", fourcc("file"), K::kPath, false, "the RTF file (the clipboard)"}},
       "the records' bibliography as RTF, into a file or onto the clipboard"},
      {"format-manuscript",
       kScriptClass,
       fourcc("fman"),
       "OZFormatManuscriptCommand",
       K::kText,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "MANUSCRIPT-TEXT",
       {},
       "each formatted citation of the text as RTF, then the whole formatted text"},
      {"output-styles",
       kScriptClass,
       fourcc("osty"),
       "outputStyles",
       K::kNone,
       false,
       pf::ae::kKeyDirectObject,
       {},
       {},
       {},
       "the output styles' names"},
      {"output-style-count",
       kScriptClass,
       fourcc("csty"),
       "countOfOutputStyle",
       K::kNone,
       false,
       pf::ae::kKeyDirectObject,
       {},
       {},
       {},
       "how many output styles there are"},
      {"output-style",
       kScriptClass,
       fourcc("isty"),
       "objectInOutputStyleAtIndex",
       K::kInteger,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "INDEX",
       {},
       "one output style's name, from 0"},
      // A library's own commands.
      {"library-highlight",
       kScriptClass,
       fourcc("Lhil"),
       "handleHighlightScriptCommand",
       K::kIdentifiers,
       true,
       fourcc("rcIn"),
       "recordsIn",
       "IDENTIFIER...",
       {requiredDocument},
       "the library selects those of these records it shows"},
      {"library-select",
       kScriptClass,
       fourcc("Lsel"),
       "handleSelectScriptCommand",
       K::kIdentifiers,
       true,
       fourcc("rcIn"),
       "recordsIn",
       "IDENTIFIER...",
       {requiredDocument},
       "the library's list shows exactly these records"},
      {"library-import",
       kScriptClass,
       fourcc("Limp"),
       "handleImportScriptCommand",
       K::kPath,
       true,
       fourcc("rcFr"),
       "recordsFrom",
       "FILE",
       {requiredDocument},
       "imports a file into the library; the imported records"},
      {"library-export",
       kScriptClass,
       fourcc("Lexp"),
       "handleExportScriptCommand",
       K::kNone,
       false,
       pf::ae::kKeyDirectObject,
       {},
       {},
       {requiredDocument},
       "every record of the library as XML"},
      {"library-write",
       kScriptClass,
       fourcc("Lwrt"),
       "handleWriteScriptCommand",
       K::kText,
       true,
       fourcc("cntt"),
       "content",
       "RECORD-XML",
       {{"record-id", "recordId", fourcc("rcid"), K::kText, false,
         "the record overwritten (a new record without)"},
        requiredDocument},
       "writes a record from its XML; its identifier"},
      // The application's own.
      {"open",
       pf::ae::kClassCore,
       kOpenDocuments,
       "openDocuments",
       K::kPaths,
       true,
       pf::ae::kKeyDirectObject,
       {},
       "FILE...",
       {},
       "opens libraries (or imports other files)"},
      {"quit",
       pf::ae::kClassCore,
       pf::ae::kEventQuit,
       "terminate",
       K::kNone,
       false,
       pf::ae::kKeyDirectObject,
       {},
       {},
       {},
       "quits the program"},
  };
}

// The form is tested as well as the type, so a list or a record never passes as text, and a number
// is not turned into one.
bool IsText(const Descriptor& d) {
  return d.form() == Descriptor::Form::Bytes &&
         (d.type() == pf::ae::kTypeUtf8 || d.type() == pf::ae::kTypeText);
}

// Texts, numbers and lists of them, two lists deep at most, within the size bounds.
bool WithinBounds(const Descriptor& d, int depth, std::size_t& items, std::size_t& bytes) {
  // items and bytes are running totals that the caller keeps over all parameters of an event, so
  // many small values are bounded like one large one. Lists count as items too: a list of two
  // texts of 3 bytes each adds 3 items and 6 bytes.
  if (++items > kMaxScriptItems) return false;
  if (d.isRecord()) return false;
  if (d.isList()) {
    // A parameter's own value has depth 0. A list there and a list inside it, at depth 1, are
    // allowed; a third list, at depth 2, is refused, while texts and numbers at that depth still
    // pass. This also bounds the recursion.
    if (depth >= 2) return false;
    for (const Descriptor& item : d.items())
      if (!WithinBounds(item, depth + 1, items, bytes)) return false;
    return true;
  }
  bytes += d.bytes().size();
  // Reaching the limit exactly is allowed. The sum takes in numbers as well as texts, by the size
  // of their bytes.
  return bytes <= kMaxScriptTextBytes;
}

}  // namespace

std::span<const ScriptCommandSpec> ScriptCommands() {
  // Built on the first call, which the language makes safe between threads, and kept until the
  // program ends. The spans and spec pointers handed out, ScriptRequest's spec among them, rely on
  // the vector never being changed.
  static const std::vector<ScriptCommandSpec> commands = MakeCommands();
  return commands;
}

// Names are compared exactly, capitals included; null means there is no such command.
const ScriptCommandSpec* FindScriptCommand(std::string_view name) {
  for (const ScriptCommandSpec& c : ScriptCommands())
    if (c.name == name) return &c;
  return nullptr;
}

// Both codes must match, because an event ID is told apart just within its class.
const ScriptCommandSpec* FindScriptCommand(FourCC eventClass, FourCC eventID) {
  for (const ScriptCommandSpec& c : ScriptCommands())
    if (c.eventClass == eventClass && c.eventID == eventID) return &c;
  return nullptr;
}

// The pointer leads into this request's own map, so it must not be used once the request is gone
// or that argument has been replaced. Null means the event did not carry the argument.
const pf::ae::Descriptor* ScriptRequest::argument(std::string_view key) const {
  auto it = arguments.find(key);
  return it == arguments.end() ? nullptr : &it->second;
}

// Gives nothing both for a missing argument and for one that is not a text; a handler that must
// tell these apart asks argument() first.
std::optional<std::string> ScriptRequest::text(std::string_view key) const {
  const pf::ae::Descriptor* d = argument(key);
  if (!d || !IsText(*d)) return std::nullopt;
  return d->toText();
}

// Goes through the event's parameters once, and the first that does not fit ends the reading with
// nothing returned and the reason in why. It does not look for required values that are absent,
// nor compare a value with its spec's kind, so a handler tests what it takes from the request.
std::optional<ScriptRequest> ReadScriptRequest(const pf::ae::Event& event, std::string& why) {
  ScriptRequest request;
  request.spec = FindScriptCommand(event.eventClass(), event.eventID());
  if (!request.spec) {
    why = "no such script command";
    return std::nullopt;
  }
  // Declared outside the loop, so the bounds hold for the whole event and do not start afresh with
  // each parameter.
  std::size_t items = 0, bytes = 0;
  const pf::ae::Descriptor& params = event.params();
  for (std::size_t i = 0; i < params.keys().size(); ++i) {
    // keys() and items() run in parallel: the value at index i belongs to the key at index i.
    const FourCC key = params.keys()[i];
    const Descriptor& value = params.items()[i];
    // Comes before the key is looked at, so a value over the bounds is never stored in the
    // request, whichever parameter it belongs to.
    if (!WithinBounds(value, 0, items, bytes)) {
      why = "a value of the command is too large or nested too deep";
      return std::nullopt;
    }
    // The direct value has two places. For record-xml, whose code is kKeyDirectObject, it goes to
    // request.direct; for library-import, whose code is 'rcFr', it goes to the arguments under
    // "recordsFrom" and request.direct is left alone.
    if (key == request.spec->directCode) {
      if (request.spec->directCode == pf::ae::kKeyDirectObject)
        request.direct = value;
      else
        request.arguments[std::string(request.spec->directKey)] = value;
      continue;
    }
    const auto& args = request.spec->arguments;
    auto arg = std::find_if(args.begin(), args.end(),
                            [key](const ScriptArgumentSpec& a) { return a.code == key; });
    // A parameter the spec does not know fails the whole command, so the sender learns of it by
    // name and the command does not run without it.
    if (arg == args.end()) {
      why = "the command " + std::string(request.spec->name) + " takes no parameter '" +
            pf::fourccDisplay(key) + "'";
      return std::nullopt;
    }
    // Filed under the key and not under the option or the code, so handlers depend on neither. If
    // a code came twice, the later value would replace the earlier one.
    request.arguments[std::string(arg->key)] = value;
  }
  return request;
}

// The number must not be 0, because ScriptReplyAsJson takes an error number of 0 for success and
// would print the result instead of the message.
void PutScriptError(pf::ae::Event& reply, int number, std::string_view message) {
  reply.putParam(pf::ae::kKeyErrorNumber, Descriptor::fromLong(number));
  reply.putParam(pf::ae::kKeyErrorString, Descriptor::fromText(message));
}

}  // namespace Requests
