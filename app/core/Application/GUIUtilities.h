#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/IDatabaseList.h"
#include "HVServices/IWideString.h"
#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"
#include "pf/String.h"

namespace HVServices {
class IDatabase;
class IReferenceTypeInfo;
}  // namespace HVServices
class OZRecord;

// The shared helpers of the window side that need no window: field and reference-type
// names and ids, term-list fields, open libraries, the PDF text cache, grammatical words
// and format-safe text. Each call asks the engine afresh.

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

pf::String stringFromWideStringPtr(const Ovalith::CBasePtr<HVServices::IWideString>& text);

// The engine's list of open libraries; empty before the engine is loaded.
Ovalith::CBasePtr<HVServices::IDatabaseList> GetOpenDatabases();

// Refreshes the text cache of one record's PDF files; reports nothing.
void UpdatePDFTextCache(HVServices::IDatabase* database, const char* recordId, bool permitProgress);

// The name of the desktop's application for PDF files ("Preview" when none is set).
pf::String DefaultPDFApplicationName();

// Localized "IDS_PLURAL" for counts above 1 (and 0 when zeroIsPlural), else empty.
pf::String getPluralStr(std::int64_t count, bool zeroIsPlural);
// "IDS_WAS" for 1, else "IDS_WERE".
pf::String getWasWereStr(std::int64_t count);
// "IDS_INDEFINITEARTICLE" for 1, else empty.
pf::String getIndefiniteArticleStr(std::int64_t count);
// Every "%" doubled, so the text can serve as a format that prints itself.
pf::String stringByEncodingPercentForFormat(const pf::String& text);
