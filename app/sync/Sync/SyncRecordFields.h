#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "HVServices/Types.h"

namespace Refloom {
class IParsedRecord;
}

// The field tables of a reference as the sync service exchanges it. The wire names and
// the document names are part of the protocol: they never change.
namespace SyncRecordFields {

struct NamedField {
  const char* name;
  HVServices::FieldID field;
};

// The bibliographic map's text values, in writing order. "referenceType" and "styleRun"
// are rows of their own (field 0): the type id and the style-run document.
std::span<const NamedField> BiblioValues();
// Its line lists, in writing order: one unnamed value per line of the field.
std::span<const NamedField> BiblioLists();
inline constexpr char kReferenceType[] = "referenceType";
inline constexpr char kStyleRun[] = "styleRun";

// The style-run document's names of the fields that may carry styles, in document order
// (the table `_ids`). A field id may appear twice; readers take its first name.
std::span<const NamedField> StyleRunNames();
// The first name of a field in that table, or empty.
std::wstring StyleRunNameOf(HVServices::FieldID field);

// Sets a field to plain text through the engine (failures through FailOnError).
void SetPlainField(Refloom::IParsedRecord* record, HVServices::FieldID field,
                   const std::wstring& text);

}  // namespace SyncRecordFields

using SyncRecordFields::SetPlainField;
