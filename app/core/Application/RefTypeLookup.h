#pragma once

#include <optional>
#include <string>
#include <vector>

#include "HVServices/Types.h"
#include "pf/String.h"

namespace HVServices {
class IReferenceTypeInfo;
}  // namespace HVServices
class OZRecord;

// Names and ids of the reference-type table: fields by name in the engine's field lists,
// reference types by name, the type a record is shown as, and the term-list fields. Each
// call asks the engine afresh.

// A field that can be linked to a term list.
struct TERM_LIST {
  std::wstring name;
  HVServices::FieldID id = 0;
};

// The id of the field of that name in the list "Change Text", "Generic", or "Copy Field"
// (copy) / "Change Move Field"; 0 when no field has the name. Answer 0.
short ChangeTextFieldsIDFromName(const pf::String& name, HVServices::FieldID& id);
short GenericFieldIDFromName(const pf::String& name, HVServices::FieldID& id);
short ChangeMoveFieldsIDFromName(const pf::String& name, HVServices::FieldID& id, bool copy);

// The id of the table's entry of that name; 0 when there is none (or no name).
HVServices::ReferenceTypeID RefTypeNameToID(const std::optional<pf::String>& name);
// The name of a field in a list or type; empty when the service, list or field is missing.
pf::String GetFieldName(HVServices::FieldID id, const char* listName);

// The type under which a record is shown: its own, or Generic (13) for type 0, a hidden
// type, or a type the table does not know.
HVServices::ReferenceTypeID getReferenceTypeId(const OZRecord& record);
// No fields, or a name beginning with a full stop. Engine failures go through
// HVServices::FailOnError.
bool isHiddenRefType(HVServices::IReferenceTypeInfo* type);

// Appends one entry per field of "Term List Fields", in order; answers the code that
// ended the walk.
HVServices::HVResult LoadTermsListFieldsIntoArray(std::vector<TERM_LIST>& fields);
