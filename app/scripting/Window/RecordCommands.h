#pragma once

#include <optional>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "app/core/Records/OZRecord.h"
#include "app/scripting/Window/ScriptCommand.h"

// The script commands on records and fields, and the two bases the commands on records
// share.
namespace Refloom::Scripting {

// A command on a set of records: the direct parameter's identifiers as a record list.
class OZRecordOrListCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;

 protected:
  // The list belongs to the caller for the call.
  virtual std::optional<pf::ae::Descriptor> processList(HVServices::IRecordList* list) = 0;
};

// A command with one result per record: for one identifier its result, for a list a list.
class OZRecordFromIDCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;

 protected:
  virtual pf::ae::Descriptor idToRecord(const std::string& identifier) = 0;
};

// A record as the field commands see it: its library, its value, its type and the generic
// type whose field list sets the order of the fields.
struct LoadedRecord {
  Ovalith::CBasePtr<HVServices::IDatabase> library;
  std::string xml;
  OZRecord record;
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> type;
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> generic;

  // The field's name: the record's type's label, else the generic type's ("" without).
  std::string FieldName(HVServices::FieldID field, bool* ofRecordType = nullptr) const;
  // The generic type's fields in order.
  std::vector<HVServices::FieldID> Fields() const;
};
// Nothing when no open library holds the identifier or the record is not there; an engine
// failure in reading a record that is there is raised. withTypes loads the types too.
std::optional<LoadedRecord> LoadRecord(const std::string& identifier, bool withTypes);

class OZRecordXMLFromIDCommand : public OZRecordFromIDCommand {
 public:
  using OZRecordFromIDCommand::OZRecordFromIDCommand;

 protected:
  pf::ae::Descriptor idToRecord(const std::string& identifier) override;
};

class OZFieldListCommand : public OZRecordFromIDCommand {
 public:
  using OZRecordFromIDCommand::OZRecordFromIDCommand;

 protected:
  pf::ae::Descriptor idToRecord(const std::string& identifier) override;
};

class OZFieldReadCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

class OZFieldWriteCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

class OZWriteRecordWithID : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

class OZCreateRecordWithDocument : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::optional<pf::ae::Descriptor> performDefaultImplementation() override;
};

class OZDeleteRecordWithID : public OZRecordOrListCommand {
 public:
  using OZRecordOrListCommand::OZRecordOrListCommand;

 protected:
  std::optional<pf::ae::Descriptor> processList(HVServices::IRecordList* list) override;
};

}  // namespace Refloom::Scripting
