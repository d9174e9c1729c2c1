/*
 * Answers Apple events that carry script commands. HandleScriptCommand reads the event into a
 * request, ScriptCommand::Make picks the class the request's spec names, and the command's result
 * or failure is written into the reply. Failures arrive as exceptions and leave as an error number
 * and text, the number also being the returned status. Registration installs this handler and the
 * quit handler on the shared event manager; UnRegisterScriptCommands takes both off again.
 */
#include "app/scripting/Window/ScriptRequests.h"

#include <exception>
#include <map>
#include <memory>
#include <string_view>

#include "Coreshelf/FailureReporter.h"
#include "app/core/Services/FailOnError.h"
#include "app/scripting/Window/FormatCommands.h"
#include "app/scripting/Window/LibraryScriptCommands.h"
#include "app/scripting/Window/RecordCommands.h"
#include "app/scripting/Window/SearchCommands.h"
#include "formats/requests/RequestCodes.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/ae/Manager.h"
#include "pf/ui/Application.h"

namespace Refloom::Scripting {

namespace {

using Factory = ScriptCommand::Factory;

// Wraps a command class's constructor in the common Factory signature, so one table can make
// classes of different types; the request is moved through to the new command.
template <class Command>
Factory Of() {
  return [](Requests::ScriptRequest request) -> std::unique_ptr<ScriptCommand> {
    return std::make_unique<Command>(std::move(request));
  };
}

// Built on the first call and kept for the life of the program. The keys view string literals, so
// they stay valid; a name must match its key exactly, case included.
const std::map<std::string_view, Factory>& Classes() {
  static const std::map<std::string_view, Factory> classes = {
      {"OZRecordXMLFromIDCommand", Of<OZRecordXMLFromIDCommand>()},
      {"OZFieldListCommand", Of<OZFieldListCommand>()},
      {"OZFieldReadCommand", Of<OZFieldReadCommand>()},
      {"OZFieldWriteCommand", Of<OZFieldWriteCommand>()},
      {"OZWriteRecordWithID", Of<OZWriteRecordWithID>()},
      {"OZCreateRecordWithDocument", Of<OZCreateRecordWithDocument>()},
      {"OZDeleteRecordWithID", Of<OZDeleteRecordWithID>()},
      {"OZFindCommand", Of<OZFindCommand>()},
      {"OZQueryCommand", Of<OZQueryCommand>()},
      {"OZGetCommand", Of<OZGetCommand>()},
      {"OZShowCommand", Of<OZShowCommand>()},
      {"OZHighlightCommand", Of<OZHighlightCommand>()},
      {"OZImportCommand", Of<OZImportCommand>()},
      {"OZPostCommand", Of<OZPostCommand>()},
      {"OZGetGroupCommand", Of<OZGetGroupCommand>()},
      {"OZGetGroupsCommand", Of<OZGetGroupsCommand>()},
      {"OZUnformatedRecordFromID", Of<OZUnformatedRecordFromID>()},
      {"OZFormatedRecordFromID", Of<OZFormatedRecordFromID>()},
      {"OZExportCommand", Of<OZExportCommand>()},
      {"OZFormatBibliographyCommand", Of<OZFormatBibliographyCommand>()},
      {"OZFormatManuscriptCommand", Of<OZFormatManuscriptCommand>()},
      {"outputStyles", Of<OutputStylesCommand>()},
      {"countOfOutputStyle", Of<CountOfOutputStyleCommand>()},
      {"objectInOutputStyleAtIndex", Of<OutputStyleAtIndexCommand>()},
      {"handleHighlightScriptCommand", Of<HandleHighlightScriptCommand>()},
      {"handleSelectScriptCommand", Of<HandleSelectScriptCommand>()},
      {"handleImportScriptCommand", Of<HandleImportScriptCommand>()},
      {"handleExportScriptCommand", Of<HandleExportScriptCommand>()},
      {"handleWriteScriptCommand", Of<HandleWriteScriptCommand>()},
  };
  return classes;
}

pf::ae::Status Fail(pf::ae::Event& reply, int number, const std::string& message) {
  Requests::PutScriptError(reply, number, message);
  return number;
}

}  // namespace

std::unique_ptr<ScriptCommand> ScriptCommand::Make(Requests::ScriptRequest request) {
  if (!request.spec) return nullptr;
  // The lookup must come before the move below, which gives the request away; the iterator points
  // into the static table and is not affected.
  auto it = Classes().find(request.spec->className);
  if (it == Classes().end()) return nullptr;
  return it->second(std::move(request));
}

pf::ae::Status HandleScriptCommand(const pf::ae::Event& event, pf::ae::Event& reply) {
  std::string why;
  std::optional<Requests::ScriptRequest> request = Requests::ReadScriptRequest(event, why);
  if (!request) return Fail(reply, pf::ae::kErrEventNotHandled, why);
  std::unique_ptr<ScriptCommand> command = ScriptCommand::Make(std::move(*request));
  if (!command) return Fail(reply, pf::ae::kErrEventNotHandled, "no such script command");
  // An engine failure queues its alert for the user; the script hears of it instead.
  FailureReporter& reporter = FailureReporter::shared();
  // Messages already waiting belong to earlier work; this count marks where the command's own
  // begin.
  const std::size_t queued = reporter.reportedMessages().size();
  // Joins the messages added since the count and takes them off the reporter. With queued at 2 and
  // 4 messages now, it joins entries 2 and 3 with "; " and clears until 2 are left. Reading comes
  // first because clearing removes the text.
  auto engineMessage = [&]() {
    std::string message;
    const auto& messages = reporter.reportedMessages();
    for (std::size_t i = queued; i < messages.size(); ++i)
      message += (message.empty() ? "" : "; ") + messages[i];
    while (reporter.reportedMessages().size() > queued)
      reporter.clearLastError();
    return message;
  };
  // ScriptError is no std::exception and engine failures are thrown as a short, so each kind needs
  // its own handler.
  try {
    std::optional<pf::ae::Descriptor> result = command->performDefaultImplementation();
    if (result) reply.putParam(pf::ae::kKeyDirectObject, std::move(*result));
    return pf::ae::kNoErr;
  } catch (const ScriptError& error) {
    (void)engineMessage();
    return Fail(reply, error.number, error.message);
  } catch (const short code) {
    std::string message = engineMessage();
    // The code's general text stands in when the engine queued nothing of its own.
    if (message.empty()) message = pf::wideToUtf8Replacing(HVServices::FailureMessage(code));
    return Fail(reply, Requests::kScriptFailed, message);
  } catch (const std::exception& e) {
    Common::LogCaught();
    (void)engineMessage();
    return Fail(reply, Requests::kScriptFailed, e.what());
  }
}

void RegisterScriptCommands() {
  pf::ae::Manager& events = pf::ae::Manager::shared();
  events.installHandler(Requests::kScriptClass, pf::ae::kTypeWildcard, &HandleScriptCommand);
  // Quit quits once the reply is on its way, as the Quit command does.
  events.installHandler(pf::ae::kClassCore, pf::ae::kEventQuit,
                        [](const pf::ae::Event&, pf::ae::Event&) -> pf::ae::Status {
                          // The application is looked up when the task runs, not when the event
                          // arrives, so a quit that finds none by then does nothing.
                          pf::Runtime::current().mainRunLoop().perform([] {
                            if (pf::Application* app = pf::Application::sharedIfAny())
                              app->terminate(nullptr);
                          });
                          return pf::ae::kNoErr;
                        });
}

void UnRegisterScriptCommands() {
  // A missing runtime or manager ends the removal quietly, with nothing to take off.
  pf::Runtime* rt = pf::Runtime::currentOrNull();
  pf::ae::Manager* events = rt ? rt->find<pf::ae::Manager>() : nullptr;
  if (!events) return;
  (void)events->removeHandler(Requests::kScriptClass, pf::ae::kTypeWildcard);
  (void)events->removeHandler(pf::ae::kClassCore, pf::ae::kEventQuit);
}

}  // namespace Refloom::Scripting
