#pragma once

#include "app/scripting/Window/ScriptCommand.h"

// The commands a script sends one library (its "document"): select or show records, import
// a file, export every record, write a record.
namespace Refloom::Scripting {

// The references of the list that are shown become the selection; the shown list stays.
class HandleHighlightScriptCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

// The library's list shows exactly these references.
class HandleSelectScriptCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

class HandleImportScriptCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

class HandleExportScriptCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

class HandleWriteScriptCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

}  // namespace Refloom::Scripting
