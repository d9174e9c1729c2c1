#pragma once

#include <string>

#include "app/scripting/Window/RecordCommands.h"

class LibraryDocument;

// The script commands that search, show and select records, import a file, post records as
// a group and read the groups of a library.
namespace Refloom::Scripting {

class OZFindCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

class OZQueryCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
  // Runs one query on one library and appends the identifiers found.
  static void performQuery_onDocument_updating(const std::string& query, LibraryDocument* document,
                                               pf::ae::Descriptor& list);
};

class OZGetCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

class OZShowCommand : public OZRecordOrListCommand {
 public:
  using OZRecordOrListCommand::OZRecordOrListCommand;

 protected:
  std::optional<pf::ae::Descriptor> processList(HVServices::IRecordList* list) override;
};

class OZHighlightCommand : public OZRecordOrListCommand {
 public:
  using OZRecordOrListCommand::OZRecordOrListCommand;

 protected:
  std::optional<pf::ae::Descriptor> processList(HVServices::IRecordList* list) override;
};

class OZPostCommand : public OZRecordOrListCommand {
 public:
  using OZRecordOrListCommand::OZRecordOrListCommand;

 protected:
  std::optional<pf::ae::Descriptor> processList(HVServices::IRecordList* list) override;
};

class OZImportCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

class OZGetGroupCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

class OZGetGroupsCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

// The records of a file imported into a library through the engine, a part at a time; the
// list of the imported records, or the reason in words the file could not be read (raised as
// a ScriptError). The library's list then shows the imported records.
Ovalith::CBasePtr<HVServices::IRecordList> ImportIntoLibrary(LibraryDocument& document,
                                                             const std::string& path);

}  // namespace Refloom::Scripting
