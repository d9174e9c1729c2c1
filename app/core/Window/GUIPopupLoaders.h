#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "app/core/Services/RefTypesMap.h"
#include "pf/String.h"

namespace pf {
class PopUpButton;
}
namespace Refloom {
class ITermLists;
}

// Loaders that fill pop-up buttons from the engine's field lists, reference types and
// term lists. Each clears the pop-up first unless an append argument says otherwise.
// Where items carry a represented object, it is the field id or reference-type id as a
// number. Answers 0 unless said otherwise.

// "Select a field...", "Any Field", the fields of "Change Text". value -1 selects
// nothing; otherwise the type of id value is looked up and its name selected (the first
// item when the lookup fails). Answers the lookup's code.
short LoadChangeTextFieldsIntoPopup(pf::PopUpButton& popup, std::int64_t value);
// "Select a field...", the fields of "Copy Field" (copy) or "Change Move Field"; the
// field's name selected (fieldId -1: nothing). Answers the lookup's code.
short LoadChangeMoveFieldsIntoPopup(pf::PopUpButton& popup, HVServices::FieldID fieldId, bool copy);
// "None", the fields of "Sort" with their ids; the name of type value selected.
short LoadSortFieldsIntoPopup(pf::PopUpButton& popup, std::int64_t value);
// The fields of a reference type with their ids; the item at index selected.
short LoadFieldsIntoPopup(pf::PopUpButton& popup, HVServices::ReferenceTypeID refType, bool append,
                          long index);
// The fields of the entry of that name with their ids; the added field with fieldId
// selected at its position counted from 1 (index 0 when none has it; -1: nothing).
short LoadSpecialFieldsIntoPopup(pf::PopUpButton& popup, const char* entryName, bool append,
                                 HVServices::FieldID fieldId);
// The reference types as a new menu: with a non-empty map, the types it names (titled
// with its names, ids as represented objects); without one, every type by its own name.
// The type refTypeId is selected (-1: nothing). An empty map leaves the pop-up alone.
short LoadRefTypesIntoPopup(pf::PopUpButton& popup, HVServices::ReferenceTypeID refTypeId,
                            const Refloom::RefTypesMap* infos = nullptr);
// A leading item (title, represented object 0) and the fields of "Term List Fields".
// byId: the field with id value is selected, else the item at index value (-1: nothing).
// Answers the code that ended the walk.
short LoadTermListFieldsIntoPopupExt(pf::PopUpButton& popup, const pf::String* title,
                                     std::int64_t value, bool byId);
short LoadTermListFieldsIntoPopup(pf::PopUpButton& popup, const pf::String* title, long index);
// "<none>" and one item per term list; the item at index when it is not past the lists.
short LoadLinkedFieldsIntoPopup(pf::PopUpButton& popup, Refloom::ITermLists* termLists,
                                std::int16_t unused, long index);
// The text translations of an import (forImport) or the encodings of the connection
// service, the first selected; the pop-up is cleared only when the engine lists some.
// The record syntaxes of the connection service, likewise.
short LoadEncodingsIntoPopup(pf::PopUpButton& popup, bool forImport);
short LoadRecordSyntaxesIntoPopup(pf::PopUpButton& popup);
