#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/Types.h"

// The preferences' working copy of the reference-type table: each type's name and its label
// of every field, moved between the engine's table, the engine's defaults and exported table
// files. Everything goes through the engine's reference-type service; without it every
// function does nothing. Engine failures of the table, the generic type and the defaults are
// thrown as the engine's code (a short); a single type or field that cannot be read is
// passed over or gets an empty label.
namespace Refloom {

struct RefTypeInfo {
  std::wstring name;  // a leading "." hides the type
  // The type's label of each field of the field list; empty when the type does not use it.
  std::map<HVServices::FieldID, std::wstring> fieldNames;
  bool operator==(const RefTypeInfo&) const = default;
};

using RefTypesMap = std::map<HVServices::ReferenceTypeID, RefTypeInfo>;
// The generic type's fields in the engine's order: which fields an entry carries and in
// which order they are shown. Filled by LoadRefTypesMap.
using RefTypeFieldList = std::vector<HVServices::FieldID>;

// Fills both from the engine's current table. Entries of types the table no longer has stay.
void LoadRefTypesMap(RefTypesMap& map, RefTypeFieldList& fields);
// Replaces one entry (or every type's, in table order) with the engine's default name and
// the default label of each field of the list.
void LoadRefTypesMapWithDefault(HVServices::ReferenceTypeID type, RefTypesMap& map,
                                const RefTypeFieldList& fields);
void LoadRefTypesMapWithDefaults(RefTypesMap& map, const RefTypeFieldList& fields);
// The import: fills the map from an exported table file and leaves the engine's table as it
// was; the names reach the engine when the map is saved.
void LoadRefTypesMapFromFile(RefTypesMap& map, RefTypeFieldList& fields, const std::string& path);
// Without a path, writes the map into the engine's table and saves it. With one, exports
// the engine's table as it stands (the map is not applied).
void SaveRefTypesMap(const RefTypesMap& map, const std::optional<std::string>& path);
// Exports the map as a table file, without storing it: the engine's own table is read
// again afterwards.
void ExportRefTypesMap(const RefTypesMap& map, const std::string& path);
// Whether the entry's name or any of its labels differs from the engine's defaults; false
// for a type the map lacks.
bool IsRefTypesMapModified(HVServices::ReferenceTypeID type, const RefTypesMap& map,
                           const RefTypeFieldList& fields);
// Sets the entry's name; an empty name hides the type under its current engine name with a
// leading ".". Whether the entry's name is now non-empty. Throws nothing.
bool LoadRefTypeInfoName(HVServices::ReferenceTypeID type, const std::wstring& name,
                         RefTypeInfo& entry);

}  // namespace Refloom
