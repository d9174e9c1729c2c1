#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {

// One field of a reference type or named list: its id and its label (UTF-8).
struct RefTypeField {
  FieldId id = 0;
  std::string label;
  bool operator==(const RefTypeField&) const = default;
};

// A reference type, or a named field list ("Sort", "Find Duplicates Fields", ...).
struct RefTypeEntry {
  std::int32_t id = 0;
  std::string name;               // UTF-8
  std::int32_t localNumber = -1;  // number in output styles; -1 for lists
  bool isList = false;
  std::vector<RefTypeField> fields;  // in display order

  const RefTypeField* field(FieldId fieldId) const;
  FieldId firstField() const { return fields.empty() ? 0 : fields.front().id; }
  // The field after `fieldId` in order; 0 at the end or when `fieldId` is not here.
  FieldId nextField(FieldId fieldId) const;
  // Hidden types are not offered: a name starting with "." or no fields.
  bool hidden() const { return name.empty() || name.front() == '.' || fields.empty(); }
  bool operator==(const RefTypeEntry&) const = default;
};

// The reference-type table: a catalogue of fields with their labels, the
// reference types, and the named field lists. Read from and written to one
// versioned XML format, used both for the user's stored table and for export.
class RefTypeTable {
 public:
  static constexpr int kFormatVersion = 1;

  // The table the project ships; every user table starts as a copy of it.
  static const RefTypeTable& defaults();
  static std::string_view defaultXml();

  static Status parse(std::string_view xml, RefTypeTable& out);
  std::string toXml() const;

  std::size_t typeCount() const { return types_.size(); }
  const RefTypeEntry* typeAt(std::size_t index) const;
  // Types and lists by id.
  const RefTypeEntry* byId(std::int32_t id) const;
  // Named lists first, then types, by exact name.
  const RefTypeEntry* byName(std::string_view name) const;
  const std::vector<RefTypeEntry>& types() const { return types_; }
  const std::vector<RefTypeEntry>& lists() const { return lists_; }
  // The catalogue label of a field; empty for an unknown field.
  std::string fieldLabel(FieldId id) const;

  // Editing, as the reference-type editor does it.
  Status setName(std::int32_t id, std::string_view name);
  // A non-empty label adds the field to the type when it lacks it (in the
  // generic type's order); an empty label takes the field out of the type.
  Status setFieldLabel(std::int32_t id, FieldId fieldId, std::string_view label);

  // What the shipped table says: the name of a type, and a field's label in it
  // (the catalogue label when the type does not use the field).
  static Status defaultName(std::int32_t id, std::string& out);
  static Status defaultFieldLabel(std::int32_t id, FieldId fieldId, std::string& out);

  // Output-style numbering: local numbers of types and back; -1 when unknown.
  std::int32_t localToGlobal(std::int32_t local) const;
  std::int32_t globalToLocal(std::int32_t global) const;

  bool operator==(const RefTypeTable&) const = default;

 private:
  RefTypeEntry* find(std::int32_t id);

  std::vector<RefTypeField> catalogue_;
  std::vector<RefTypeEntry> types_;
  std::vector<RefTypeEntry> lists_;
};

}  // namespace OZ::Store
