#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/scripting/Window/RecordCommands.h"

// The script commands that turn records into text: temporary citations, RTF in the current
// output style, XML, a bibliography into a file or onto the clipboard, a formatted
// manuscript; and the application's list of output styles.
namespace Refloom::Scripting {

class OZUnformatedRecordFromID : public OZRecordOrListCommand {
 public:
  using OZRecordOrListCommand::OZRecordOrListCommand;

 protected:
  std::optional<pf::ae::Descriptor> processList(HVServices::IRecordList* list) override;
};

class OZFormatedRecordFromID : public OZRecordOrListCommand {
 public:
  using OZRecordOrListCommand::OZRecordOrListCommand;

 protected:
  std::optional<pf::ae::Descriptor> processList(HVServices::IRecordList* list) override;
};

class OZExportCommand : public OZRecordOrListCommand {
 public:
  using OZRecordOrListCommand::OZRecordOrListCommand;

 protected:
  std::optional<pf::ae::Descriptor> processList(HVServices::IRecordList* list) override;
};

class OZFormatBibliographyCommand : public OZRecordOrListCommand {
 public:
  using OZRecordOrListCommand::OZRecordOrListCommand;

 protected:
  std::optional<pf::ae::Descriptor> processList(HVServices::IRecordList* list) override;
};

class OZFormatManuscriptCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

// The application's output styles as scripts see them, asked for anew each time.
namespace OZAppleScriptHelper {
std::vector<std::string> outputStyles();
std::int64_t countOfOutputStyle();
std::optional<std::string> objectInOutputStyleAtIndex(std::uint64_t index);
}  // namespace OZAppleScriptHelper

class OutputStylesCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

class CountOfOutputStyleCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

class OutputStyleAtIndexCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

// The records' RTF in the current output style (code 3), or in the style named for the
// length of the call; the empty text when nothing was written. A progress message shows the
// engine's progress under it.
std::string FormatRecordsAsRtf(HVServices::IRecordList* list, const std::string& progressMessage);

}  // namespace Refloom::Scripting
