#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "formats/requests/ScriptDictionary.h"
#include "pf/ae/Descriptor.h"

class LibraryDocument;

namespace Refloom::Scripting {

// A failure a command answers the script with (a library that no open library answers to,
// a file that cannot be written). An engine failure raised by HVServices::FailOnError
// reaches the script the same way, with the engine's message.
struct ScriptError {
  int number = Requests::kScriptFailed;
  std::string message;
};

// One script command: the request read from the event, and its work. The result is a text,
// a list of texts, a list of lists, or nothing (no result object); a command that cannot do
// its work throws ScriptError, and "nothing found" is its empty result, never an error.
class ScriptCommand {
 public:
  explicit ScriptCommand(Requests::ScriptRequest request) : m_request(std::move(request)) {}
  virtual ~ScriptCommand() = default;
  ScriptCommand(const ScriptCommand&) = delete;
  ScriptCommand& operator=(const ScriptCommand&) = delete;

  virtual std::optional<pf::ae::Descriptor> performDefaultImplementation() = 0;

  // The command classes by their names (the dictionary's className); nothing for a name no
  // class has.
  using Factory = std::function<std::unique_ptr<ScriptCommand>(Requests::ScriptRequest)>;
  static std::unique_ptr<ScriptCommand> Make(Requests::ScriptRequest request);

 protected:
  const Requests::ScriptRequest& request() const { return m_request; }
  const pf::ae::Descriptor* directParameter() const {
    return m_request.direct ? &*m_request.direct : nullptr;
  }
  // The direct parameter when it is text.
  std::optional<std::string> directText() const;
  const pf::ae::Descriptor* evaluatedArgument(std::string_view key) const {
    return m_request.argument(key);
  }
  // The argument when it is text.
  std::optional<std::string> textArgument(std::string_view key) const {
    return m_request.text(key);
  }
  // The library document an argument names (its file's path, its file name, or that name
  // without ".ozk"); null when the argument is absent or no text. A name no open library
  // answers to is an error the script hears.
  LibraryDocument* libraryArgument(std::string_view key) const;
  // The library of a window argument: as libraryArgument, and its window must stand.
  LibraryDocument* windowArgument(std::string_view key = "window") const;

 private:
  Requests::ScriptRequest m_request;
};

// Results.
pf::ae::Descriptor TextResult(std::string_view utf8);
pf::ae::Descriptor WideTextResult(const std::wstring& text);
// The identifiers of a list's records, in the list's order, appended to a result list.
void AppendIdentifiers(HVServices::IRecordList* list, pf::ae::Descriptor& result);
pf::ae::Descriptor IdentifiersOf(HVServices::IRecordList* list);

// A new empty record list of the open libraries, with the identifiers of a text or a list
// added in order (another kind adds nothing); engine failures are raised.
Ovalith::CBasePtr<HVServices::IRecordList> RecordListFromIdentifiers(
    const pf::ae::Descriptor* identifiers);
// The identifier texts of a text or a list (another kind: none).
std::vector<std::string> IdentifierTexts(const pf::ae::Descriptor* identifiers);

// The open library documents, front to back.
std::vector<LibraryDocument*> OrderedLibraryDocuments();

}  // namespace Refloom::Scripting
